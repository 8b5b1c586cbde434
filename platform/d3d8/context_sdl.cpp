// The device's GL context on Linux: an SDL GL context on the window's SDL window, OpenGL 3.3
// core, or OpenGL ES 3.0 in the VARNELLE_GLES build (the browser's back end, tested natively on
// Mesa). The display mode is SDL's desktop mode; the S3TC probe is a hidden window of its own.
#include <SDL.h>

#include "diagnostics.h"
#include "gl_context.h"
#include "window_system.h"

namespace d3d8 {
namespace {

void* SdlAddress(const char* name) { return SDL_GL_GetProcAddress(name); }

// These attributes are global SDL state, read when a GL window or context is created, so this has
// to run before either is made; both callers do so.
void RequestContext() {
#if VARNELLE_D3D8_GLES
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
#else
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
#endif
}

#if VARNELLE_D3D8_GLES
const char kContextName[] = "OpenGL ES 3.0";
#else
const char kContextName[] = "OpenGL 3.3 core";
#endif

}  // namespace

// Builds the context in steps inside an object that already has its destructor, so an early return
// undoes just what was reached: the library load, the GL context, or neither. The output is
// cleared first and stays null on those returns.
HRESULT GlContext::Create(HWND window, const Request&, GlApi* gl,
                          std::unique_ptr<GlContext>* made) {
    made->reset();
    SDL_Window* sdlWindow = static_cast<SDL_Window*>(win32::NativeSurfaceOf(window));
    if (sdlWindow == nullptr) {
        diagnostics::SetFailure("there is no window to draw into");
        return D3DERR_INVALIDCALL;
    }
    std::unique_ptr<GlContext> context(new GlContext);
    context->window_ = window;
    context->surface_ = sdlWindow;
    RequestContext();
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // SDL unloads the GL library with the last GL window, and a context cannot be destroyed
    // after that: hold the library ourselves so a window destroyed first leaks nothing.
    if (SDL_GL_LoadLibrary(nullptr) != 0) {
        diagnostics::SetFailure("the OpenGL library could not be loaded (%s)", SDL_GetError());
        return D3DERR_NOTAVAILABLE;
    }
    context->holdsGlLibrary_ = true;
    SDL_GLContext sdlContext = SDL_GL_CreateContext(sdlWindow);
    if (sdlContext == nullptr) {
        diagnostics::SetFailure("no %s context could be made (%s)", kContextName, SDL_GetError());
        return D3DERR_NOTAVAILABLE;
    }
    context->context_ = reinterpret_cast<uintptr_t>(sdlContext);
    // A failure here is not returned directly; the flag and SDL's error text go on to Finish along
    // with ownership of the object.
    const bool current = SDL_GL_MakeCurrent(sdlWindow, sdlContext) == 0;
    return Finish(std::move(context), "OpenGL", current, SDL_GetError(), SdlAddress, gl, made);
}

// Also handles a half-built object: a zero handle means no context was made, and the library is
// released only if this object loaded it. The context must go first, as deleting it still needs
// the library.
GlContext::~GlContext() {
    if (context_ != 0) {
        SDL_GLContext context = reinterpret_cast<SDL_GLContext>(context_);
        // Unbinds only its own context, so another one that is current stays so.
        if (SDL_GL_GetCurrentContext() == context) SDL_GL_MakeCurrent(nullptr, nullptr);
        SDL_GL_DeleteContext(context);
    }
    if (holdsGlLibrary_) SDL_GL_UnloadLibrary();
}

// False means GL must not be called: there is no context, the window's surface is no longer the
// one the context was made on, or SDL refused.
bool GlContext::MakeCurrent() {
    if (context_ == 0) return false;
    SDL_GLContext context = reinterpret_cast<SDL_GLContext>(context_);
    if (SDL_GL_GetCurrentContext() == context) return true;
    // SDL lets go of the context when it destroys the window; then the window must not be used.
    if (win32::NativeSurfaceOf(window_) != surface_) return false;
    return SDL_GL_MakeCurrent(static_cast<SDL_Window*>(surface_), context) == 0;
}

// Acts on the current context, so MakeCurrent has to succeed first. An interval of 0 returns true
// even if SDL refuses it; a refused nonzero interval records a message and fails.
bool GlContext::SetSwapInterval(int blanks) {
    if (SDL_GL_SetSwapInterval(blanks) == 0 || blanks == 0) return true;
    if (blanks == 1)
        diagnostics::SetFailure(
            "waiting for vertical blank to present is not possible on this display (%s)",
            SDL_GetError());
    else
        diagnostics::SetFailure(
            "presenting every %d vertical blanks is not possible on this display (%s)", blanks,
            SDL_GetError());
    return false;
}

// The size is in pixels, which on a high-density display can exceed the window's own size: 800x600
// at scale 2 gives 1600x1200.
void GlContext::DrawableSize(int* width, int* height) {
    SDL_GL_GetDrawableSize(static_cast<SDL_Window*>(surface_), width, height);
}

void GlContext::Swap() { SDL_GL_SwapWindow(static_cast<SDL_Window*>(surface_)); }

const char* GlContext::S3tcExtension() { return "GL_EXT_texture_compression_s3tc"; }

// Reads display 0 and leaves the mode untouched on failure. The format is fixed, whatever SDL
// reports, and the refresh rate is 0 when SDL does not know it.
HRESULT HostDisplayMode(D3DDISPLAYMODE* mode) {
    SDL_DisplayMode desktop;
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) {
        diagnostics::SetFailure("the display's mode could not be read (%s)", SDL_GetError());
        return D3DERR_NOTAVAILABLE;
    }
    mode->Width = UINT(desktop.w);
    mode->Height = UINT(desktop.h);
    mode->RefreshRate = UINT(desktop.refresh_rate);
    mode->Format = D3DFMT_X8R8G8B8;
    return D3D_OK;
}

// Any failure along the way counts as no support and records no message.
bool HostHasS3tc() {
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previousContext = SDL_GL_GetCurrentContext();
    RequestContext();
    SDL_Window* window = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    bool found = false;
    if (window != nullptr) {
        SDL_GLContext context = SDL_GL_CreateContext(window);
        if (context != nullptr) {
            GlApi gl;
            // The order matters: loading the entry points needs a current context, and the
            // extension query needs the loaded entry points.
            found = SDL_GL_MakeCurrent(window, context) == 0 && gl.Load(SdlAddress) &&
                    gl.HasExtension(GlContext::S3tcExtension());
            SDL_GL_MakeCurrent(nullptr, nullptr);
            SDL_GL_DeleteContext(context);
        }
        SDL_DestroyWindow(window);
    }
    // The probe replaced the caller's current context, so it is put back; if there was none, none
    // is left current.
    if (previousContext != nullptr) SDL_GL_MakeCurrent(previousWindow, previousContext);
    return found;
}

bool HostHasWindow(HWND window) {
    if (win32::NativeSurfaceOf(window) != nullptr) return true;
    const char* windowFailure = diagnostics::WindowFailure();
    // A recorded window failure tells more than the general message, so it wins when not empty. It
    // is passed as an argument, so a percent sign in it is not taken as a format.
    if (windowFailure[0] != '\0')
        diagnostics::SetFailure("%s", windowFailure);
    else
        diagnostics::SetFailure("there is no window to draw into");
    return false;
}

}  // namespace d3d8
