// Where pixels land and which survive: Clear, culling and winding with left-handed matrices,
// the depth test on a 16-bit buffer, clip depth 0..1 and the viewport, Direct3D's pixel
// centres, the alpha test and blending.
#include <d3dx8.h>

#include <cmath>

#include "device_fixture.h"

namespace d3d8test {
namespace {

const D3DCOLOR kBlack = 0xff000000;
const D3DCOLOR kRed = 0xffff0000;
const D3DCOLOR kGreen = 0xff00ff00;
const D3DCOLOR kBlue = 0xff0000ff;

class RasterTest : public DeviceTest {
protected:
    void SetUp() override {
        Open(DeviceOptions());
        if (device_ == nullptr) return;
        ASSERT_EQ(device_->SetRenderState(D3DRS_LIGHTING, FALSE), D3D_OK);
    }

    // A clockwise rectangle in clip space.
    std::vector<ColorVertex> Rect(float x1, float y1, float x2, float y2, float z, D3DCOLOR c) {
        return {{x1, y1, z, c}, {x2, y1, z, c}, {x2, y2, z, c},
                {x1, y1, z, c}, {x2, y2, z, c}, {x1, y2, z, c}};
    }
    std::vector<ColorVertex> Full(float z, D3DCOLOR c) { return Rect(-1, 1, 1, -1, z, c); }

    // Counts pixels of colour c inside and outside [x1, x2) x [y1, y2).
    void ExpectOnlyInside(D3DCOLOR c, int x1, int y1, int x2, int y2, const char* what) {
        const std::vector<uint32_t> pixels = Pixels();
        int missing = 0, stray = 0;
        for (int y = 0; y < height_; y++)
            for (int x = 0; x < width_; x++) {
                const bool inside = x >= x1 && x < x2 && y >= y1 && y < y2;
                const bool is = pixels[size_t(y) * width_ + x] == c;
                if (inside && !is) missing++;
                if (!inside && is) stray++;
            }
        EXPECT_EQ(missing, 0) << what;
        EXPECT_EQ(stray, 0) << what;
    }
};

TEST_F(RasterTest, ClearWritesTheColourAsGiven) {
    for (D3DCOLOR c : {0xff0000ffu, 0xff123456u, 0xffffffffu, 0xff000000u, 0x80fedcbau}) {
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, c, 1.0f, 0), D3D_OK);
        // X8R8G8B8 has no alpha to keep: it reads back opaque.
        EXPECT_EQ(Pixel(5, 7), c | 0xff000000u);
    }
    Open({8, 8, D3DFMT_A8R8G8B8, TRUE, D3DFMT_D16});
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80fedcba, 1.0f, 0), D3D_OK);
    EXPECT_EQ(Pixel(3, 3), 0x80fedcbau);
}

TEST_F(RasterTest, ClearTouchesOnlyRectanglesInsideTheViewport) {
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, kBlack, 1.0f, 0), D3D_OK);
    const D3DRECT rects[] = {{2, 3, 6, 9}, {-10, -10, 1, 1}};
    ASSERT_EQ(device_->Clear(1, rects, D3DCLEAR_TARGET, kRed, 1.0f, 0), D3D_OK);
    ExpectOnlyInside(kRed, 2, 3, 6, 9, "one rectangle");

    ASSERT_EQ(d3d8::SetViewport(device_, {10, 12, 8, 4, 0.0f, 1.0f}), D3D_OK);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET, kGreen, 1.0f, 0), D3D_OK);
    ExpectOnlyInside(kGreen, 10, 12, 18, 16, "the viewport");
    const D3DRECT crossing = {14, 0, 100, 14};
    ASSERT_EQ(device_->Clear(1, &crossing, D3DCLEAR_TARGET, kBlue, 1.0f, 0), D3D_OK);
    ExpectOnlyInside(kBlue, 14, 12, 18, 14, "a rectangle cut by the viewport");
}

