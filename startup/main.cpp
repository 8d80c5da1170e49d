// The program's entry: Main of the start-up unit.
#include <windows.h>

#include "platform/win32/win32.hpp"
#include "startup/probe.hpp"
#include "ui/model.hpp"
#include "ui/start.hpp"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    tarvik::win32::ComScope com;
    tarvik::win32::Platform platform;
    tarvik::Services& os = platform.services();
    tarvik::startUp(os);
    tarvik::Tarvik window(os);
    tarvik::startSequence(window);
    return 0;
}
