// Pieces shared by the text and binary token readers: the error record, where a reader is and
// how it fails, and the symbol kinds the object parser asks for. Internal to the parser.
#ifndef VARNELLE_XFILE_READER_COMMON_H
#define VARNELLE_XFILE_READER_COMMON_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "xfile/xfile.h"

namespace xfile {
namespace detail {

// What the object parser sees between data members.
enum class Sym {
    End,       // no input left
    Open,      // '{' consumed
    Close,     // '}' consumed
    Name,      // an identifier consumed (the type of a data object)
    Template,  // a whole template declaration consumed
    Data,      // a number or string follows (not consumed)
    Bad,       // reader failed; see its error
};

struct ReaderError {
    Status status = Status::Ok;
    size_t offset = 0;
    std::string what;
};

// Where a reader is in its input and the first failure it met, and how it fails at a place in
// the input: what the text reader (Byte = char) and the binary reader (uint8_t) both keep.
template <class Byte>
class ReaderCursor {
public:
    size_t Offset() const { return size_t(p_ - begin_); }
    const ReaderError& Error() const { return err_; }
    // Keeps the first failure only: what follows it is its consequence.
    bool Fail(Status status, const Byte* at, std::string what) {
        if (err_.status == Status::Ok) {
            err_.status = status;
            err_.offset = size_t(at - begin_);
            err_.what = std::move(what);
        }
        return false;
    }
    bool FailHere(Status status, std::string what) { return Fail(status, p_, std::move(what)); }
    // At a body offset the reader has passed (from Offset()).
    bool FailAt(Status status, size_t offset, std::string what) {
        return Fail(status, begin_ + offset, std::move(what));
    }
    // At the start of the last number or structural token read.
    bool FailAtLast(Status status, std::string what) {
        return Fail(status, last_, std::move(what));
    }

protected:
    ReaderCursor(const Byte* begin, const Byte* end)
        : begin_(begin), p_(begin), end_(end), last_(begin) {}

    const Byte* begin_;
    const Byte* p_;
    const Byte* end_;
    const Byte* last_;
    ReaderError err_;
};

inline bool IEquals(std::string_view a, const char* b) {
    size_t n = 0;
    for (; b[n]; ++n) {
        if (n >= a.size()) return false;
        char x = a[n], y = b[n];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return n == a.size();
}

}  // namespace detail
}  // namespace xfile

#endif
