// Holds a file open with no sharing, as an antivirus scanner or a debugger may hold a DLL, until it is
// ended:  file_holder.exe PATH
#include "platform/win/win32.h"

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
    if (argc != 2)
        return 2;
    HANDLE file =
        CreateFileW(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    std::puts("holding");
    std::fflush(stdout);
    Sleep(INFINITE);
    return 0;
}
