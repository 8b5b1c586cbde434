// The 4x4 matrix product of Direct3D's convention (row-major, row vectors: v' = v * M), the
// one every layer multiplies with: the parser accumulating a frame's matrices, the mesh
// builder chaining frames, the device joining world, view and projection. A D3DMATRIX is the
// same 16 floats in the same order (pass &matrix.m[0][0]). Header only, on nothing: the parser
// knows nothing of D3D and the device nothing of the parser, and both include this.
#ifndef VARNELLE_MATRIX_MATRIX4_H
#define VARNELLE_MATRIX_MATRIX4_H

#include <cstring>

namespace matrix4 {

// out = a * b: a applies first (v * a * b). out may be a or b.
inline void Multiply(const float* a, const float* b, float* out) {
    float r[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r[i * 4 + j] = a[i * 4 + 0] * b[0 * 4 + j] + a[i * 4 + 1] * b[1 * 4 + j] +
                           a[i * 4 + 2] * b[2 * 4 + j] + a[i * 4 + 3] * b[3 * 4 + j];
    std::memcpy(out, r, sizeof r);
}

}  // namespace matrix4

#endif
