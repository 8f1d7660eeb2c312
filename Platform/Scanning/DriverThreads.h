#pragma once

namespace Scanning {

// Scanner drivers that feed sane_read from a reader thread of their own (SANE's
// shared thread helper, used by the test device and by many real drivers) ask
// for asynchronous cancellation of that thread and cancel it on sane_cancel.
// An asynchronous cancel ends the thread wherever it stands, inside libc too:
// one ended inside the allocator or a message lookup leaves that lock taken for
// good, and the next thread to need it (the user-interface thread building the
// options dialog, or the program at exit) waits for ever.
//
// The program keeps every thread's cancellation deferred instead: a cancelled
// reader ends at its next cancellation point (the write to its pipe, a sleep),
// where libc holds no lock of its own. The driver's reader only writes and
// sleeps, so it still ends promptly.
//
// True when the process's threads are kept so (the override is linked and
// exported); the scan session checks it once at start.
bool driverThreadsCancelDeferred();

} // namespace Scanning
