#pragma once

namespace Imaging {

// A scanned page is decoded, resampled and encoded in buffers of tens of
// megabytes, one page after another and on every core at once. With the
// allocator's defaults a buffer over its adaptive limit is mapped fresh from the
// kernel and handed back when freed, and a heap that falls free at its top is
// cut back at once: every page then costs thousands of page faults, which on a
// virtual machine take about as long as decoding the page.
//
// Called once at start, before the work begins: buffers up to the allocator's
// largest heap block are carved from its heaps, and a heap keeps free at its top
// what a few pages in work need, so the next page reuses the memory of the last.
// False when the allocator refused the settings (the program works as before).
bool keepPageBuffersOnTheHeap();

} // namespace Imaging
