// The GL context the device draws through, and what the Direct3D object asks of the host's
// display. One implementation per host, chosen at build time: context_sdl.cpp (an SDL GL
// context on the window's SDL window: OpenGL 3.3 core, or ES 3.0 with VARNELLE_GLES) and
// context_web.cpp (a WebGL 2 context on the window's canvas, under __EMSCRIPTEN__), each on the
// surface the window system gives for the window (win32::NativeSurfaceOf, window_system.h). The
// rest of the device never names SDL or emscripten.
#ifndef VARNELLE_D3D8_GL_CONTEXT_H
#define VARNELLE_D3D8_GL_CONTEXT_H

#include <d3d8.h>

#include <cstdint>
#include <memory>

#include "diagnostics.h"
#include "gl_api.h"

namespace d3d8 {

class GlContext {
public:
    // What the window's own buffers need besides colour, for a host that chooses them with the
    // context (the browser's canvas); SDL windows already have theirs.
    struct Request {
        bool depth;
        bool stencil;
    };

    // Makes a context on window (a live top-level window), current on the calling thread, with
    // its entry points loaded into *gl. On failure returns a negative status with the reason
    // recorded (diagnostics.h), and *made stays null.
    static HRESULT Create(HWND window, const Request& request, GlApi* gl,
                          std::unique_ptr<GlContext>* made);
    ~GlContext();
    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    // Makes the context current on the calling thread. False once the window is gone: then
    // nothing may reach GL any more.
    bool MakeCurrent();
    // Asks each swap to wait for `blanks` vertical blanks (0: none). False, with the reason
    // recorded, where the display cannot do it.
    bool SetSwapInterval(int blanks);
    // The size of the window's own drawing buffer in pixels.
    void DrawableSize(int* width, int* height);
    // Shows the window's back buffer (where the host needs to be told).
    void Swap();
    // The name under which the context lists S3TC.
    static const char* S3tcExtension();

private:
    GlContext() = default;
    // Create's last steps on every host, once the context exists: it was made current or not
    // (current, and why not), its entry points are loaded through address, and it is handed out.
    // A negative status with the reason recorded otherwise.
    static HRESULT Finish(std::unique_ptr<GlContext> context, const char* api, bool current,
                          const char* whyNotCurrent, void* (*address)(const char* name), GlApi* gl,
                          std::unique_ptr<GlContext>* made);

    HWND window_ = nullptr;
    void* surface_ = nullptr;  // the window system's surface: an SDL window, a canvas selector
    uintptr_t context_ = 0;    // SDL_GLContext, or the WebGL context's handle
#if !defined(__EMSCRIPTEN__)
    bool holdsGlLibrary_ = false;  // SDL's GL library, loaded for the context's life
#endif
};

inline HRESULT GlContext::Finish(std::unique_ptr<GlContext> context, const char* api, bool current,
                                 const char* whyNotCurrent, void* (*address)(const char* name),
                                 GlApi* gl, std::unique_ptr<GlContext>* made) {
    if (!current) {
        diagnostics::SetFailure("the %s context could not be made current (%s)", api,
                                whyNotCurrent);
        return D3DERR_NOTAVAILABLE;
    }
    if (!gl->Load(address)) {
        diagnostics::SetFailure("the %s library lacks functions the device needs", api);
        return D3DERR_NOTAVAILABLE;
    }
    *made = std::move(context);
    return D3D_OK;
}

// The adapter's display mode, or a negative status with the reason recorded.
HRESULT HostDisplayMode(D3DDISPLAYMODE* mode);
// Whether the host's GL has S3TC, asked before any device exists, on a context of the probe's
// own that leaves whatever context was current as it was.
bool HostHasS3tc();
// Whether window is a live window a device can draw into; false with the reason recorded.
bool HostHasWindow(HWND window);

}  // namespace d3d8

#endif
