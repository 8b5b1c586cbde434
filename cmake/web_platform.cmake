# The platform of the web build (emscripten): our <windows.h>, <d3d8.h> and <d3dx8.h> as on
# Linux, the window layer on the page (platform/win32's page back end) and the device on the
# page's WebGL 2 context. No SDL2 and no system zlib: emscripten's prebuilt ports are not part
# of Debian's package, and nothing is downloaded; the inflater is our own (platform/inflate). No threads: the program runs on the page's
# own thread, and the loader works on the caller's.
add_library(platform_headers INTERFACE)
target_include_directories(platform_headers INTERFACE ${CMAKE_SOURCE_DIR}/platform/include)

# The libraries that link Threads::Threads elsewhere get nothing here.
add_library(Threads::Threads INTERFACE IMPORTED)

# C++ exceptions are off by default under emscripten; the platform layer's guards catch
# bad_alloc and the rest at every entry point, so they are caught here as on the desktop.
target_compile_options(varnelle_flags INTERFACE -fexceptions)
target_link_options(varnelle_flags INTERFACE -fexceptions)

# The program's own loop stays as it is: Asyncify lets PeekMessageA suspend it until the
# browser's next animation frame. The page's script writes the model's files into the
# in-memory file system before main runs (FS), and is told when the program ends.
set(VARNELLE_WEB_LINK_OPTIONS
  # Win32 tells an atom from a name by its value: nothing lives in the first 64 KiB of a
  # Windows process. wasm puts static data from address 1024 on; it starts at 64 KiB here, so
  # no string the program passes can pass for an atom.
  -sGLOBAL_BASE=65536
  -sASYNCIFY=1
  -sASYNCIFY_STACK_SIZE=65536
  -sALLOW_MEMORY_GROWTH=1
  -sMIN_WEBGL_VERSION=2
  -sMAX_WEBGL_VERSION=2
  -sFORCE_FILESYSTEM=1
  -sEXPORTED_RUNTIME_METHODS=FS,callMain
  -sINVOKE_RUN=0
  -sENVIRONMENT=web)