TEST_F(RasterTest, ClearRefusesBadArguments) {
    const D3DRECT rect = {0, 0, 1, 1};
    EXPECT_LT(device_->Clear(1, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), 0);
    EXPECT_LT(device_->Clear(0, nullptr, 0, 0, 1.0f, 0), 0);
    EXPECT_LT(device_->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0), 0);  // D16 has none
    EXPECT_LT(device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.5f, 0), 0);
    EXPECT_LT(device_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, -0.5f, 0), 0);
    EXPECT_EQ(device_->Clear(1, &rect, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 0.0f, 0), D3D_OK);
}

// The left-handed camera of the program looking along +z: +x is on the right of the picture.
// A clockwise triangle on the right is drawn; the same triangle wound the other way on the
// left is culled. Wrong handedness would mirror the picture; wrong winding would swap them.
TEST_F(RasterTest, LeftHandedCameraAndCounterClockwiseCulling) {
    D3DXMATRIX view, projection;
    const D3DXVECTOR3 eye(0, 0, -5), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 4, 1.0f, 1.0f, 100.0f);
    ASSERT_EQ(device_->SetTransform(D3DTS_VIEW, &view), D3D_OK);
    ASSERT_EQ(device_->SetTransform(D3DTS_PROJECTION, &projection), D3D_OK);
    // Seen from the camera: on the right top, bottom-right, bottom-left (clockwise); on the
    // left top, bottom-left, bottom-right (counter-clockwise).
    TestMesh* right = Mesh(kColorFvf, std::vector<ColorVertex>{{1, 1, 0, kRed},
                                                               {1.8f, -1, 0, kRed},
                                                               {0.2f, -1, 0, kRed}});
    TestMesh* left = Mesh(kColorFvf, std::vector<ColorVertex>{{-1, 1, 0, kGreen},
                                                              {-1.8f, -1, 0, kGreen},
                                                              {-0.2f, -1, 0, kGreen}});

    struct Case {
        DWORD cull;
        bool rightShows, leftShows;
    };
    for (const Case& c : {Case{D3DCULL_CCW, true, false}, Case{D3DCULL_CW, false, true},
                          Case{D3DCULL_NONE, true, true}}) {
        ASSERT_EQ(device_->SetRenderState(D3DRS_CULLMODE, c.cull), D3D_OK);
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0),
                  D3D_OK);
        Draw(right);
        Draw(left);
        const std::vector<uint32_t> pixels = Pixels();
        int redRight = 0, redLeft = 0, greenRight = 0, greenLeft = 0;
        for (int y = 0; y < height_; y++)
            for (int x = 0; x < width_; x++) {
                const uint32_t p = pixels[size_t(y) * width_ + x];
                const bool onRight = x >= width_ / 2;
                if (p == kRed) (onRight ? redRight : redLeft)++;
                if (p == kGreen) (onRight ? greenRight : greenLeft)++;
            }
        EXPECT_EQ(redLeft, 0) << "cull " << c.cull;
        EXPECT_EQ(greenRight, 0) << "cull " << c.cull;
        EXPECT_EQ(redRight > 0, c.rightShows) << "cull " << c.cull;
        EXPECT_EQ(greenLeft > 0, c.leftShows) << "cull " << c.cull;
    }
    // The triangle's top vertex (y = 1) is above the centre: rows near the top of the picture.
    ASSERT_EQ(device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW), D3D_OK);
    DrawAlone(right);
    const std::vector<uint32_t> pixels = Pixels();
    int firstRedRow = -1, lastRedRow = -1;
    for (int y = 0; y < height_; y++)
        for (int x = 0; x < width_; x++)
            if (pixels[size_t(y) * width_ + x] == kRed) {
                if (firstRedRow < 0) firstRedRow = y;
                lastRedRow = y;
            }
    ASSERT_GE(firstRedRow, 0);
    // The narrow tip is at the top, the wide base at the bottom.
    int topWidth = 0, bottomWidth = 0;
    for (int x = 0; x < width_; x++) {
        topWidth += pixels[size_t(firstRedRow + 1) * width_ + x] == kRed;
        bottomWidth += pixels[size_t(lastRedRow - 1) * width_ + x] == kRed;
    }
    EXPECT_LT(topWidth, bottomWidth);
}

