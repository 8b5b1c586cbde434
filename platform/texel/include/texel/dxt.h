// The one S3TC (DXT1 to DXT5) decoder of the platform layer, to 8-bit r, g, b, a texels.
// The D3DX loader uses it where the device cannot sample DXT itself, and the tests use it for
// what a DXT texture must show.
// Decided where the platform leaves it open (it pins only the endpoints and the modes):
// - 565 endpoints widen by bit replication: r8 = r5 << 3 | r5 >> 2, g8 = g6 << 2 | g6 >> 4, so
//   0xf800 is pure red 0xff0000.
// - Interpolated colours and alphas round to nearest, halves up:
//   colour 2 = (2 c0 + c1 + 1) / 3, colour 3 = (c0 + 2 c1 + 1) / 3, and in DXT1's three-colour
//   mode (c0 <= c1 as 16-bit numbers) colour 2 = (c0 + c1 + 1) / 2 and colour 3 transparent
//   black; DXT5 alphas (k a0 + (7 - k) a1 + 3) / 7 and (k a0 + (5 - k) a1 + 2) / 5.
// - DXT3 and DXT5 colour blocks always use four colours, whatever the order of the endpoints.
// - DXT3 alpha nibbles widen as nibble * 17.
// - DXT2 and DXT4 are DXT3's and DXT5's blocks with premultiplied colours, and decode exactly
//   as those do: the colours come out as stored, still multiplied by alpha, never divided by
//   it, so that an expanded texture shows what the device shows when it keeps the blocks.
#ifndef VARNELLE_TEXEL_DXT_H
#define VARNELLE_TEXEL_DXT_H

#include <d3d8.h>

#include <cstddef>
#include <cstdint>

namespace texel {

// One 4x4 block of a block-compressed format (its row's Block, formats.h) to 16 texels, rows
// top first, 4 bytes each (r, g, b, a). False for any other format.
bool DecodeDxtBlock(D3DFORMAT format, const uint8_t* block, uint8_t out[64]);

// A whole level of width x height texels, its blocks in rows top first, into rgba (width *
// height * 4 bytes, rows packed). Blocks hanging over the right or bottom edge are cut.
// False when format is not block-compressed, a side is 0 or size does not cover every block.
bool DecodeDxtLevel(D3DFORMAT format, uint32_t width, uint32_t height, const void* data,
                    size_t size, uint8_t* rgba);

}  // namespace texel

#endif
