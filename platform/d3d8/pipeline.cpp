// The fixed-function vertex and pixel pipeline of Direct3D 8 as one GLSL 3.30 program, and the
// draw call that feeds it.
// Implemented: the world x view x projection transform of row vectors; Direct3D's clip depth
// 0..w (glClipControl when present, else z' = 2z - w in the shader); the half-pixel shift that
// puts pixel centres where Direct3D has them; lighting with no lights, which is all this API
// surface can express: rgb = clamp(Ce + Ca*Ga), alpha = Cd.a, with each colour taken from the
// material or the vertex diffuse colour as COLORVERTEX and the material sources say (COLOR2,
// the vertex specular colour, does not exist in the vertex formats we accept, so it falls back
// to the material as Direct3D does); LIGHTING FALSE passing the vertex colour through (white
// without one); flat shading from the first vertex; texture stage 0 as MODULATE (TEXTURE x
// CURRENT) for colour and SELECTARG1 (TEXTURE) for alpha, a NULL texture reading opaque white;
// the alpha test.
// Left out: lights, fog, specular (nothing can produce a specular colour here), texture stages
// other than 0 (their default COLOROP is DISABLE and no call can change it).
#include <cstdio>
#include <cstring>

#include "device_impl.h"

namespace d3d8 {
namespace {

const char kVertexShader[] = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 2) in vec4 color;     // the vertex diffuse colour; white when absent
layout(location = 3) in vec2 texCoord;

uniform mat4 worldViewProjection;
uniform vec2 pixelOffset;  // (1/width, 1/height) of the viewport
uniform bool remapDepth;
uniform bool lighting;
uniform bool diffuseFromVertex;
uniform bool ambientFromVertex;
uniform bool emissiveFromVertex;
uniform vec4 materialDiffuse;
uniform vec4 materialAmbient;
uniform vec4 materialEmissive;
uniform vec4 globalAmbient;

out vec4 smoothColor;
flat out vec4 flatColor;
out vec2 uv;

void main() {
    vec4 p = worldViewProjection * vec4(position, 1.0);
    // Direct3D samples pixels at integer window coordinates, GL at half-integers: move the
    // picture half a pixel right and down. The back buffer is drawn upside down (its first
    // row is the picture's top row), which makes GL's rule for edges through a pixel centre
    // agree with Direct3D's top-left rule.
    p.x += p.w * pixelOffset.x;
    p.y = p.w * pixelOffset.y - p.y;
    if (remapDepth) p.z = 2.0 * p.z - p.w;
    gl_Position = p;

    vec4 c = color;
    if (lighting) {
        vec4 diffuse = diffuseFromVertex ? color : materialDiffuse;
        vec4 ambient = ambientFromVertex ? color : materialAmbient;
        vec4 emissive = emissiveFromVertex ? color : materialEmissive;
        c = vec4(clamp(emissive.rgb + ambient.rgb * globalAmbient.rgb, 0.0, 1.0),
                 clamp(diffuse.a, 0.0, 1.0));
    }
    smoothColor = c;
    flatColor = c;
    uv = texCoord;
}
)";

const char kFragmentShader[] = R"(#version 330 core
in vec4 smoothColor;
flat in vec4 flatColor;
in vec2 uv;

uniform bool flatShading;
uniform bool textured;
uniform sampler2D stage0;
uniform bool alphaTest;
uniform int alphaFunction;  // D3DCMPFUNC
uniform float alphaReference;

out vec4 fragment;

bool Passes(float a, float reference) {
    if (alphaFunction == 1) return false;
    if (alphaFunction == 2) return a < reference;
    if (alphaFunction == 3) return a == reference;
    if (alphaFunction == 4) return a <= reference;
    if (alphaFunction == 5) return a > reference;
    if (alphaFunction == 6) return a != reference;
    if (alphaFunction == 7) return a >= reference;
    return true;
}

