// The process start-up Win32 does before WinMain, as a function startup.cpp's main calls, so
// that tests can run it with a WinMain of their own (win32_internal.h): the instance handle,
// the command line without the program's name, and the show command SW_SHOWDEFAULT.
// Left out: quoting arguments that contain spaces.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "boundary.h"
#include "diagnostics.h"
#include "win32_internal.h"

namespace win32 {

int RunProcess(int argc, char** argv, WinMainFunction winMain) {
    const char* program = argc > 0 && argv[0] != nullptr ? argv[0] : "";
    if (const char* slash = strrchr(program, '/')) program = slash + 1;
    try {
        std::string commandLine;
        for (int i = 1; i < argc; i++) {
            if (i > 1) commandLine += ' ';
            commandLine += argv[i];
        }
        // Video, started by the first window or IDirect3D8 object, ends at exit: after the
        // program's own exit handlers and the statics made during the run (all registered after
        // this), before the window table goes. The display connection is closed cleanly whether
        // or not a window was ever made.
        atexit(EndVideo);
        return winMain(GetModuleHandleA(NULL), NULL, &commandLine[0], SW_SHOWDEFAULT);
    } catch (...) {
        diagnostics::RecordThrown("WinMain");
        fprintf(stderr, "%s: %s\n", program, diagnostics::LastFailure());
        return 1;
    }
}

}  // namespace win32
