// D3DX8 matrix helpers: row-major matrices for row vectors (v' = v * M), left-handed.
// Implemented: rotation about y, the left-handed look-at view and perspective projections.
// Degenerate input (eye == at, up parallel to the view direction, zero field of view, zn ==
// zf) gives non-finite entries, as the arithmetic does; nothing is checked.
#include <d3dx8.h>

#include <cmath>

namespace {

D3DXVECTOR3 Subtract(const D3DVECTOR& a, const D3DVECTOR& b) {
    return D3DXVECTOR3(a.x - b.x, a.y - b.y, a.z - b.z);
}

D3DXVECTOR3 Cross(const D3DVECTOR& a, const D3DVECTOR& b) {
    return D3DXVECTOR3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

float Dot(const D3DVECTOR& a, const D3DVECTOR& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

D3DXVECTOR3 Normalize(const D3DVECTOR& v) {
    const float length = std::sqrt(Dot(v, v));
    return D3DXVECTOR3(v.x / length, v.y / length, v.z / length);
}

void SetRow(D3DXMATRIX* out, int row, float a, float b, float c, float d) {
    out->m[row][0] = a;
    out->m[row][1] = b;
    out->m[row][2] = c;
    out->m[row][3] = d;
}

}  // namespace

D3DXMATRIX* WINAPI D3DXMatrixRotationY(D3DXMATRIX* out, float angle) {
    const float c = std::cos(angle), s = std::sin(angle);
    SetRow(out, 0, c, 0, -s, 0);
    SetRow(out, 1, 0, 1, 0, 0);
    SetRow(out, 2, s, 0, c, 0);
    SetRow(out, 3, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* WINAPI D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye,
                                      const D3DXVECTOR3* at, const D3DXVECTOR3* up) {
    const D3DXVECTOR3 z = Normalize(Subtract(*at, *eye));
    const D3DXVECTOR3 x = Normalize(Cross(*up, z));
    const D3DXVECTOR3 y = Cross(z, x);
    SetRow(out, 0, x.x, y.x, z.x, 0);
    SetRow(out, 1, x.y, y.y, z.y, 0);
    SetRow(out, 2, x.z, y.z, z.z, 0);
    SetRow(out, 3, -Dot(x, *eye), -Dot(y, *eye), -Dot(z, *eye), 1);
    return out;
}

D3DXMATRIX* WINAPI D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovy, float aspect, float zn,
                                              float zf) {
    const float yScale = 1.0f / std::tan(fovy / 2.0f);
    const float xScale = yScale / aspect;
    SetRow(out, 0, xScale, 0, 0, 0);
    SetRow(out, 1, 0, yScale, 0, 0);
    SetRow(out, 2, 0, 0, zf / (zf - zn), 1);
    SetRow(out, 3, 0, 0, -zn * zf / (zf - zn), 0);
    return out;
}
