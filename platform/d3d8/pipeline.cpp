// The fixed-function vertex and pixel pipeline of Direct3D 8 as GLSL 3.30 (or GLSL ES 3.00)
// programs, and DrawIndexedPrimitive, which feeds them from stream 0 and the index buffer
// (triangle lists, strips and fans; the base vertex index through glDrawElementsBaseVertex).
// Implemented: the world x view x projection transform of row vectors; Direct3D's clip depth
// 0..w (glClipControl when present, else z' = 2z - w); the half-pixel shift that puts pixel
// centres where Direct3D has them and the orientation of the target (folded into the matrix);
// lighting with no lights, which is all this API surface can express: rgb = clamp(Ce + Ca*Ga),
// alpha = Cd.a, with each colour taken from the material or the vertex diffuse colour as
// COLORVERTEX and the material sources say (COLOR2, the vertex specular colour, does not exist
// in the vertex formats we accept, so it falls back to the material as Direct3D does);
// LIGHTING FALSE passing the vertex colour through (white without one); flat shading from the
// first vertex; texture stage 0 as MODULATE (TEXTURE x CURRENT) for colour and SELECTARG1
// (TEXTURE) for alpha, a NULL texture reading opaque white; the alpha test.
// Left out: lights, fog, specular (nothing can produce a specular colour here), texture stages
// other than 0 (their default COLOROP is DISABLE and no call can change it).
//
// Each draw uses one of a few specialised programs, compiled on first use: when no vertex
// colour takes part the colour is the same for every vertex, so it is worked out here once and
// the program has no colour to carry per vertex; the alpha test is only in programs that need
// it. An empty stage samples a 1x1 white texture rather than switching programs, so that a
// model with textured and untextured parts draws with one program.
//
// ES 3.0 as WebGL 2 has it has no base vertex in its draws, no provoking vertex to choose and
// always restarts at index 0xFFFF: there the base vertex moves the attribute pointers instead
// (StreamStart), and a draw whose colour is flat, or whose 16-bit indices hold 0xFFFF (a vertex
// like any other in Direct3D), goes through a copy of its indices made for it (DrawRewritten,
// dialect_gles3.cpp). Each dialect's draw call is its DrawIndices (gl_dialect.h).
#include <cstdio>
#include <cstring>
#include <string>

#include "device_impl.h"
#include "diagnostics.h"
#include "matrix/matrix4.h"
#include "vertex/format.h"

namespace d3d8 {
namespace {

const char kVertexShader[] = R"(
layout(location = 0) in vec3 position;
uniform mat4 worldViewProjection;  // with the pixel-centre shift and the flip folded in
#if COLOR_MODE != 0
// The vertex diffuse colour as its bytes lie (b, g, r, a: ES has no BGRA attribute size);
// white when absent.
layout(location = 2) in vec4 colorBytes;
uniform bool lighting;
uniform bool diffuseFromVertex;
uniform bool ambientFromVertex;
uniform bool emissiveFromVertex;
uniform vec4 materialDiffuse;
uniform vec4 materialAmbient;
uniform vec4 materialEmissive;
uniform vec4 globalAmbient;
#if COLOR_MODE == 2
flat out vec4 vertexColor;
#else
out vec4 vertexColor;
#endif
#endif
layout(location = 3) in vec2 texCoord;
out vec2 uv;

void main() {
    gl_Position = worldViewProjection * vec4(position, 1.0);
#if COLOR_MODE != 0
    vec4 color = colorBytes.bgra;
    vec4 c = color;
    if (lighting) {
        vec4 diffuse = diffuseFromVertex ? color : materialDiffuse;
        vec4 ambient = ambientFromVertex ? color : materialAmbient;
        vec4 emissive = emissiveFromVertex ? color : materialEmissive;
        c = vec4(clamp(emissive.rgb + ambient.rgb * globalAmbient.rgb, 0.0, 1.0),
                 clamp(diffuse.a, 0.0, 1.0));
    }
    vertexColor = c;
#endif
    uv = texCoord;
}
)";

const char kFragmentShader[] = R"(
#if COLOR_MODE == 0
uniform vec4 constantColor;
#elif COLOR_MODE == 2
flat in vec4 vertexColor;
#else
in vec4 vertexColor;
#endif
in vec2 uv;
uniform sampler2D stage0;   // a white texel when the stage has no texture
uniform bool textureAlpha;  // false for no texture: the alpha is then the diffuse alpha
#if ALPHA_TEST
uniform int alphaFunction;  // D3DCMPFUNC
uniform float alphaReference;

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
#endif

layout(location = 0) out vec4 fragment;

void main() {
#if COLOR_MODE == 0
    vec4 current = constantColor;
#else
    vec4 current = vertexColor;
#endif
    vec4 texel = texture(stage0, uv);
    vec4 result = vec4(texel.rgb * current.rgb, textureAlpha ? texel.a : current.a);
#if ALPHA_TEST
    // Compare in the 8-bit steps the reference is given in.
    if (!Passes(floor(result.a * 255.0 + 0.5), alphaReference)) discard;
#endif
    fragment = result;
}
)";

