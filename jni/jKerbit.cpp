// The native methods of kerbit.Driver: each checks its Java arguments, reaches the Java data,
// makes one call into the device library and hands the status back.
//
// A null argument, a missing class or a missing field is answered with KERBIT_NO_MEMORY, the
// status for Java data that cannot be had, and no Java exception is left pending.
#include "kerbit_Driver.h"

#include "Kerbit.h"

#include <cstdint>

// The Java side's status constants are the library's.
static_assert(kerbit_Driver_KERBIT_OK == KERBIT_OK);
static_assert(kerbit_Driver_KERBIT_INVALID_HANDLE == KERBIT_INVALID_HANDLE);
static_assert(kerbit_Driver_KERBIT_INVALID_BLOCK == KERBIT_INVALID_BLOCK);
static_assert(kerbit_Driver_KERBIT_INVALID_ROW == KERBIT_INVALID_ROW);
static_assert(kerbit_Driver_KERBIT_INVALID_COLUMN == KERBIT_INVALID_COLUMN);
static_assert(kerbit_Driver_KERBIT_INVALID_INPUT == KERBIT_INVALID_INPUT);
static_assert(kerbit_Driver_KERBIT_OPEN_FAILED == KERBIT_OPEN_FAILED);
static_assert(kerbit_Driver_KERBIT_IO_FAILED == KERBIT_IO_FAILED);
static_assert(kerbit_Driver_KERBIT_INVALID_ARGUMENT == KERBIT_INVALID_ARGUMENT);
static_assert(kerbit_Driver_KERBIT_NO_MEMORY == KERBIT_NO_MEMORY);

namespace {

constexpr const char* handleClassName = "kerbit/Handle";
constexpr const char* bufferClassName = "kerbit/Buffer";

// Handles cross to Java as int.
#ifdef _WIN32
// A HANDLE: its low 32 bits go to Java and sign extension brings it back. Windows keeps handle
// values within 32 bits so that 32- and 64-bit processes can share them, and
// INVALID_HANDLE_VALUE (-1) survives the trip too.
KerbitHandle toKerbitHandle(jint handle) {
    return reinterpret_cast<KerbitHandle>(static_cast<intptr_t>(handle));
}

jint toJavaHandle(KerbitHandle handle) {
    return static_cast<jint>(reinterpret_cast<intptr_t>(handle));
}
#else
// A file descriptor, which is an int already.
KerbitHandle toKerbitHandle(jint handle) {
    return handle;
}

jint toJavaHandle(KerbitHandle handle) {
    return handle;
}
#endif

uint8_t toByte(jbyte value) {
    return static_cast<uint8_t>(value);
}

// The field of a holder class, or null when the class or the field is missing; the exception
// the failed look-up raised is cleared, so the caller can return a status instead.
jfieldID holderField(JNIEnv* env, const char* className, const char* name, const char* signature) {
    jclass holderClass = env->FindClass(className);
    if (!holderClass) {
        env->ExceptionClear();
        return nullptr;
    }
    jfieldID field = env->GetFieldID(holderClass, name, signature);
    if (!field) {
        env->ExceptionClear();
        return nullptr;
    }
    return field;
}

// The array a Buffer holds, or null when there is none to be had.
jbyteArray heldArray(JNIEnv* env, jobject holder) {
    if (!holder) {
        return nullptr;
    }
    jfieldID field = holderField(env, bufferClassName, "buffer", "[B");
    if (!field) {
        return nullptr;
    }
    return static_cast<jbyteArray>(env->GetObjectField(holder, field));
}

using ByteSetter = int (*)(KerbitHandle, uint8_t, const uint8_t*, uint32_t);

// Hands the bytes of a Java array to one of the library's setters.
jint setBytes(JNIEnv* env, jint handle, jbyte block, jbyteArray array, ByteSetter setter) {
    if (!array) {
        return KERBIT_NO_MEMORY;
    }
    const jsize length = env->GetArrayLength(array);
    jbyte* elements = env->GetByteArrayElements(array, nullptr);
    if (!elements) {
        env->ExceptionClear();
        return KERBIT_NO_MEMORY;
    }
    const int status = setter(toKerbitHandle(handle), toByte(block),
                              reinterpret_cast<const uint8_t*>(elements), uint32_t(length));
    // The library keeps its own copy; the Java array is never written.
    env->ReleaseByteArrayElements(array, elements, JNI_ABORT);
    return status;
}

} // namespace

