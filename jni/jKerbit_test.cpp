// The bridge's native methods against a fake JNI environment and the library's scripted fake
// device: the paths a real JVM rarely takes (missing classes and fields, refused elements) and
// what the bridge hands to and takes from each side.
#include "kerbit_Driver.h"

#include "FakeKerbitDevice.h"
#include "Kerbit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// Java objects as the fake environment sees them; a jobject points at one of these.
struct FakeArray {
    std::vector<jbyte> bytes;
};
struct FakeHandle {
    // Starts at 77, a value no test expects from the bridge, so an untouched holder (77) can be
    // told from one into which a failed open wrote 0.
    jint handle = 77;
};
struct FakeBuffer {
    // Null stands for a Java Buffer whose array field was never filled; getObjectField then
    // returns a null reference.
    FakeArray* buffer = nullptr;
};
struct FakeString {
    std::string text;
};

// The state of the fake JVM: what can be found, what is refused, what is still pinned.
struct FakeJava {
    // The names are also the fake class references: findClass returns the address of the matching
    // string in this set.
    std::set<std::string> classes{"kerbit/Handle", "kerbit/Buffer"};
    // Each key is class name, dot, field name, space, signature. getFieldId builds the same string
    // from its arguments, so a wrong signature fails like a missing field.
    std::set<std::string> fields{"kerbit/Handle.handle I", "kerbit/Buffer.buffer [B"};
    bool refuseStrings = false;
    bool refuseElements = false;
    // Raised by the fakes that refuse something and lowered by exceptionClear, so a bridge path
    // that forgets to clear it shows up in the test.
    bool exceptionPending = false;
    int pinnedStrings = 0;
    int pinnedArrays = 0;
    // One entry per array release, in call order; it tells a copy back (0) from a discard
    // (JNI_ABORT).
    std::vector<jint> releaseModes;
};

// JNI table entries are plain function pointers with no room for test state, so the fakes reach it
// through this global. It is valid between SetUp and TearDown of BridgeTest.
FakeJava* java = nullptr;

// The library's handle behind the int the bridge hands to Java: a file descriptor as it is, or
// a Windows HANDLE sign-extended from its low 32 bits.
KerbitHandle libraryHandle(jint handle) {
#ifdef _WIN32
    return reinterpret_cast<KerbitHandle>(static_cast<intptr_t>(handle));
#else
    return handle;
#endif
}

jfieldID handleField() {
    // The address of a static is a unique non-null id. It is compared and passed around but never
    // read through, and it differs from the one in bufferField.
    static char id;
    return reinterpret_cast<jfieldID>(&id);
}

jfieldID bufferField() {
    static char id;
    return reinterpret_cast<jfieldID>(&id);
}

jclass JNICALL findClass(JNIEnv*, const char* name) {
    auto found = java->classes.find(name);
    if (found == java->classes.end()) {
        java->exceptionPending = true; // NoClassDefFoundError
        return nullptr;
    }
    // Set nodes do not move, so the address holds until the entry is erased or the set is
    // replaced. The const_cast only makes the cast possible; getFieldId just reads the string.
    return reinterpret_cast<jclass>(const_cast<std::string*>(&*found));
}

jfieldID JNICALL getFieldId(JNIEnv*, jclass holderClass, const char* name, const char* signature) {
    // Works only for a class reference that findClass returned, since it is read back as the
    // std::string it points to.
    const std::string className = *reinterpret_cast<std::string*>(holderClass);
    if (!java->fields.count(className + "." + name + " " + signature)) {
        java->exceptionPending = true; // NoSuchFieldError
        return nullptr;
    }
    // The look-up above has already passed, and the fake JVM knows just two fields, so whatever is
    // not Handle's is Buffer's.
    return className == "kerbit/Handle" ? handleField() : bufferField();
}

jobject JNICALL getObjectField(JNIEnv*, jobject object, jfieldID field) {
    // A field id from the wrong class would be a bridge error that the cast below cannot notice.
    EXPECT_EQ(field, bufferField());
    return reinterpret_cast<jobject>(reinterpret_cast<FakeBuffer*>(object)->buffer);
}

void JNICALL setIntField(JNIEnv*, jobject object, jfieldID field, jint value) {
    EXPECT_EQ(field, handleField());
    reinterpret_cast<FakeHandle*>(object)->handle = value;
}

