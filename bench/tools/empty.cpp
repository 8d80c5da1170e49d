// The floor of the benchmark: a window program of the same toolchain and link
// options as Tarvik.exe that ends at once, so only process start is measured.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return 0; }
