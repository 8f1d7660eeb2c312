#pragma once

namespace Data {

// The embedded server asks for the calling thread's stack bounds at every
// statement (pthread_getattr_np, to guard against running out of stack). For
// the program's main thread, the one that talks to the catalogue, glibc answers
// by reading and parsing the whole of /proc/self/maps: in a program with Qt,
// worker threads and page-sized buffers that is thousands of lines, about a
// millisecond, and it was a third of the time of storing a scanned page.
//
// The main thread's stack stays where it began and no mapping may come within
// its size limit, so for the main thread the program keeps the stack glibc gave
// the first time and reads the rest (scheduling, processor affinity) live, as
// glibc does. Other threads are answered by
// glibc itself, which knows their stacks without reading anything.
//
// True when the process's calls are answered so (the override is linked and
// exported); the embedded server checks it once at start.
bool mainThreadStackKept();

} // namespace Data
