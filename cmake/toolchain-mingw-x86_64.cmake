# 64-bit Windows build with mingw-w64: cmake --preset mingw-x64
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(KERBIT_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
