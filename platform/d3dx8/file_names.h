// The host seam of the D3DX loaders' files: a name as a Windows program passes it, found on the
// host's file system, and a whole file's bytes. One contract, one implementation per host,
// chosen by CMake (platform/d3dx8/CMakeLists.txt):
// - file_names_posix.cpp: Linux and the web page, case-sensitive POSIX file systems, where the
//   Windows rules for separators, letter case and absolute paths are followed here;
// - file_names_windows.cpp: Windows, whose file system follows them already: names go to it
//   unchanged.
// The model file's view (file_view.h) reads through ReadWholeFile wherever it does not map.
#ifndef VARNELLE_D3DX8_FILE_NAMES_H
#define VARNELLE_D3DX8_FILE_NAMES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace d3dx8 {

// Maps a name as a Windows program would pass it to an existing regular file: '\' and '/' both
// separate folders; when the exact name does not exist, each component is matched ignoring
// (ASCII) letter case; the exact name always wins when it exists. Returns false when no file
// matches, or for a null or empty name. On POSIX hosts an absolute Windows path
// ("C:\...\top.tga") that does not exist falls back to its base name relative to the current
// directory (a model's textures travel beside it); on Windows it stays missing, as it is for the
// platform's own loader.
bool ResolveFileName(const char* name, std::string* path);

// Records, as the reason for the failure being returned, that no file matches the name.
void RecordMissingFile(const char* name);

// The largest file ReadWholeFile reads; anything bigger is refused rather than read.
constexpr size_t kMaxReadFileBytes = size_t(256) << 20;

// Reads a whole regular file. False on any failure (missing, unreadable, not a regular file,
// larger than kMaxReadFileBytes), with the reason recorded (diagnostics.h). Running out of
// memory is not the file's fault: std::bad_alloc is thrown, for the caller's guard
// (boundary.h) to report as E_OUTOFMEMORY rather than as a file that cannot be read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes);

}  // namespace d3dx8

#endif