void main() {
    vec4 current = flatShading ? flatColor : smoothColor;
    vec4 result = current;
    if (textured) {
        vec4 texel = texture(stage0, uv);
        result = vec4(texel.rgb * current.rgb, texel.a);
    }
    // Compare in the 8-bit steps the reference is given in.
    if (alphaTest && !Passes(floor(result.a * 255.0 + 0.5), alphaReference)) discard;
    fragment = result;
}
)";

GLuint Compile(const GlApi& gl, GLenum kind, const char* source) {
    GLuint shader = gl.glCreateShader(kind);
    gl.glShaderSource(shader, 1, &source, nullptr);
    gl.glCompileShader(shader);
    GLint ok = 0;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        gl.glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        std::fprintf(stderr, "d3d8: shader does not compile: %s\n", log);
        gl.glDeleteShader(shader);
        return 0;
    }
    return shader;
}

void Color4(const GlApi& gl, GLint location, const D3DCOLORVALUE& color) {
    const float values[4] = {color.r, color.g, color.b, color.a};
    gl.glUniform4fv(location, 1, values);
}

// a x b for row-vector matrices.
void Multiply(const D3DMATRIX& a, const D3DMATRIX& b, D3DMATRIX* out) {
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++)
            out->m[r][c] = a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] +
                           a.m[r][2] * b.m[2][c] + a.m[r][3] * b.m[3][c];
}

}  // namespace

bool FixedFunctionProgram::Build(const GlApi& gl) {
    GLuint vertex = Compile(gl, GL_VERTEX_SHADER, kVertexShader);
    GLuint fragment = Compile(gl, GL_FRAGMENT_SHADER, kFragmentShader);
    if (vertex == 0 || fragment == 0) {
        if (vertex != 0) gl.glDeleteShader(vertex);
        if (fragment != 0) gl.glDeleteShader(fragment);
        return false;
    }
    program = gl.glCreateProgram();
    gl.glAttachShader(program, vertex);
    gl.glAttachShader(program, fragment);
    gl.glBindFragDataLocation(program, 0, "fragment");
    gl.glLinkProgram(program);
    gl.glDeleteShader(vertex);
    gl.glDeleteShader(fragment);
    GLint ok = 0;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        gl.glGetProgramInfoLog(program, sizeof(log), nullptr, log);
        std::fprintf(stderr, "d3d8: shader program does not link: %s\n", log);
        gl.glDeleteProgram(program);
        program = 0;
        return false;
    }
    worldViewProjection = gl.glGetUniformLocation(program, "worldViewProjection");
    pixelOffset = gl.glGetUniformLocation(program, "pixelOffset");
    remapDepth = gl.glGetUniformLocation(program, "remapDepth");
    lighting = gl.glGetUniformLocation(program, "lighting");
    diffuseFromVertex = gl.glGetUniformLocation(program, "diffuseFromVertex");
    ambientFromVertex = gl.glGetUniformLocation(program, "ambientFromVertex");
    emissiveFromVertex = gl.glGetUniformLocation(program, "emissiveFromVertex");
    materialDiffuse = gl.glGetUniformLocation(program, "materialDiffuse");
    materialAmbient = gl.glGetUniformLocation(program, "materialAmbient");
    materialEmissive = gl.glGetUniformLocation(program, "materialEmissive");
    globalAmbient = gl.glGetUniformLocation(program, "globalAmbient");
    flatShading = gl.glGetUniformLocation(program, "flatShading");
    textured = gl.glGetUniformLocation(program, "textured");
    sampler = gl.glGetUniformLocation(program, "stage0");
    alphaTest = gl.glGetUniformLocation(program, "alphaTest");
    alphaFunction = gl.glGetUniformLocation(program, "alphaFunction");
    alphaReference = gl.glGetUniformLocation(program, "alphaReference");
    gl.glUseProgram(program);
    gl.glUniform1i(sampler, 0);
    gl.glUniform1i(remapDepth, gl.glClipControl == nullptr ? 1 : 0);
    return true;
}

