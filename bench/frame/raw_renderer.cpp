// The frame benchmark's plain-GL baseline (raw_renderer.h).
#define GL_GLEXT_PROTOTYPES 1
#include "raw_renderer.h"

#include <GL/glcorearb.h>
#include <d3dx8.h>

#include <cmath>

#include "file_names.h"
#include "image/image_decode.h"
#include "matrix/matrix4.h"
#include "vertex/format.h"

namespace benchframe {
namespace {

// Draws a mesh with plain OpenGL in a window and context of its own. Open makes the window, the
// program and the fixed state, Load fills the buffers and the subset list, and DrawFrame then
// replays that list with a new matrix, so they must run in that order. Program, vertex array and
// depth and culling state stay bound in the context between calls. Another renderer may have made
// its own context current in the meantime, so the methods that follow Open select this one first.
const char kVertex[] = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 3) in vec2 texCoord;
uniform mat4 mvp;
out vec2 uv;
void main() { gl_Position = mvp * vec4(position, 1.0); uv = texCoord; }
)";
const char kFragment[] = R"(#version 330 core
in vec2 uv;
uniform sampler2D skin;
uniform bool textured;
uniform vec4 color;
out vec4 fragment;
void main() {
    vec4 t = textured ? texture(skin, uv) : vec4(1.0);
    fragment = vec4(t.rgb * color.rgb, textured ? t.a : color.a);
}
)";

// Does not read the compile status: a shader that failed to compile makes the link fail, and Open
// checks that.
GLuint Compile(GLenum kind, const char* source) {
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

float Clamp(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

}  // namespace

// GL objects can be deleted only while their context is current, so it is selected first, then
// released and deleted before its window.
RawRenderer::~RawRenderer() {
    if (context_ != nullptr) {
        SDL_GL_MakeCurrent(window_, context_);
        if (!textures_.empty()) glDeleteTextures(GLsizei(textures_.size()), textures_.data());
        glDeleteBuffers(2, buffers_);
        glDeleteVertexArrays(1, &vertexArray_);
        glDeleteProgram(program_);
        SDL_GL_MakeCurrent(nullptr, nullptr);
        SDL_GL_DeleteContext(context_);
    }
    if (window_ != nullptr) SDL_DestroyWindow(window_);
}

bool RawRenderer::Open(int width, int height, int x, int y, std::string* error) {
    width_ = width;
    height_ = height;
    // SDL reads these attributes when it creates the window and the context, so they must be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    window_ = SDL_CreateWindow("raw GL baseline", x, y, width, height,
                               SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS);
    if (window_ == nullptr) {
        *error = SDL_GetError();
        return false;
    }
    context_ = SDL_GL_CreateContext(window_);
    if (context_ == nullptr) {
        *error = SDL_GetError();
        return false;
    }
    // Without this a swap could wait for the display's refresh, and the frame time would measure
    // the monitor.
    SDL_GL_SetSwapInterval(0);
    GLuint vertex = Compile(GL_VERTEX_SHADER, kVertex),
           fragment = Compile(GL_FRAGMENT_SHADER, kFragment);
    program_ = glCreateProgram();
    glAttachShader(program_, vertex);
    glAttachShader(program_, fragment);
    glLinkProgram(program_);
    // The shaders are still attached, so GL only marks them here and frees them along with the
    // program.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint linked = 0;
    glGetProgramiv(program_, GL_LINK_STATUS, &linked);
    if (!linked) {
        *error = "baseline shaders do not link";
        return false;
    }
    glUseProgram(program_);
    mvpLocation_ = glGetUniformLocation(program_, "mvp");
    colorLocation_ = glGetUniformLocation(program_, "color");
    texturedLocation_ = glGetUniformLocation(program_, "textured");
    // Texture unit 0 is the one active by default, and DrawFrame binds each subset's texture
    // there.
    glUniform1i(glGetUniformLocation(program_, "skin"), 0);
    // Direct3D's conventions, so the projection matrix and the winding mean the same here.
    glClipControl(GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glDisable(GL_DITHER);
    glViewport(0, 0, width, height);
    // GL holds an error until it is read, so this one test covers the calls made since the context
    // was created.
    return glGetError() == GL_NO_ERROR;
}

// Uploads vertices and 32-bit indices unchanged and records one draw range per subset. Material i
// belongs to subset i, so the mesh needs at least as many materials as subsets.
bool RawRenderer::Load(const d3dx8::MeshData& mesh, std::string* error) {
    SDL_GL_MakeCurrent(window_, context_);
    glGenVertexArrays(1, &vertexArray_);
    // The vertex array records the attribute layout and the index buffer binding. It stays bound,
    // which is why DrawFrame binds no buffers.
    glBindVertexArray(vertexArray_);
    glGenBuffers(2, buffers_);
    glBindBuffer(GL_ARRAY_BUFFER, buffers_[0]);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh.vertices.size()), mesh.vertices.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers_[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(mesh.indices.size() * 4), mesh.indices.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, GLsizei(mesh.stride), nullptr);
    // Slots 0 and 3 must match the layout locations in kVertex. Without texture coordinates slot 3
    // stays disabled and the shader reads a constant value.
    if (mesh.fvf & D3DFVF_TEX1) {
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, GLsizei(mesh.stride),
                              reinterpret_cast<void*>(
                                  uintptr_t(vertex::LayoutOf(mesh.fvf).texCoord)));
    }

    for (size_t i = 0; i < mesh.subsets.size(); i++) {
        const d3dx8::MeshMaterial& m = mesh.materials[i];
        Subset s = {mesh.subsets[i].firstIndex, mesh.subsets[i].indexCount, {}, 0};
        // The program's material: ambient = diffuse under a white ambient light, plus emissive.
        for (int c = 0; c < 3; c++) s.color[c] = Clamp(m.emissive[c] + m.diffuse[c]);
        // Alpha comes from the diffuse colour alone, and the shader uses it only for untextured
        // subsets; otherwise the texel's alpha wins.
        s.color[3] = Clamp(m.diffuse[3]);
        std::string path;
        std::vector<uint8_t> bytes;
        d3dx8::DecodedImage image;
        // Each step feeds the next. If one fails, or KeepsBlocks is true for the image, s.texture
        // stays 0 and the subset is drawn in its plain colour; Load does not fail for it.
        if (m.hasTexture && d3dx8::ResolveFileName(m.textureFilename.c_str(), &path) &&
            d3dx8::ReadWholeFile(path, &bytes) &&
            d3dx8::DecodeTextureLevels(bytes.data(), bytes.size(), &image) == failure::Status::Ok &&
            !d3dx8::KeepsBlocks(image)) {
            glGenTextures(1, &s.texture);
            textures_.push_back(s.texture);
            glBindTexture(GL_TEXTURE_2D, s.texture);
            glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
            for (size_t level = 0; level < image.levels.size(); level++)
                glTexImage2D(GL_TEXTURE_2D, GLint(level), GL_RGBA8,
                             GLsizei(image.levels[level].width),
                             GLsizei(image.levels[level].height), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                             image.levels[level].data.data());
            // Sampling is held to the nearest texel of level 0. GL's default minifying filter
            // reads the smaller levels too and needs a complete chain of them.
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        }
        subsets_.push_back(s);
    }
    if (glGetError() != GL_NO_ERROR) {
        *error = "baseline upload failed";
        return false;
    }
    return true;
}

