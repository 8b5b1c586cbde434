// The process start-up: main() calling WinMain through win32::RunProcess (process_start.cpp).
// The exit status is WinMain's result.
#include <windows.h>

#include "win32_internal.h"

int main(int argc, char** argv) { return win32::RunProcess(argc, argv, WinMain); }
