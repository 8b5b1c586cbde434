// The process start-up Win32 does before WinMain: the instance handle, the command line
// without the program's name, and the show command SW_SHOWDEFAULT. The exit status is
// WinMain's result. Left out: quoting arguments that contain spaces.
#include <SDL.h>
#include <stdlib.h>
#include <windows.h>

#include <string>

int main(int argc, char** argv) {
    std::string commandLine;
    for (int i = 1; i < argc; i++) {
        if (i > 1) commandLine += ' ';
        commandLine += argv[i];
    }
    // SDL is started lazily by the first window; closing it at exit releases the display
    // connection cleanly whether or not a window was ever made.
    atexit(SDL_Quit);
    return WinMain(GetModuleHandleA(NULL), NULL, &commandLine[0], SW_SHOWDEFAULT);
}
