// The reference counts a program sees along the calls this program's scene makes, through the
// Direct3D 8 interface alone: built for Linux on our device, built with MinGW-w64 on the
// system's d3d8.dll (Wine's, in the tests). references.py runs both and compares the lines.
//
// Each step prints "NAME AFTER_ADDREF AFTER_RELEASE" for one object: an AddRef and the Release
// that undoes it, so the count a program would see at that point is read without changing it.
// The objects are those the scene holds (the Direct3D object, the device, a texture) and those
// its mesh binds while it draws a subset (a vertex and an index buffer); the steps follow the
// scene's order: made, bound by SetTexture, SetStreamSource and SetIndices, unbound, bound again
// and left bound when the device is released, then each released in turn. "done" follows.
#include <windows.h>
#include <d3d8.h>
#include <stdio.h>
#include <string.h>

#include "scene_setup.h"

namespace {

void Count(const char* name, IUnknown* object) {
    const ULONG added = object->AddRef();
    const ULONG released = object->Release();
    printf("%s %lu %lu\n", name, static_cast<unsigned long>(added),
           static_cast<unsigned long>(released));
}

void Final(const char* name, IUnknown* object) {
    printf("%s %lu\n", name, static_cast<unsigned long>(object->Release()));
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    if (!RegisterWindowClass(instance, "VarnelleReferences", DefaultProcedure)) {
        printf("failed RegisterClassExA\n");
        return 1;
    }
    HWND window = CreateWindowExA(0, "VarnelleReferences", "references", WS_OVERLAPPEDWINDOW, 10,
                                  10, 64, 64, NULL, NULL, instance, NULL);
    IDirect3D8* direct3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (window == NULL || direct3d == NULL) {
        printf("failed %s\n", window == NULL ? "CreateWindowExA" : "Direct3DCreate8");
        return 1;
    }
    Count("direct3d_made", direct3d);
    D3DDISPLAYMODE mode;
    direct3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode);
    D3DPRESENT_PARAMETERS parameters = WindowedParameters(mode.Format);
    IDirect3DDevice8* device = NULL;
    if (FAILED(direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                      D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters, &device))) {
        printf("failed CreateDevice\n");
        return 1;
    }
    Count("direct3d_with_device", direct3d);
    Count("device_made", device);

    IDirect3DTexture8* texture = NULL;
    IDirect3DVertexBuffer8* vertices = NULL;
    IDirect3DIndexBuffer8* indices = NULL;
    const DWORD fvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;
    if (FAILED(device->CreateTexture(8, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture)) ||
        FAILED(device->CreateVertexBuffer(3 * 32, D3DUSAGE_WRITEONLY, fvf, D3DPOOL_MANAGED,
                                          &vertices)) ||
        FAILED(device->CreateIndexBuffer(3 * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED,
                                         &indices))) {
        printf("failed a resource\n");
        return 1;
    }
    Count("device_with_resources", device);
    Count("texture_made", texture);
    Count("vertices_made", vertices);
    Count("indices_made", indices);

    device->SetTexture(0, texture);
    Count("texture_set", texture);
    device->SetTexture(0, texture);
    Count("texture_set_again", texture);
    device->SetTexture(0, NULL);
    Count("texture_unset", texture);
    device->SetStreamSource(0, vertices, 32);
    Count("vertices_set", vertices);
    device->SetStreamSource(0, NULL, 0);
    Count("vertices_unset", vertices);
    device->SetIndices(indices, 0);
    Count("indices_set", indices);
    device->SetIndices(NULL, 0);
    Count("indices_unset", indices);

    // Left bound, as the scene leaves its last subset's when it releases the device.
    device->SetTexture(0, texture);
    device->SetStreamSource(0, vertices, 32);
    device->SetIndices(indices, 0);
    Count("device_with_bindings", device);
    Count("direct3d_before_device_release", direct3d);

    // The scene's order: textures, the mesh (its buffers), the device, the Direct3D object.
    Final("texture_released", texture);
    Final("vertices_released", vertices);
    Final("indices_released", indices);
    Final("device_released", device);
    Count("direct3d_after_device", direct3d);
    Final("direct3d_released", direct3d);
    DestroyWindow(window);
    UnregisterClassA("VarnelleReferences", instance);
    printf("done\n");
    fflush(stdout);
    return 0;
}
