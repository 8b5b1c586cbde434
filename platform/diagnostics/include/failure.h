// The one failure type of the platform libraries: what went wrong (a Status that names the
// cause), a message a user can read, and where the input is at fault when it is. The X-file
// parser, the image decoders, the mesh builder and the D3DX8 loaders all report in it; the
// loaders turn it into the caller's HRESULT and the recorded reason in one table
// (boundary.h, StatusFor). Header only and free of the platform's headers, so that the
// parser, which knows nothing of files, GL or the device, can use it as the decoders do.
//
// Each cause has one name, whoever meets it: the input ending is UnexpectedEnd whether it is an
// X file's header, a compressed block or a bitmap's rows, and the text after the name says what
// ended. A new cause is one a caller must tell apart (it gets an HRESULT of its own in some
// kind of call) or a user could not otherwise: one enumerator here, its name in StatusName,
// and its row in boundary.cpp's table.
#ifndef VARNELLE_DIAGNOSTICS_FAILURE_H
#define VARNELLE_DIAGNOSTICS_FAILURE_H

#include <cstdint>
#include <string>

namespace failure {

enum class Status {
    Ok = 0,
    // The input, whoever reads it: the X-file parser, the inflater, the image decoders.
    UnexpectedEnd,    // the input ends before what it holds does: no header, inside an object,
                      // a list, a string, a compressed block or an image's data, or no bytes at all
    UnknownFormat,    // the bytes are not the format asked for (no "xof " signature, no image
                      // format the decoders read)
    Unsupported,      // a valid file using a feature not read here (an X file's version, format
                      // or float size among them)
    Corrupt,          // the bytes contradict their format or themselves: a token that cannot
                      // appear, a malformed number, bad deflate data, sizes that disagree
    TooLarge,         // a declared count or size the remaining input, a bound of the reader or
                      // what takes it cannot hold
    NestingTooDeep,   // frames or skipped objects nested deeper than the parser's bound
    IndexOutOfRange,  // a face refers to a vertex the mesh does not have
    EmptyScene,       // parsed cleanly but holds no mesh (reported by the mesh builder)
    // The loaders' own.
    BadCall,           // the caller's arguments: a null pointer, options not supported
    FileNotFound,      // no file by that name, as Windows would resolve it
    FileUnreadable,    // the file is there but cannot be read (or is past the loader's size bound)
    FileChanged,       // another program cut the file short while it was read
    InconsistentMesh,  // what the builder made does not hold together, or holds nothing to draw
    // Anywhere.
    OutOfMemory,     // an allocation failed, or a size too large to allocate was asked for
    DeviceMismatch,  // the device said it made what was asked, and made something else
    Internal,        // an exception of ours that none of the above names
};

// Short stable name of a status, as messages begin with it, e.g. "unexpected_end".
inline const char* StatusName(Status status) {
    switch (status) {
        case Status::Ok: return "ok";
        case Status::UnexpectedEnd: return "unexpected_end";
        case Status::UnknownFormat: return "unknown_format";
        case Status::Unsupported: return "unsupported";
        case Status::Corrupt: return "corrupt";
        case Status::TooLarge: return "too_large";
        case Status::NestingTooDeep: return "nesting_too_deep";
        case Status::IndexOutOfRange: return "index_out_of_range";
        case Status::EmptyScene: return "empty_scene";
        case Status::BadCall: return "bad_call";
        case Status::FileNotFound: return "file_not_found";
        case Status::FileUnreadable: return "file_unreadable";
        case Status::FileChanged: return "file_changed";
        case Status::InconsistentMesh: return "inconsistent_mesh";
        case Status::OutOfMemory: return "out_of_memory";
        case Status::DeviceMismatch: return "device_mismatch";
        case Status::Internal: return "internal";
    }
    return "unknown";
}

// A failure: what went wrong and where. The position is set where the input is at fault: for
// binary input (and images) offset is the byte offset, into the decompressed body when
// compressed; for text input line and column are 1-based as well, and offset is where they
// point.
struct Failure {
    Status status = Status::Ok;
    std::string message;  // complete, one line: the status's name, what went wrong, the position
    bool binary = false;
    bool compressed = false;  // offset is into the decompressed body
    uint64_t offset = 0;
    uint32_t line = 0;
    uint32_t column = 0;
};

}  // namespace failure

#endif