GLuint Compile(const GlApi& gl, GLenum kind, const std::string& source) {
    GLuint shader = gl.glCreateShader(kind);
    const char* text = source.c_str();
    gl.glShaderSource(shader, 1, &text, nullptr);
    gl.glCompileShader(shader);
    GLint ok = 0;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        gl.glGetShaderInfoLog(shader, sizeof(log), nullptr, log);
        // Recorded as the failing call's reason, and printed only under VARNELLE_DEBUG: the
        // platform's device writes nothing to standard error.
        diagnostics::SetFailure(
            "the OpenGL driver could not build the device's shaders: the %s shader does not compile: %s",
            kind == GL_VERTEX_SHADER ? "vertex" : "fragment", log);
        diagnostics::Trace("d3d8: %s", diagnostics::LastFailure());
        gl.glDeleteShader(shader);
        return 0;
    }
    return shader;
}

void Color4(const GlApi& gl, GLint location, const D3DCOLORVALUE& color) {
    const float values[4] = {color.r, color.g, color.b, color.a};
    gl.glUniform4fv(location, 1, values);
}

float Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

}  // namespace

bool FixedFunctionProgram::Build(const GlApi& gl, int variant) {
    char defines[128];
    std::snprintf(defines, sizeof(defines), "%s#define COLOR_MODE %d\n#define ALPHA_TEST %d\n",
                  dialect::ShaderPreamble(), VariantColorMode(variant),
                  VariantAlphaTest(variant) ? 1 : 0);
    // Both sources before either shader: running out of memory for the second must not leave
    // the first behind in GL. The first refusal is the reason given: the fragment shader is not
    // tried after it.
    const std::string vertexSource = std::string(defines) + kVertexShader;
    const std::string fragmentSource = std::string(defines) + kFragmentShader;
    GLuint vertex = Compile(gl, GL_VERTEX_SHADER, vertexSource);
    if (vertex == 0) return false;
    GLuint fragment = Compile(gl, GL_FRAGMENT_SHADER, fragmentSource);
    if (fragment == 0) {
        gl.glDeleteShader(vertex);
        return false;
    }
    program = gl.glCreateProgram();
    gl.glAttachShader(program, vertex);
    gl.glAttachShader(program, fragment);
    gl.glLinkProgram(program);
    gl.glDeleteShader(vertex);
    gl.glDeleteShader(fragment);
    GLint ok = 0;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        gl.glGetProgramInfoLog(program, sizeof(log), nullptr, log);
        diagnostics::SetFailure(
            "the OpenGL driver could not build the device's shaders: they do not link: %s", log);
        diagnostics::Trace("d3d8: %s", diagnostics::LastFailure());
        gl.glDeleteProgram(program);
        program = 0;
        return false;
    }
