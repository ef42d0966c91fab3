# jKerbit.dll: the bridge's one source built as a Windows DLL over the static Kerbit with the
# SetupAPI back-end. Included by jni/CMakeLists.txt when building for Windows.

# jni.h is the same on every platform; its machine-dependent part for Windows is our own.
get_filename_component(kerbit_javac ${Java_JAVAC_EXECUTABLE} REALPATH)
get_filename_component(kerbit_jdk ${kerbit_javac} DIRECTORY)
find_path(KERBIT_JNI_INCLUDE_DIR jni.h
  HINTS ${kerbit_jdk}/../include $ENV{JAVA_HOME}/include
  NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
if(NOT KERBIT_JNI_INCLUDE_DIR)
  message(FATAL_ERROR "jni.h not found: install a JDK (default-jdk-headless) or set JAVA_HOME")
endif()
target_include_directories(jKerbitBridge PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/win32
                                                ${KERBIT_JNI_INCLUDE_DIR})

# Java's System.loadLibrary("jKerbit") looks for jKerbit.dll, without the "lib" prefix.
set_target_properties(jKerbit PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  # The JVM looks the native methods up by their plain names; 32-bit stdcall would add "@n".
  target_link_options(jKerbit PRIVATE -Wl,--kill-at)
endif()
