#pragma once

#include <QtGlobal>

namespace Imaging {

// How large a picture one page may be. Every reader checks it from the
// picture's header before it decodes anything, so a file that declares an
// absurd size (broken or hostile) is refused at once instead of taking the
// machine's memory for minutes before failing.
//
// The largest original an archive scans is an A0 drawing or map. At 600 dpi,
// the resolution drawings are kept at, an A0 sheet is 19866 × 28087 = 558
// million pixels; a page of text at 1200 dpi is only 139 million. The limit
// admits the A0 sheet with the scanner's margins around it and nothing
// bigger, and is counted in memory: a page is held as 32-bit colour once it is
// shown, turned or encoded, so it may take 600 million × 4 bytes = 2.4 GB, a
// fair share of a desktop machine for the one page being worked on.
class PageSizeLimit
{
public:
    static constexpr qint64 MaxPixels = 600'000'000;
    static constexpr qint64 MaxBytes = MaxPixels * 4;

    // Throws ImageError, naming the size, when a page of width × height
    // pixels would take more than MaxBytes: as 32-bit colour, or as what its
    // decoder holds while decoding (decoderBytes), whichever is more. Decoders
    // that keep more than the finished picture (JPEG 2000 keeps 32 bits a
    // sample; a progressive JPEG keeps every coefficient) count that in.
    static void check(qint64 width, qint64 height, qint64 decoderBytes = 0);

    // MaxBytes in whole megabytes, for readers that take their limit so.
    static int megabytes();
};

} // namespace Imaging
