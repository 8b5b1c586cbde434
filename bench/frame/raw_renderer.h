// The baseline of the frame benchmark: a plain OpenGL 3.3 core program of our own that draws the
// same vertex data, with the same textures and the same state (depth test LEQUAL on a 16-bit
// buffer, back faces culled, point-sampled top level, the colour the no-light equation gives each
// material), the way a program written for GL would: straight into its window's back buffer,
// with the per-material colour worked out once on the CPU.
#ifndef VARNELLE_BENCH_FRAME_RAW_RENDERER_H
#define VARNELLE_BENCH_FRAME_RAW_RENDERER_H

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "mesh_data.h"

namespace benchframe {

class RawRenderer {
public:
    ~RawRenderer();
    // A window of width x height client pixels at (x, y) with its own context.
    bool Open(int width, int height, int x, int y, std::string* error);
    // Uploads the mesh; textures are read relative to the current directory, as the program's.
    bool Load(const d3dx8::MeshData& mesh, std::string* error);
    // One frame: clear, world rotation by angle about y, the program's camera, every subset.
    void DrawFrame(float angle, bool present = true);
    // Sends the mesh's indices again, as a GL program replaces a buffer's contents: new storage
    // (glBufferData without data), then the indices (glBufferSubData).
    void RefillIndices(const std::vector<uint32_t>& indices);
    void Finish();
    // Pixels of the back buffer that are not the background (call after DrawFrame(a, false)).
    size_t CountForeground();

private:
    struct Subset {
        uint32_t firstIndex, indexCount;
        float color[4];
        unsigned texture;  // 0: none
    };
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    int width_ = 0, height_ = 0;
    unsigned program_ = 0, vertexArray_ = 0, buffers_[2] = {0, 0};
    int mvpLocation_ = -1, colorLocation_ = -1, texturedLocation_ = -1;
    std::vector<Subset> subsets_;
    std::vector<unsigned> textures_;
};

}  // namespace benchframe

#endif
