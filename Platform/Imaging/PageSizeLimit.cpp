/*
 * Refuses a page from its declared size before anything is decoded: check takes the larger of the
 * page as 32-bit colour and the decoder's own estimate, and throws ImageError with both amounts in
 * gigabytes when that exceeds the limit. megabytes gives the same limit rounded up to whole
 * mebibytes.
 */
#include "PageSizeLimit.h"

#include "ImageError.h"

#include <QLocale>

#include <algorithm>

namespace Imaging {

namespace {

QString gigabytes(qint64 bytes)
{
    return QLocale(QLocale::Russian).toString(double(bytes) / 1e9, 'f', 1);
}

} // namespace

void PageSizeLimit::check(qint64 width, qint64 height, qint64 decoderBytes)
{
    // Declared sizes go up to 2^32 a side, so the product still fits in 64 bits.
    const qint64 needed = std::max(width * height * 4, decoderBytes);
    if (needed <= MaxBytes)
        return;
    throw ImageError(QStringLiteral("Изображение %1 × %2 точек слишком велико для одной страницы: "
                                    "в памяти оно заняло бы %3 ГБ, а странице отводится не больше %4 ГБ "
                                    "(этого хватает на цветной лист A0, отсканированный с разрешением 600 dpi).")
                         .arg(width)
                         .arg(height)
                         .arg(gigabytes(needed), gigabytes(MaxBytes)));
}

int PageSizeLimit::megabytes()
{
    constexpr qint64 MiB = 1024 * 1024;
    // Rounds up, so a reader's limit is never below MaxBytes: 2,400,000,000 bytes / 1,048,576 =
    // 2288.8, which gives 2289.
    return int((MaxBytes + MiB - 1) / MiB);
}

} // namespace Imaging
