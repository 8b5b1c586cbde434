// The process start-up in a browser: main calls WinMain as on the desktop, then tells the
// page's script that the program has ended and with what status, since a page has no process
// whose exit anyone sees.
#include <emscripten.h>
#include <windows.h>

#include "win32_internal.h"

int main(int argc, char** argv) {
    const int status = win32::RunProcess(argc, argv, WinMain);
    EM_ASM(
        {
            if (Module["varnelleEnded"]) Module["varnelleEnded"]($0);
        },
        status);
    return status;
}
