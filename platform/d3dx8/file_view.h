// A whole file's bytes for reading once, given back as soon as the parser is done with them.
// Same refusals and reasons as ReadWholeFile: not a regular file, unreadable, larger than
// kMaxReadFileBytes.
#ifndef VARNELLE_D3DX8_FILE_VIEW_H
#define VARNELLE_D3DX8_FILE_VIEW_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace d3dx8 {

class FileView {
public:
    FileView() = default;
    FileView(const FileView&) = delete;
    FileView& operator=(const FileView&) = delete;
    ~FileView() { Release(); }

    // False on failure, with the reason recorded (diagnostics.h).
    bool Open(const std::string& path);
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    // Gives the bytes back as soon as they are no longer needed; data() is then null.
    void Release();

private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    std::vector<uint8_t> read_;
};

}  // namespace d3dx8

#endif
