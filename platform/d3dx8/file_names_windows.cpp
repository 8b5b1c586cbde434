// Windows file names on Windows, for the D3DX loaders (file_names.h): the file system already
// resolves names as the contract says, so a name goes to it unchanged (an absolute path that
// does not exist stays missing, as it is for the platform's loader).
#include "file_names.h"

#include "diagnostics.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace d3dx8 {

bool ResolveFileName(const char* name, std::string* path) {
    if (!name || !path || name[0] == '\0') return false;
    struct stat info;
    if (stat(name, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    *path = name;
    return true;
}

void RecordMissingFile(const char* name) {
    if (name == nullptr || name[0] == '\0') {
        diagnostics::SetFailure("the file name is empty");
        return;
    }
    const bool absolute = name[0] == '\\' || name[0] == '/' || (name[0] != '\0' && name[1] == ':');
    if (absolute)
        diagnostics::SetFailure("there is no file \"%s\"", name);
    else
        diagnostics::SetFailure("there is no file \"%s\" in the current folder", name);
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>* bytes) {
    if (!bytes) return false;
    bytes->clear();
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        diagnostics::SetFailure("\"%s\" is not a regular file", path.c_str());
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        diagnostics::SetFailure("\"%s\" could not be opened: %s", path.c_str(),
                                std::strerror(errno));
        return false;
    }
    std::vector<uint8_t> data;
    bool ok = true;
    try {
        uint8_t chunk[65536];
        for (;;) {
            const size_t got = std::fread(chunk, 1, sizeof(chunk), file);
            if (data.size() + got > kMaxReadFileBytes) {
                ok = false;
                break;
            }
            data.insert(data.end(), chunk, chunk + got);
            if (got < sizeof(chunk)) {
                ok = std::ferror(file) == 0;
                break;
            }
        }
    } catch (...) {
        std::fclose(file);
        throw;  // out of memory: the entry point's guard says so (boundary.h)
    }
    std::fclose(file);
    if (!ok) {
        diagnostics::SetFailure("\"%s\" could not be read whole (at most %u MiB)", path.c_str(),
                                unsigned(kMaxReadFileBytes >> 20));
        return false;
    }
    *bytes = std::move(data);
    return true;
}

}  // namespace d3dx8
