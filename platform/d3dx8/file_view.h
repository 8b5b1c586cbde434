// A whole file's bytes for reading once, given back as soon as the parser is done with them.
// Same refusals and reasons as ReadWholeFile: not a regular file, unreadable, larger than
// kMaxReadFileBytes.
//
// On Linux the file is mapped, not copied: a large model is then ready in a few milliseconds
// and its pages are the page cache's own, not fresh memory. A mapped file that another program
// cuts short while it is read would raise SIGBUS on the lost pages; a handler installed with
// the first mapping puts zero pages over the rest of the view instead, and Lost() says so,
// so the caller refuses what it read. Every other SIGBUS goes to the handler that was there
// before. Once the host program has put a SIGBUS handler of its own in place of ours, files
// are read rather than mapped. Elsewhere the file is read into memory. The two ways are two
// files chosen by CMake: file_view_mapped.cpp (Linux) and file_view_read.cpp (Windows, the
// web page).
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
    // The bytes before `offset` are not needed again for a while: their pages leave this
    // process (a mapped view reads them back from the file if they are touched again; a copy
    // keeps them).
    void Done(size_t offset);
    // Gives the bytes back as soon as they are no longer needed; data() is then null.
    void Release();
    // The file became shorter while it was mapped: what lay past its new end read as zeros.
    // Still answers after Release().
    bool Lost() const;

private:
    const uint8_t* data_ = nullptr;
    size_t size_ = 0;
    [[maybe_unused]] size_t mapped_ = 0;  // bytes mapped (whole pages); 0 when the bytes are a copy
    [[maybe_unused]] int guard_ = -1;     // the SIGBUS guard's slot for the mapping
    bool lost_ = false;                   // Lost() once the view is released
    size_t dropped_ = 0;                  // bytes before this offset were given back by Done()
    std::vector<uint8_t> read_;
};

// For tests: called by the SIGBUS guard after it has found the view a fault lies in and before
// it puts zero pages there, so that a test can hold that moment open while other threads give
// views back. Called in a signal handler: it must be async-signal-safe. Null for none.
void SetGuardPauseForTests(void (*pause)());

}  // namespace d3dx8

#endif
