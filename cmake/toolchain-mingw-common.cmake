# Shared part of the mingw-w64 cross builds. The including file sets KERBIT_MINGW_TRIPLET and
# CMAKE_SYSTEM_PROCESSOR first.
set(CMAKE_SYSTEM_NAME Windows)

# The posix thread model: the win32 one has no std::mutex or std::thread, and GoogleTest needs them.
set(CMAKE_C_COMPILER ${KERBIT_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KERBIT_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${KERBIT_MINGW_TRIPLET}-windres)

# Libraries and headers come from the cross sysroot only; programs (python3, javac) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${KERBIT_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C++ runtime, libgcc and winpthreads are linked in, so kerbittest.exe and jKerbit.dll run
# with nothing but system DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)
set(CMAKE_MODULE_LINKER_FLAGS_INIT -static)

# ctest runs the Windows programs under wine, in a wine prefix that belongs to this build folder.
# Test lists are read when the tests run, so building needs no wine at all.
get_filename_component(KERBIT_WINE_RUN ${CMAKE_CURRENT_LIST_DIR}/../tests/windows/wine-run.sh
                       ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KERBIT_WINE_RUN} ${CMAKE_BINARY_DIR}/wine)
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
