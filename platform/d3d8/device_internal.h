// What the tests and the benchmarks reach inside our Direct3D 8 device for: the back buffer
// read back, the viewport (the program's surface does not declare SetViewport), the GL table the
// device calls through, and a counter of uploads. Not part of the Direct3D 8 surface; the D3DX library never includes it.
#ifndef VARNELLE_D3D8_DEVICE_INTERNAL_H
#define VARNELLE_D3D8_DEVICE_INTERNAL_H

#include <d3d8.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// VARNELLE_D3D8_GLES: 1 when the device draws through OpenGL ES 3.0 as WebGL 2 has it, else 0.
#include "gl_dialect_config.h"

namespace d3d8 {

// Reads the back buffer (what the next Present would show), rows top first, 0xAARRGGBB.
// Returns false when there is no back buffer.
bool ReadBackBuffer(IDirect3DDevice8* device, uint32_t* width, uint32_t* height,
                    std::vector<uint32_t>* pixels);

// Sets the viewport as IDirect3DDevice8::SetViewport would. The rectangle must lie inside the
// back buffer, 0 <= MinZ <= MaxZ <= 1; otherwise D3DERR_INVALIDCALL and the viewport is
// unchanged.
HRESULT SetViewport(IDirect3DDevice8* device, const D3DVIEWPORT8& viewport);

struct GlApi;
// The table of GL entry points the device and everything it made call through. A test may put
// entry points of its own in it (to count what reaches GL) and must put the old ones back
// before the device is released. Null for no device.
GlApi* DeviceGlApi(IDirect3DDevice8* device);

// How many times vertex, index or texel data has been handed to GL (one per Unlock or
// UnlockRect that wrote) since the device was created.
uint64_t DataUploadCount(IDirect3DDevice8* device);

// Makes the Direct3D object (and the devices it creates from now on) behave as if the GL had no
// S3TC: CheckDeviceFormat refuses DXT formats and CreateTexture refuses them. For tests of the
// paths taken on such a GL.
void PretendNoS3tc(IDirect3D8* direct3d);

}  // namespace d3d8

#endif
