// The desktop window system's lifetime (window_system.h): SDL's video subsystem, started and
// stopped here alone. Its users hold references: the window layer one, from its first window to
// the end of the process, and each IDirect3D8 object one for its life. Video starts with the
// first reference and stops with the last; process start-up ends it at exit, whatever is still
// held.
// The window layer keeps video running after its last window goes: stopping it would close the
// display connection and unload the GL driver, which the next window would then start again.
// Video is used from the thread that makes the windows, as the windows are: nothing here is
// locked.
#include <SDL.h>
#include <stdlib.h>
#include <string.h>

#include "diagnostics.h"
#include "window_system.h"

namespace win32 {
namespace {

int users = 0;
bool windowsHoldVideo = false;

bool HasValue(const char* name) {
    const char* value = SDL_getenv(name);
    return value != nullptr && value[0] != '\0';
}

const char* ValueOf(const char* name) {
    const char* value = SDL_getenv(name);
    return value != nullptr ? value : "";
}

// Starts video: false, with the reason recorded, when there is no window system.
bool StartVideo() {
    // A window must be one a user can see. Left to itself, SDL falls back to an invisible
    // off-screen driver when no window system answers, and probes for Wayland noisily on
    // stderr: unless the user chose a driver, use the window system the environment names,
    // and fail when it names none. SDL's default signal handlers would turn SIGINT/SIGTERM
    // into a quit event the program never asked for: keep the default actions.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        if (!HasValue("SDL_VIDEODRIVER")) {
            if (HasValue("DISPLAY"))
                SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
            else if (HasValue("WAYLAND_DISPLAY"))
                SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
            else {
                diagnostics::SetFailure(
                    "there is no display to connect to (neither DISPLAY nor WAYLAND_DISPLAY is set)");
                return false;
            }
        }
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    const char* driver = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    if (driver != nullptr && strcmp(driver, "x11") == 0)
        diagnostics::SetFailure("the X display \"%s\" could not be opened", ValueOf("DISPLAY"));
    else if (driver != nullptr && strcmp(driver, "wayland") == 0)
        diagnostics::SetFailure("the Wayland display \"%s\" could not be opened",
                                ValueOf("WAYLAND_DISPLAY"));
    else
        diagnostics::SetFailure("the window system could not be started (%s)", SDL_GetError());
    return false;
}

}  // namespace

bool AcquireVideo() {
    if (users == 0 && !StartVideo()) return false;
    users++;
    return true;
}

void ReleaseVideo() {
    if (users == 0) return;  // ended at exit while still held
    if (--users == 0) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool VideoRunning() { return users > 0; }

bool EnsureVideo(const char* className) {
    if (windowsHoldVideo) return true;
    // SDL names the X11 window class at video start-up, from this variable; a value the user
    // set wins. (Each window is also named after its own class once made.)
    if (users == 0) {
        setenv("SDL_VIDEO_X11_WMCLASS", className, 0);
        SDL_SetHint("SDL_VIDEO_X11_WMCLASS", className);
    }
    if (!AcquireVideo()) return false;
    windowsHoldVideo = true;
    return true;
}

void EndVideo() {
    // A program may leave an IDirect3D8 object unreleased; its reference goes too, so that the
    // display connection is closed whatever the program left.
    users = 0;
    windowsHoldVideo = false;
    SDL_Quit();
}

}  // namespace win32
