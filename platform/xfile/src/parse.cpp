// Entry point of the parser (xfile.h): reads the 16-byte header, decompresses tzip/bzip bodies,
// runs the object parser over the text or binary reader, and turns reader positions into
// messages (line and column for text, byte offset for binary).
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <thread>

#include "binary_reader.h"
#include "mszip.h"
#include "object_parser.h"
#include "text_reader.h"
#include "xfile/workers.h"
#include "xfile/xfile.h"

namespace xfile {

bool Guid::operator==(const Guid& o) const {
    return data1 == o.data1 && data2 == o.data2 && data3 == o.data3 &&
           std::memcmp(data4, o.data4, 8) == 0;
}

namespace {

using detail::ReaderError;
using detail::Warning;

// Both count from 1, and a column counts bytes, so a tab is one column and a multi-byte character
// is several.
struct Position {
    uint32_t line, column;
};

Position LineColumn(const uint8_t* body, size_t offset) {
    Position p{1, 1};
    const uint8_t* s = body;
    const uint8_t* e = body + offset;
    while (s < e) {
        const void* nl = std::memchr(s, '\n', size_t(e - s));
        if (!nl) break;
        ++p.line;
        s = static_cast<const uint8_t*>(nl) + 1;
    }
    p.column = uint32_t(e - s) + 1;
    return p;
}

// Where a body offset is, for messages: lines and columns count from the start of the file
// for plain text, from the start of the decompressed data for compressed text.
struct Locator {
    const uint8_t* base;  // what lines are counted in
    // 16 for an uncompressed file, whose body follows the header, and 0 for decompressed data.
    size_t shift;         // body offset + shift = offset into base
    bool binary, compressed;

