// Stands in for Orvalen.exe in the installer test when the program itself is not built: it marks itself
// as running the way the program does and then waits to be ended.
#include "platform/host.h"
#include "platform/win/win32.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    platform::announceRunning();
    Sleep(INFINITE);
    return 0;
}
