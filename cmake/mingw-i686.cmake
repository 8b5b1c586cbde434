# Cross-compiling for Windows (i686) with Debian's MinGW-w64, POSIX-threads flavour (std::thread
# needs it). Headers and libraries are taken from the MinGW sysroot only.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VARNELLE_MINGW_TRIPLE i686-w64-mingw32)

include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