const char* JNICALL getStringUtfChars(JNIEnv*, jstring string, jboolean* isCopy) {
    if (java->refuseStrings) {
        java->exceptionPending = true; // OutOfMemoryError
        return nullptr;
    }
    if (isCopy) {
        *isCopy = JNI_TRUE;
    }
    ++java->pinnedStrings;
    // strdup allocates with malloc, which is why the release function uses free. A separate copy
    // also lets memory checkers see a use after release.
    return strdup(reinterpret_cast<FakeString*>(string)->text.c_str());
}

void JNICALL releaseStringUtfChars(JNIEnv*, jstring, const char* characters) {
    --java->pinnedStrings;
    free(const_cast<char*>(characters));
}

jsize JNICALL getArrayLength(JNIEnv*, jarray array) {
    return jsize(reinterpret_cast<FakeArray*>(array)->bytes.size());
}

// Hands out a copy, as a JVM may: only a release in mode 0 makes changes visible to Java.
jbyte* JNICALL getByteArrayElements(JNIEnv*, jbyteArray array, jboolean* isCopy) {
    if (java->refuseElements) {
        java->exceptionPending = true; // OutOfMemoryError
        return nullptr;
    }
    if (isCopy) {
        *isCopy = JNI_TRUE;
    }
    const std::vector<jbyte>& bytes = reinterpret_cast<FakeArray*>(array)->bytes;
    // The extra byte keeps the request above zero: malloc(0) may return null, which the bridge
    // would take for refused elements when the array is merely empty.
    auto* elements = static_cast<jbyte*>(malloc(bytes.size() + 1));
    std::memcpy(elements, bytes.data(), bytes.size());
    ++java->pinnedArrays;
    return elements;
}

void JNICALL releaseByteArrayElements(JNIEnv*, jbyteArray array, jbyte* elements, jint mode) {
    java->releaseModes.push_back(mode);
    std::vector<jbyte>& bytes = reinterpret_cast<FakeArray*>(array)->bytes;
    // Mode 0 copies back and frees, JNI_COMMIT copies back and keeps the buffer pinned, and
    // JNI_ABORT frees without copying. The two conditions here cover these three combinations.
    if (mode == 0 || mode == JNI_COMMIT) {
        std::memcpy(bytes.data(), elements, bytes.size());
    }
    if (mode != JNI_COMMIT) {
        --java->pinnedArrays;
        free(elements);
    }
}

void JNICALL exceptionClear(JNIEnv*) {
    java->exceptionPending = false;
}

JNINativeInterface_ fakeInterface() {
    // Value initialisation leaves every entry not set below null, so a bridge that starts to use
    // another JNI function crashes in these tests until a fake for it is added here.
    JNINativeInterface_ table{};
    table.FindClass = findClass;
    table.GetFieldID = getFieldId;
    table.GetObjectField = getObjectField;
    table.SetIntField = setIntField;
    table.GetStringUTFChars = getStringUtfChars;
    table.ReleaseStringUTFChars = releaseStringUtfChars;
    table.GetArrayLength = getArrayLength;
    table.GetByteArrayElements = getByteArrayElements;
    table.ReleaseByteArrayElements = releaseByteArrayElements;
    table.ExceptionClear = exceptionClear;
    return table;
}

// The address of the fake is the reference, so the fake must outlive the call. Taking a non-const
// lvalue reference keeps temporaries out.
template <typename T> jobject object(T& fake) {
    return reinterpret_cast<jobject>(&fake);
}
jbyteArray array(FakeArray& fake) {
    return reinterpret_cast<jbyteArray>(&fake);
}
jstring string(FakeString& fake) {
    return reinterpret_cast<jstring>(&fake);
}

// As an unsigned byte this is 0x80 (-128 + 256 = 128), the block number the library must see. A
// sign-extended value would not match it.
constexpr jbyte highBlock = -128;

// Gives each test its own fake device, fake JVM and JNIEnv. The tests call the exported native
// functions directly, passing null for the jclass, which the bridge ignores.
class BridgeTest : public ::testing::Test {
  protected:
    FakeKerbitDevice device{{"/dev/kerbit0"}};
    FakeJava fakeJava;
    JNINativeInterface_ table = fakeInterface();
    // In C++ a JNIEnv is a thin wrapper around a pointer to the function table, so pointing it at
    // `table` routes the bridge's calls to the fakes. The table must live as long as the
    // environment.
    JNIEnv jniEnv{&table};
    JNIEnv* env = &jniEnv;
    FakeString name{"Kerbit0"};

