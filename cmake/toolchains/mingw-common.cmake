# Cross-compiling for Windows with Debian's mingw-w64 (posix threads); the including file sets
# MINGW_ARCH to x86_64 or i686. Prefixes given with -DCMAKE_FIND_ROOT_PATH (the Qt and SDL built
# by scripts/windows_deps.sh) are kept: the mingw root is appended to them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${MINGW_ARCH})
set(CMAKE_C_COMPILER ${MINGW_ARCH}-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_ARCH}-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_ARCH}-w64-mingw32-windres)
set(CMAKE_STRIP ${MINGW_ARCH}-w64-mingw32-strip)
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${MINGW_ARCH}-w64-mingw32)
list(REMOVE_DUPLICATES CMAKE_FIND_ROOT_PATH)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
