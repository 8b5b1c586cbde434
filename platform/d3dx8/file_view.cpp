// FileView (file_view.h). The mapping is private and read-only, populated when it is made, so
// the parser's threads do not each fault the pages in. A file cut short by another program
// while it is mapped would fault on the lost pages: the mapping lives only while the parser
// reads it, and files are usually replaced (written anew and renamed), which leaves the mapped
// one intact.
#include "file_view.h"

#include "diagnostics.h"
#include "file_names.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace d3dx8 {

void FileView::Release() {
#ifndef _WIN32
    if (mapped_ != nullptr) munmap(mapped_, mappedSize_);
#endif
    mapped_ = nullptr;
    mappedSize_ = 0;
    std::vector<uint8_t>().swap(read_);
    data_ = nullptr;
    size_ = 0;
}

bool FileView::Open(const std::string& path) {
    Release();
#ifndef _WIN32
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
        diagnostics::SetFailure("\"%s\" is larger than the %zu MiB a file may have", path.c_str(),
                                kMaxReadFileBytes >> 20);
        close(fd);
        return false;
    }
    const size_t size = static_cast<size_t>(info.st_size);
    void* at = size > 0 ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0) : MAP_FAILED;
    close(fd);
    if (at != MAP_FAILED) {
        mapped_ = at;
        mappedSize_ = size;
        data_ = static_cast<const uint8_t*>(at);
        size_ = size;
        return true;
    }
    // Empty, or a file system that does not map: read it.
#endif
    if (!ReadWholeFile(path, &read_)) return false;
    data_ = read_.data();
    size_ = read_.size();
    return true;
}

}  // namespace d3dx8
