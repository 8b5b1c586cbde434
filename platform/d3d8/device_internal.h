// What the D3DX stand-in and the tests reach inside our Direct3D 8 device for: mesh buffers
// uploaded once and drawn by index range, textures made from decoded pixel levels, and the
// back buffer read back. Not part of the Direct3D 8 surface the program sees.
#ifndef VARNELLE_D3D8_DEVICE_INTERNAL_H
#define VARNELLE_D3D8_DEVICE_INTERNAL_H

#include <d3d8.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace d3d8 {

// A vertex/index buffer pair resident on the device. Owned by whoever created it; it must be
// destroyed before the device is released.
struct GpuMesh;

// Uploads interleaved FVF vertices (layout as d3dx8::MeshData describes) and 32-bit indices.
// Returns null on failure (unsupported fvf, device lost, no memory).
GpuMesh* CreateGpuMesh(IDirect3DDevice8* device, uint32_t fvf, uint32_t stride,
                       const void* vertices, uint32_t vertexCount, const uint32_t* indices,
                       uint32_t indexCount);
// Draws indexCount indices starting at firstIndex as a triangle list with the device's current
// state (transforms, material, texture stage 0, render states).
HRESULT DrawGpuMesh(IDirect3DDevice8* device, GpuMesh* mesh, uint32_t firstIndex,
                    uint32_t indexCount);
void DestroyGpuMesh(IDirect3DDevice8* device, GpuMesh* mesh);

// Pixel data of one texture level as it is handed to the device.
enum class TexelFormat {
    RGBA8,  // 4 bytes per texel, r g b a, rows top first
    DXT1,   // compressed 4x4 blocks, rows of blocks top first
    DXT3,
    DXT5,
};

struct TextureLevel {
    uint32_t width;
    uint32_t height;
    const void* data;
    size_t size;  // bytes
};

// Makes a texture from levels[0] (largest) down; levelCount levels, each half the previous
// (at least 1). format is the reported D3DFORMAT of the texture. On failure returns a negative
// status and leaves *texture null.
HRESULT CreateTexture(IDirect3DDevice8* device, TexelFormat texelFormat, D3DFORMAT format,
                      const TextureLevel* levels, uint32_t levelCount,
                      IDirect3DTexture8** texture);

// Reads the back buffer (what the next Present would show), rows top first, 0xAARRGGBB.
// Returns false when there is no back buffer.
bool ReadBackBuffer(IDirect3DDevice8* device, uint32_t* width, uint32_t* height,
                    std::vector<uint32_t>* pixels);

// Sets the viewport as IDirect3DDevice8::SetViewport would (the program's surface does not
// declare it). The rectangle must lie inside the back buffer, 0 <= MinZ <= MaxZ <= 1;
// otherwise D3DERR_INVALIDCALL and the viewport is unchanged.
HRESULT SetViewport(IDirect3DDevice8* device, const D3DVIEWPORT8& viewport);

// How many GL state changes the device has made for Set* calls since it was created. A call
// that changes no Direct3D state leaves the count as it is.
uint64_t GlStateChangeCount(IDirect3DDevice8* device);

}  // namespace d3d8

#endif