    void SetUp() override { java = &fakeJava; }

    // Whatever a call did, the JVM is left clean: no exception, nothing pinned.
    void TearDown() override {
        EXPECT_FALSE(fakeJava.exceptionPending);
        EXPECT_EQ(0, fakeJava.pinnedStrings);
        EXPECT_EQ(0, fakeJava.pinnedArrays);
        // The state dies with the fixture, so the global must not keep pointing at it.
        java = nullptr;
    }

    // A fresh JVM, less one class or field where a case names it.
    void startJavaWithout(const char* missingClass, const char* missingField) {
        // Assigned in place, so `java` stays valid. This also resets the refusal flags, pin counts
        // and release modes; a case must set its refusals after this call.
        fakeJava = FakeJava{};
        if (missingClass) {
            fakeJava.classes.erase(missingClass);
        }
        if (missingField) {
            fakeJava.fields.erase(missingField);
        }
    }

    // Uses EXPECT because gtest's ASSERT macros return without a value and do not compile in a
    // function that returns one. After a failed open the caller gets whatever the holder contains.
    jint openBoard() {
        FakeHandle holder;
        EXPECT_EQ(KERBIT_OK,
                  Java_kerbit_Driver_jKerbitOpen(env, nullptr, object(holder), string(name)));
        return holder.handle;
    }
};

TEST_F(BridgeTest, OpenWritesTheHandleWhateverTheOpenReturned) {
    const jint handle = openBoard();
    EXPECT_EQ(FakeKerbitDevice::handleOf(0), libraryHandle(handle));

    // An open name re-uses its context; the device is not searched again.
    FakeHandle again;
    EXPECT_EQ(KERBIT_OK, Java_kerbit_Driver_jKerbitOpen(env, nullptr, object(again), string(name)));
    EXPECT_EQ(handle, again.handle);
    EXPECT_EQ(1u, device.searchCount());

    // No free device zeroes the library's handle output; other failures leave it alone, so the
    // holder's 0 must come from the bridge's own variable.
    FakeString other{"Kerbit1"};
    for (int status : {KERBIT_OPEN_FAILED, KERBIT_IO_FAILED}) {
        SCOPED_TRACE(status);
        device.failSearch(status);
        FakeHandle failed;
        EXPECT_EQ(status,
                  Java_kerbit_Driver_jKerbitOpen(env, nullptr, object(failed), string(other)));
        // The holder began at 77, so 0 proves that the bridge wrote it despite the failure.
        EXPECT_EQ(0, failed.handle);
    }
}

