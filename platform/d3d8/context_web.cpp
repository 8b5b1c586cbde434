// The device's GL context in the browser: a WebGL 2 context on the window's canvas (the
// selector win32::NativeSurfaceOf gives), which emscripten offers as OpenGL ES 3.0.
// The entry points are emscripten's own GL functions, linked directly and handed out through a
// table of exactly the ones gl_api.h lists: each is checked against its prototype when this file
// compiles and a missing one fails the link, where emscripten_webgl_get_proc_address (present in
// 3.1.6) would pull in every GL function there is and answer null only at run time.
// There is no swap: the browser shows the drawing buffer when control returns to it, at its
// own pace, so no presentation interval that waits can be given. The display mode is the
// screen's size; the S3TC probe asks a small canvas of its own, so that the page's canvas is
// left to the device.
#include <emscripten.h>
#include <emscripten/html5.h>

#include <cstring>

#include "diagnostics.h"
#include "gl_context.h"
#include "window_system.h"

namespace d3d8 {
namespace {

void* WebGlAddress(const char* name) {
    struct Entry {
        const char* name;
        void* address;
    };
    static const Entry kEntries[] = {
#define VARNELLE_GL_ENTRY(entry, type) \
    {#entry, reinterpret_cast<void*>(static_cast<type>(&::entry))},
        VARNELLE_GL_REQUIRED(VARNELLE_GL_ENTRY)
#undef VARNELLE_GL_ENTRY
    };
    for (const Entry& entry : kEntries)
        if (std::strcmp(entry.name, name) == 0) return entry.address;
    return nullptr;
}

// 1 when a WebGL 2 context on a 1x1 canvas of its own lists S3TC, 0 otherwise (no WebGL 2 at
// all included). The context is let go at once.
EM_JS(int, ProbeCanvasForS3tc, (), {
    var canvas = document.createElement('canvas');
    canvas.width = 1;
    canvas.height = 1;
    var gl = canvas.getContext('webgl2');
    if (!gl) return 0;
    var found = (gl.getSupportedExtensions() || []).indexOf('WEBGL_compressed_texture_s3tc') >= 0;
    var lose = gl.getExtension('WEBGL_lose_context');
    if (lose) lose.loseContext();
    return found ? 1 : 0;
});

}  // namespace

HRESULT GlContext::Create(HWND window, const Request& request, GlApi* gl,
                          std::unique_ptr<GlContext>* made) {
    made->reset();
    void* surface = win32::NativeSurfaceOf(window);
    const char* canvas = static_cast<const char*>(surface);
    if (canvas == nullptr) {
        diagnostics::SetFailure("there is no window to draw into");
        return D3DERR_INVALIDCALL;
    }
    std::unique_ptr<GlContext> context(new GlContext);
    context->window_ = window;
    context->surface_ = surface;
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.alpha = EM_FALSE;
    attributes.depth = request.depth ? EM_TRUE : EM_FALSE;
    attributes.stencil = request.stencil ? EM_TRUE : EM_FALSE;
    attributes.antialias = EM_FALSE;
    attributes.premultipliedAlpha = EM_FALSE;
    attributes.preserveDrawingBuffer = EM_FALSE;
    attributes.majorVersion = 2;
    attributes.minorVersion = 0;
    attributes.enableExtensionsByDefault = EM_TRUE;  // S3TC among them, where the browser has it
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE handle = emscripten_webgl_create_context(canvas,
                                                                                   &attributes);
    if (handle <= 0) {
        diagnostics::SetFailure("no WebGL 2 context could be made on the canvas %s (%d)", canvas,
                                int(handle));
        return D3DERR_NOTAVAILABLE;
    }
    context->context_ = uintptr_t(handle);
    const bool current = emscripten_webgl_make_context_current(handle) == EMSCRIPTEN_RESULT_SUCCESS;
    return Finish(std::move(context), "WebGL 2", current, "the browser refused", WebGlAddress, gl,
                  made);
}

GlContext::~GlContext() {
    if (context_ == 0) return;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE handle = EMSCRIPTEN_WEBGL_CONTEXT_HANDLE(context_);
    if (emscripten_webgl_get_current_context() == handle) emscripten_webgl_make_context_current(0);
    emscripten_webgl_destroy_context(handle);
}

bool GlContext::MakeCurrent() {
    if (context_ == 0) return false;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE handle = EMSCRIPTEN_WEBGL_CONTEXT_HANDLE(context_);
    if (emscripten_webgl_get_current_context() == handle) return true;
    // A destroyed window's canvas is not ours to draw on any more.
    if (win32::NativeSurfaceOf(window_) != surface_) return false;
    return emscripten_webgl_make_context_current(handle) == EMSCRIPTEN_RESULT_SUCCESS;
}

bool GlContext::SetSwapInterval(int blanks) {
    if (blanks == 0) return true;
    diagnostics::SetFailure(
        "waiting for vertical blank to present is not possible in a web page: the "
        "browser shows each frame when control returns to it");
    return false;
}

void GlContext::DrawableSize(int* width, int* height) {
    *width = 0;
    *height = 0;
    emscripten_webgl_get_drawing_buffer_size(EMSCRIPTEN_WEBGL_CONTEXT_HANDLE(context_), width,
                                             height);
}

// Nothing to swap; the page is told a frame was presented (it counts them, and notes when the
// first came).
void GlContext::Swap() {
    EM_ASM({
        if (Module["varnelleFrame"]) Module["varnelleFrame"]();
    });
}

// emscripten lists each WebGL extension under its own name and again with "GL_" before it.
const char* GlContext::S3tcExtension() { return "GL_WEBGL_compressed_texture_s3tc"; }

HRESULT HostDisplayMode(D3DDISPLAYMODE* mode) {
    int width = 0, height = 0;
    emscripten_get_screen_size(&width, &height);
    if (width <= 0 || height <= 0) {
        diagnostics::SetFailure("the screen's size could not be read");
        return D3DERR_NOTAVAILABLE;
    }
    mode->Width = UINT(width);
    mode->Height = UINT(height);
    mode->RefreshRate = 0;  // the page is not told; 0 is the adapter's default rate
    mode->Format = D3DFMT_X8R8G8B8;
    return D3D_OK;
}

bool HostHasS3tc() { return ProbeCanvasForS3tc() == 1; }

bool HostHasWindow(HWND window) {
    if (win32::NativeSurfaceOf(window) != nullptr) return true;
    diagnostics::SetFailure("there is no window to draw into");
    return false;
}

}  // namespace d3d8