// With present false the picture stays in the back buffer, where CountForeground can read it;
// after a swap the back buffer's contents are undefined.
void RawRenderer::DrawFrame(float angle, bool present) {
    SDL_GL_MakeCurrent(window_, context_);
    glClearColor(0, 0, 1, 1);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    D3DXMATRIX world, view, projection;
    D3DXMatrixRotationY(&world, angle);
    const D3DXVECTOR3 eye(0.0f, 3.0f, -5.0f), at(0.0f, 0.0f, 0.0f), up(0.0f, 1.0f, 0.0f);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, 0.78539819f, 1.0f, 1.0f, 100.0f);  // as the program
    D3DMATRIX worldView, all;
    matrix4::Multiply(&world.m[0][0], &view.m[0][0], &worldView.m[0][0]);
    matrix4::Multiply(&worldView.m[0][0], &projection.m[0][0], &all.m[0][0]);
    // Direct3D matrices are stored by rows for row vectors, which in memory equals GL's storage by
    // columns for column vectors. So the product world, view, projection goes up without a
    // transpose, and the shader puts mvp on the left.
    glUniformMatrix4fv(mvpLocation_, 1, GL_FALSE, &all.m[0][0]);
    for (const Subset& s : subsets_) {
        glUniform4fv(colorLocation_, 1, s.color);
        glUniform1i(texturedLocation_, s.texture != 0);
        glBindTexture(GL_TEXTURE_2D, s.texture);
        // The last argument is a byte offset into the bound index buffer: a firstIndex of 300
        // becomes 1200.
        glDrawElements(GL_TRIANGLES, GLsizei(s.indexCount), GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(uintptr_t(s.firstIndex) * 4));
    }
    if (present) SDL_GL_SwapWindow(window_);
}

// Passing null first gives the buffer fresh storage, so the copy need not wait for draws that
// still read the old indices. The buffer takes the size of the new list, so later frames need a
// list that still covers the ranges in subsets_.
void RawRenderer::RefillIndices(const std::vector<uint32_t>& indices) {
    SDL_GL_MakeCurrent(window_, context_);
    const GLsizeiptr bytes = GLsizeiptr(indices.size() * 4);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers_[1]);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, bytes, nullptr, GL_STATIC_DRAW);
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, bytes, indices.data());
}

// Blocks until the GPU has completed all submitted work, so a time taken afterwards includes the
// drawing and not just the calls.
void RawRenderer::Finish() {
    SDL_GL_MakeCurrent(window_, context_);
    glFinish();
}

size_t RawRenderer::CountForeground() {
    SDL_GL_MakeCurrent(window_, context_);
    std::vector<uint32_t> pixels(size_t(width_) * height_);
    glReadBuffer(GL_BACK);
    // This format packs a pixel as 0xAARRGGBB, so under the mask the blue clear colour reads
    // 0x0000ff. A model pixel of exactly that blue is not counted; a black one is.
    glReadPixels(0, 0, width_, height_, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
    size_t count = 0;
    for (uint32_t p : pixels) count += (p & 0xffffff) != 0x0000ff;
    return count;
}

}  // namespace benchframe
