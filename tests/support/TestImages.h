#pragma once

#include <QList>
#include <QSize>
#include <QString>

namespace TestSupport {

// One 8-bit grey page of a test TIFF. With a grey value the page is written
// whole, each point off that grey by up to `noise` at random (detail, as on a
// scanned page, that makes its JPEG copy large); without one (grey < 0) the
// page only declares its size, over a strip that does not inflate.
struct TiffPage {
    QSize size;
    int grey = -1;
    int noise = 0;
};

// A TIFF of the pages in the given order, written with libtiff: Qt writes one
// page only. A failure to write fails the running test.
void writeTiff(const QString& path, const QList<TiffPage>& pages);

} // namespace TestSupport
