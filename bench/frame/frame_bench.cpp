// Frame benchmark: the program's own DrawFrame (scene/frame.cpp) on our Direct3D 8 device,
// against a plain OpenGL program of ours (raw_renderer.h) drawing the same vertex data with the
// same textures and state, in a window of the same size, in the same run. Two models: the
// shipped Tiger.x and a one-million-triangle sphere. Prints milliseconds per frame for both,
// the ratio ours / raw (target <= 1.1), and heap allocations per frame counted process-wide:
// those our code makes (target 0) apart from those the GL driver and SDL make inside calls,
// for which the raw program's count is the comparison.
//
// Batches alternate ours / raw, each ends with glFinish, and the median batch counts.
// After the sphere's frames, refilling its index buffer is timed the same way: Lock, copy and
// Unlock on our device (DISCARD, and no flags) against the GL program's glBufferSubData.
// Both draw into their window's own back buffer here (our device does whenever the window is the
// back buffer's size); the copy our device makes when it is not (a resized window) is not
// measured.
#include <SDL.h>
#include <d3dx8.h>
#include <unistd.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "alloc_counter.h"
#include "big_mesh.h"
#include "d3d8/device_internal.h"
#include "file_names.h"
#include "mesh_builder.h"
#include "raw_renderer.h"
#include "scene/scene.h"
#include "win32_internal.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    int frames = 200;    // per batch, the shipped model
    int bigFrames = 12;  // per batch, the big sphere
    int rounds = 5;
    std::string assets = VARNELLE_ASSETS;
    std::string data = VARNELLE_BENCH_DATA;
};

LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

void PumpMessages() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    SDL_PumpEvents();
}

void FinishOurs() {
    // Our device's context is current after DrawFrame.
    using Finish = void (*)();
    static Finish finish = reinterpret_cast<Finish>(SDL_GL_GetProcAddress("glFinish"));
    finish();
}

float Angle() { return float((long double)timeGetTime() * 0.001L); }

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

size_t OurForeground() {
    uint32_t w = 0, h = 0;
    std::vector<uint32_t> pixels;
    if (!d3d8::ReadBackBuffer(graphics.device, &w, &h, &pixels)) return 0;
    size_t count = 0;
    for (uint32_t p : pixels) count += (p & 0xffffff) != 0x0000ff;
    return count;
}

// Times both renderers on what graphics and raw hold now.
void Compare(const char* name, size_t triangles, int frames, const Options& options,
             benchframe::RawRenderer* raw, int width, int height) {
    for (int i = 0; i < 5; i++) {
        DrawFrame();
        raw->DrawFrame(Angle());
    }
    FinishOurs();
    raw->Finish();
    PumpMessages();

    std::vector<double> ours, baseline;
    for (int round = 0; round < options.rounds; round++) {
        Clock::time_point start = Clock::now();
        for (int i = 0; i < frames; i++) DrawFrame();
        FinishOurs();
        ours.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count() /
                       frames);
        start = Clock::now();
        for (int i = 0; i < frames; i++) raw->DrawFrame(Angle());
        raw->Finish();
        baseline.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count() /
                           frames);
        PumpMessages();
    }

    // Allocations, counted in batches of their own so that counting never touches the timing.
    benchframe::StartCounting();
    for (int i = 0; i < frames; i++) DrawFrame();
    FinishOurs();
    const benchframe::AllocationCounts ourCounts = benchframe::StopCounting();
    benchframe::StartCounting();
    for (int i = 0; i < frames; i++) raw->DrawFrame(Angle());
    raw->Finish();
    const benchframe::AllocationCounts rawCounts = benchframe::StopCounting();

    // Both should have drawn about the same picture.
    DrawFrame();
    const size_t ourPixels = OurForeground();
    raw->DrawFrame(Angle(), false);
    const size_t rawPixels = raw->CountForeground();

    const double o = Median(ours), r = Median(baseline);
    std::printf("%s (%zu triangles, %dx%d, %d rounds of %d frames)\n", name, triangles, width,
                height, options.rounds, frames);
    std::printf("  ours %.3f ms/frame, raw GL %.3f ms/frame: ratio %.3f (target <= 1.1) %s\n", o, r,
                o / r, o / r <= 1.1 ? "met" : "NOT met");
    std::printf("  heap allocations per frame by our code: %.2f (target 0) %s\n",
                double(ourCounts.fromOurs) / frames, ourCounts.fromOurs == 0 ? "met" : "NOT met");
    std::printf(
        "  heap allocations per frame inside the GL driver and SDL: ours %.2f, raw GL %.2f\n",
        double(ourCounts.heap - ourCounts.fromOurs) / frames,
        double(rawCounts.heap - rawCounts.fromOurs) / frames);
    std::printf("  foreground pixels in one frame: ours %zu, raw GL %zu\n", ourPixels, rawPixels);
    std::fflush(stdout);
}