#define VARNELLE_UNIFORM_LOCATION(name) name = gl.glGetUniformLocation(program, #name);
    VARNELLE_FIXED_FUNCTION_UNIFORMS(VARNELLE_UNIFORM_LOCATION)
#undef VARNELLE_UNIFORM_LOCATION
    gl.glUseProgram(program);
    gl.glUniform1i(gl.glGetUniformLocation(program, "stage0"), 0);
    return true;
}

// Which program the next draw of a mesh with this vertex format needs.
int Device::ChooseVariant(uint32_t fvf) const {
    const bool hasColor = (fvf & D3DFVF_DIFFUSE) != 0;
    bool vertexColor;
    if (!renderState(D3DRS_LIGHTING)) {
        vertexColor = hasColor;
    } else {
        vertexColor = hasColor && renderState(D3DRS_COLORVERTEX) &&
                      (renderState(D3DRS_DIFFUSEMATERIALSOURCE) == D3DMCS_COLOR1 ||
                       renderState(D3DRS_AMBIENTMATERIALSOURCE) == D3DMCS_COLOR1 ||
                       renderState(D3DRS_EMISSIVEMATERIALSOURCE) == D3DMCS_COLOR1);
    }
    int colorMode = 0;
    if (vertexColor) colorMode = renderState(D3DRS_SHADEMODE) == D3DSHADE_FLAT ? 2 : 1;
    return MakeVariant(colorMode, renderState(D3DRS_ALPHATESTENABLE) != 0);
}

