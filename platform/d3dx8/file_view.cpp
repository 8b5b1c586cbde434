// FileView (file_view.h). The bytes are read into memory rather than mapped: a mapped file that
// another program cuts short while the parser reads it would kill the process on the lost pages
// (SIGBUS), and a model file must never crash the program.
#include "file_view.h"

#include "file_names.h"

namespace d3dx8 {

void FileView::Release() {
    std::vector<uint8_t>().swap(read_);
    data_ = nullptr;
    size_ = 0;
}

bool FileView::Open(const std::string& path) {
    Release();
    if (!ReadWholeFile(path, &read_)) return false;  // it records why
    data_ = read_.data();
    size_ = read_.size();
    return true;
}

}  // namespace d3dx8