extern "C" {

// public static native int jKerbitCheck();
JNIEXPORT jint JNICALL Java_kerbit_Driver_jKerbitCheck(JNIEnv*, jclass) {
    return KERBIT_OK;
}

// public static native int jKerbitOpen(Handle holder, String name);
JNIEXPORT jint JNICALL Java_kerbit_Driver_jKerbitOpen(JNIEnv* env, jclass, jobject holder,
                                                      jstring name) {
    // The holder is checked before the open: a handle nobody learns of could never be closed.
    jfieldID field = holder ? holderField(env, handleClassName, "handle", "I") : nullptr;
    if (!field || !name) {
        return KERBIT_NO_MEMORY;
    }
    const char* characters = env->GetStringUTFChars(name, nullptr);
    if (!characters) {
        env->ExceptionClear();
        return KERBIT_NO_MEMORY;
    }
    KerbitHandle handle = toKerbitHandle(0);
    const int status = kerbitOpen(&handle, characters);
    env->ReleaseStringUTFChars(name, characters);
    // Written whatever the open returned, so a failed open leaves 0 in the holder.
    env->SetIntField(holder, field, toJavaHandle(handle));
    return status;
}

// public static native int jKerbitClose(int handle);
JNIEXPORT jint JNICALL Java_kerbit_Driver_jKerbitClose(JNIEnv*, jclass, jint handle) {
    return kerbitClose(toKerbitHandle(handle));
}

// public static native int jKerbitSetRow(int handle, byte block, byte[] rows);
JNIEXPORT jint JNICALL Java_kerbit_Driver_jKerbitSetRow(JNIEnv* env, jclass, jint handle,
                                                        jbyte block, jbyteArray rows) {
    return setBytes(env, handle, block, rows, kerbitSetRow);
}

// public static native int jKerbitSetColumn(int handle, byte block, byte[] columns);
JNIEXPORT jint JNICALL Java_kerbit_Driver_jKerbitSetColumn(JNIEnv* env, jclass, jint handle,
                                                           jbyte block, jbyteArray columns) {
    return setBytes(env, handle, block, columns, kerbitSetColumn);
}

// public static native int jKerbitSetInput(int handle, byte block, byte[] inputs);
JNIEXPORT jint JNICALL Java_kerbit_Driver_jKerbitSetInput(JNIEnv* env, jclass, jint handle,
                                                          jbyte block, jbyteArray inputs) {
    return setBytes(env, handle, block, inputs, kerbitSetInput);
}

// public static native int jKerbitSetBiCMState(int handle, byte block, byte state);
JNIEXPORT jint JNICALL Java_kerbit_Driver_jKerbitSetBiCMState(JNIEnv*, jclass, jint handle,
                                                              jbyte block, jbyte state) {
    return kerbitSetBicmState(toKerbitHandle(handle), toByte(block), toByte(state));
}

// public static native int jKerbitGetOutput(int handle, byte block, Buffer holder);
JNIEXPORT jint JNICALL Java_kerbit_Driver_jKerbitGetOutput(JNIEnv* env, jclass, jint handle,
                                                           jbyte block, jobject holder) {
    jbyteArray array = heldArray(env, holder);
    if (!array) {
        return KERBIT_NO_MEMORY;
    }
    const jsize length = env->GetArrayLength(array);
    jbyte* elements = env->GetByteArrayElements(array, nullptr);
    if (!elements) {
        env->ExceptionClear();
        return KERBIT_NO_MEMORY;
    }
    uint32_t count = 0;
    const int status =
        kerbitGetOutput(toKerbitHandle(handle), toByte(block), reinterpret_cast<uint8_t*>(elements),
                        uint32_t(length), &count);
    // Mode 0 copies the elements back and frees them. On failure the library wrote nothing,
    // so the array keeps its contents; a result shorter than the array leaves its tail as it was.
    env->ReleaseByteArrayElements(array, elements, 0);
    if (status != KERBIT_OK) {
        return status;
    }
    return count == uint32_t(length) ? KERBIT_OK : KERBIT_IO_FAILED;
}

} // extern "C"