TEST_F(RasterTest, LessEqualDepthOnA16BitBuffer) {
    const float step = 1.0f / 65535.0f;
    struct Case {
        const char* what;
        DWORD zfunc;
        float secondZ;
        bool secondWins;
    };
    const Case kCases[] = {
        {"equal depth passes LESSEQUAL", D3DCMP_LESSEQUAL, 0.5f, true},
        {"nearer wins", D3DCMP_LESSEQUAL, 0.25f, true},
        {"farther loses", D3DCMP_LESSEQUAL, 0.75f, false},
        {"a few 16-bit steps nearer wins", D3DCMP_LESSEQUAL, 0.5f - 3 * step, true},
        {"a few 16-bit steps farther loses", D3DCMP_LESSEQUAL, 0.5f + 3 * step, false},
        {"equal depth fails LESS", D3DCMP_LESS, 0.5f, false},
        {"GREATER keeps the farther", D3DCMP_GREATER, 0.75f, true},
        {"ALWAYS ignores depth", D3DCMP_ALWAYS, 0.9f, true},
    };
    TestMesh* first = Mesh(kColorFvf, Full(0.5f, kRed));
    for (const Case& c : kCases) {
        TestMesh* second = Mesh(kColorFvf, Full(c.secondZ, kGreen));
        ASSERT_EQ(device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL), D3D_OK);
        DrawAlone(first);
        ASSERT_EQ(device_->SetRenderState(D3DRS_ZFUNC, c.zfunc), D3D_OK);
        Draw(second);
        EXPECT_EQ(Pixel(16, 16), c.secondWins ? kGreen : kRed) << c.what;
    }
    // With ZENABLE FALSE the last drawn wins whatever its depth.
    ASSERT_EQ(device_->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL), D3D_OK);
    ASSERT_EQ(device_->SetRenderState(D3DRS_ZENABLE, FALSE), D3D_OK);
    DrawAlone(first);
    Draw(Mesh(kColorFvf, Full(0.9f, kBlue)));
    EXPECT_EQ(Pixel(16, 16), kBlue);
}

TEST_F(RasterTest, ZWriteDisabledKeepsTheDepthButClearStillWritesIt) {
    ASSERT_EQ(device_->SetRenderState(D3DRS_ZWRITEENABLE, FALSE), D3D_OK);
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 0.5f, 0),
              D3D_OK);
    Draw(Mesh(kColorFvf, Full(0.25f, kRed)));   // passes, writes no depth
    Draw(Mesh(kColorFvf, Full(0.4f, kGreen)));  // still passes against 0.5
    EXPECT_EQ(Pixel(1, 1), kGreen);
    Draw(Mesh(kColorFvf, Full(0.6f, kBlue)));  // fails against the cleared 0.5
    EXPECT_EQ(Pixel(1, 1), kGreen);
}

// Direct3D clips to 0 <= z <= w (GL to -w <= z <= w), and the viewport maps it to MinZ..MaxZ.
TEST_F(RasterTest, ClipDepthRunsFromZeroToOne) {
    struct Case {
        float z;
        bool drawn;
    };
    for (const Case& c : {Case{-0.01f, false}, Case{-0.5f, false}, Case{0.0f, true},
                          Case{0.5f, true}, Case{1.0f, true}, Case{1.01f, false}}) {
        DrawAlone(Mesh(kColorFvf, Full(c.z, kRed)));
        EXPECT_EQ(Pixel(16, 16) == kRed, c.drawn) << "z = " << c.z;
    }
}

TEST_F(RasterTest, ViewportDepthRangeMapsClipDepth) {
    // Drawn at z = 0 with MinZ 0.5, the depth stored is 0.5: a later full-range draw at 0.4
    // passes, one at 0.6 does not.
    ASSERT_EQ(d3d8::SetViewport(device_, {0, 0, 32, 32, 0.5f, 1.0f}), D3D_OK);
    DrawAlone(Mesh(kColorFvf, Full(0.0f, kRed)));
    ASSERT_EQ(d3d8::SetViewport(device_, {0, 0, 32, 32, 0.0f, 1.0f}), D3D_OK);
    Draw(Mesh(kColorFvf, Full(0.6f, kGreen)));
    EXPECT_EQ(Pixel(4, 4), kRed);
    Draw(Mesh(kColorFvf, Full(0.4f, kBlue)));
    EXPECT_EQ(Pixel(4, 4), kBlue);
}

