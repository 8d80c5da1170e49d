// A third floor: the empty program plus one question about the screen, the least
// that the start sequence asks of user32. Under Wine that alone brings up the
// window station, the display driver and its X connection.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) { return ::GetSystemMetrics(SM_CXSCREEN) > 0 ? 0 : 1; }
