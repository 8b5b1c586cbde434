// KERNEL32 module handles: the program is its only module.
// Implemented: GetModuleHandleA(NULL), the executable's instance handle.
// Left out: looking modules up by name (always fails: nothing is loaded as a Win32 module).
#include <windows.h>

namespace {
// Its address is the instance handle: non-null and the same for the whole run.
char executableModule;
}  // namespace

HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName) {
    if (moduleName != nullptr) return nullptr;
    return reinterpret_cast<HMODULE>(&executableModule);
}
