# Windows back-end of the device library: the SetupAPI device search and Kernel32 file I/O.
# Included by kerbit/CMakeLists.txt when building for Windows.
target_sources(Kerbit PRIVATE KerbitWindows.cpp KerbitWindowsApi.h)
target_link_libraries(Kerbit PUBLIC setupapi)

add_executable(KerbitWindows_test KerbitWindows_test.cpp)
target_link_libraries(KerbitWindows_test PRIVATE Kerbit GTest::gtest_main)
gtest_discover_tests(KerbitWindows_test DISCOVERY_TIMEOUT 60)
