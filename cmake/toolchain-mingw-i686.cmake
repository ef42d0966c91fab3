# 32-bit Windows build with mingw-w64, the one in which a device handle fits a Java int:
# cmake --preset mingw-i686
set(CMAKE_SYSTEM_PROCESSOR i686)
set(KERBIT_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