// Refilling an index buffer of the mesh's indices through Lock, Unlock and the copy between: with
// DISCARD and with no flags (as the mesh loader locks), against the GL program's refill. What the
// device must learn at Unlock (the largest index) is part of what is timed.
void CompareRefill(const char* name, const std::vector<uint32_t>& indices, int refills,
                   const Options& options, benchframe::RawRenderer* raw) {
    const UINT bytes = UINT(indices.size() * 4);
    IDirect3DIndexBuffer8* buffer = nullptr;
    if (FAILED(graphics.device->CreateIndexBuffer(bytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX32,
                                                  D3DPOOL_MANAGED, &buffer))) {
        std::printf("%s index refill: no index buffer of %u bytes\n", name, unsigned(bytes));
        return;
    }
    auto refillOurs = [&](DWORD flags) {
        BYTE* at = nullptr;
        if (SUCCEEDED(buffer->Lock(0, 0, &at, flags))) {
            std::memcpy(at, indices.data(), bytes);
            buffer->Unlock();
        }
    };
    std::vector<double> discard, plain, baseline;
    for (int round = 0; round < options.rounds; round++) {
        for (DWORD flags : {DWORD(D3DLOCK_DISCARD), DWORD(0)}) {
            Clock::time_point start = Clock::now();
            for (int i = 0; i < refills; i++) refillOurs(flags);
            FinishOurs();
            (flags != 0 ? discard : plain)
                .push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count() /
                           refills);
        }
        Clock::time_point start = Clock::now();
        for (int i = 0; i < refills; i++) raw->RefillIndices(indices);
        raw->Finish();
        baseline.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count() /
                           refills);
    }
    buffer->Release();
    const double d = Median(discard), p = Median(plain), r = Median(baseline);
    std::printf("%s index refill (%zu indices, %d rounds of %d)\n", name, indices.size(),
                options.rounds, refills);
    std::printf(
        "  ours DISCARD %.3f ms, ours no flags %.3f ms, raw GL %.3f ms: ratios %.3f, %.3f\n", d, p,
        r, d / r, p / r);
    std::fflush(stdout);
}

