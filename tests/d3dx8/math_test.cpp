// The D3DX8 matrix helpers against their defining formulas (row-major, row vectors,
// left-handed), worked out here in double precision.
#include <d3dx8.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// Checks each matrix helper twice: element by element against a matrix worked out in double, and
// by sending known points through the result. The small vector functions build the expected axes
// and apply a matrix to a point. The second check catches sign or handedness slips that a mistake
// shared with the expected matrix would hide.
struct Vec {
    double x, y, z;
};
Vec Sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec Cross(Vec a, Vec b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec Norm(Vec v) {
    // A zero vector would divide by zero, so callers pass only directions with length.
    const double l = std::sqrt(Dot(v, v));
    return {v.x / l, v.y / l, v.z / l};
}

// (x, y, z, 1) * m, divided by w.
Vec Transform(const D3DXMATRIX& m, Vec v) {
    double out[4];
    for (int c = 0; c < 4; c++) out[c] = v.x * m(0, c) + v.y * m(1, c) + v.z * m(2, c) + m(3, c);
    // Rotation and look-at give w = 1, so dividing changes nothing; under the projection w is the
    // input z, so points need z other than 0.
    return {out[0] / out[3], out[1] / out[3], out[2] / out[3]};
}

void ExpectMatrix(const D3DXMATRIX& got, const double (&expected)[4][4], double tolerance,
                  const char* what) {
    // Failure labels count from 1, so got(3, 0) is reported as _41.
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            EXPECT_NEAR(got(r, c), expected[r][c], tolerance) << what << " _" << r + 1 << c + 1;
}

TEST(MatrixTest, RotationY) {
    for (double angle : {0.0, D3DX_PI / 2.0, double(D3DX_PI), -D3DX_PI / 3.0, 1.0, 1234.5}) {
        D3DXMATRIX m;
        EXPECT_EQ(D3DXMatrixRotationY(&m, float(angle)), &m);
        // The angle is rounded to float first, so both sides use the same angle and the rounding
        // is not counted as error.
        const double c = std::cos(double(float(angle))), s = std::sin(double(float(angle)));
        const double expected[4][4] = {{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {0, 0, 0, 1}};
        ExpectMatrix(m, expected, 1e-6, "rotation");
    }
    // Row vectors: (1, 0, 0) turned by +pi/2 goes to (0, 0, -1), (0, 0, 1) to (1, 0, 0).
    D3DXMATRIX quarter;
    D3DXMatrixRotationY(&quarter, D3DX_PI / 2);
    const struct {
        Vec in, out;
    } kTurns[] = {{{1, 0, 0}, {0, 0, -1}}, {{0, 0, 1}, {1, 0, 0}}, {{0, 1, 0}, {0, 1, 0}}};
    for (const auto& t : kTurns) {
        const Vec v = Transform(quarter, t.in);
        EXPECT_NEAR(v.x, t.out.x, 1e-6);
        EXPECT_NEAR(v.y, t.out.y, 1e-6);
        EXPECT_NEAR(v.z, t.out.z, 1e-6);
    }
}

TEST(MatrixTest, LookAtLH) {
    const struct {
        Vec eye, at, up;
    } kCases[] = {
        {{0, 3, -5}, {0, 0, 0}, {0, 1, 0}},  // the program's camera
        {{1, 2, 3}, {-2, 0.5, 7}, {0, 1, 0}},
        {{0, 0, 0}, {0, 0, 1}, {0.3, 1, 0.1}},
        {{-4, -1, 2}, {3, 3, 3}, {0, 0, 1}},
    };
    for (const auto& c : kCases) {
        const D3DXVECTOR3 eye(float(c.eye.x), float(c.eye.y), float(c.eye.z));
        const D3DXVECTOR3 at(float(c.at.x), float(c.at.y), float(c.at.z));
        const D3DXVECTOR3 up(float(c.up.x), float(c.up.y), float(c.up.z));
        D3DXMATRIX m;
        EXPECT_EQ(D3DXMatrixLookAtLH(&m, &eye, &at, &up), &m);
        // For the first case z is (0, -3, 5) / sqrt(34) and x comes out as (1, 0, 0). An up vector
        // parallel to z would leave x without length.
        const Vec z = Norm(Sub(c.at, c.eye));
        const Vec x = Norm(Cross(c.up, z));
        // Already unit length, since z and x are perpendicular unit vectors.
        const Vec y = Cross(z, x);
        const double expected[4][4] = {{x.x, y.x, z.x, 0},
                                       {x.y, y.y, z.y, 0},
                                       {x.z, y.z, z.z, 0},
                                       {-Dot(x, c.eye), -Dot(y, c.eye), -Dot(z, c.eye), 1}};
        ExpectMatrix(m, expected, 1e-5, "look-at");
        // The eye goes to the origin and the target straight ahead on +z.
        const Vec e = Transform(m, c.eye), a = Transform(m, c.at);
        EXPECT_NEAR(e.x, 0, 1e-5);
        EXPECT_NEAR(e.z, 0, 1e-5);
        EXPECT_NEAR(a.x, 0, 1e-5);
        EXPECT_NEAR(a.y, 0, 1e-5);
        // The view keeps distances, so the target's depth is its distance from the eye: sqrt(34),
        // about 5.83, in the first case.
        EXPECT_NEAR(a.z, std::sqrt(Dot(Sub(c.at, c.eye), Sub(c.at, c.eye))), 1e-4);
    }
}

TEST(MatrixTest, PerspectiveFovLH) {
    const struct {
        double fovy, aspect, zn, zf;
    } kCases[] = {{D3DX_PI / 4, 1, 1, 100}, {1.2, 4.0 / 3.0, 0.1, 1000}, {D3DX_PI / 2, 0.5, 2, 3}};
    for (const auto& c : kCases) {
        D3DXMATRIX m;
        EXPECT_EQ(D3DXMatrixPerspectiveFovLH(&m, float(c.fovy), float(c.aspect), float(c.zn),
                                             float(c.zf)),
                  &m);
        const double yScale = 1.0 / std::tan(c.fovy / 2), xScale = yScale / c.aspect;
        // With planes 1 and 100, q is 100/99: depth is (q - q) / 1 = 0 at z = 1 and (100q - q) /
        // 100 = 1 at z = 100.
        const double q = c.zf / (c.zf - c.zn);
        const double expected[4][4] = {{xScale, 0, 0, 0},
                                       {0, yScale, 0, 0},
                                       {0, 0, q, 1},
                                       {0, 0, -c.zn * q, 0}};
        // The tolerance grows with the far plane, 0.01 at 100; the plane checks below hold depth
        // to 1e-5.
        ExpectMatrix(m, expected, 1e-4 * std::fabs(c.zf), "perspective");
        // Depth 0 on the near plane and 1 on the far one.
        EXPECT_NEAR(Transform(m, {0, 0, c.zn}).z, 0, 1e-5);
        EXPECT_NEAR(Transform(m, {0, 0, c.zf}).z, 1, 1e-5);
    }
}

}  // namespace
