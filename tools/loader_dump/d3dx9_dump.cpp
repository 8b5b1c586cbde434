// A Windows program that loads X files with D3DX9's D3DXLoadMeshFromXA and writes each result in
// the canonical text form of mesh_text.h; the loader comparison runs it under Wine, against
// Wine's builtin d3dx9_36.dll, and compares it with the same form written from our loader.
// Built with MinGW-w64 only (see tests/loader_compare/CMakeLists.txt).
//
// usage: d3dx9_dump.exe in.x out.txt [in.x out.txt ...]
// Each out.txt gets the mesh, or one line "refused 0x<HRESULT>" when the loader refuses the
// file. Before each file a line "== d3dx9_dump: <in.x>" goes to standard error, so that Wine's
// debug messages about it (WINEDEBUG) can be found. Exit status: 0 when every output was written, 1 when the device cannot be made or a
// file cannot be written, 2 on bad usage.
//
// The D3DX9 declarations below are the few this program calls, written from the interfaces'
// public documentation: only the order of the methods matters, and the ones not called keep
// untyped parameters.
#define __USE_MINGW_ANSI_STDIO 1  // C99 printf: %.9g as on Linux
#include <windows.h>
#include <d3d9.h>

#include <cstdio>
#include <vector>

#include "mesh_text.h"

