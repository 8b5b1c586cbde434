// The application shell: the entry routine and the main window's procedure.
#ifndef VARNELLE_MAIN_WINDOW_H
#define VARNELLE_MAIN_WINDOW_H

#include <windows.h>

// Ends the message loop when the main window is destroyed; everything else goes to default
// processing.
LRESULT CALLBACK HandleWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

#endif
