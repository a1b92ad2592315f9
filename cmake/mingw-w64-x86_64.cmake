# Cross-building for 64-bit Windows with Debian's mingw-w64 (the posix thread
# model, which std::thread needs): cmake -DCMAKE_TOOLCHAIN_FILE=this file.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The C and C++ runtimes and winpthreads linked in: the programs need no DLL
# but the system's own.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# CLI11 and nlohmann-json are header-only: Debian's headers serve any target.
# Only their two folders are offered (see windows-packages/), never
# /usr/include itself, whose C library headers are Linux's.
set(CLI11_DIR ${CMAKE_CURRENT_LIST_DIR}/windows-packages)
set(nlohmann_json_DIR ${CMAKE_CURRENT_LIST_DIR}/windows-packages)
# Programs built here run under wine when CMake or the tests run them.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
