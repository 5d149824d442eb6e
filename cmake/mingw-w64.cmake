# Cross-builds zenmar.exe on Debian with mingw-w64 (scripts/install-windows-deps.sh), with the
# static OpenSSL and gumbo of scripts/build-windows-deps.sh (-DZENMAR_WINDOWS_DEPS=PREFIX when
# they are not in its default prefix):
#   bash scripts/build-windows-deps.sh
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# The compiler with POSIX threads gives std::thread and std::mutex; the program is linked
# statically, so it needs no DLL beyond the system's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZENMAR_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZENMAR_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZENMAR_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ZENMAR_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZENMAR_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs built here run under wine.
find_program(ZENMAR_WINE NAMES wine64 wine PATHS /usr/lib/wine)
if(ZENMAR_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZENMAR_WINE})
endif()
