# Cross-compiling for Windows (x86_64) with Debian's MinGW-w64, POSIX-threads flavour (std::thread
# needs it). Headers and libraries are taken from the MinGW sysroot only.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VARNELLE_MINGW_TRIPLE x86_64-w64-mingw32)

include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
