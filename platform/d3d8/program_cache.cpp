// Linked fixed-function programs kept between runs as the GL's own program binaries, so that a
// start after the first skips the GLSL compiler, whose first use in a process costs several
// milliseconds on Mesa even when its own shader cache knows the shader.
// Implemented: one file per program under $XDG_CACHE_HOME/varnelle (else ~/.cache/varnelle),
// named by a hash of its key; the file repeats the whole key (GL vendor, renderer and version
// and both shader sources), so a hash collision or another driver's file is never handed to the
// GL; files are written under a temporary name and renamed into place, so a reader never sees
// half of one. The GL has the last word: a binary it refuses (link status false) is ignored and
// the program is compiled from source as before, and the file replaced.
// Left out: eviction (one small file per program variant, and there are six at most).
#include "program_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace d3d8 {
namespace {

const char kMagic[8] = {'V', 'R', 'N', 'L', 'P', 'B', '1', '\n'};
// A fixed-function program's binary is a few kilobytes; anything far larger is not ours.
constexpr uint32_t kMaxBinaryBytes = 16u << 20;

std::string CacheFolder() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg != nullptr && xdg[0] == '/') return std::string(xdg) + "/varnelle";
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.cache/varnelle";
    return std::string();
}

uint64_t Fnv1a(const std::string& text) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : text) {
        hash ^= c;
        hash *= 0x100000001b3ull;
    }
    return hash;
}

std::string FileFor(const std::string& folder, const std::string& key) {
    char name[32];
    std::snprintf(name, sizeof(name), "/%016llx.bin", static_cast<unsigned long long>(Fnv1a(key)));
    return folder + name;
}

bool ReadAll(const std::string& path, std::vector<char>* bytes) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
        info.st_size > off_t(kMaxBinaryBytes) * 2) {
        close(fd);
        return false;
    }
    bytes->resize(size_t(info.st_size));
    size_t filled = 0;
    while (filled < bytes->size()) {
        const ssize_t got = read(fd, bytes->data() + filled, bytes->size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        filled += size_t(got);
    }
    close(fd);
    return filled == bytes->size();
}

bool WriteAll(int fd, const void* data, size_t size) {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t put = write(fd, at, size);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        at += put;
        size -= size_t(put);
    }
    return true;
}

uint32_t ReadU32(const char* at) {
    uint32_t value;
    std::memcpy(&value, at, sizeof(value));
    return value;
}

}  // namespace

std::string ProgramCacheKey(const GlApi& gl, const std::string& vertexSource,
                            const std::string& fragmentSource) {
    std::string key;
    for (GLenum name : {GLenum(GL_VENDOR), GLenum(GL_RENDERER), GLenum(GL_VERSION)}) {
        const GLubyte* value = gl.glGetString(name);
        if (value == nullptr) return std::string();  // nothing to tell one driver from another
        key += reinterpret_cast<const char*>(value);
        key += '\n';
    }
    key += vertexSource;
    key += '\0';
    key += fragmentSource;
    return key;
}

GLuint LoadCachedProgram(const GlApi& gl, const std::string& key) {
    if (gl.glProgramBinary == nullptr || key.empty()) return 0;
    const std::string folder = CacheFolder();
    if (folder.empty()) return 0;
    std::vector<char> file;
    if (!ReadAll(FileFor(folder, key), &file)) return 0;
    // magic, key length, key, binary format, binary length, binary
    const size_t header = sizeof(kMagic) + 4;
    if (file.size() < header || std::memcmp(file.data(), kMagic, sizeof(kMagic)) != 0) return 0;
    const uint32_t keyLength = ReadU32(file.data() + sizeof(kMagic));
    if (keyLength != key.size() || file.size() - header < size_t(keyLength) + 8) return 0;
    if (std::memcmp(file.data() + header, key.data(), key.size()) != 0) return 0;
    const char* rest = file.data() + header + keyLength;
    const GLenum format = ReadU32(rest);
    const uint32_t length = ReadU32(rest + 4);
    if (length == 0 || length > kMaxBinaryBytes || file.size() - header - keyLength - 8 != length)
        return 0;

    const GLuint program = gl.glCreateProgram();
    gl.glProgramBinary(program, format, rest + 8, GLsizei(length));
    GLint linked = 0;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        gl.glDeleteProgram(program);
        // A refused binary leaves an error behind on some GLs; it is not the caller's.
        while (gl.glGetError() != GL_NO_ERROR) {
        }
        return 0;
    }
    return program;
}

void StoreCachedProgram(const GlApi& gl, GLuint program, const std::string& key) {
    if (gl.glGetProgramBinary == nullptr || key.empty() || key.size() > kMaxBinaryBytes) return;
    const std::string folder = CacheFolder();
    if (folder.empty()) return;
    GLint length = 0;
    gl.glGetProgramiv(program, GL_PROGRAM_BINARY_LENGTH, &length);
    if (length <= 0 || uint32_t(length) > kMaxBinaryBytes) return;
    std::vector<char> binary(static_cast<size_t>(length));
    GLsizei got = 0;
    GLenum format = 0;
    gl.glGetProgramBinary(program, length, &got, &format, binary.data());
    if (gl.glGetError() != GL_NO_ERROR || got <= 0) return;

    // The folder's parent (~/.cache) may not exist yet either.
    const size_t slash = folder.rfind('/');
    if (slash != std::string::npos && slash > 0) mkdir(folder.substr(0, slash).c_str(), 0700);
    mkdir(folder.c_str(), 0700);
    const std::string path = FileFor(folder, key);
    const std::string temporary = path + "." + std::to_string(getpid()) + ".tmp";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const uint32_t keyLength = uint32_t(key.size());
    const uint32_t format32 = uint32_t(format);
    const uint32_t length32 = uint32_t(got);
    const bool written = WriteAll(fd, kMagic, sizeof(kMagic)) &&
                         WriteAll(fd, &keyLength, 4) && WriteAll(fd, key.data(), key.size()) &&
                         WriteAll(fd, &format32, 4) && WriteAll(fd, &length32, 4) &&
                         WriteAll(fd, binary.data(), size_t(got));
    if (close(fd) != 0 || !written || rename(temporary.c_str(), path.c_str()) != 0)
        unlink(temporary.c_str());
}

}  // namespace d3d8
