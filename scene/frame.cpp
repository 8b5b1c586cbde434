// One frame: the model turning about the vertical axis at one radian per second, seen from a
// fixed camera over an opaque blue background.
#include "scene/scene.h"

namespace {
const D3DCOLOR kBackground = 0xFF0000FF;  // opaque blue
// Nearest long double to 1/1000; the product with the clock is rounded to float.
const long double kRadiansPerMillisecond = 0.001L;
const float kFieldOfView = 0.78539819f;  // pi/4, bit pattern 0x3F490FDB
}  // namespace

void UpdateTransforms() {
    const DWORD t = timeGetTime();
    // Unsigned all the way: the clock never reads negative, even past 2^31. The angle is not
    // reduced, so it keeps growing (and losing resolution) with system uptime.
    const float angle = (float)((long double)t * kRadiansPerMillisecond);

    D3DXMATRIX world;
    D3DXMatrixRotationY(&world, angle);
    graphics.device->SetTransform(D3DTS_WORLD, &world);

    const D3DXVECTOR3 eye(0.0f, 3.0f, -5.0f);
    const D3DXVECTOR3 at(0.0f, 0.0f, 0.0f);
    const D3DXVECTOR3 up(0.0f, 1.0f, 0.0f);
    D3DXMATRIX view;
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    graphics.device->SetTransform(D3DTS_VIEW, &view);

    D3DXMATRIX projection;
    D3DXMatrixPerspectiveFovLH(&projection, kFieldOfView, 1.0f, 1.0f, 100.0f);
    graphics.device->SetTransform(D3DTS_PROJECTION, &projection);
}

void DrawFrame() {
    graphics.device->Clear(0, NULL, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 1.0f, 0);
    graphics.device->BeginScene();

    UpdateTransforms();

    for (DWORD i = 0; i < graphics.materialCount; i++) {
        graphics.device->SetMaterial(&graphics.materials[i]);
        graphics.device->SetTexture(0, graphics.textures[i]);
        graphics.mesh->DrawSubset(i);
    }

    graphics.device->EndScene();
    graphics.device->Present(NULL, NULL, NULL, NULL);
}
