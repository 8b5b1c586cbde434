// Creation and release of the Scene's graphics objects.
#include "scene/scene.h"

// Brings up Direct3D, loads the model with its material and texture tables, and releases it all
// again, with every pointer held in this one global record. StartGraphics has to succeed before
// LoadModel, because the loaders take the device. A return of E_FAIL can leave the record partly
// filled; ReleaseGraphics tests each pointer before using it, and that test relies on the zero
// initialisation here.
GraphicsState graphics = {};

namespace {
const char kModelFile[] = "Tiger.x";
}

HRESULT StartGraphics(HWND window) {
    graphics.direct3d = Direct3DCreate8(D3D_SDK_VERSION);
    if (graphics.direct3d == NULL) return E_FAIL;

    D3DDISPLAYMODE mode;
    if (FAILED(graphics.direct3d->GetAdapterDisplayMode(D3DADAPTER_DEFAULT, &mode))) return E_FAIL;

    D3DPRESENT_PARAMETERS parameters = {};
    parameters.Windowed = TRUE;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    // A windowed back buffer has to suit the current display mode, hence the query above. Width
    // and height stay zero, so Direct3D takes the size from the window's client area.
    parameters.BackBufferFormat = mode.Format;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = D3DFMT_D16;

    if (FAILED(graphics.direct3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                               D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters,
                                               &graphics.device)))
        return E_FAIL;

    graphics.device->SetRenderState(D3DRS_ZENABLE, TRUE);
    graphics.device->SetRenderState(D3DRS_AMBIENT, 0xFFFFFFFF);
    return S_OK;
}

HRESULT LoadModel() {
    ID3DXBuffer* materialBuffer = NULL;
    if (FAILED(D3DXLoadMeshFromX(kModelFile, D3DXMESH_SYSTEMMEM, graphics.device, NULL,
                                 &materialBuffer, &graphics.materialCount, &graphics.mesh)))
        return E_FAIL;

    const D3DXMATERIAL* entries = (const D3DXMATERIAL*)materialBuffer->GetBufferPointer();
    graphics.materials = new D3DMATERIAL8[graphics.materialCount];
    graphics.textures = new IDirect3DTexture8*[graphics.materialCount];

    for (DWORD i = 0; i < graphics.materialCount; i++) {
        graphics.materials[i] = entries[i].MatD3D;
        // The file carries no ambient colour; lit by the white ambient light, the diffuse
        // colour is what shows.
        graphics.materials[i].Ambient = graphics.materials[i].Diffuse;
        // A material with no texture name, or one whose file fails to load, does not fail the
        // model: its slot becomes null and the subset is drawn untextured.
        if (FAILED(D3DXCreateTextureFromFileA(graphics.device, entries[i].pTextureFilename,
                                              &graphics.textures[i])))
            graphics.textures[i] = NULL;
    }

    // The texture names in entries point into this buffer, so it can go only after the loop.
    materialBuffer->Release();
    return S_OK;
}

void ReleaseGraphics() {
    if (graphics.materials != NULL) delete[] graphics.materials;

    if (graphics.textures != NULL) {
        for (DWORD i = 0; i < graphics.materialCount; i++)
            if (graphics.textures[i] != NULL) graphics.textures[i]->Release();
        delete[] graphics.textures;
    }

    // The mesh and the textures go before the device, the device before its Direct3D object.
    if (graphics.mesh != NULL) graphics.mesh->Release();
    if (graphics.device != NULL) graphics.device->Release();
    if (graphics.direct3d != NULL) graphics.direct3d->Release();
}
