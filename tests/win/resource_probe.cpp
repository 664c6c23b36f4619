// Carries Orvalen.exe's resources when the program itself is not built, so that they are still checked.
#include "platform/win/win32.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    return 0;
}