    // Returns the place as words for a message and, when e is given, stores the same place in it
    // as numbers. Line and column are set for text only; a binary body leaves them as they were
    // and base unread.
    std::string Describe(size_t offset, Error* e) const {
        std::string w;
        uint64_t off = offset + shift;
        if (binary) {
            w = "byte " + std::to_string(off);
        } else {
            Position p = LineColumn(base, size_t(off));
            if (e) {
                e->line = p.line;
                e->column = p.column;
            }
            w = "line " + std::to_string(p.line) + ", column " + std::to_string(p.column);
        }
        if (compressed) w += " of the decompressed data";
        if (e) e->offset = off;
        return w;
    }
};

// Always returns false, so a failing caller can report and return in one statement. A null error
// drops the details but not the result. Line and column aren't set here; RunParser adds them
// afterwards.
bool Report(Error* error, Status status, uint64_t offset, const std::string& what, bool binary,
            bool compressed, const std::string& where) {
    if (error) {
        error->status = status;
        error->binary = binary;
        error->compressed = compressed;
        error->offset = offset;
        error->message = std::string(StatusName(status)) + ": " + what +
                         (where.empty() ? "" : " (" + where + ")");
    }
    return false;
}

// Shared by both encodings: the reader type is the only difference. On failure the scene isn't
// reset here, so its contents count only when this returns true.
template <class Reader>
bool RunParser(Reader& reader, size_t bodySize, const Locator& loc, Scene* scene, Error* error,
               const std::function<void(size_t)>* progress, const ParseOptions& options) {
    detail::ObjectParser<Reader> parser(reader, scene, progress, &options);
    if (!parser.Run()) {
        const ReaderError& re = reader.Error();
        // Keeps the position inside the body, as Describe scans every byte before it: with a body
        // of 100 bytes, an offset of 104 becomes 100.
        size_t off = std::min(re.offset, bodySize);
        // A local record, because the caller's error may be null while Describe's numbers are
        // still needed for Report.
        Error pos;
        std::string where = loc.Describe(off, &pos);
        Report(error, re.status, pos.offset, re.what, loc.binary, loc.compressed, where);
        if (error) {
            error->line = pos.line;
            error->column = pos.column;
        }
        return false;
    }
    for (const Warning& w : parser.Warnings())
        scene->warnings.push_back(w.what + " (" +
                                  loc.Describe(std::min(w.offset, bodySize), nullptr) + ")");
    return true;
}

}  // namespace

namespace {
// The work behind Parse, which catches the allocation exceptions thrown here. Outputs are reset
// first, so nothing from an earlier call survives an early return.
bool ParseUnguarded(const uint8_t* data, size_t size, Scene* scene, Error* error,
                    const ParseOptions& options) {
    *scene = Scene();
    if (error) *error = Error();
    // This check must come first: the header comparisons below read up to byte 15 without testing
    // size again.
    if (size < 16)
        return Report(error, Status::UnexpectedEnd, 0, "an X file starts with a 16-byte header",
                      false, false, "");
    if (std::memcmp(data, "xof ", 4) != 0)
        return Report(error, Status::UnknownFormat, 0, "not an X file: no \"xof \" signature",
                      false, false, "byte 0");
    if (std::memcmp(data + 4, "0302", 4) != 0 && std::memcmp(data + 4, "0303", 4) != 0)
        return Report(error, Status::Unsupported, 4,
                      "version " + std::string(reinterpret_cast<const char*>(data + 4), 4), false,
                      false, "byte 4");
    // The version check above has left only digits here, so no validation is needed: "0302" gives
    // 0 * 10 + 3 = 3 and 0 * 10 + 2 = 2.
    scene->versionMajor = uint16_t((data[4] - '0') * 10 + (data[5] - '0'));
    scene->versionMinor = uint16_t((data[6] - '0') * 10 + (data[7] - '0'));
    bool binary, compressed;
    if (std::memcmp(data + 8, "txt ", 4) == 0) {
        binary = false, compressed = false;
    } else if (std::memcmp(data + 8, "bin ", 4) == 0) {
        binary = true, compressed = false;
    } else if (std::memcmp(data + 8, "tzip", 4) == 0) {
        binary = false, compressed = true;
    } else if (std::memcmp(data + 8, "bzip", 4) == 0) {
        binary = true, compressed = true;
    } else {
        return Report(error, Status::Unsupported, 8,
                      "format " + std::string(reinterpret_cast<const char*>(data + 8), 4), false,
                      false, "byte 8");
    }
    // The field must be valid in text files too, although only the binary reader is given the
    // size.
    unsigned floatBits;
    if (std::memcmp(data + 12, "0032", 4) == 0) {
        floatBits = 32;
    } else if (std::memcmp(data + 12, "0064", 4) == 0) {
        floatBits = 64;
    } else {
        return Report(error, Status::Unsupported, 12,
                      "float size " + std::string(reinterpret_cast<const char*>(data + 12), 4),
                      false, false, "byte 12");
    }
    scene->binary = binary;
    scene->compressed = compressed;
    scene->floatBits = floatBits;

    const uint8_t* body = data + 16;
    size_t bodySize = size - 16;
    Array<uint8_t> inflated;  // huge pages when large (array_memory.cpp)
    if (compressed) {
        uint64_t off = 0;
        std::string what;
        std::function<void(size_t)> inflatedUpTo;
        // The inflater counts from the body, the caller from the start of the file: 1000 becomes
        // 1016. Without a callback the function stays empty.
        if (options.inputDone) inflatedUpTo = [&options](size_t at) { options.inputDone(16 + at); };
        Status s = detail::InflateMszip(body, bodySize, &inflated, &off, &what, inflatedUpTo);
        if (s != Status::Ok)
            return Report(error, s, off, what, true, false, "byte " + std::to_string(off));
        body = inflated.data();
        bodySize = inflated.size();
        // From here on body points into inflated and the compressed input isn't read again, so all
        // of it can be reported as done.
        if (options.inputDone) options.inputDone(size);
    }
    // Body offsets of an uncompressed file are input offsets less the header. A compressed
    // binary body is ours: what the reader has left behind goes back to the system as it goes
    // (binary messages give offsets and never read it again; text ones count its lines).
    std::function<void(size_t)> progress;
    // At most one of these two conditions holds. For compressed text neither does, and progress
    // stays empty.
    if (!compressed && options.inputDone)
        progress = [&options](size_t offset) { options.inputDone(offset + 16); };
    if (compressed && binary)
        progress = [&inflated](size_t offset) {
            detail::ReleaseArrayPrefix(inflated.data(), inflated.capacity(), offset);
        };
    // Declared at this level so that a pool made here outlives the reader using it. A caller's
    // pool takes precedence, and options.threads is then ignored; otherwise 0 threads means
    // Workers::Available().
    std::unique_ptr<Workers> ownWorkers;
    Workers* pool = options.workers;
    if (pool == nullptr) {
        ownWorkers.reset(new Workers(options.threads ? options.threads : Workers::Available()));
        pool = ownWorkers.get();
    }
    Workers& workers = *pool;
    Locator loc{compressed ? body : data, compressed ? size_t(0) : size_t(16), binary, compressed};
    if (binary) {
        // The reader takes the float size in bytes, 4 or 8.
        detail::BinaryReader reader(body, body + bodySize, floatBits / 8, &workers);
        return RunParser(reader, bodySize, loc, scene, error, &progress, options);
    }
    const char* text = reinterpret_cast<const char*>(body);
    detail::TextReader reader(text, text + bodySize, &workers, options.parallelThreshold);
    return RunParser(reader, bodySize, loc, scene, error, &progress, options);
}

}  // namespace

// Turns allocation failures into an OutOfMemory result and empties the half-built scene; other
// exceptions pass through to the caller.
bool Parse(const uint8_t* data, size_t size, Scene* scene, Error* error,
           const ParseOptions& options) {
    try {
        return ParseUnguarded(data, size, scene, error, options);
    } catch (const std::bad_alloc&) {
        *scene = Scene();
        // How far parsing got is unknown here, so the offset is 0 and both flags are false
        // whatever the file's format.
        return Report(error, Status::OutOfMemory, 0, "not enough memory for this file", false,
                      false, "");
    } catch (const std::length_error& e) {
        // A container asked for more than it can hold (a 32-bit process meets this first).
        *scene = Scene();
        return Report(error, Status::OutOfMemory, 0,
                      std::string("a size too large to allocate (") + e.what() + ")", false, false,
                      "");
    }
}

}  // namespace xfile
