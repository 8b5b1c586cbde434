// Pieces shared by the text and binary token readers: the error record and the symbol kinds
// the object parser asks for. Internal to the parser.
#ifndef VARNELLE_XFILE_READER_COMMON_H
#define VARNELLE_XFILE_READER_COMMON_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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
