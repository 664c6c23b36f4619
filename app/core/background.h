#pragma once
// The program's one background thread: screenshot encoding and the state file's writes run there in
// turn, off the main thread. One thread that lives as long as the program keeps the number of threads,
// their stacks and their wake-up descriptors the same all day, however the work comes and goes.

class QThreadPool;

namespace background {

// The pool of that one thread, for QtConcurrent::run.
QThreadPool* worker();

// Makes a pool of one thread that lives as long as the pool: a writer whose jobs reach their file in the
// order they came, with no threads started and ended as the work comes and goes.
void keepOneThread(QThreadPool& pool);

// The state file's writes go before screenshots still waiting to be encoded: at the end of a session the
// system allows a few seconds, and the saved work matters more than a picture.
inline constexpr int kDiskPriority = 1;

} // namespace background