// Sends what changed since the last draw to the program chosen for it.
bool Device::UploadInputs(uint32_t fvf) {
    const GlApi& gl = gl_;
    const int variant = ChooseVariant(fvf);
    if (variant != currentVariant_ || fvf != uploadedFvf_) {
        FixedFunctionProgram& chosen = programs_[variant];
        if (chosen.program == 0 && !chosen.Build(gl, variant)) return false;
        gl.glUseProgram(chosen.program);
        currentVariant_ = variant;
        uploadedFvf_ = fvf;
        // Uniforms belong to the program: the new one has none of ours yet.
        dirty_ |= kDirtyAll & ~uint32_t(kDirtyStream | kDirtyIndices);
    }
    const FixedFunctionProgram& p = programs_[variant];
    if (dirty_ & (kDirtyTransform | kDirtyViewport)) {
        // After world x view x projection: half a pixel right and down, then the flip that
        // draws the picture upside down for GL (see ApplyViewport), then clip depth 0..w to
        // GL's -w..w when glClipControl cannot do it.
        D3DMATRIX worldView, worldViewProjection, all;
        matrix4::Multiply(&world_.m[0][0], &view_.m[0][0], &worldView.m[0][0]);
        matrix4::Multiply(&worldView.m[0][0], &projection_.m[0][0], &worldViewProjection.m[0][0]);
        D3DMATRIX toGl = {};
        toGl.m[0][0] = 1.0f;
        toGl.m[3][0] = 1.0f / float(viewport_.Width);
        if (onWindow_) {
            // Upright: half a pixel down, then one 1/256-pixel step up (see UseTarget).
            toGl.m[1][1] = 1.0f;
            toGl.m[3][1] = -1.0f / float(viewport_.Height) +
                           2.0f / (256.0f * float(viewport_.Height));
        } else {
            toGl.m[1][1] = -1.0f;
            toGl.m[3][1] = 1.0f / float(viewport_.Height);
        }
        const bool clipControl = dialect::HasClipControl(gl);
        toGl.m[2][2] = clipControl ? 1.0f : 2.0f;
        toGl.m[3][2] = clipControl ? 0.0f : -1.0f;
        toGl.m[3][3] = 1.0f;
        matrix4::Multiply(&worldViewProjection.m[0][0], &toGl.m[0][0], &all.m[0][0]);
        // Row-major row-vector storage is the column-major column-vector layout GL reads.
        gl.glUniformMatrix4fv(p.worldViewProjection, 1, GL_FALSE, &all.m[0][0]);
    }
    const DWORD ambient = renderState(D3DRS_AMBIENT);
    const float ga[4] = {float((ambient >> 16) & 0xff) / 255.0f,
                         float((ambient >> 8) & 0xff) / 255.0f, float(ambient & 0xff) / 255.0f,
                         float(ambient >> 24) / 255.0f};
    if (VariantColorMode(variant) == 0) {
        if (dirty_ & (kDirtyMaterial | kDirtyLighting)) {
            // No vertex colour takes part: every colour is the material's, so the no-light
            // equation gives one colour for the whole draw.
            float c[4] = {1.0f, 1.0f, 1.0f, 1.0f};
            if (renderState(D3DRS_LIGHTING)) {
                const D3DMATERIAL8& m = material_;
                c[0] = Clamp01(m.Emissive.r + m.Ambient.r * ga[0]);
                c[1] = Clamp01(m.Emissive.g + m.Ambient.g * ga[1]);
                c[2] = Clamp01(m.Emissive.b + m.Ambient.b * ga[2]);
                c[3] = Clamp01(m.Diffuse.a);
            }
            gl.glUniform4fv(p.constantColor, 1, c);
        }
    } else {
        if (dirty_ & kDirtyMaterial) {
            Color4(gl, p.materialDiffuse, material_.Diffuse);
            Color4(gl, p.materialAmbient, material_.Ambient);
            Color4(gl, p.materialEmissive, material_.Emissive);
        }
        if (dirty_ & kDirtyLighting) {
            const bool vertexColor = (fvf & D3DFVF_DIFFUSE) != 0 && renderState(D3DRS_COLORVERTEX);
            gl.glUniform1i(p.lighting, renderState(D3DRS_LIGHTING) ? 1 : 0);
            gl.glUniform1i(p.diffuseFromVertex,
                           vertexColor &&
                               renderState(D3DRS_DIFFUSEMATERIALSOURCE) == D3DMCS_COLOR1);
            gl.glUniform1i(p.ambientFromVertex,
                           vertexColor &&
                               renderState(D3DRS_AMBIENTMATERIALSOURCE) == D3DMCS_COLOR1);
            gl.glUniform1i(p.emissiveFromVertex,
                           vertexColor &&
                               renderState(D3DRS_EMISSIVEMATERIALSOURCE) == D3DMCS_COLOR1);
            gl.glUniform4fv(p.globalAmbient, 1, ga);
        }
    }
    if ((dirty_ & kDirtyAlphaTest) && VariantAlphaTest(variant)) {
        gl.glUniform1i(p.alphaFunction, GLint(renderState(D3DRS_ALPHAFUNC)));
        gl.glUniform1f(p.alphaReference, float(renderState(D3DRS_ALPHAREF)));
    }
    if (dirty_ & kDirtyTexture) {
        // A texture without coordinates in the vertex reads (0, 0), the generic attribute's value.
        const GLuint name = stages_[0] != nullptr ? stages_[0]->name() : whiteTexture_;
        if (name != boundTexture_) {
            gl.glBindTexture(GL_TEXTURE_2D, name);
            boundTexture_ = name;
        }
        gl.glUniform1i(p.textureAlpha, stages_[0] != nullptr ? 1 : 0);
    }
    dirty_ &= uint32_t(kDirtyStream | kDirtyIndices);
    return true;
}

