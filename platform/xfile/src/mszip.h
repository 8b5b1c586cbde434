// MSZIP decompression of the body of a tzip/bzip X file. Internal to the parser.
#ifndef VARNELLE_XFILE_MSZIP_H
#define VARNELLE_XFILE_MSZIP_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "xfile/xfile.h"

namespace xfile {
namespace detail {

// data/size: everything after the 16-byte header. On success *out holds the decompressed body
// (which has no header of its own). On failure *offset is the byte offset (into the whole file)
// of the block at fault. inputDone, when set, is told now and then how many bytes of data are
// behind the blocks read so far.
Status InflateMszip(const uint8_t* data, size_t size, Array<uint8_t>* out, uint64_t* offset,
                    std::string* what, const std::function<void(size_t)>& inputDone);

}  // namespace detail
}  // namespace xfile

#endif
