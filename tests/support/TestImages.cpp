#include "TestImages.h"

#include <QFile>
#include <QRandomGenerator>
#include <QtTest>

#include <tiffio.h>

#include <memory>

namespace TestSupport {

namespace {

// The points of a page, row after row; the same page gives the same points.
QByteArray pagePoints(const TiffPage& page)
{
    QByteArray points(qsizetype(page.size.width()) * page.size.height(), char(page.grey));
    if (page.noise > 0) {
        QRandomGenerator random(quint32(page.grey));
        for (char& point : points)
            point = char(qBound(0, page.grey + random.bounded(-page.noise, page.noise + 1), 255));
    }
    return points;
}

} // namespace

void writeTiff(const QString& path, const QList<TiffPage>& pages)
{
    // Closed on every path, a failed check's early return included.
    const std::unique_ptr<TIFF, decltype(&TIFFClose)> file(TIFFOpen(QFile::encodeName(path).constData(), "w"), &TIFFClose);
    TIFF* tiff = file.get();
    QVERIFY2(tiff, qPrintable(path));
    for (const TiffPage& page : pages) {
        TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, page.size.width());
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, page.size.height());
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, page.size.height());
        if (page.grey < 0) {
            char token[16] = {}; // no zlib stream starts with a zero byte
            QVERIFY(TIFFWriteRawStrip(tiff, 0, token, sizeof token) > 0);
        } else {
            QByteArray points = pagePoints(page);
            QVERIFY(TIFFWriteEncodedStrip(tiff, 0, points.data(), points.size()) > 0);
        }
        QVERIFY(TIFFWriteDirectory(tiff));
    }
}

} // namespace TestSupport