void Device::BindStreams(bool withIndices) {
    const GlApi& gl = gl_;
    if (dirty_ & kDirtyStream) {
        // Attribute pointers read the array buffer bound when they are set; the binding itself
        // is not vertex-array state and is left as it is.
        gl.glBindBuffer(GL_ARRAY_BUFFER, stream_->name());
        const GLsizei stride = GLsizei(streamStride_);
        const vertex::Layout at = vertex::LayoutOf(fvf_);
        const uintptr_t first = StreamStart();
        gl.glEnableVertexAttribArray(kAttributePosition);
        gl.glVertexAttribPointer(kAttributePosition, 3, GL_FLOAT, GL_FALSE, stride,
                                 reinterpret_cast<const void*>(first));
        // Normals stay in the buffer but are not fetched: with no lights nothing reads them.
        if (fvf_ & D3DFVF_DIFFUSE) {
            // A D3DCOLOR in memory is the bytes b, g, r, a, read as they are; the shader
            // swizzles them.
            gl.glEnableVertexAttribArray(kAttributeColor);
            gl.glVertexAttribPointer(kAttributeColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                                     reinterpret_cast<const void*>(first + at.diffuse));
        } else {
            gl.glDisableVertexAttribArray(kAttributeColor);  // reads the generic white
        }
        if (fvf_ & D3DFVF_TEX1) {
            gl.glEnableVertexAttribArray(kAttributeTexCoord);
            gl.glVertexAttribPointer(kAttributeTexCoord, 2, GL_FLOAT, GL_FALSE, stride,
                                     reinterpret_cast<const void*>(first + at.texCoord));
        } else {
            gl.glDisableVertexAttribArray(kAttributeTexCoord);  // reads (0, 0)
        }
    }
    dirty_ &= ~uint32_t(kDirtyStream);
    if (withIndices && (dirty_ & kDirtyIndices)) {
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indices_->name());
        rewritten_.bound = false;
        dirty_ &= ~uint32_t(kDirtyIndices);
    }
}

// Triangle lists, strips and fans; point and line lists, whose rasterisation rules we have not
// matched to Direct3D's, are refused.
HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE primitiveType, UINT minIndex,
                                     UINT numVertices, UINT startIndex, UINT primCount) {
    return diagnostics::Guarded(
        "IDirect3DDevice8::DrawIndexedPrimitive", diagnostics::Call::Method, [&]() -> HRESULT {
            GLenum mode;
            uint64_t indexCount;
            switch (primitiveType) {
                case D3DPT_TRIANGLELIST:
                    mode = GL_TRIANGLES;
                    indexCount = uint64_t(primCount) * 3;
                    break;
                case D3DPT_TRIANGLESTRIP:
                    mode = GL_TRIANGLE_STRIP;
                    indexCount = uint64_t(primCount) + 2;
                    break;
                case D3DPT_TRIANGLEFAN:
                    mode = GL_TRIANGLE_FAN;
                    indexCount = uint64_t(primCount) + 2;
                    break;
                default: return D3DERR_INVALIDCALL;
            }
            if (!inScene_ || primCount == 0 || numVertices == 0) return D3DERR_INVALIDCALL;
            if (stream_ == nullptr || indices_ == nullptr || fvf_ == 0) return D3DERR_INVALIDCALL;
            if (stream_->locked() || indices_->locked()) return D3DERR_INVALIDCALL;
            if (streamStride_ < FvfStride(fvf_)) return D3DERR_INVALIDCALL;
            // Direct3D reads vertices [base + minIndex, base + minIndex + numVertices): they have to be
            // in the buffer, and so does every vertex an index of the range selects, or GL would read
            // past the end of its buffer.
            const uint64_t vertexCount = stream_->size() / streamStride_;
            if (uint64_t(baseVertexIndex_) + minIndex + numVertices > vertexCount)
                return D3DERR_INVALIDCALL;
            if (uint64_t(startIndex) + indexCount > indices_->count()) return D3DERR_INVALIDCALL;
            if (!indices_->IndicesBelow(startIndex, UINT(indexCount), baseVertexIndex_,
                                        UINT(vertexCount)))
                return D3DERR_INVALIDCALL;
            if (!MakeCurrent()) return D3DERR_INVALIDCALL;
            ChooseTarget();
            if (!UploadInputs(fvf_)) return D3DERR_NOTAVAILABLE;
            DrawIndices(mode, startIndex, UINT(indexCount));
            return D3D_OK;
        });
}

}  // namespace d3d8
