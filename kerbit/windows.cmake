# Windows back-end of the device library: the SetupAPI device search and Kernel32 file I/O.
# Included by kerbit/CMakeLists.txt when building for Windows.
target_sources(Kerbit PRIVATE KerbitWindows.cpp KerbitWindowsApi.h)
target_link_libraries(Kerbit PUBLIC setupapi)
# A program that links the static library needs SetupAPI too.
set(kerbit_pc_libs_private -lsetupapi)

if(BUILD_TESTING)
  add_executable(KerbitWindows_test KerbitWindows_test.cpp)
  target_link_libraries(KerbitWindows_test PRIVATE Kerbit GTest::gtest_main)
  gtest_discover_tests(KerbitWindows_test TEST_PREFIX "kerbit." DISCOVERY_TIMEOUT 60)
endif()
