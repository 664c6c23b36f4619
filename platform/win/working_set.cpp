#include "platform/working_set.h"

#include "platform/win/win32.h"

namespace platform {

void keepHeapSmall() {} // the Windows heap returns large blocks itself

void trimWorkingSet() {
    // (SIZE_T)-1 for both bounds: remove as many pages as possible from the working set.
    SetProcessWorkingSetSize(GetCurrentProcess(), static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1));
}

} // namespace platform
