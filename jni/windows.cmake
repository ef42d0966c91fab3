# jKerbit.dll: the bridge's one source built as a Windows DLL over the static Kerbit with the
# SetupAPI back-end. Included by jni/CMakeLists.txt when building for Windows.

# The host's javac compiles the Java side, which also yields the JNI header of kerbit.Driver.
find_package(Java 11 REQUIRED COMPONENTS Development)
include(UseJava)
set(CMAKE_JAVA_COMPILE_FLAGS -encoding UTF-8)
add_jar(kerbitDriverJar
  SOURCES java/kerbit/Driver.java java/kerbit/Handle.java java/kerbit/Buffer.java
  OUTPUT_NAME kerbit
  GENERATE_NATIVE_HEADERS jKerbitNativeHeaders DESTINATION ${CMAKE_CURRENT_BINARY_DIR}/include)

# jni.h is the same on every platform; its machine-dependent part for Windows is our own.
get_filename_component(kerbit_javac ${Java_JAVAC_EXECUTABLE} REALPATH)
get_filename_component(kerbit_jdk ${kerbit_javac} DIRECTORY)
find_path(KERBIT_JNI_INCLUDE_DIR jni.h
  HINTS ${kerbit_jdk}/../include $ENV{JAVA_HOME}/include
  NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
if(NOT KERBIT_JNI_INCLUDE_DIR)
  message(FATAL_ERROR "jni.h not found: install a JDK (default-jdk-headless) or set JAVA_HOME")
endif()

# The bridge's code, for the DLL and for its unit test.
add_library(jKerbitBridge OBJECT jKerbit.cpp)
target_include_directories(jKerbitBridge PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/win32
                                                ${KERBIT_JNI_INCLUDE_DIR})
target_link_libraries(jKerbitBridge PUBLIC jKerbitNativeHeaders Kerbit)

add_library(jKerbit SHARED)
target_link_libraries(jKerbit PRIVATE jKerbitBridge)
# Java's System.loadLibrary("jKerbit") looks for jKerbit.dll, without the "lib" prefix.
set_target_properties(jKerbit PROPERTIES PREFIX "" RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  # The JVM looks the native methods up by their plain names; 32-bit stdcall would add "@n".
  target_link_options(jKerbit PRIVATE -Wl,--kill-at)
endif()

# The bridge against a fake JNI environment and the library's scripted fake device, under wine.
add_executable(jKerbit_test jKerbit_test.cpp)
target_link_libraries(jKerbit_test PRIVATE jKerbitBridge KerbitFakeDevice GTest::gtest_main)
gtest_discover_tests(jKerbit_test TEST_PREFIX "jKerbit." DISCOVERY_TIMEOUT 60)