TEST_F(RasterTest, ViewportPlacesTheClipRectangle) {
    ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBlack, 1.0f, 0),
              D3D_OK);
    ASSERT_EQ(d3d8::SetViewport(device_, {4, 20, 16, 8, 0.0f, 1.0f}), D3D_OK);
    Draw(Mesh(kColorFvf, Full(0.5f, kRed)));
    ExpectOnlyInside(kRed, 4, 20, 20, 28, "viewport 16x8 at (4, 20)");
    D3DVIEWPORT8 viewport = {};
    ASSERT_EQ(device_->GetViewport(&viewport), D3D_OK);
    EXPECT_EQ(viewport.Y, 20u);

    const D3DVIEWPORT8 kBad[] = {{0, 0, 33, 32, 0, 1},
                                 {30, 0, 4, 4, 0, 1},
                                 {0, 0, 0, 4, 0, 1},
                                 {0, 0, 4, 4, 0.6f, 0.5f},
                                 {0, 0, 4, 4, 0, 1.5f}};
    for (const D3DVIEWPORT8& bad : kBad) EXPECT_LT(d3d8::SetViewport(device_, bad), 0);
}

// Direct3D samples pixel (i, j) at screen position (i, j); GL at (i + 0.5, j + 0.5). A
// rectangle with edges between those two is where the conventions part.
TEST_F(RasterTest, PixelCentresAreWhereDirect3DHasThem) {
    struct Case {
        float x1, y1, x2, y2;    // Direct3D screen coordinates
        int px1, py1, px2, py2;  // covered pixels, end exclusive
    };
    const Case kCases[] = {
        {2.25f, 1.25f, 5.75f, 4.75f, 3, 2, 6, 5},      // GL's own centres would give 2..5 x 1..4
        {2.0f, 1.0f, 6.0f, 5.0f, 2, 1, 6, 5},          // on the edges: top-left rule, same as GL
        {10.6f, 20.4f, 11.4f, 21.6f, 11, 21, 12, 22},  // a single pixel
    };
    for (const Case& c : kCases) {
        DrawAlone(
            Mesh(kColorFvf, Rect(ClipX(c.x1), ClipY(c.y1), ClipX(c.x2), ClipY(c.y2), 0.5f, kRed)));
        char what[64];
        snprintf(what, sizeof(what), "[%g, %g] x [%g, %g]", c.x1, c.x2, c.y1, c.y2);
        ExpectOnlyInside(kRed, c.px1, c.py1, c.px2, c.py2, what);
    }
}

TEST_F(RasterTest, AlphaTestAndBlending) {
    ASSERT_EQ(device_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE), D3D_OK);
    ASSERT_EQ(device_->SetRenderState(D3DRS_ALPHAREF, 0x80), D3D_OK);
    ASSERT_EQ(device_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER), D3D_OK);
    DrawAlone(Mesh(kColorFvf, Full(0.5f, 0x80ff0000)));
    EXPECT_EQ(Pixel(8, 8), kBlack) << "alpha equal to the reference fails GREATER";
    DrawAlone(Mesh(kColorFvf, Full(0.5f, 0x81ff0000)));
    EXPECT_EQ(Pixel(8, 8), kRed);
    ASSERT_EQ(device_->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE), D3D_OK);

    ASSERT_EQ(device_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE), D3D_OK);
    ASSERT_EQ(device_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA), D3D_OK);
    ASSERT_EQ(device_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA), D3D_OK);
    DrawAlone(Mesh(kColorFvf, Full(0.5f, 0x40ff0000)), 0xff0000ff);
    const float a = float(0x40) / 255.0f;
    EXPECT_TRUE(NearColor(Pixel(8, 8), 255, Quantize(a), 0, Quantize(1 - a)));
}

}  // namespace
}  // namespace d3d8test