// Sends what changed since the last draw. fvf decides which colours come from the vertex.
void Device::UploadInputs(uint32_t fvf) {
    const GlApi& gl = gl_;
    const FixedFunctionProgram& p = program_;
    if (fvf != uploadedFvf_) {
        uploadedFvf_ = fvf;
        dirty_ |= kDirtyLighting;
    }
    if (dirty_ & kDirtyTransform) {
        D3DMATRIX worldView, all;
        Multiply(world_, view_, &worldView);
        Multiply(worldView, projection_, &all);
        // Row-major row-vector storage is the column-major column-vector layout GL reads.
        gl.glUniformMatrix4fv(p.worldViewProjection, 1, GL_FALSE, &all.m[0][0]);
    }
    if (dirty_ & kDirtyMaterial) {
        Color4(gl, p.materialDiffuse, material_.Diffuse);
        Color4(gl, p.materialAmbient, material_.Ambient);
        Color4(gl, p.materialEmissive, material_.Emissive);
    }
    if (dirty_ & kDirtyLighting) {
        const bool vertexColor = (fvf & D3DFVF_DIFFUSE) != 0 && renderState(D3DRS_COLORVERTEX);
        gl.glUniform1i(p.lighting, renderState(D3DRS_LIGHTING) ? 1 : 0);
        gl.glUniform1i(p.diffuseFromVertex,
                       vertexColor && renderState(D3DRS_DIFFUSEMATERIALSOURCE) == D3DMCS_COLOR1);
        gl.glUniform1i(p.ambientFromVertex,
                       vertexColor && renderState(D3DRS_AMBIENTMATERIALSOURCE) == D3DMCS_COLOR1);
        gl.glUniform1i(p.emissiveFromVertex,
                       vertexColor && renderState(D3DRS_EMISSIVEMATERIALSOURCE) == D3DMCS_COLOR1);
        const DWORD ambient = renderState(D3DRS_AMBIENT);
        const float ga[4] = {float((ambient >> 16) & 0xff) / 255.0f,
                             float((ambient >> 8) & 0xff) / 255.0f, float(ambient & 0xff) / 255.0f,
                             float(ambient >> 24) / 255.0f};
        gl.glUniform4fv(p.globalAmbient, 1, ga);
    }
    if (dirty_ & kDirtyShading)
        gl.glUniform1i(p.flatShading, renderState(D3DRS_SHADEMODE) == D3DSHADE_FLAT);
    if (dirty_ & kDirtyAlphaTest) {
        gl.glUniform1i(p.alphaTest, renderState(D3DRS_ALPHATESTENABLE) ? 1 : 0);
        gl.glUniform1i(p.alphaFunction, GLint(renderState(D3DRS_ALPHAFUNC)));
        gl.glUniform1f(p.alphaReference, float(renderState(D3DRS_ALPHAREF)));
    }
    if (dirty_ & kDirtyViewport)
        gl.glUniform2f(p.pixelOffset, 1.0f / float(viewport_.Width), 1.0f / float(viewport_.Height));
    if (dirty_ & kDirtyTexture) {
        const GLuint name = stages_[0] != nullptr ? stages_[0]->name() : 0;
        if (name != boundTexture_) {
            gl.glBindTexture(GL_TEXTURE_2D, name);
            boundTexture_ = name;
        }
        gl.glUniform1i(p.textured, name != 0);
    }
    dirty_ = 0;
}

HRESULT Device::Draw(GpuMesh* mesh, uint32_t firstIndex, uint32_t indexCount) {
    if (mesh == nullptr || indexCount % 3 != 0 || firstIndex > mesh->indexCount ||
        indexCount > mesh->indexCount - firstIndex)
        return D3DERR_INVALIDCALL;
    if (!inScene_) return D3DERR_INVALIDCALL;
    if (!MakeCurrent()) return D3DERR_INVALIDCALL;
    if (indexCount == 0) return D3D_OK;
    UploadInputs(mesh->fvf);
    if (mesh->vertexArray != boundVertexArray_) {
        gl_.glBindVertexArray(mesh->vertexArray);
        boundVertexArray_ = mesh->vertexArray;
    }
    gl_.glDrawElements(GL_TRIANGLES, GLsizei(indexCount), GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(uintptr_t(firstIndex) * sizeof(uint32_t)));
    return D3D_OK;
}

}  // namespace d3d8
