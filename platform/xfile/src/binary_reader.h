// Token reader for the binary encoding. INTEGER_LIST and FLOAT_LIST payloads are consumed as
// one stream of numbers, whatever way the writer compounded or split them; separator tokens
// between data are ignored. Every length is checked against the bytes that remain.
#ifndef VARNELLE_XFILE_BINARY_READER_H
#define VARNELLE_XFILE_BINARY_READER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reader_common.h"
#include "xfile/scene.h"
#include "xfile/workers.h"

namespace xfile {
namespace detail {

class BinaryReader : public ReaderCursor<uint8_t> {
public:
    BinaryReader(const uint8_t* begin, const uint8_t* end, unsigned floatBytes,
                 Workers* workers = nullptr)
        : ReaderCursor(begin, end),
          floatBytes_(floatBytes),
          workers_(workers),
          threads_(workers ? workers->Size() : 1) {}

    static constexpr bool kBinary = true;

    Sym NextStructural(std::string_view* name);
    bool ReadObjectHeader(std::string_view* name, Guid* guid, bool* hasGuid);
    bool ReadReferenceBody(std::string_view* name, Guid* guid, bool* hasGuid);
    bool SkipBody();
    bool SkipDataToken();

    bool ReadUInt(uint32_t* v);
    bool ReadFloat(float* v);
    bool ReadFloats(float* out, size_t n);
    bool ReadUInts(uint32_t* out, size_t n);
    bool ReadFaces(uint32_t nFaces, uint32_t limit, Array<uint32_t>* sizes,
                   Array<uint32_t>* indices, uint32_t* maxIndex);
    bool ReadString(std::string* s);

    // Every number takes at least four bytes, in a list or as an INTEGER token.
    bool CanHold(uint64_t numbers) const { return numbers <= left_ + uint64_t(end_ - p_) / 4; }
    // Where the bytes still to be read start: the unread rest of the current number list, or
    // the next token.
    size_t DoneOffset() const { return size_t((left_ > 0 ? list_ : p_) - begin_); }

private:
    enum ListKind { kNone, kInts, kFloats };
    bool PeekToken(uint16_t* id) const;
    bool NextList(ListKind want);
    bool Want(ListKind want);
    bool SkipTokenPayload(uint16_t id);
    bool ReadGuidPayload(Guid* guid);
    bool SkipTemplate();
    void CopyWords(void* dst, const uint8_t* src, size_t count) const;
    bool ReadUniformFaces(uint32_t nFaces, uint32_t limit, Array<uint32_t>* sizes,
                          Array<uint32_t>* indices, uint32_t* maxIndex, bool* done);

    unsigned floatBytes_;
    Workers* workers_;
    unsigned threads_;
    // The list being consumed: left_ elements from list_.
    ListKind kind_ = kNone;
    const uint8_t* list_ = nullptr;
    uint64_t left_ = 0;
};

}  // namespace detail
}  // namespace xfile

#endif
