// Token reader for the text encoding. The object parser says what it expects next (a number,
// a string, a name, a brace) and the reader reads just that: no token objects, no allocation
// per token. ',' and ';' are treated alike as separators, since exporters drop and double both;
// the template layout decides what is read. Comments ('//' and '#') run to the end of the line.
#ifndef VARNELLE_XFILE_TEXT_READER_H
#define VARNELLE_XFILE_TEXT_READER_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "reader_common.h"
#include "xfile/scene.h"
#include "xfile/workers.h"

namespace xfile {
namespace detail {

class TextReader : public ReaderCursor<char> {
public:
    // Arrays of at least minParallel numbers are read on the workers (none: this thread only).
    TextReader(const char* begin, const char* end, Workers* workers, size_t minParallel = 65536)
        : ReaderCursor(begin, end),
          workers_(workers),
          threads_(workers ? workers->Size() : 1),
          minParallel_(std::max<size_t>(minParallel, 2)) {}

    static constexpr bool kBinary = false;

    Sym NextStructural(std::string_view* name);
    bool ReadObjectHeader(std::string_view* name, Guid* guid, bool* hasGuid);
    bool ReadReferenceBody(std::string_view* name, Guid* guid, bool* hasGuid);
    bool SkipBody();       // after '{': up to and including the matching '}'
    bool SkipDataToken();  // one number or string

    bool ReadUInt(uint32_t* v);
    bool ReadFloat(float* v);
    bool ReadFloats(float* out, size_t n);
    bool ReadUInts(uint32_t* out, size_t n);
    // nFaces faces of (count, count indices): sizes and indices appended; *maxIndex is the
    // largest index seen (or 0). An index >= limit fails with IndexOutOfRange at that index.
    bool ReadFaces(uint32_t nFaces, uint32_t limit, Array<uint32_t>* sizes,
                   Array<uint32_t>* indices, uint32_t* maxIndex);
    bool ReadString(std::string* s);

    // Could the rest of the input hold this many numbers? Each takes a digit and a separator.
    bool CanHold(uint64_t numbers) const { return numbers <= (uint64_t(end_ - p_) + 1) / 2; }
    size_t DoneOffset() const { return Offset(); }  // nothing before p_ is read again

private:
    void Skip(unsigned classes);
    void SkipWs();
    void SkipSeps();
    bool ReadNameToken(std::string_view* name);
    bool ReadGuidToken(Guid* guid);
    size_t MinChunk() const {
        return std::max<size_t>(64, minParallel_);
    }  // bytes per scanned chunk
    bool ReadFloatsParallel(float* out, size_t n, bool* done);
    bool ReadUIntsParallel(uint32_t* out, size_t n, bool* done);
    template <class T, class Parse>
    bool ReadNumbersParallel(T* out, size_t n, bool* done, Parse parse);
    template <class T>
    bool ReadNumbers(T* out, size_t n, bool (TextReader::*parallel)(T*, size_t, bool*),
                     bool (TextReader::*one)(T*));
    bool ReadFacesParallel(uint32_t nFaces, uint32_t limit, Array<uint32_t>* sizes,
                           Array<uint32_t>* indices, uint32_t* maxIndex, bool* done);

    Workers* workers_;
    unsigned threads_;
    size_t minParallel_;
};

}  // namespace detail
}  // namespace xfile

#endif
