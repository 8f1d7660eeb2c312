#include "Platform/Imaging/PageBuffers.h"

#include <malloc.h>

namespace Imaging {
namespace {

// The largest block glibc will carve from a heap (half of a thread's 64 MB
// heap): an A4 page at 300 dpi decoded in three bytes a dot (26 MB) fits.
constexpr int LargestHeapBlock = 32 * 1024 * 1024;
// What a heap keeps free at its top before it gives memory back: a decoded page,
// its turned copy and the encoded result of a few pages.
constexpr int KeptFreeAtTop = 128 * 1024 * 1024;

} // namespace

bool keepPageBuffersOnTheHeap()
{
    const bool mapped = mallopt(M_MMAP_THRESHOLD, LargestHeapBlock) == 1;
    const bool trimmed = mallopt(M_TRIM_THRESHOLD, KeptFreeAtTop) == 1;
    return mapped && trimmed;
}

} // namespace Imaging
