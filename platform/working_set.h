#pragma once
// Memory a program hidden in the tray does not need: its window's code and data pages are given back to
// the system, as Windows does for a minimised window, and come back from the file cache when touched.

namespace platform {

// Windows: the process's working set is emptied (SetProcessWorkingSetSize). Linux: the pages of the
// read-only file mappings (program and library code) that only this process holds are paged out, and
// the C library returns free heap pages. Nothing is lost; a page is read again on its next use.
void trimWorkingSet();

// Called first in the program: the heap keeps no large free blocks. Linux: blocks of 256 KiB and more (a
// screenshot's frame and images) are mapped on their own and unmapped when freed, where the C library
// would otherwise raise that bound to the largest block freed and keep the next ones in its heaps, which a
// trim cannot shrink in a thread's heap; the few threads share two heaps instead of one each.
void keepHeapSmall();

} // namespace platform
