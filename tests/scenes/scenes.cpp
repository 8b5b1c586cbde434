// Small scenes drawn through the Direct3D 8 interface alone (<windows.h>, <mmsystem.h> and
// <d3d8.h>): the same source builds against our headers on Linux and against the system's
// on Windows, where the system's d3d8.dll draws it. The dds_ scenes load their texture with
// our D3DX8 (<d3dx8.h>), which both builds link, as the program does: on Windows it then runs
// on the system's device. compare.py runs both builds, takes each
// scene from the screen and compares them pixel by pixel.
//
// Each scene gets a borderless window of its own, titled "scene NAME", with a device of its own
// (every state at its default), is drawn once and presented. Then the program says so on
// standard output and waits for a line on standard input before it goes on:
//   drawn NAME W H        the window's client area is on the screen; answer "next"
//   unsupported NAME FMT  CheckDeviceFormat refused the scene's texture format; no window
//   resize NAME W H       presented once; resize the window to W x H and answer "resized":
//                         the same picture is drawn again and presented onto the new size,
//                         then "drawn NAME W H" follows
//                         (or "again": the picture never reached the screen, so the scene
//                         starts over with a new window and device)
//   done                  every scene was drawn
//   failed NAME WHAT      a call failed; the program ends with status 1
// Every vertex is given in clip space (the three transforms stay identity), so that a screen
// position x in pixels is ndc (2x / W - 1), and y likewise downwards.
#include <windows.h>
#include <mmsystem.h>
#include <d3d8.h>
#include <d3dx8.h>
#include <stdio.h>
#include <string.h>

#include "scene_setup.h"

namespace {

const char kClass[] = "VarnelleScenes";

DWORD Argb(unsigned a, unsigned r, unsigned g, unsigned b) {
    return (DWORD(a) << 24) | (DWORD(r) << 16) | (DWORD(g) << 8) | DWORD(b);
}

D3DCOLORVALUE Colour(float r, float g, float b, float a) {
    D3DCOLORVALUE c;
    c.r = r;
    c.g = g;
    c.b = b;
    c.a = a;
    return c;
}

D3DMATERIAL8 Material(D3DCOLORVALUE ambient, D3DCOLORVALUE diffuse, D3DCOLORVALUE emissive) {
    D3DMATERIAL8 m;
    memset(&m, 0, sizeof m);
    m.Ambient = ambient;
    m.Diffuse = diffuse;
    m.Emissive = emissive;
    return m;
}

// A vertex with every field a scene uses; Draw writes the ones the format has, in the
// format's order.
struct Vertex {
    float x, y, z;  // screen pixels, z in 0..1
    DWORD diffuse;
    float u, v;
};

struct Scene;

struct Context {
    IDirect3D8* direct3d;
    IDirect3DDevice8* device;
    int width, height;  // the back buffer
    const char* failure;
};

bool Check(Context& c, HRESULT hr, const char* what) {
    if (FAILED(hr) && c.failure == NULL) c.failure = what;
    return SUCCEEDED(hr);
}

// Draws an indexed triangle list from vertices given in pixels.
void Draw(Context& c, DWORD fvf, const Vertex* vertices, UINT count, const WORD* indices,
          UINT triangles) {
    UINT stride = 12;
    if (fvf & D3DFVF_NORMAL) stride += 12;
    if (fvf & D3DFVF_DIFFUSE) stride += 4;
    if (fvf & D3DFVF_TEX1) stride += 8;
    IDirect3DVertexBuffer8* vb = NULL;
    IDirect3DIndexBuffer8* ib = NULL;
    if (!Check(c,
               c.device->CreateVertexBuffer(stride * count, D3DUSAGE_WRITEONLY, fvf,
                                            D3DPOOL_MANAGED, &vb),
               "CreateVertexBuffer"))
        return;
    if (!Check(c,
               c.device->CreateIndexBuffer(UINT(sizeof(WORD)) * triangles * 3, D3DUSAGE_WRITEONLY,
                                           D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib),
               "CreateIndexBuffer")) {
        vb->Release();
        return;
    }
    BYTE* data = NULL;
    if (Check(c, vb->Lock(0, 0, &data, 0), "vertex buffer Lock")) {
        for (UINT i = 0; i < count; i++) {
            const Vertex& v = vertices[i];
            float position[3] = {2.0f * v.x / float(c.width) - 1.0f,
                                 1.0f - 2.0f * v.y / float(c.height), v.z};
            BYTE* p = data + i * stride;
            memcpy(p, position, 12);
            p += 12;
            if (fvf & D3DFVF_NORMAL) {
                // Towards the viewer; with no light enabled it changes nothing.
                const float normal[3] = {0.0f, 0.0f, -1.0f};
                memcpy(p, normal, 12);
                p += 12;
            }
            if (fvf & D3DFVF_DIFFUSE) {
                memcpy(p, &v.diffuse, 4);
                p += 4;
            }
            if (fvf & D3DFVF_TEX1) {
                const float uv[2] = {v.u, v.v};
                memcpy(p, uv, 8);
            }
        }
        vb->Unlock();
    }
    if (Check(c, ib->Lock(0, 0, &data, 0), "index buffer Lock")) {
        memcpy(data, indices, sizeof(WORD) * triangles * 3);
        ib->Unlock();
    }
    Check(c, c.device->SetStreamSource(0, vb, stride), "SetStreamSource");
    Check(c, c.device->SetIndices(ib, 0), "SetIndices");
    Check(c, c.device->SetVertexShader(fvf), "SetVertexShader");
    Check(c, c.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, count, 0, triangles),
          "DrawIndexedPrimitive");
    c.device->SetStreamSource(0, NULL, 0);
    c.device->SetIndices(NULL, 0);
    vb->Release();
    ib->Release();
}

