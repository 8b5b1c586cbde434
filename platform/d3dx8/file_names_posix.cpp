// Windows file names on a case-sensitive POSIX file system (Linux, and the web page's file
// system), for the D3DX loaders. Implements file_names.h: '\' and '/' both separate folders,
// the exact name wins, otherwise each component is matched ignoring ASCII letter case, and an
// absolute Windows path that does not exist here falls back to its base name in the current
// directory.
// Leaves out: short 8.3 names, trailing dots and spaces that Windows strips, letter case outside
// ASCII, and alternate data streams ("name:stream").
#include "file_names.h"

#include "diagnostics.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace d3dx8 {
namespace {

bool IsRegularFile(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool IsDirectory(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringAsciiCase(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return i == a.size() && b[i] == '\0';
}

std::string Join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// Finds `component` inside `folder` ("" is the current directory). The exact spelling is tried
// first; among several entries differing only in case, the smallest name in byte order is
// taken so that the answer does not depend on directory order.
bool FindInFolder(const std::string& folder, const std::string& component, bool wantDirectory,
                  std::string* found) {
    auto fits = [&](const std::string& candidate) {
        return wantDirectory ? IsDirectory(candidate) : IsRegularFile(candidate);
    };
    const std::string exact = Join(folder, component);
    if (fits(exact)) {
        *found = exact;
        return true;
    }
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return false;
    std::string best;
    bool haveBest = false;
    while (struct dirent* entry = readdir(dir)) {
        if (!EqualIgnoringAsciiCase(component, entry->d_name)) continue;
        std::string name = entry->d_name;
        if (haveBest && !(name < best)) continue;
        if (!fits(Join(folder, name))) continue;
        best = name;
        haveBest = true;
    }
    closedir(dir);
    if (!haveBest) return false;
    *found = Join(folder, best);
    return true;
}

struct WindowsPath {
    bool absolute = false;  // a drive letter, or a leading separator (root of the drive, UNC)
    std::vector<std::string> components;
};

WindowsPath SplitWindowsPath(const std::string& name) {
    WindowsPath path;
    size_t start = 0;
    if (name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) {
        path.absolute = true;
        start = 2;
    } else if (!name.empty() && (name[0] == '\\' || name[0] == '/')) {
        path.absolute = true;
    }
    std::string current;
    for (size_t i = start; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '\\' || name[i] == '/') {
            if (!current.empty()) path.components.push_back(current);
            current.clear();
        } else {
            current += name[i];
        }
    }
    return path;
}

// Walks the components from `root` ("" for the current directory), each matched ignoring case.
bool ResolveComponents(const std::string& root, const std::vector<std::string>& components,
                       std::string* path) {
    if (components.empty()) return false;
    std::string folder = root;
    for (size_t i = 0; i < components.size(); ++i) {
        const bool last = i + 1 == components.size();
        std::string next;
        if (components[i] == "." || components[i] == "..") {
            if (last) return false;
            next = Join(folder.empty() ? "." : folder, components[i]);
            if (!IsDirectory(next)) return false;
        } else if (!FindInFolder(folder, components[i], !last, &next)) {
            return false;
        }
        folder = next;
    }
    *path = folder;
    return true;
}

}  // namespace

bool ResolveFileName(const char* name, std::string* path) {
    if (!name || !path || name[0] == '\0') return false;
    const std::string given = name;
    if (IsRegularFile(given)) {
        *path = given;
        return true;
    }
    const WindowsPath split = SplitWindowsPath(given);
    // A drive-letter path means nothing here, but a leading separator is also a POSIX root, so
    // such names are tried from "/" before falling back.
    const bool posixRoot = !given.empty() && (given[0] == '/' || given[0] == '\\');
    if (!split.absolute) return ResolveComponents("", split.components, path);
    if (posixRoot && ResolveComponents("/", split.components, path)) return true;
    // Files named by the machine that exported a model ("C:\art\top.tga") usually travel next
    // to it: look for the base name in the current directory.
    if (split.components.empty()) return false;
    return ResolveComponents("", {split.components.back()}, path);
}

void RecordMissingFile(const char* name) {
    if (name == nullptr || name[0] == '\0') {
        diagnostics::SetFailure("the file name is empty");
        return;
    }
    const WindowsPath split = SplitWindowsPath(name);
    char folder[4096];
    if (split.absolute && !split.components.empty())
        diagnostics::SetFailure("there is no file \"%s\", nor \"%s\" in the current folder", name,
                                split.components.back().c_str());
    else if (split.absolute)
        diagnostics::SetFailure("there is no file \"%s\"", name);
    else if (getcwd(folder, sizeof folder) != nullptr)
        diagnostics::SetFailure("there is no file \"%s\" in the current folder (%s)", name, folder);
    else
        diagnostics::SetFailure("there is no file \"%s\" in the current folder", name);
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes) {
    if (!bytes) return false;
    bytes->clear();
    // O_NONBLOCK so that opening a FIFO does not wait for a writer before it can be refused.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        diagnostics::SetFailure("\"%s\" could not be opened: %s", path.c_str(), strerror(errno));
        return false;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
        diagnostics::SetFailure("\"%s\" is not a regular file", path.c_str());
        close(fd);
        return false;
    }
    if (static_cast<uint64_t>(info.st_size) > kMaxReadFileBytes) {
        diagnostics::SetFailure("\"%s\" is larger than the %u MiB a file may have", path.c_str(),
                                unsigned(kMaxReadFileBytes >> 20));
        close(fd);
        return false;
    }
    std::vector<uint8_t> data;
    try {
        data.resize(static_cast<size_t>(info.st_size));
    } catch (...) {
        close(fd);
        throw;  // out of memory: the entry point's guard says so (boundary.h)
    }
    // The file may change size while it is read: take what is there, still within the bound.
    size_t filled = 0;
    for (;;) {
        if (filled == data.size()) {
            // Usually the end of the file: look for more with a small read before growing the
            // buffer, so that a file which kept its size is not copied into a larger one.
            uint8_t more[4096];
            const ssize_t extra = read(fd, more, sizeof(more));
            if (extra < 0 && errno == EINTR) continue;
            if (extra == 0) break;
            // Past the bound (or unreadable): refused.
            if (extra < 0 || filled + static_cast<size_t>(extra) > kMaxReadFileBytes) {
                if (extra < 0)
                    diagnostics::SetFailure("\"%s\" could not be read: %s", path.c_str(),
                                            strerror(errno));
                else
                    diagnostics::SetFailure("\"%s\" grew past the %u MiB a file may have",
                                            path.c_str(), unsigned(kMaxReadFileBytes >> 20));
                close(fd);
                return false;
            }
            try {
                data.resize(std::min<size_t>(kMaxReadFileBytes, data.size() + 65536));
            } catch (...) {
                close(fd);
                throw;
            }
            std::memcpy(data.data() + filled, more, static_cast<size_t>(extra));
            filled += static_cast<size_t>(extra);
            continue;
        }
        ssize_t got = read(fd, data.data() + filled, data.size() - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            diagnostics::SetFailure("\"%s\" could not be read: %s", path.c_str(), strerror(errno));
            close(fd);
            return false;
        }
        if (got == 0) break;
        filled += static_cast<size_t>(got);
    }
    close(fd);
    data.resize(filled);
    *bytes = std::move(data);
    return true;
}

}  // namespace d3dx8
