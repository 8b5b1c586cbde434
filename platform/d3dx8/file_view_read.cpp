// FileView (file_view.h) where files are not mapped (Windows, the web page): the bytes are read
// whole (file_names.h) and kept until Release; Done gives nothing back early and nothing is
// ever lost, since a copy cannot shrink under the reader.
#include "file_view.h"

#include "file_names.h"

namespace d3dx8 {

void SetGuardPauseForTests(void (*)()) {}

void FileView::Release() {
    std::vector<uint8_t>().swap(read_);
    data_ = nullptr;
    size_ = 0;
    dropped_ = 0;
}

bool FileView::Lost() const { return lost_; }

void FileView::Done(size_t) {}

bool FileView::Open(const std::string& path) {
    Release();
    lost_ = false;
    if (!ReadWholeFile(path, &read_)) return false;  // it records why
    data_ = read_.data();
    size_ = read_.size();
    return true;
}

}  // namespace d3dx8
