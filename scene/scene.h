// The Scene: every graphics object of the program, and the four routines the shell calls.
#ifndef VARNELLE_SCENE_H
#define VARNELLE_SCENE_H

#include <d3d8.h>
#include <d3dx8.h>
#include <windows.h>

// Everything the Scene draws with. Written only by the resource routines (resources.cpp); the
// frame routines only read it. All null or zero at process start.
struct GraphicsState {
    IDirect3D8* direct3d;          // one reference owned
    IDirect3DDevice8* device;      // made for the main window; one reference owned
    ID3DXMesh* mesh;               // the model; one reference owned
    D3DMATERIAL8* materials;       // materialCount entries, owned (array)
    IDirect3DTexture8** textures;  // materialCount entries, each owning one reference or null
    DWORD materialCount;           // also the number of mesh subsets
};

extern GraphicsState graphics;

// Creates the Direct3D object and the device for window. S_OK or E_FAIL.
HRESULT StartGraphics(HWND window);
// Loads "Tiger.x" with its materials and textures. Needs the device. S_OK or E_FAIL.
HRESULT LoadModel();
// Draws one frame: clear, the turning model, present.
void DrawFrame();
// Sets world, view and projection from the millisecond clock. Called by DrawFrame only.
void UpdateTransforms();
// Frees everything in GraphicsState; copes with any mix of null and filled fields.
void ReleaseGraphics();

#endif
