// Where each element of a flexible vertex format lies in a vertex, by the platform's rule:
// position, normal, diffuse colour, texture coordinates, in that order, each only when its
// D3DFVF bit is set. One definition for the mesh builder, which writes vertices in this
// layout, and the device, which checks streams against it and fetches from it. Knows the
// formats this layer builds and draws: D3DFVF_XYZ with any of NORMAL, DIFFUSE and TEX1.
// Header only, on the public <d3d8.h> (on Windows, MinGW-w64's).
#ifndef VARNELLE_VERTEX_FORMAT_H
#define VARNELLE_VERTEX_FORMAT_H

#include <d3d8.h>

#include <cstdint>

namespace vertex {

struct Layout {
    uint32_t stride = 0;  // bytes per vertex; 0 for a format outside the ones above
    // Byte offsets into a vertex, where the format has the element.
    uint32_t normal = 0;    // 3 floats
    uint32_t diffuse = 0;   // a D3DCOLOR
    uint32_t texCoord = 0;  // 2 floats
};

inline Layout LayoutOf(uint32_t fvf) {
    constexpr uint32_t kKnown = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;
    Layout l;
    if ((fvf & D3DFVF_POSITION_MASK) != D3DFVF_XYZ || (fvf & ~kKnown) != 0) return l;
    l.stride = 12;
    if (fvf & D3DFVF_NORMAL) l.normal = l.stride, l.stride += 12;
    if (fvf & D3DFVF_DIFFUSE) l.diffuse = l.stride, l.stride += 4;
    if (fvf & D3DFVF_TEX1) l.texCoord = l.stride, l.stride += 8;
    return l;
}

}  // namespace vertex

#endif
