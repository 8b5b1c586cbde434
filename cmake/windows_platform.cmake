# The platform of the Windows build: what the system and MinGW-w64 provide in place of our
# Linux stand-ins (platform/include's <windows.h>, <mmsystem.h>, <d3d8.h>, platform/win32,
# platform/d3d8), and the static runtimes that let the executable run with nothing beside it
# but its model and texture.

# zlib and the compiler's runtimes (libgcc, libstdc++, winpthreads for std::thread) go into
# the executable: it imports system DLLs only.
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)
set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)
target_link_options(varnelle_flags INTERFACE -static -static-libgcc -static-libstdc++)

# The public headers: MinGW's <windows.h>, <mmsystem.h> and <d3d8.h> come with the compiler;
# ours is <d3dx8.h> alone. It is copied to a folder of its own so that nothing else of
# platform/include can shadow a system header.
set(VARNELLE_WINDOWS_INCLUDE ${CMAKE_BINARY_DIR}/include)
configure_file(${CMAKE_SOURCE_DIR}/platform/include/d3dx8.h ${VARNELLE_WINDOWS_INCLUDE}/d3dx8.h COPYONLY)
add_library(platform_headers INTERFACE)
target_include_directories(platform_headers INTERFACE ${VARNELLE_WINDOWS_INCLUDE})
# std::min and std::max stay usable next to <windows.h>.
target_compile_definitions(platform_headers INTERFACE NOMINMAX)

# d3d8.dll: MinGW-w64 has an import library for it only in its 32-bit sysroot, so one is made
# here for both from the one function the program binds (Direct3DCreate8). Linking against it,
# rather than LoadLibrary/GetProcAddress, keeps every Direct3D 8 function bound when the
# process loads: without d3d8.dll the process does not start.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  # __stdcall: the object refers to _Direct3DCreate8@4, the DLL exports the bare name.
  set(VARNELLE_D3D8_EXPORT "Direct3DCreate8@4")
  set(dlltool_flags --kill-at -m i386)
else()
  set(VARNELLE_D3D8_EXPORT "Direct3DCreate8")
  set(dlltool_flags -m i386:x86-64)
endif()
if(NOT CMAKE_DLLTOOL)
  find_program(CMAKE_DLLTOOL NAMES ${VARNELLE_MINGW_TRIPLE}-dlltool dlltool REQUIRED)
endif()
set(d3d8_def ${CMAKE_BINARY_DIR}/d3d8.def)
set(d3d8_import ${CMAKE_BINARY_DIR}/libd3d8_import.a)
configure_file(${CMAKE_SOURCE_DIR}/cmake/d3d8.def.in ${d3d8_def} @ONLY)
add_custom_command(OUTPUT ${d3d8_import}
  COMMAND ${CMAKE_DLLTOOL} ${dlltool_flags} -d ${d3d8_def} -l ${d3d8_import}
  DEPENDS ${d3d8_def}
  COMMENT "Import library for d3d8.dll")
add_custom_target(d3d8_import_library DEPENDS ${d3d8_import})
add_library(d3d8 INTERFACE)
target_link_libraries(d3d8 INTERFACE ${d3d8_import})
add_dependencies(d3d8 d3d8_import_library)