namespace {

struct D3DXMATERIAL_ {
    D3DMATERIAL9 MatD3D;
    char* pTextureFilename;
};

struct ID3DXBuffer_ : IUnknown {
    virtual void* STDMETHODCALLTYPE GetBufferPointer() = 0;
    virtual DWORD STDMETHODCALLTYPE GetBufferSize() = 0;
};

struct ID3DXMesh_ : IUnknown {
    // ID3DXBaseMesh
    virtual HRESULT STDMETHODCALLTYPE DrawSubset(DWORD attribId) = 0;
    virtual DWORD STDMETHODCALLTYPE GetNumFaces() = 0;
    virtual DWORD STDMETHODCALLTYPE GetNumVertices() = 0;
    virtual DWORD STDMETHODCALLTYPE GetFVF() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDeclaration(void* declaration) = 0;
    virtual DWORD STDMETHODCALLTYPE GetNumBytesPerVertex() = 0;
    virtual DWORD STDMETHODCALLTYPE GetOptions() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDevice(void** device) = 0;
    virtual HRESULT STDMETHODCALLTYPE CloneMeshFVF(DWORD, DWORD, void*, void**) = 0;
    virtual HRESULT STDMETHODCALLTYPE CloneMesh(DWORD, const void*, void*, void**) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetVertexBuffer(void**) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetIndexBuffer(void**) = 0;
    virtual HRESULT STDMETHODCALLTYPE LockVertexBuffer(DWORD flags, void** data) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnlockVertexBuffer() = 0;
    virtual HRESULT STDMETHODCALLTYPE LockIndexBuffer(DWORD flags, void** data) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnlockIndexBuffer() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAttributeTable(void*, DWORD*) = 0;
    virtual HRESULT STDMETHODCALLTYPE ConvertPointRepsToAdjacency(const DWORD*, DWORD*) = 0;
    virtual HRESULT STDMETHODCALLTYPE ConvertAdjacencyToPointReps(const DWORD*, DWORD*) = 0;
    virtual HRESULT STDMETHODCALLTYPE GenerateAdjacency(FLOAT, DWORD*) = 0;
    virtual HRESULT STDMETHODCALLTYPE UpdateSemantics(void*) = 0;
    // ID3DXMesh
    virtual HRESULT STDMETHODCALLTYPE LockAttributeBuffer(DWORD flags, DWORD** data) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnlockAttributeBuffer() = 0;
};

typedef HRESULT(WINAPI* LoadMeshFromXA)(const char* file, DWORD options, IDirect3DDevice9* device,
                                        ID3DXBuffer_** adjacency, ID3DXBuffer_** materials,
                                        ID3DXBuffer_** effectInstances, DWORD* materialCount,
                                        ID3DXMesh_** mesh);
typedef IDirect3D9*(WINAPI* Create9)(UINT sdkVersion);

const DWORD kMesh32Bit = 0x001, kMeshSystemMem = 0x110;  // D3DXMESH_32BIT, D3DXMESH_SYSTEMMEM

void ToMaterial(const D3DMATERIAL9& m, const char* texture, mesh_text::Material* out) {
    const D3DCOLORVALUE* from[4] = {&m.Diffuse, &m.Ambient, &m.Specular, &m.Emissive};
    float* to[4] = {out->diffuse, out->ambient, out->specular, out->emissive};
    for (int i = 0; i < 4; ++i) {
        to[i][0] = from[i]->r;
        to[i][1] = from[i]->g;
        to[i][2] = from[i]->b;
        to[i][3] = from[i]->a;
    }
    out->power = m.Power;
    out->texture = texture;
}

// Loads one file and writes its text form; false only when the output cannot be written.
bool DumpOne(LoadMeshFromXA load, IDirect3DDevice9* device, const char* in, const char* outName) {
    std::FILE* out = std::fopen(outName, "wb");
    if (!out) return false;
    ID3DXBuffer_* materials = nullptr;
    DWORD materialCount = 0;
    ID3DXMesh_* mesh = nullptr;
    HRESULT hr = load(in, kMesh32Bit | kMeshSystemMem, device, nullptr, &materials, nullptr,
                      &materialCount, &mesh);
    if (FAILED(hr) || !mesh) {
        std::fprintf(out, "refused 0x%08lx\n", static_cast<unsigned long>(hr));
        if (materials) materials->Release();
        return std::fclose(out) == 0;
    }
    std::vector<mesh_text::Material> mats(materialCount);
    const D3DXMATERIAL_* entries =
        materials ? static_cast<const D3DXMATERIAL_*>(materials->GetBufferPointer()) : nullptr;
    for (DWORD i = 0; i < materialCount && entries; ++i)
        ToMaterial(entries[i].MatD3D, entries[i].pTextureFilename, &mats[i]);

    mesh_text::Mesh m;
    m.fvf = mesh->GetFVF();
    m.stride = mesh->GetNumBytesPerVertex();
    m.vertexCount = mesh->GetNumVertices();
    m.faceCount = mesh->GetNumFaces();
    m.materials = mats.data();
    m.materialCount = entries ? materialCount : 0;
    void* vertices = nullptr;
    void* indices = nullptr;
    DWORD* attributes = nullptr;
    bool locked = SUCCEEDED(mesh->LockVertexBuffer(D3DLOCK_READONLY, &vertices)) &&
                  SUCCEEDED(mesh->LockIndexBuffer(D3DLOCK_READONLY, &indices)) &&
                  SUCCEEDED(mesh->LockAttributeBuffer(D3DLOCK_READONLY, &attributes));
    if (locked) {
        m.vertices = static_cast<const uint8_t*>(vertices);
        m.indices = static_cast<const uint32_t*>(indices);
        m.attributes = reinterpret_cast<const uint32_t*>(attributes);
        mesh_text::Write(out, m);
    } else {
        std::fprintf(out, "error the mesh's buffers could not be locked\n");
    }
    if (vertices) mesh->UnlockVertexBuffer();
    if (indices) mesh->UnlockIndexBuffer();
    if (attributes) mesh->UnlockAttributeBuffer();
    mesh->Release();
    if (materials) materials->Release();
    return std::fclose(out) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 != 1) {
        std::fprintf(stderr, "usage: %s in.x out.txt [in.x out.txt ...]\n", argv[0]);
        return 2;
    }
    HMODULE d3d9 = LoadLibraryA("d3d9.dll");
    HMODULE d3dx9 = LoadLibraryA("d3dx9_36.dll");
    Create9 create = d3d9 ? reinterpret_cast<Create9>(
                                reinterpret_cast<void*>(GetProcAddress(d3d9, "Direct3DCreate9")))
                          : nullptr;
    LoadMeshFromXA load = d3dx9 ? reinterpret_cast<LoadMeshFromXA>(reinterpret_cast<void*>(
                                      GetProcAddress(d3dx9, "D3DXLoadMeshFromXA")))
                                : nullptr;
    if (!create || !load) {
        std::fprintf(stderr, "d3d9.dll or d3dx9_36.dll is missing\n");
        return 1;
    }
    IDirect3D9* d3d = create(D3D_SDK_VERSION);
    if (!d3d) {
        std::fprintf(stderr, "Direct3DCreate9 failed\n");
        return 1;
    }
    HWND window = CreateWindowA("static", "d3dx9_dump", WS_OVERLAPPEDWINDOW, 0, 0, 64, 64, nullptr,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
    D3DPRESENT_PARAMETERS pp = {};
    pp.Windowed = TRUE;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.BackBufferFormat = D3DFMT_UNKNOWN;
    pp.hDeviceWindow = window;
    IDirect3DDevice9* device = nullptr;
    HRESULT hr = d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                   D3DCREATE_SOFTWARE_VERTEXPROCESSING, &pp, &device);
    if (FAILED(hr) || !device) {
        std::fprintf(stderr, "CreateDevice failed: 0x%08lx\n", static_cast<unsigned long>(hr));
        d3d->Release();
        return 1;
    }
    int status = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        // A marker on standard error, so that Wine's own messages can be told apart by file.
        std::fprintf(stderr, "== d3dx9_dump: %s\n", argv[i]);
        std::fflush(stderr);
        if (!DumpOne(load, device, argv[i], argv[i + 1])) {
            std::fprintf(stderr, "cannot write %s\n", argv[i + 1]);
            status = 1;
        }
    }
    device->Release();
    d3d->Release();
    if (window) DestroyWindow(window);
    return status;
}