bool BuildFromFile(const std::string& name, d3dx8::MeshData* mesh) {
    std::string path;
    failure::Failure error;
    std::vector<uint8_t> bytes;
    return d3dx8::ResolveFileName(name.c_str(), &path) && d3dx8::ReadWholeFile(path, &bytes) &&
           d3dx8::BuildMeshFromMemory(bytes.data(), bytes.size(), mesh, &error);
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--frames") == 0)
            options.frames = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--big-frames") == 0)
            options.bigFrames = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--rounds") == 0)
            options.rounds = std::atoi(argv[i + 1]);
        else if (std::strcmp(argv[i], "--data") == 0)
            options.data = argv[i + 1];
        else {
            std::fprintf(stderr,
                         "usage: %s [--frames N] [--big-frames N] [--rounds N] [--data DIR]\n",
                         argv[0]);
            return 2;
        }
    }
    if (options.frames < 1 || options.bigFrames < 1 || options.rounds < 1) return 2;
    {
        // The attribution must see an allocation made here, or its zeros mean nothing.
        static void* volatile sink;
        benchframe::StartCounting();
        sink = std::malloc(16);
        const benchframe::AllocationCounts check = benchframe::StopCounting();
        std::free(sink);
        if (check.fromOurs < 1) {
            std::fprintf(stderr, "bench_frame: allocation counting does not see this executable\n");
            return 1;
        }
    }
    if (chdir(options.assets.c_str()) != 0) {
        std::fprintf(stderr, "bench_frame: no assets at %s\n", options.assets.c_str());
        return 1;
    }

    // The program's window and graphics, made the way WinMain makes them.
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_CLASSDC;
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "Quillfen";
    RegisterClassExA(&windowClass);
    HWND window = CreateWindowExA(0, "Quillfen", "Quillfen 06: Varnelle", WS_OVERLAPPEDWINDOW, 100,
                                  100, 300, 300, GetDesktopWindow(), nullptr, windowClass.hInstance,
                                  nullptr);
    if (window == nullptr || FAILED(StartGraphics(window)) || FAILED(LoadModel())) {
        std::fprintf(stderr, "bench_frame: the program's graphics did not start (display?)\n");
        ReleaseGraphics();
        return 1;
    }
    ShowWindow(window, SW_SHOWDEFAULT);
    UpdateWindow(window);
    PumpMessages();
    int width = 0, height = 0;
    win32::ClientSize(window, &width, &height);

    std::string error;
    d3dx8::MeshData tiger;
    benchframe::RawRenderer raw;
    if (!BuildFromFile("Tiger.x", &tiger) || !raw.Open(width, height, 460, 100, &error) ||
        !raw.Load(tiger, &error)) {
        std::fprintf(stderr, "bench_frame: baseline failed: %s\n", error.c_str());
        ReleaseGraphics();
        return 1;
    }
    Compare("Tiger.x", tiger.indices.size() / 3, options.frames, options, &raw, width, height);

    // The big sphere in place of the model: same DrawFrame, one subset.
    const std::string spherePath = options.data + "/sphere_1m.x";
    if (!benchframe::EnsureSphereFile(spherePath, benchframe::SphereShape(),
                                      options.assets + "/tiger_skin.bmp", &error)) {
        std::fprintf(stderr, "bench_frame: %s\n", error.c_str());
        ReleaseGraphics();
        return 1;
    }
    const GraphicsState saved = graphics;
    ID3DXMesh* sphere = nullptr;
    ID3DXBuffer* sphereMaterials = nullptr;
    DWORD sphereMaterialCount = 0;
    d3dx8::MeshData sphereData;
    benchframe::RawRenderer rawSphere;
    if (FAILED(D3DXLoadMeshFromX(spherePath.c_str(), D3DXMESH_SYSTEMMEM, graphics.device, nullptr,
                                 &sphereMaterials, &sphereMaterialCount, &sphere)) ||
        sphereMaterialCount != 1 || !BuildFromFile(spherePath, &sphereData) ||
        !rawSphere.Open(width, height, 460, 100, &error) || !rawSphere.Load(sphereData, &error)) {
        std::fprintf(stderr, "bench_frame: the sphere did not load %s\n", error.c_str());
        if (sphere != nullptr) sphere->Release();
        if (sphereMaterials != nullptr) sphereMaterials->Release();
        ReleaseGraphics();
        return 1;
    }
    D3DMATERIAL8 sphereMaterial =
        static_cast<D3DXMATERIAL*>(sphereMaterials->GetBufferPointer())[0].MatD3D;
    sphereMaterial.Ambient = sphereMaterial.Diffuse;
    IDirect3DTexture8* sphereTexture = nullptr;
    D3DXCreateTextureFromFileA(
        graphics.device,
        static_cast<D3DXMATERIAL*>(sphereMaterials->GetBufferPointer())[0].pTextureFilename,
        &sphereTexture);
    graphics.mesh = sphere;
    graphics.materials = &sphereMaterial;
    graphics.textures = &sphereTexture;
    graphics.materialCount = 1;
    Compare("sphere", sphereData.indices.size() / 3, options.bigFrames, options, &rawSphere, width,
            height);
    CompareRefill("sphere", sphereData.indices, options.bigFrames, options, &rawSphere);
    graphics = saved;

    if (sphereTexture != nullptr) sphereTexture->Release();
    sphereMaterials->Release();
    sphere->Release();
    ReleaseGraphics();
    DestroyWindow(window);
    return 0;
}
