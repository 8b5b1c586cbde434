// Multi-threaded reading of large number arrays in text input (see text_reader.h).
#include "text_reader.h"

namespace xfile {
namespace detail {

bool TextReader::ReadFloatsParallel(float*, size_t, bool* done) {
    *done = false;
    return true;
}

bool TextReader::ReadFacesParallel(uint32_t, uint32_t, std::vector<uint32_t>*, std::vector<uint32_t>*, uint32_t*,
                                   bool* done) {
    *done = false;
    return true;
}

}  // namespace detail
}  // namespace xfile