// Every case must be stopped before kerbitOpen runs, otherwise a handle could be opened that Java
// never learns of.
TEST_F(BridgeTest, OpenWithoutItsJavaDataOpensNothing) {
    struct Case {
        const char* title;
        bool nullHolder = false;
        bool nullName = false;
        const char* missingClass = nullptr;
        const char* missingField = nullptr;
        bool refuseString = false;
    };
    // Members left out take their defaults, so each row names just the one thing that is wrong.
    const Case cases[] = {
        {"null holder", true},
        {"null name", false, true},
        {"no class Handle", false, false, "kerbit/Handle"},
        {"no field handle", false, false, nullptr, "kerbit/Handle.handle I"},
        {"characters refused", false, false, nullptr, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        startJavaWithout(c.missingClass, c.missingField);
        fakeJava.refuseStrings = c.refuseString;
        FakeHandle holder;
        EXPECT_EQ(KERBIT_NO_MEMORY, Java_kerbit_Driver_jKerbitOpen(
                                        env, nullptr, c.nullHolder ? nullptr : object(holder),
                                        c.nullName ? nullptr : string(name)));
        // Still the starting value: the bridge returned before SetIntField.
        EXPECT_EQ(77, holder.handle);
        EXPECT_FALSE(fakeJava.exceptionPending);
        EXPECT_EQ(0, fakeJava.pinnedStrings);
    }
    // Checked once after the loop, so a search or a context left by any one of the cases fails the
    // test.
    EXPECT_EQ(0u, device.searchCount());
    EXPECT_EQ(nullptr, KerbitContextFirst);
}

using NativeSetter = jint(JNICALL*)(JNIEnv*, jclass, jint, jbyte, jbyteArray);
using LibraryGetter = int (*)(KerbitHandle, uint8_t, uint8_t*, uint32_t, uint32_t*);

// Pairs a bridge setter with the library getter for the same data, so the test reads back what
// arrived without going through the bridge again.
struct SetterCase {
    const char* title;
    NativeSetter setter;
    LibraryGetter getter;
};

const SetterCase setterCases[] = {
    {"rows", Java_kerbit_Driver_jKerbitSetRow, kerbitGetRow},
    {"columns", Java_kerbit_Driver_jKerbitSetColumn, kerbitGetColumn},
    {"inputs", Java_kerbit_Driver_jKerbitSetInput, kerbitGetInput},
};

// Signed Java bytes must arrive as the same bit patterns: block -128 as 0x80 and data byte -3 as
// 0xfd.
TEST_F(BridgeTest, SettersHandTheBytesOverAndLeaveTheArrayAlone) {
    const jint handle = openBoard();
    for (const SetterCase& c : setterCases) {
        SCOPED_TRACE(c.title);
        fakeJava.releaseModes.clear();
        FakeArray bytes{{1, 2, -3}};
        EXPECT_EQ(KERBIT_OK, c.setter(env, nullptr, handle, highBlock, array(bytes)));
        // This is the check that tells the modes apart: since the library changes nothing in the
        // elements, a release in mode 0 would leave the same array contents.
        EXPECT_EQ((std::vector<jint>{JNI_ABORT}), fakeJava.releaseModes);
        EXPECT_EQ((std::vector<jbyte>{1, 2, -3}), bytes.bytes);

        uint8_t stored[8] = {};
        uint32_t copied = 0;
        EXPECT_EQ(KERBIT_OK, c.getter(libraryHandle(handle), 0x80, stored, sizeof stored, &copied));
        EXPECT_EQ(3u, copied);
        EXPECT_EQ(0, std::memcmp(stored, "\x01\x02\xfd", 3));

        // Refused block: the elements are still given back.
        EXPECT_EQ(KERBIT_INVALID_BLOCK, c.setter(env, nullptr, handle, 1, array(bytes)));
        // One release from the accepted call and one from the refused one; the list was cleared at
        // the start of this case.
        EXPECT_EQ(2u, fakeJava.releaseModes.size());
    }
}

// Stores one byte first, so that a setter which wrongly passed on a null or empty array would be
// seen replacing it.
TEST_F(BridgeTest, SettersWithoutTheirArrayChangeNothing) {
    const jint handle = openBoard();
    for (const SetterCase& c : setterCases) {
        SCOPED_TRACE(c.title);
        FakeArray bytes{{5}};
        ASSERT_EQ(KERBIT_OK, c.setter(env, nullptr, handle, 0, array(bytes)));
        FakeArray other{{6, 7}};
        EXPECT_EQ(KERBIT_NO_MEMORY, c.setter(env, nullptr, handle, 0, nullptr));
        fakeJava.refuseElements = true;
        EXPECT_EQ(KERBIT_NO_MEMORY, c.setter(env, nullptr, handle, 0, array(other)));
        // Allowed again before the next case, whose first setter call has to succeed.
        fakeJava.refuseElements = false;
        EXPECT_FALSE(fakeJava.exceptionPending);

        uint8_t stored[4] = {};
        uint32_t copied = 0;
        EXPECT_EQ(KERBIT_OK, c.getter(libraryHandle(handle), 0x00, stored, sizeof stored, &copied));
        // The length is still 1 and the byte still 5, so neither the null array nor the refused
        // {6, 7} reached the library.
        EXPECT_EQ(1u, copied);
        EXPECT_EQ(5, stored[0]);
    }
}

TEST_F(BridgeTest, BicmStateAndBlockAreCutToTheirLowEightBits) {
    const jint handle = openBoard();
    EXPECT_EQ(KERBIT_OK,
              Java_kerbit_Driver_jKerbitSetBiCMState(env, nullptr, handle, highBlock, -128));
    // Block 0x80 is kept at index 1, and the state -128 is stored there as 128, not as a negative
    // number.
    EXPECT_EQ(0x80,
              FindKerbitContext(libraryHandle(handle), nullptr, nullptr)->blocks[1].bicmState);
    EXPECT_EQ(KERBIT_INVALID_BLOCK,
              Java_kerbit_Driver_jKerbitSetBiCMState(env, nullptr, handle, 1, 1));
    EXPECT_EQ(KERBIT_INVALID_HANDLE, Java_kerbit_Driver_jKerbitSetBiCMState(env, nullptr, 0, 0, 1));
}

class GetOutputTest : public BridgeTest {
  protected:
    jint handle = 0;

    // One cell and 32 vectors on block 0x00; the fake device answers 0, 1, 2, ...
    void SetUp() override {
        // Must come first: it sets `java`, which the fakes behind openBoard dereference.
        BridgeTest::SetUp();
        handle = openBoard();
        // The parentheses matter for the inputs: they make 32 elements of value 3, where braces
        // would make the two elements 32 and 3.
        FakeArray row{{8}}, column{{9}}, inputs{std::vector<jbyte>(32, 3)};
        ASSERT_EQ(KERBIT_OK, Java_kerbit_Driver_jKerbitSetRow(env, nullptr, handle, 0, array(row)));
        ASSERT_EQ(KERBIT_OK,
                  Java_kerbit_Driver_jKerbitSetColumn(env, nullptr, handle, 0, array(column)));
        ASSERT_EQ(KERBIT_OK,
                  Java_kerbit_Driver_jKerbitSetInput(env, nullptr, handle, 0, array(inputs)));
        // Forgets what the preparation recorded, so tests can compare the release modes and device
        // events with their own calls alone.
        fakeJava.releaseModes.clear();
        device.clearEvents();
    }

    // `count` bytes counting on from `first`, then `rest` up to `total` bytes.
    static std::vector<jbyte> counting(int first, int count, int total, jbyte rest) {
        // For example, counting(32, 3, 5, 0x5a) gives 32, 33, 34, 0x5a, 0x5a. `count` must not
        // exceed `total`, as the loop writes without a bounds check.
        std::vector<jbyte> bytes(std::size_t(total), rest);
        for (int i = 0; i < count; ++i) {
            bytes[std::size_t(i)] = jbyte(first + i);
        }
        return bytes;
    }
};

// The 32 vectors yield 32 bytes. An array of 32 is filled; one of 40 gets 32 bytes and an I/O
// error, because the count falls short of its length; one of 16 gets the first 16 and counts as
// success.
TEST_F(GetOutputTest, BufferLengthDecidesTheStatus) {
    struct Case {
        int length;
        jint status;
        int filled;
    };
    // The fake device counts on across reads: each exchange reads 32 bytes.
    int firstByte = 0;
    for (const Case& c :
         {Case{32, KERBIT_OK, 32}, Case{40, KERBIT_IO_FAILED, 32}, Case{16, KERBIT_OK, 16}}) {
        SCOPED_TRACE(c.length);
        FakeArray bytes{std::vector<jbyte>(std::size_t(c.length), 0x5a)};
        FakeBuffer holder{&bytes};
        fakeJava.releaseModes.clear();
        EXPECT_EQ(c.status,
                  Java_kerbit_Driver_jKerbitGetOutput(env, nullptr, handle, 0, object(holder)));
        EXPECT_EQ(counting(firstByte, c.filled, c.length, 0x5a), bytes.bytes);
        // Advances by the whole exchange, not by what fitted: the three cases start at 0, 32 and
        // 64.
        firstByte += 32;
        // Also 0 for the array that is too long: the bridge copies back before it compares the
        // count, so Java sees the 32 bytes that did arrive.
        EXPECT_EQ((std::vector<jint>{0}), fakeJava.releaseModes);
    }
}

// The bridge releases in mode 0 even on failure, so the array survives only because the library
// leaves the elements untouched.
TEST_F(GetOutputTest, FailedExchangeLeavesTheArrayAsItWas) {
    struct Case {
        const char* title;
        // Added to the open handle; 1000 gives one that is not open, 0 keeps the real one.
        jint handleOffset;
        jbyte block;
        bool readFails;
        jint status;
    };
    const Case cases[] = {
        {"unknown handle", 1000, 0, false, KERBIT_INVALID_HANDLE},
        {"refused block", 0, 1, false, KERBIT_INVALID_BLOCK},
        {"empty block 0x80", 0, highBlock, false, KERBIT_INVALID_ROW},
        {"failed read", 0, 0, true, KERBIT_IO_FAILED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        if (c.readFails) {
            // Set up right before the call that is to fail, and used by the last case only, so no
            // other exchange meets it.
            device.scriptReadFailure();
        }
        FakeArray bytes{std::vector<jbyte>(32, 0x5a)};
        FakeBuffer holder{&bytes};
        EXPECT_EQ(c.status, Java_kerbit_Driver_jKerbitGetOutput(
                                env, nullptr, handle + c.handleOffset, c.block, object(holder)));
        EXPECT_EQ(std::vector<jbyte>(32, 0x5a), bytes.bytes);
    }
}

TEST_F(GetOutputTest, WithoutItsArrayNothingIsSent) {
    struct Case {
        const char* title;
        bool nullHolder;
        bool nullArray;
        const char* missingClass;
        const char* missingField;
        bool refuseElements;
    };
    const Case cases[] = {
        {"null holder", true, false, nullptr, nullptr, false},
        {"null array", false, true, nullptr, nullptr, false},
        {"no class Buffer", false, false, "kerbit/Buffer", nullptr, false},
        {"no field buffer", false, false, nullptr, "kerbit/Buffer.buffer [B", false},
        {"elements refused", false, false, nullptr, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        // Replaces the fake JVM but not the library's state, so the handle opened in SetUp stays
        // good and only the missing Java data can cause the refusal.
        startJavaWithout(c.missingClass, c.missingField);
        fakeJava.refuseElements = c.refuseElements;
        FakeArray bytes{std::vector<jbyte>(32, 0x5a)};
        FakeBuffer holder{c.nullArray ? nullptr : &bytes};
        EXPECT_EQ(KERBIT_NO_MEMORY,
                  Java_kerbit_Driver_jKerbitGetOutput(env, nullptr, handle, 0,
                                                      c.nullHolder ? nullptr : object(holder)));
        EXPECT_FALSE(fakeJava.exceptionPending);
        EXPECT_EQ(std::vector<jbyte>(32, 0x5a), bytes.bytes);
    }
    // SetUp cleared the events, so an empty list shows that none of the cases reached the device.
    EXPECT_TRUE(device.events().empty());
}

TEST_F(BridgeTest, CloseAndCheckPassStraightThrough) {
    const jint handle = openBoard();
    EXPECT_EQ(0, Java_kerbit_Driver_jKerbitCheck(env, nullptr));
    EXPECT_EQ(KERBIT_INVALID_HANDLE, Java_kerbit_Driver_jKerbitClose(env, nullptr, handle + 1));
    EXPECT_EQ(KERBIT_OK, Java_kerbit_Driver_jKerbitClose(env, nullptr, handle));
    // One entry only: the close with the unknown handle was refused before it reached the device.
    EXPECT_EQ((std::vector<KerbitHandle>{libraryHandle(handle)}), device.closes());
    EXPECT_EQ(KERBIT_INVALID_HANDLE, Java_kerbit_Driver_jKerbitClose(env, nullptr, handle));
}

// Handles at both ends of the int range go to Java and come back as the same library handle; on
// 64-bit Windows that needs sign extension, since a negative int stands for a HANDLE whose upper
// 32 bits are all set.
TEST_F(BridgeTest, HandlesSurviveTheTripThroughJava) {
    // The second value is 0x80000004, a negative int; sign extension makes it 0xffffffff80000004
    // as a 64-bit HANDLE.
    for (jint javaHandle : {jint{0x7ffffffc}, jint{INT32_MIN + 4}}) {
        SCOPED_TRACE(javaHandle);
        device.clearEvents();
        // Must precede the open, which is where the device gives out its handle.
        device.overrideHandle(0, libraryHandle(javaHandle));
        FakeHandle holder;
        ASSERT_EQ(KERBIT_OK,
                  Java_kerbit_Driver_jKerbitOpen(env, nullptr, object(holder), string(name)));
        EXPECT_EQ(javaHandle, holder.handle);
        FakeArray row{{8}};
        EXPECT_EQ(KERBIT_OK,
                  Java_kerbit_Driver_jKerbitSetRow(env, nullptr, holder.handle, 0, array(row)));
        // Needed between rounds as well: an open name re-uses its context, so without this close
        // the second open would return the first round's handle.
        EXPECT_EQ(KERBIT_OK, Java_kerbit_Driver_jKerbitClose(env, nullptr, holder.handle));
        EXPECT_EQ((std::vector<KerbitHandle>{libraryHandle(javaHandle)}), device.closes());
    }
}

} // namespace