// A rectangle from (x0, y0) to (x1, y1) in pixels, clockwise on the screen (a front face),
// with texture coordinates u0..u1 and v0..v1 across it.
void Quad(Context& c, DWORD fvf, float x0, float y0, float x1, float y1, float z, DWORD diffuse,
          float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1) {
    const Vertex v[4] = {{x0, y0, z, diffuse, u0, v0},
                         {x1, y0, z, diffuse, u1, v0},
                         {x1, y1, z, diffuse, u1, v1},
                         {x0, y1, z, diffuse, u0, v1}};
    const WORD indices[6] = {0, 1, 2, 0, 2, 3};
    Draw(c, fvf, v, 4, indices, 2);
}

void SetMaterial(Context& c, const D3DMATERIAL8& m) {
    Check(c, c.device->SetMaterial(&m), "SetMaterial");
}

void State(Context& c, D3DRENDERSTATETYPE state, DWORD value) {
    Check(c, c.device->SetRenderState(state, value), "SetRenderState");
}

void Blend(Context& c) {
    State(c, D3DRS_ALPHABLENDENABLE, TRUE);
    State(c, D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    State(c, D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
}

const DWORD kPlain = D3DFVF_XYZ | D3DFVF_NORMAL;
const DWORD kTextured = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

// ---- the scenes -------------------------------------------------------------------------

// Clear of the whole target, then of two rectangles.
void SceneClear(Context& c) {
    const D3DRECT rects[2] = {{4, 6, 20, 30}, {30, 40, 63, 63}};
    Check(c, c.device->Clear(2, rects, D3DCLEAR_TARGET, Argb(255, 204, 34, 0), 1.0f, 0), "Clear");
}

// No light: the colour is clamp(ambient x AMBIENT + emissive), whatever the diffuse colour.
void SceneUnlit(Context& c) {
    // ambient = diffuse, white AMBIENT (the device's white comes from the scene's first state)
    SetMaterial(c, Material(Colour(0.8f, 0.4f, 0.2f, 1), Colour(0.8f, 0.4f, 0.2f, 1),
                            Colour(0, 0, 0, 0)));
    Quad(c, kPlain, 2.5f, 2.5f, 30.5f, 30.5f, 0.5f, 0);
    // emissive added, clamped
    SetMaterial(c, Material(Colour(0.25f, 0.5f, 0.75f, 1), Colour(0.25f, 0.5f, 0.75f, 1),
                            Colour(0.5f, 0.75f, 0.5f, 0)));
    Quad(c, kPlain, 33.5f, 2.5f, 61.5f, 30.5f, 0.5f, 0);
    // the all-zero material: black
    SetMaterial(c, Material(Colour(0, 0, 0, 0), Colour(0, 0, 0, 0), Colour(0, 0, 0, 0)));
    Quad(c, kPlain, 2.5f, 33.5f, 30.5f, 61.5f, 0.5f, 0);
    // grey AMBIENT scales the ambient colour
    State(c, D3DRS_AMBIENT, Argb(255, 128, 128, 128));
    SetMaterial(c, Material(Colour(1, 0.5f, 0, 1), Colour(1, 0.5f, 0, 1), Colour(0, 0, 0, 0)));
    Quad(c, kPlain, 33.5f, 33.5f, 61.5f, 61.5f, 0.5f, 0);
}

// The material's diffuse alpha, blended over the background (its ambient alpha plays no part).
void SceneMaterialAlpha(Context& c) {
    Blend(c);
    const float alphas[4] = {0.0f, 0.25f, 0.5f, 1.0f};
    for (int i = 0; i < 4; i++) {
        SetMaterial(c,
                    Material(Colour(1, 1, 0, 1), Colour(1, 1, 0, alphas[i]), Colour(0, 0, 0, 0)));
        Quad(c, kPlain, 2.5f + 15 * i, 2.5f, 14.5f + 15 * i, 61.5f, 0.5f, 0);
    }
}

// Vertex colours through the material sources, with no light: material ambient blue 0.5 and
// emissive blue 0.25, vertex diffuse red (the vertex formats the loader makes have no
// specular colour).
void SceneVertexColours(Context& c) {
    SetMaterial(c, Material(Colour(0, 0, 0.5f, 1), Colour(0, 0, 0, 1), Colour(0, 0, 0.25f, 0)));
    const DWORD red = Argb(255, 255, 0, 0);
    const DWORD coloured = D3DFVF_XYZ | D3DFVF_DIFFUSE;
    // the default sources: ambient and emissive from the material
    Quad(c, coloured, 2.5f, 2.5f, 20.5f, 20.5f, 0.5f, red);
    // COLORVERTEX FALSE: the material whatever the sources say
    State(c, D3DRS_COLORVERTEX, FALSE);
    State(c, D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
    State(c, D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_COLOR1);
    Quad(c, coloured, 22.5f, 2.5f, 40.5f, 20.5f, 0.5f, red);
    // COLORVERTEX TRUE: ambient and emissive both from the vertex colour
    State(c, D3DRS_COLORVERTEX, TRUE);
    Quad(c, coloured, 42.5f, 2.5f, 61.5f, 20.5f, 0.5f, red);
    // no colour in the format: both fall back to the material
    Quad(c, D3DFVF_XYZ, 2.5f, 22.5f, 20.5f, 40.5f, 0.5f, 0);
    // ambient from the vertex, emissive from the material
    State(c, D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL);
    Quad(c, coloured, 22.5f, 22.5f, 40.5f, 40.5f, 0.5f, red);
    // the default sources again, blended: the alpha is the vertex diffuse alpha (COLOR1)
    State(c, D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
    Blend(c);
    Quad(c, coloured, 42.5f, 22.5f, 61.5f, 40.5f, 0.5f, Argb(64, 255, 0, 0));
    State(c, D3DRS_ALPHABLENDENABLE, FALSE);
    // no lighting: the vertex colour as it is, and white without one
    State(c, D3DRS_LIGHTING, FALSE);
    Quad(c, coloured, 2.5f, 42.5f, 30.5f, 61.5f, 0.5f, Argb(255, 51, 102, 153));
    Quad(c, D3DFVF_XYZ, 33.5f, 42.5f, 61.5f, 61.5f, 0.5f, 0);
}

// The texels of the 8x8 test texture: every texel of a different colour and alpha.
DWORD Texel(int x, int y) {
    static const DWORD colours[8] = {0xff0000, 0x00ff00, 0x0000ff, 0xffffff,
                                     0xffff00, 0x00ffff, 0xff00ff, 0x808080};
    const unsigned alpha = unsigned(255 - 32 * ((x + y) % 8));
    const DWORD rgb = colours[(x + 3 * y) % 8];
    // Darker in the lower half, so that no two neighbours are alike.
    const DWORD dim = y >= 4 ? (rgb >> 1) & 0x7f7f7f : rgb;
    return (DWORD(alpha) << 24) | dim;
}

// One 4x4 colour block: 565 endpoints and 2-bit indices, texel (0,0) in the lowest bits.
void ColourBlock(BYTE* out, WORD c0, WORD c1, DWORD indices) {
    memcpy(out, &c0, 2);
    memcpy(out + 2, &c1, 2);
    memcpy(out + 4, &indices, 4);
}

// The 2x2 blocks of an 8x8 DXT texture, 16 bytes each for DXT2 to DXT5, 8 for DXT1. The
// endpoints are the pure 565 colours, so that index 0 and 1 texels are exact; the blocks use
// every index. DXT2 and DXT4 get DXT3's and DXT5's blocks: premultiplied or not, what is
// stored is what the device samples, and any other reading would show.
void FillDxt(D3DFORMAT format, BYTE* bits, int pitch) {
    const bool explicitAlpha = format == D3DFMT_DXT2 || format == D3DFMT_DXT3;
    // c0 > c1: the four-colour mode; c0 <= c1 in DXT1: three colours and transparent black.
    static const WORD ends[4][2] = {{0xf800, 0x001f},
                                    {0x07e0, 0xffff},
                                    {0xffff, 0x0000},
                                    {0x001f, 0xf800}};
    static const DWORD indices[4] = {0xe4e41b1b, 0x1b1be4e4, 0x55aa00ff, 0xff00aa55};
    for (int b = 0; b < 4; b++) {
        BYTE* block = bits + (b / 2) * pitch + (b % 2) * (format == D3DFMT_DXT1 ? 8 : 16);
        WORD c0 = ends[b][0], c1 = ends[b][1];
        if (format != D3DFMT_DXT1 && c0 <= c1) {  // DXT2-5 colour blocks are always four-colour
            const WORD t = c0;
            c0 = c1;
            c1 = t;
        }
        if (format == D3DFMT_DXT1) {
            ColourBlock(block, c0, c1, indices[b]);
            continue;
        }
        if (explicitAlpha) {
            // alpha nibbles 0..15 across the block, a different start per block
            for (int i = 0; i < 8; i++) {
                const int lo = (2 * i + 4 * b) % 16, hi = (2 * i + 1 + 4 * b) % 16;
                block[i] = BYTE(lo | (hi << 4));
            }
        } else {
            // DXT4/5: blocks 0 and 2 with alpha0 > alpha1 (eight values), 1 and 3 with both 0xff
            // (six values, code 6 is 0 and 7 is 255)
            block[0] = 0xff;
            block[1] = (b % 2 == 0) ? 0x00 : 0xff;
            unsigned long long codes = 0;
            for (int i = 0; i < 16; i++) codes |= (unsigned long long)((i + b) % 8) << (3 * i);
            for (int i = 0; i < 6; i++) block[2 + i] = BYTE(codes >> (8 * i));
        }
        ColourBlock(block + 8, c0, c1, indices[b]);
    }
}

IDirect3DTexture8* MakeTexture(Context& c, D3DFORMAT format) {
    IDirect3DTexture8* texture = NULL;
    if (!Check(c, c.device->CreateTexture(8, 8, 1, 0, format, D3DPOOL_MANAGED, &texture),
               "CreateTexture"))
        return NULL;
    D3DLOCKED_RECT locked;
    if (!Check(c, texture->LockRect(0, &locked, NULL, 0), "LockRect")) {
        texture->Release();
        return NULL;
    }
    BYTE* bits = (BYTE*)locked.pBits;
    if (format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8) {
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++) {
                DWORD t = Texel(x, y);
                // The unused byte of X8R8G8B8 holds something that is not 0xff: it must not count.
                if (format == D3DFMT_X8R8G8B8) t = (t & 0xffffff) | 0x20000000;
                memcpy(bits + y * locked.Pitch + 4 * x, &t, 4);
            }
    } else {
        FillDxt(format, bits, locked.Pitch);
    }
    texture->UnlockRect(0);
    return texture;
}

// A textured subset as the program draws one: stage 0 at its defaults (colour MODULATE of the
// texture and the lit colour, alpha the texture's), point filtering, wrap addressing. The top
// half is drawn opaque, the bottom half blended, so that the alpha shows. The texture repeats
// twice across; every pixel's sample point falls inside a texel, never on a texel edge.
void DrawTextured(Context& c, IDirect3DTexture8* texture) {
    // lit colour (1, 0.5, 1); the material alpha 0.5 must not show
    SetMaterial(c, Material(Colour(1, 0.5f, 1, 1), Colour(1, 0.5f, 1, 0.5f), Colour(0, 0, 0, 0)));
    Check(c, c.device->SetTexture(0, texture), "SetTexture");
    // Pixel x samples u = (x + 0.5) / 32: the quad from -0.5 to 63.5 spans u 0..2.
    Quad(c, kTextured, -0.5f, -0.5f, 63.5f, 31.5f, 0.5f, 0, 0, 0, 2, 1);
    Blend(c);
    Quad(c, kTextured, -0.5f, 31.5f, 63.5f, 63.5f, 0.5f, 0, 0, 0, 2, 1);
    c.device->SetTexture(0, NULL);
}

void Textured(Context& c, D3DFORMAT format) {
    IDirect3DTexture8* texture = MakeTexture(c, format);
    if (texture == NULL) return;
    DrawTextured(c, texture);
    texture->Release();
}

void Put32(BYTE* at, DWORD value) { memcpy(at, &value, 4); }

// The same 8x8 texture as a DDS file with its full chain (8x8, 4x4, 2x2, 1x1; the smaller
// levels repeat the first block: only the top one is sampled), loaded by D3DX8 from the file
// as the program loads its textures. Where the device takes the format (CheckDeviceFormat) the
// blocks must reach it as they are.
void Loaded(Context& c, D3DFORMAT format) {
    BYTE file[128 + 4 * 16 + 3 * 16];
    memset(file, 0, sizeof file);
    memcpy(file, "DDS ", 4);
    Put32(file + 4, 124);
    Put32(file + 8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000);  // caps, height, width, format, mips
    Put32(file + 12, 8);                                  // height
    Put32(file + 16, 8);                                  // width
    Put32(file + 28, 4);                                  // mip levels
    Put32(file + 76, 32);                                 // pixel format: its size,
    Put32(file + 80, 0x4);                                // FOURCC,
    Put32(file + 84, DWORD(format));                      // which is the format
    Put32(file + 108, 0x1000 | 0x400000 | 0x8);           // texture, mip map, complex
    FillDxt(format, file + 128, 32);
    for (int level = 1; level < 4; level++)
        memcpy(file + 128 + 64 + 16 * (level - 1), file + 128, 16);
    char name[32];
    snprintf(name, sizeof name, "scene-%08lx.dds", (unsigned long)format);
    FILE* out = fopen(name, "wb");
    if (out == NULL || fwrite(file, 1, sizeof file, out) != sizeof file) {
        if (out != NULL) fclose(out);
        c.failure = "the DDS file could not be written";
        return;
    }
    fclose(out);
    IDirect3DTexture8* texture = NULL;
    const HRESULT loaded = D3DXCreateTextureFromFileA(c.device, name, &texture);
    remove(name);
    if (!Check(c, loaded, "D3DXCreateTextureFromFileA")) return;
    D3DDISPLAYMODE mode;
    D3DSURFACE_DESC desc;
    if (Check(c, c.direct3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode),
              "GetAdapterDisplayMode") &&
        Check(c, texture->GetLevelDesc(0, &desc), "GetLevelDesc")) {
        const bool takes = SUCCEEDED(c.direct3d->CheckDeviceFormat(
            D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, mode.Format, 0, D3DRTYPE_TEXTURE, format));
        if (desc.Format != (takes ? format : D3DFMT_A8R8G8B8))
            c.failure = "D3DX made the texture in another format than the device's answer asks";
    }
    DrawTextured(c, texture);
    texture->Release();
}

void SceneA8R8G8B8(Context& c) { Textured(c, D3DFMT_A8R8G8B8); }
void SceneX8R8G8B8(Context& c) { Textured(c, D3DFMT_X8R8G8B8); }
void SceneDxt1(Context& c) { Textured(c, D3DFMT_DXT1); }
void SceneDxt3(Context& c) { Textured(c, D3DFMT_DXT3); }
void SceneDxt5(Context& c) { Textured(c, D3DFMT_DXT5); }
void SceneDxt2(Context& c) { Textured(c, D3DFMT_DXT2); }
void SceneDxt4(Context& c) { Textured(c, D3DFMT_DXT4); }
void SceneDdsDxt2(Context& c) { Loaded(c, D3DFMT_DXT2); }
void SceneDdsDxt4(Context& c) { Loaded(c, D3DFMT_DXT4); }

// An untextured subset after a textured one: no texture passes the lit colour and the
// material's diffuse alpha through (not white, not opaque).
void SceneUntextured(Context& c) {
    IDirect3DTexture8* texture = MakeTexture(c, D3DFMT_A8R8G8B8);
    if (texture == NULL) return;
    SetMaterial(c, Material(Colour(1, 0.5f, 1, 1), Colour(1, 0.5f, 1, 0.5f), Colour(0, 0, 0, 0)));
    Check(c, c.device->SetTexture(0, texture), "SetTexture");
    Quad(c, kTextured, -0.5f, -0.5f, 31.5f, 63.5f, 0.5f, 0, 0, 0, 1, 2);
    Check(c, c.device->SetTexture(0, NULL), "SetTexture");
    SetMaterial(c, Material(Colour(0.2f, 0.6f, 1, 1), Colour(0.2f, 0.6f, 1, 0.5f),
                            Colour(0, 0, 0, 0)));
    Quad(c, kTextured, 31.5f, -0.5f, 63.5f, 31.5f, 0.5f, 0);
    Blend(c);
    Quad(c, kTextured, 31.5f, 31.5f, 63.5f, 63.5f, 0.5f, 0);
    texture->Release();
}

// Counter-clockwise triangles on the screen are culled by default; clockwise ones are drawn.
void SceneCull(Context& c) {
    State(c, D3DRS_LIGHTING, FALSE);
    const DWORD fvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;
    const DWORD red = Argb(255, 255, 0, 0), green = Argb(255, 0, 255, 0);
    const Vertex v[6] = {{4.5f, 4.5f, 0.5f, red, 0, 0},     {28.5f, 4.5f, 0.5f, red, 0, 0},
                         {4.5f, 58.5f, 0.5f, red, 0, 0},    {34.5f, 4.5f, 0.5f, green, 0, 0},
                         {34.5f, 58.5f, 0.5f, green, 0, 0}, {58.5f, 4.5f, 0.5f, green, 0, 0}};
    // 0 1 2 runs clockwise on the screen (drawn), 3 4 5 counter-clockwise (culled)
    const WORD indices[6] = {0, 1, 2, 3, 4, 5};
    Draw(c, fvf, v, 6, indices, 2);
    // with culling off both windings are drawn
    State(c, D3DRS_CULLMODE, D3DCULL_NONE);
    const Vertex w[3] = {{40.5f, 40.5f, 0.5f, green, 0, 0},
                         {40.5f, 62.5f, 0.5f, green, 0, 0},
                         {62.5f, 40.5f, 0.5f, green, 0, 0}};
    const WORD wi[3] = {0, 1, 2};
    Draw(c, fvf, w, 3, wi, 1);
}

// LESSEQUAL on the D16 buffer: an equal depth passes, a farther one fails; depth outside
// 0..1 is clipped away; a far plane depth passes against the cleared 1.
void SceneDepth(Context& c) {
    State(c, D3DRS_LIGHTING, FALSE);
    const DWORD fvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;
    Quad(c, fvf, 2.5f, 2.5f, 61.5f, 40.5f, 0.5f, Argb(255, 255, 0, 0));
    Quad(c, fvf, 2.5f, 2.5f, 30.5f, 40.5f, 0.5f, Argb(255, 0, 255, 0));       // equal: drawn
    Quad(c, fvf, 32.5f, 2.5f, 61.5f, 40.5f, 0.6f, Argb(255, 0, 0, 255));      // farther: not
    Quad(c, fvf, 20.5f, 10.5f, 44.5f, 20.5f, 0.25f, Argb(255, 255, 255, 0));  // nearer
    // a sloped quad through the red: z from 0.3 at the left to 0.7 at the right
    const Vertex s[4] = {{8.5f, 26.5f, 0.3f, Argb(255, 255, 0, 255), 0, 0},
                         {56.5f, 26.5f, 0.7f, Argb(255, 255, 0, 255), 0, 0},
                         {56.5f, 36.5f, 0.7f, Argb(255, 255, 0, 255), 0, 0},
                         {8.5f, 36.5f, 0.3f, Argb(255, 255, 0, 255), 0, 0}};
    const WORD si[6] = {0, 1, 2, 0, 2, 3};
    Draw(c, fvf, s, 4, si, 2);
    Quad(c, fvf, 2.5f, 44.5f, 20.5f, 61.5f, 1.0f, Argb(255, 255, 255, 255));  // far plane
    Quad(c, fvf, 22.5f, 44.5f, 40.5f, 61.5f, -0.1f, Argb(255, 0, 255, 255));  // clipped
    Quad(c, fvf, 42.5f, 44.5f, 61.5f, 61.5f, 1.1f, Argb(255, 255, 128, 0));   // clipped
}

// The default viewport covers the whole back buffer: a quad from x = -1.5 to 0.5 and y = -0.5
// to 0.5 fills the first three quarters of the columns and the middle half of the rows.
void SceneViewport(Context& c) {
    State(c, D3DRS_LIGHTING, FALSE);
    D3DVIEWPORT8 viewport;
    if (Check(c, c.device->GetViewport(&viewport), "GetViewport") &&
        (viewport.X != 0 || viewport.Y != 0 || int(viewport.Width) != c.width ||
         int(viewport.Height) != c.height || viewport.MinZ != 0.0f || viewport.MaxZ != 1.0f))
        c.failure = "the default viewport is not the whole back buffer";
    const float w = float(c.width), h = float(c.height);
    // ndc x -1.5..0.5 is pixel x -w/4..3w/4; ndc y 0.5..-0.5 is h/4..3h/4
    Quad(c, D3DFVF_XYZ | D3DFVF_DIFFUSE, -w / 4, h / 4, 3 * w / 4, 3 * h / 4, 0.5f,
         Argb(255, 255, 255, 0));
}

// The filling convention: sample points at integer pixel coordinates; an edge through one
// covers it on the left and top edges, not on the right and bottom ones; 1/16 pixel moves.
void ScenePixelCentres(Context& c) {
    State(c, D3DRS_LIGHTING, FALSE);
    State(c, D3DRS_CULLMODE, D3DCULL_NONE);
    const DWORD fvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;
    const float sixteenth = 1.0f / 16;
    // squares with every edge through sample points, then 1/16 right, then 1/16 left
    Quad(c, fvf, 2, 2, 8, 8, 0.5f, Argb(255, 255, 0, 0));
    Quad(c, fvf, 12 + sixteenth, 2, 18 + sixteenth, 8, 0.5f, Argb(255, 0, 255, 0));
    Quad(c, fvf, 22 - sixteenth, 2, 28 - sixteenth, 8, 0.5f, Argb(255, 0, 0, 255));
    // ... 1/16 down and up
    Quad(c, fvf, 2, 12 + sixteenth, 8, 18 + sixteenth, 0.5f, Argb(255, 255, 255, 0));
    Quad(c, fvf, 12, 12 - sixteenth, 18, 18 - sixteenth, 0.5f, Argb(255, 0, 255, 255));
    // two triangles sharing a diagonal through sample points, from (30,12) to (22,20): every
    // pixel on it belongs to exactly one of them
    const DWORD a = Argb(255, 255, 0, 255), b = Argb(255, 255, 255, 255);
    const Vertex halves[6] = {{22, 12, 0.5f, a, 0, 0}, {30, 12, 0.5f, a, 0, 0},
                              {22, 20, 0.5f, a, 0, 0}, {30, 12, 0.5f, b, 0, 0},
                              {30, 20, 0.5f, b, 0, 0}, {22, 20, 0.5f, b, 0, 0}};
    const WORD hi[6] = {0, 1, 2, 3, 4, 5};
    Draw(c, fvf, halves, 6, hi, 2);
    // thin slivers: one pixel wide where an edge pair straddles a sample column
    Quad(c, fvf, 2.5f, 22, 3.5f, 30, 0.5f, Argb(255, 255, 128, 0));
    Quad(c, fvf, 6, 22, 7, 30, 0.5f, Argb(255, 128, 255, 0));
    Quad(c, fvf, 10.25f, 22, 10.75f, 30, 0.5f, Argb(255, 0, 128, 255));  // between samples
}

// Present onto a window whose client area is no longer the back buffer's size: the whole back
// buffer is stretched onto the whole client area. Big blocks, so that the unpinned filter of
// the stretch only touches the block edges.
void SceneResized(Context& c) {
    State(c, D3DRS_LIGHTING, FALSE);
    const DWORD fvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;
    Quad(c, fvf, -0.5f, -0.5f, 31.5f, 31.5f, 0.5f, Argb(255, 255, 0, 0));
    Quad(c, fvf, 31.5f, -0.5f, 63.5f, 31.5f, 0.5f, Argb(255, 0, 255, 0));
    Quad(c, fvf, -0.5f, 31.5f, 31.5f, 63.5f, 0.5f, Argb(255, 255, 255, 0));
}

struct Scene {
    const char* name;
    int width, height;
    D3DCOLOR background;
    D3DFORMAT texture;  // checked with CheckDeviceFormat first, when not UNKNOWN
    void (*draw)(Context&);
    int resizeWidth, resizeHeight;  // 0: not resized
};

const Scene kScenes[] = {
    {"clear", 64, 64, 0xff336699, D3DFMT_UNKNOWN, SceneClear, 0, 0},
    {"unlit", 64, 64, 0xff000040, D3DFMT_UNKNOWN, SceneUnlit, 0, 0},
    {"material_alpha", 64, 64, 0xff0000ff, D3DFMT_UNKNOWN, SceneMaterialAlpha, 0, 0},
    {"vertex_colours", 64, 64, 0xff404040, D3DFMT_UNKNOWN, SceneVertexColours, 0, 0},
    {"texture_a8r8g8b8", 64, 64, 0xff000080, D3DFMT_A8R8G8B8, SceneA8R8G8B8, 0, 0},
    {"texture_x8r8g8b8", 64, 64, 0xff000080, D3DFMT_X8R8G8B8, SceneX8R8G8B8, 0, 0},
    {"texture_dxt1", 64, 64, 0xff000080, D3DFMT_DXT1, SceneDxt1, 0, 0},
    {"texture_dxt3", 64, 64, 0xff000080, D3DFMT_DXT3, SceneDxt3, 0, 0},
    {"texture_dxt5", 64, 64, 0xff000080, D3DFMT_DXT5, SceneDxt5, 0, 0},
    {"texture_dxt2", 64, 64, 0xff000080, D3DFMT_DXT2, SceneDxt2, 0, 0},
    {"texture_dxt4", 64, 64, 0xff000080, D3DFMT_DXT4, SceneDxt4, 0, 0},
    // D3DX decides itself between keeping the blocks and decoding them: no format check first
    {"dds_dxt2", 64, 64, 0xff000080, D3DFMT_UNKNOWN, SceneDdsDxt2, 0, 0},
    {"dds_dxt4", 64, 64, 0xff000080, D3DFMT_UNKNOWN, SceneDdsDxt4, 0, 0},
    {"untextured", 64, 64, 0xff000080, D3DFMT_UNKNOWN, SceneUntextured, 0, 0},
    {"cull_ccw", 64, 64, 0xff202020, D3DFMT_UNKNOWN, SceneCull, 0, 0},
    {"depth_d16", 64, 64, 0xff202020, D3DFMT_UNKNOWN, SceneDepth, 0, 0},
    {"viewport", 64, 48, 0xff202020, D3DFMT_UNKNOWN, SceneViewport, 0, 0},
    {"pixel_centres", 32, 32, 0xff000000, D3DFMT_UNKNOWN, ScenePixelCentres, 0, 0},
    {"present_resized", 64, 64, 0xff0000ff, D3DFMT_UNKNOWN, SceneResized, 96, 80},
};

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// The answer to a message: "next", "resized" or "again"; empty when standard input ended.
const char* Answer() {
    static char line[64];
    if (fgets(line, sizeof line, stdin) == NULL) return "";
    line[strcspn(line, "\r\n")] = 0;
    return line;
}

bool Await(const char* expected) { return strcmp(Answer(), expected) == 0; }

void Say(const char* what, const char* name, int width, int height) {
    printf("%s %s %d %d\n", what, name, width, height);
    fflush(stdout);
}

void Fail(const Scene& s, const char* what) {
    printf("failed %s %s\n", s.name, what);
    fflush(stdout);
}

bool DrawScene(Context& c, const Scene& s) {
    Check(c, c.device->Clear(0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, s.background, 1.0f, 0),
          "Clear");
    Check(c, c.device->BeginScene(), "BeginScene");
    s.draw(c);
    Check(c, c.device->EndScene(), "EndScene");
    Check(c, c.device->Present(NULL, NULL, NULL, NULL), "Present");
    return c.failure == NULL;
}

// 0: drawn and answered; 1: a failure (reported); 2: standard input ended; 3: the picture
// did not reach the screen, the scene is to be drawn again from its window on.
int RunScene(HINSTANCE instance, IDirect3D8* direct3d, const Scene& s) {
    D3DDISPLAYMODE mode;
    if (FAILED(direct3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode))) {
        Fail(s, "GetAdapterDisplayMode");
        return 1;
    }
    if (s.texture != D3DFMT_UNKNOWN &&
        FAILED(direct3d->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, mode.Format, 0,
                                           D3DRTYPE_TEXTURE, s.texture))) {
        printf("unsupported %s %d\n", s.name, int(s.texture));
        fflush(stdout);
        return Await("next") ? 0 : 2;
    }
    char title[64];
    snprintf(title, sizeof title, "scene %s", s.name);
    HWND window = CreateWindowExA(0, kClass, title, WS_POPUP | WS_VISIBLE, 10, 10, s.width,
                                  s.height, NULL, NULL, instance, NULL);
    if (window == NULL) {
        Fail(s, "CreateWindowExA");
        return 1;
    }
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    Pump();
    D3DPRESENT_PARAMETERS parameters = WindowedParameters(mode.Format);
    Context c = {direct3d, NULL, s.width, s.height, NULL};
    if (FAILED(direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                      D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters,
                                      &c.device))) {
        Fail(s, "CreateDevice");
        DestroyWindow(window);
        return 1;
    }
    // The program's one state besides ZENABLE (which is already on with a depth buffer).
    c.device->SetRenderState(D3DRS_AMBIENT, 0xffffffff);
    int result = 0;
    if (!DrawScene(c, s)) {
        result = 1;
    } else if (s.resizeWidth != 0) {
        Pump();
        Say("resize", s.name, s.resizeWidth, s.resizeHeight);
        if (!Await("resized")) {
            result = 2;
        } else {
            // Wait (at most 5 s) until the window has taken its new size.
            const DWORD start = timeGetTime();
            RECT client;
            do {
                Pump();
                GetClientRect(window, &client);
            } while ((client.right != s.resizeWidth || client.bottom != s.resizeHeight) &&
                     timeGetTime() - start < 5000);
            if (!DrawScene(c, s)) result = 1;
        }
    }
    if (result == 0) {
        Pump();
        RECT client;
        GetClientRect(window, &client);
        Say("drawn", s.name, int(client.right), int(client.bottom));
        const char* answer = Answer();
        if (strcmp(answer, "again") == 0)
            result = 3;
        else if (strcmp(answer, "next") != 0)
            result = 2;
    }
    if (result == 1) {
        printf("failed %s %s\n", s.name, c.failure != NULL ? c.failure : "a call");
        fflush(stdout);
    }
    c.device->Release();
    DestroyWindow(window);
    Pump();
    return result;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    if (!RegisterWindowClass(instance, kClass, Procedure)) {
        printf("failed - RegisterClassExA\n");
        return 1;
    }
    IDirect3D8* direct3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (direct3d == NULL) {
        printf("failed - Direct3DCreate8\n");
        return 1;
    }
    int status = 0;
    for (const Scene& s : kScenes) {
        int result;
        do result = RunScene(instance, direct3d, s);
        while (result == 3);
        if (result != 0) {
            status = 1;
            break;
        }
    }
    direct3d->Release();
    UnregisterClassA(kClass, instance);
    if (status == 0) {
        printf("done\n");
        fflush(stdout);
    }
    return status;
}
