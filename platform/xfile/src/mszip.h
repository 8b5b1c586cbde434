// MSZIP decompression of the body of a tzip/bzip X file. Internal to the parser.
#ifndef VARNELLE_XFILE_MSZIP_H
#define VARNELLE_XFILE_MSZIP_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "xfile/xfile.h"

namespace xfile {
namespace detail {

// data/size: everything after the 16-byte header. On success *out holds the decompressed body
// (which has no header of its own). On failure *offset is the byte offset (into the whole file)
// of the block at fault.
Status InflateMszip(const uint8_t* data, size_t size, Array<uint8_t>* out, uint64_t* offset,
                    std::string* what);

}  // namespace detail
}  // namespace xfile

#endif
