// WINMM's multimedia timer, as far as this program uses it.
#ifndef VARNELLE_MMSYSTEM_H
#define VARNELLE_MMSYSTEM_H

#include <windows.h>

// Milliseconds since the system started, wrapping every 2^32 ms.
DWORD WINAPI timeGetTime(void);

#endif
