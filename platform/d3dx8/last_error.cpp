// D3DXGetLastErrorText: the reason the loaders (and, on our own device, the device) recorded
// for the last failure on this thread.
#include <d3dx8.h>

#include "diagnostics.h"

LPCSTR WINAPI D3DXGetLastErrorText(void) { return diagnostics::LastFailure(); }
