// Reading, writing, resampling and rotating pictures, with real files in a
// temporary folder and pictures drawn by the test itself.

#include "Platform/Files/FileError.h"
#include "Platform/Imaging/BicubicResampler.h"
#include "Platform/Imaging/HermiteResampler.h"
#include "Platform/Imaging/ImageError.h"
#include "Platform/Imaging/ImageFormat.h"
#include "Platform/Imaging/ImageReader.h"
#include "Platform/Imaging/ImageRotation.h"
#include "Platform/Imaging/ImageWriter.h"
#include "Platform/Imaging/JpegCodec.h"
#include "Platform/Imaging/PageBuffers.h"
#include "Platform/Imaging/PageSizeLimit.h"
#include "support/TestImages.h"

#include <QFile>
#include <QPainter>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtMath>
#include <QtEndian>

#include <sys/resource.h>
#include <zlib.h>

using namespace Imaging;
using TestSupport::TiffPage;
using TestSupport::writeTiff;

// Registered as a metatype so ImageFormat can be a QTest data column; Resample below needs the
// same for its function pointer.
Q_DECLARE_METATYPE(Imaging::ImageFormat)
using Resample = QImage (*)(const QImage &, const QSize &);
Q_DECLARE_METATYPE(Resample)

namespace {

// Chooses what quadrants() returns: Format_RGB32, Format_Grayscale8, or ARGB32 with a different
// alpha in each quadrant.
enum class Kind { Colour, Grey, Alpha };

// Every data-driven resampler test adds its rows once for each entry, with the name as a prefix.
const std::pair<const char *, Resample> resamplers[] = {
    {"hermite", &HermiteResampler::resampled},
    {"bicubic", &BicubicResampler::resampled},
};

// Indexed as 0 top-left, 1 top-right, 2 bottom-left and 3 bottom-right; the alphas apply only to
// Kind::Alpha.
const QRgb quadrantColours[4] = {qRgb(220, 30, 40), qRgb(30, 200, 60), qRgb(40, 50, 210), qRgb(240, 220, 40)};
const int quadrantAlpha[4] = {255, 200, 128, 64};

// Four solid quadrants. The size is odd on purpose (partial JPEG blocks, odd
// JPEG 2000 resolution levels), yet every quadrant's centre lies in a JPEG
// colour block that does not straddle two quadrants.
QImage quadrants(Kind kind, int width = 101, int height = 67)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // For the default 101 × 67, x 0–49 is left and y 0–32 is top, so (60, 10) lies in
            // quadrant 1.
            const int q = (x < width / 2 ? 0 : 1) + (y < height / 2 ? 0 : 2);
            const int alpha = kind == Kind::Alpha ? quadrantAlpha[q] : 255;
            // Replaces the colour's alpha byte with the quadrant's alpha, or with 255 for the
            // kinds without alpha.
            image.setPixel(x, y, (quadrantColours[q] & 0x00ffffff) | (QRgb(alpha) << 24));
        }
    }
    if (kind == Kind::Grey)
        return image.convertToFormat(QImage::Format_Grayscale8);
    if (kind == Kind::Colour)
        return image.convertToFormat(QImage::Format_RGB32);
    return image;
}

// A picture with detail everywhere, as a scanned page has, so that the JPEG
// options make a visible difference in size.
QImage photo(int width = 320, int height = 240)
{
    QImage image(width, height, QImage::Format_RGB32);
    // The fixed seed makes every call draw the same picture, so encodings of two separate photo()
    // calls can be compared byte for byte.
    QRandomGenerator random(12345);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // The same noise, 0 to 39, is added to all three channels of a pixel on top of
            // gradients that run across and down the picture.
            const int noise = random.bounded(40);
            line[x] = qRgb((x * 255 / width + noise) % 256, (y * 255 / height + noise) % 256, (x + y + noise) % 256);
        }
    }
    return image;
}

// Pixels compared as premultiplied ARGB: format differences vanish, and
// writers that store premultiplied alpha (TIFF) compare exactly.
bool samePixels(const QImage &a, const QImage &b)
{
    // QImage's == also compares formats, so both sides are converted first.
    return a.convertToFormat(QImage::Format_ARGB32_Premultiplied)
           == b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Alpha is ignored; only red, green and blue are compared, each within the tolerance.
bool nearColour(QRgb a, QRgb b, int tolerance)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
           && qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

// After lossy coding, the centre of every quadrant keeps its colour.
void verifyQuadrantCentres(const QImage &actual, const QImage &expected)
{
    const int w = expected.width(), h = expected.height();
    // For 101 × 67 the centres are (25, 16), (75, 16), (25, 50) and (75, 50).
    const QPoint centres[4] = {{w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4}};
    for (const QPoint &p : centres) {
        // Each channel may differ by at most 6; the message prints both pixels in hex.
        QVERIFY2(nearColour(actual.pixel(p), expected.pixel(p), 6),
                 qPrintable(QStringLiteral("pixel %1,%2: %3 instead of %4")
                                .arg(p.x()).arg(p.y()).arg(actual.pixel(p), 8, 16).arg(expected.pixel(p), 8, 16)));
    }
}

// The first luminance quantiser (DC) of a baseline JPEG: libjpeg derives it
// from the quality, 6 at quality 80 and 5 at quality 85.
int lumaDcQuantiser(const QByteArray &jpeg)
{
    // Only the first DQT segment is read. The function gives -1 when there is none or the data
    // ends before its first value.
    const qsizetype dqt = jpeg.indexOf("\xFF\xDB");
    if (dqt < 0 || dqt + 5 >= jpeg.size())
        return -1;
    return uchar(jpeg[dqt + 5]); // marker, 2 length bytes, precision/table byte, first value
}

QString errorOf(const std::function<void()> &action)
{
    // An ImageError with an empty message still yields a non-empty text, so callers that test
    // !isEmpty see that an error was thrown. When nothing is thrown, the result is empty.
    try {
        action();
    } catch (const ImageError &error) {
        return error.message().isEmpty() ? QStringLiteral("(empty message)") : error.message();
    } catch (const Files::FileError &error) {
        return error.message();
    }
    return QString();
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &data)
{
    QFile file(path);
    // QVERIFY here leaves only this helper; the failure is still recorded for the running test.
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(data), data.size());
}

// A message for a person who reads Russian: it opens with a Russian word, and
// outside the names in «» and the details in () no English phrase is left.
bool isRussian(const QString &message)
{
    // Removes «…» names and (…) details before the English search, so "«x.jpg» (Unsupported
    // format)" does not count as English.
    static const QRegularExpression quoted(QStringLiteral("«[^»]*»|\\([^)]*\\)"));
    // A Latin word, a space, then a lowercase word of two or more letters: "file not found"
    // matches at "file not".
    static const QRegularExpression englishPhrase(QStringLiteral("[A-Za-z]+ [a-z]{2,}"));
    // An empty message fails, as does any message whose first character is not Cyrillic.
    return !message.isEmpty() && message.front().script() == QChar::Script_Cyrillic
           && !QString(message).remove(quoted).contains(englishPhrase);
}

// A picture that declares a size far beyond any page while its data stays a
// few hundred bytes: the sizes in the header of a small real picture are
// overwritten, and the reader must refuse it before it tries to decode.
constexpr int HugeSide = 60000;

void putBigEndian32(QByteArray &data, qsizetype at, quint32 value)
{
    // Writes four bytes, most significant first, at the given offset.
    qToBigEndian(value, data.data() + at);
}

QByteArray hugeJpeg()
{
    // A real 16 × 16 JPEG, so every marker a reader expects is present.
    QByteArray jpeg = JpegCodec::encode(photo(16, 16), JpegSettings());
    const qsizetype sof = jpeg.indexOf("\xFF\xC0"); // marker, length, precision, height, width
    // Height is at sof + 5 and width at sof + 7, each 16 bits big-endian; 60000 still fits.
    qToBigEndian(quint16(HugeSide), jpeg.data() + sof + 5);
    qToBigEndian(quint16(HugeSide), jpeg.data() + sof + 7);
    return jpeg;
}

QByteArray pngChunk(const QByteArray &type, const QByteArray &content)
{
    // Four bytes for the length, then the type and content, then four bytes that the CRC below
    // fills.
    QByteArray chunk(4, '\0');
    putBigEndian32(chunk, 0, quint32(content.size()));
    chunk += type + content + QByteArray(4, '\0');
    const QByteArray checked = type + content;
    // The CRC covers the type and content, not the length.
    putBigEndian32(chunk, chunk.size() - 4,
                   quint32(crc32(0, reinterpret_cast<const Bytef *>(checked.constData()), uInt(checked.size()))));
    return chunk;
}

QByteArray hugePng()
{
    // Width, height, bit depth and colour type; compression, filter and interlace stay zero.
    QByteArray header(13, '\0');
    putBigEndian32(header, 0, HugeSide);
    putBigEndian32(header, 4, HugeSide);
    header[8] = 8; // bits per sample
    header[9] = 6; // RGBA
    // An empty IDAT carries no pixels, so only a check on the header's size can give the size
    // error the test expects.
    return QByteArray("\x89PNG\r\n\x1A\n") + pngChunk("IHDR", header) + pngChunk("IDAT", QByteArray())
           + pngChunk("IEND", QByteArray());
}

QByteArray hugeCodestream()
{
    // Written by the program's own writer as a codestream, so the SIZ segment sits right after
    // SOC.
    QByteArray j2k = ImageWriter().encode(photo(16, 16), ImageFormat::J2k);
    // SOC, then SIZ: marker, length, capabilities, picture width and height,
    // picture offset, tile width and height.
    for (const qsizetype at : {8, 12, 24, 28})
        putBigEndian32(j2k, at, HugeSide);
    return j2k;
}

} // namespace

// m_dir is created once with the test object, so every test shares one temporary folder and uses
// distinct file names.
class TestImaging : public QObject
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(m_dir.isValid()); }

    void formatsAreRecognised_data();
    void formatsAreRecognised();
    void roundTripThroughEveryWriter_data();
    void roundTripThroughEveryWriter();
    void readsGif();
    void contentWinsOverMisleadingName_data();
    void contentWinsOverMisleadingName();
    void undecodableDataIsAnError_data();
    void undecodableDataIsAnError();
    void corruptedDataThrowsOrDecodes_data();
    void corruptedDataThrowsOrDecodes();
    void missingFileIsAnError();
    void hugePictureIsRefusedFromItsHeader_data();
    void hugePictureIsRefusedFromItsHeader();
    void pageSizeLimit_data();
    void pageSizeLimit();
    void damagedJpegIsRefused_data();
    void damagedJpegIsRefused();
    void multiPageTiffIsReadInPageOrder();
    void everyPageOfATiffPassesTheSizeLimit();
    void writeErrors_data();
    void writeErrors();

    void jpegDefaults();
    void jpegQualityIsApplied();
    void jpegOptimizedHuffmanShrinksTheFileOnly();
    void jpegSettingsPersistBetweenEncodings();
    void jpegQualityIsClamped_data();
    void jpegQualityIsClamped();
    void jpegReducedDecode_data();
    void jpegReducedDecode();
    void jpegSizeFromHeaderAlone();
    void jpegForScreen();

    void jpegDecodesOnlyAsFinelyAsNeeded_data();
    void jpegDecodesOnlyAsFinelyAsNeeded();
    void jpeg2000SmallAndNarrowPictures_data();
    void jpeg2000SmallAndNarrowPictures();

    void resamplerOutputSize_data();
    void resamplerOutputSize();
    void resamplerKeepsSolidColour_data();
    void resamplerKeepsSolidColour();
    void hermiteLeavesSourceUntouched();
    void resamplerKeepsEdgesInPlace_data();
    void resamplerKeepsEdgesInPlace();
    void bicubicKeepsStraightGradients_data();
    void bicubicKeepsStraightGradients();
    void resamplerRejectsBadArguments();

    void rotation_data();
    void rotation();
    void rotationRejectsOtherAngles();

    void pageBuffersAreReusedFromPageToPage();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

// Case does not matter, only the last dot counts ("a.b.Png"), and j2c counts as J2k. No extension,
// a trailing dot or an unknown one gives Unknown.
void TestImaging::formatsAreRecognised_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<ImageFormat>("format");
    QTest::newRow("jpg") << "scan.jpg" << ImageFormat::Jpeg;
    QTest::newRow("JPEG") << "SCAN.JPEG" << ImageFormat::Jpeg;
    QTest::newRow("Png") << "a.b.Png" << ImageFormat::Png;
    QTest::newRow("tif") << "/x/page.tif" << ImageFormat::Tiff;
    QTest::newRow("TIFF") << "page.TIFF" << ImageFormat::Tiff;
    QTest::newRow("bmp") << "page.bmp" << ImageFormat::Bmp;
    QTest::newRow("gif") << "anim.GIF" << ImageFormat::Gif;
    QTest::newRow("jp2") << "page.jp2" << ImageFormat::Jp2;
    QTest::newRow("j2k") << "page.J2K" << ImageFormat::J2k;
    QTest::newRow("j2c") << "page.j2c" << ImageFormat::J2k;
    QTest::newRow("pdf") << "doc.pdf" << ImageFormat::Unknown;
    QTest::newRow("no extension") << "readme" << ImageFormat::Unknown;
    QTest::newRow("trailing dot") << "page." << ImageFormat::Unknown;
}

void TestImaging::formatsAreRecognised()
{
    QFETCH(QString, name);
    QFETCH(ImageFormat, format);
    QCOMPARE(formatFromFileName(name), format);
}

// Each row pairs a file name with the format its content must have; only JPEG rows are lossy.
void TestImaging::roundTripThroughEveryWriter_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    QTest::addColumn<ImageFormat>("written");
    QTest::addColumn<bool>("lossless");

    const int colour = int(Kind::Colour), grey = int(Kind::Grey), alpha = int(Kind::Alpha);
    QTest::newRow("jpg colour") << "colour.jpg" << colour << ImageFormat::Jpeg << false;
    QTest::newRow("JPEG grey") << "GREY.JPEG" << grey << ImageFormat::Jpeg << false;
    QTest::newRow("jpg with alpha") << "alpha.jpg" << alpha << ImageFormat::Jpeg << false;
    QTest::newRow("png colour") << "colour.png" << colour << ImageFormat::Png << true;
    QTest::newRow("PNG alpha") << "alpha.PNG" << alpha << ImageFormat::Png << true;
    QTest::newRow("tif colour") << "colour.tif" << colour << ImageFormat::Tiff << true;
    QTest::newRow("TIFF grey") << "grey.TIFF" << grey << ImageFormat::Tiff << true;
    QTest::newRow("tiff alpha") << "alpha.tiff" << alpha << ImageFormat::Tiff << true;
    QTest::newRow("bmp colour") << "colour.bmp" << colour << ImageFormat::Bmp << true;
    QTest::newRow("Bmp grey") << "grey.Bmp" << grey << ImageFormat::Bmp << true;
    QTest::newRow("jp2 colour") << "colour.jp2" << colour << ImageFormat::Jp2 << true;
    QTest::newRow("JP2 grey") << "grey.JP2" << grey << ImageFormat::Jp2 << true;
    QTest::newRow("jp2 alpha") << "alpha.jp2" << alpha << ImageFormat::Jp2 << true;
    QTest::newRow("j2k colour") << "colour.j2k" << colour << ImageFormat::J2k << true;
    QTest::newRow("J2C grey") << "grey.J2C" << grey << ImageFormat::J2k << true;
    QTest::newRow("j2k alpha") << "alpha.j2k" << alpha << ImageFormat::J2k << true;
}

void TestImaging::roundTripThroughEveryWriter()
{
    QFETCH(QString, name);
    QFETCH(int, kind);
    QFETCH(ImageFormat, written);
    QFETCH(bool, lossless);

    const QImage source = quadrants(Kind(kind));
    // A deep copy, so the comparison after writing shows that the writer left the source
    // unchanged.
    const QImage before = source.copy();
    ImageWriter writer;
    writer.writeFile(source, path(name));
    QCOMPARE(source, before);

    // The writer picked the format from the extension, whatever its case.
    const QByteArray bytes = fileBytes(path(name));
    QCOMPARE(formatFromContent(bytes), written);

    // All three read paths must give the same picture: by content, by extension, and from the
    // bytes in memory.
    const QImage results[] = {ImageReader::readFile(path(name)), ImageReader::readFileByExtension(path(name)),
                              ImageReader::read(bytes)};
    for (const QImage &image : results) {
        QCOMPARE(image.size(), source.size());
        if (lossless) {
            QVERIFY(samePixels(image, source));
        } else {
            // JPEG has no alpha: transparent parts come out laid over white.
            QImage expected(source.size(), QImage::Format_RGB32);
            expected.fill(Qt::white);
            // Drawing over white blends each quadrant by its alpha, so the quadrant with alpha 64
            // comes out mostly white.
            QPainter(&expected).drawImage(0, 0, source);
            verifyQuadrantCentres(image, expected);
        }
    }
    // Only the JPEG and JP2 grey rows are checked for a one-channel result.
    if (Kind(kind) == Kind::Grey && (written == ImageFormat::Jpeg || written == ImageFormat::Jp2))
        QCOMPARE(results[0].format(), QImage::Format_Grayscale8); // one channel stored, one read
}

void TestImaging::readsGif()
{
    // A 1 x 1 GIF whose only pixel is palette entry 0, red. Qt writes no GIF,
    // so the bytes are spelled out: header, screen, palette, image, LZW data.
    const QByteArray gif = QByteArray::fromHex("474946383961" "01000100" "800000" "ff0000" "000000"
                                               "2c" "0000" "0000" "0100" "0100" "00"
                                               "02" "02" "4401" "00" "3b");
    // The upper-case extension is read the same way.
    writeBytes(path("dot.GIF"), gif);
    for (const QImage &image : {ImageReader::read(gif), ImageReader::readFile(path("dot.GIF")),
                                ImageReader::readFileByExtension(path("dot.GIF"))}) {
        QCOMPARE(image.size(), QSize(1, 1));
        QCOMPARE(image.pixel(0, 0), qRgb(255, 0, 0));
    }
}

void TestImaging::contentWinsOverMisleadingName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<ImageFormat>("actual");
    // Each name suggests a format the content does not have; the last has no extension at all.
    QTest::newRow("png named .jpg") << "png.jpg" << ImageFormat::Png;
    QTest::newRow("jpeg named .png") << "jpeg.png" << ImageFormat::Jpeg;
    QTest::newRow("jp2 named .tif") << "jp2.tif" << ImageFormat::Jp2;
    QTest::newRow("codestream named .jp2") << "j2k.jp2" << ImageFormat::J2k;
    QTest::newRow("bmp named .gif") << "bmp.gif" << ImageFormat::Bmp;
    QTest::newRow("png named .dat") << "png.dat" << ImageFormat::Png;
    QTest::newRow("tiff without extension") << "tiff" << ImageFormat::Tiff;
}

void TestImaging::contentWinsOverMisleadingName()
{
    QFETCH(QString, name);
    QFETCH(ImageFormat, actual);

    const QImage source = quadrants(Kind::Colour);
    // The file holds the actual format under the misleading name.
    writeBytes(path(name), ImageWriter().encode(source, actual));

    for (const QImage &image : {ImageReader::readFile(path(name)), ImageReader::readFileByExtension(path(name))}) {
        QCOMPARE(image.size(), source.size());
        // JPEG is lossy, so only the quadrant centres are compared.
        if (actual == ImageFormat::Jpeg)
            verifyQuadrantCentres(image, source);
        else
            QVERIFY(samePixels(image, source));
    }
}

void TestImaging::undecodableDataIsAnError_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("data");

    const QByteArray png = ImageWriter().encode(quadrants(Kind::Colour), ImageFormat::Png);
    // Filler placed after a valid signature, so the reader gets past recognition and fails while
    // decoding.
    const QByteArray junk(300, '\x5A');
    QTest::newRow("empty file") << "empty.jpg" << QByteArray();
    QTest::newRow("text named .jpg") << "note.jpg" << QByteArray("This is a letter, not a picture.");
    QTest::newRow("text without extension") << "note" << QByteArray("Plain words.");
    QTest::newRow("JPEG start, then junk") << "broken.jpg" << QByteArray("\xFF\xD8\xFF\xE0") + junk;
    // The first 40 bytes of a real PNG.
    QTest::newRow("PNG cut short") << "cut.png" << png.left(40);
    QTest::newRow("TIFF header, then junk") << "broken.tif" << QByteArray("II*\0", 4) + junk;
    QTest::newRow("BMP header, then junk") << "broken.bmp" << QByteArray("BM\x10\0\0\0\0\0\0\0", 10) + junk;
    QTest::newRow("JP2 signature, then junk")
        << "broken.jp2" << QByteArray("\0\0\0\x0CjP  \r\n\x87\n", 12) + junk;
    QTest::newRow("codestream start, then junk") << "broken.j2k" << QByteArray("\xFF\x4F\xFF\x51") + junk;
}

void TestImaging::undecodableDataIsAnError()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, data);
    writeBytes(path(name), data);

    QVERIFY(!errorOf([&] { ImageReader::read(data); }).isEmpty());
    QVERIFY(!errorOf([&] { ImageReader::readFile(path(name)); }).isEmpty());
    // The message read by extension must be Russian and name the file.
    const QString error = errorOf([&] { ImageReader::readFileByExtension(path(name)); });
    QVERIFY2(isRussian(error), qPrintable(error));
    QVERIFY2(error.contains(name), qPrintable(error)); // the user learns which file it was
    const QString fromBytes = errorOf([&] { ImageReader::read(data); });
    QVERIFY2(isRussian(fromBytes), qPrintable(fromBytes));
}

void TestImaging::corruptedDataThrowsOrDecodes_data()
{
    QTest::addColumn<ImageFormat>("format");
    for (ImageFormat format : {ImageFormat::Jpeg, ImageFormat::Png, ImageFormat::Tiff, ImageFormat::Bmp,
                               ImageFormat::Jp2, ImageFormat::J2k})
        QTest::newRow(qPrintable(formatName(format))) << format;
}

void TestImaging::corruptedDataThrowsOrDecodes()
{
    // Damaged files from old media: cut short or with bytes overwritten. Each
    // one either decodes to some picture or is refused with an ImageError;
    // nothing crashes and nothing comes back empty.
    QFETCH(ImageFormat, format);
    // The odd size 61 × 43 gives partial JPEG blocks and uneven JPEG 2000 levels.
    const QByteArray good = ImageWriter().encode(photo(61, 43), format);
    // A fixed seed, so a failing round repeats on every run.
    QRandomGenerator random(2024);
    for (int round = 0; round < 150; ++round) {
        QByteArray damaged = good;
        // Every third round cuts the data to a random length below the full size; the other rounds
        // overwrite 1 to 8 random bytes with random values.
        if (round % 3 == 0) {
            damaged.truncate(random.bounded(int(good.size())));
        } else {
            for (int n = 1 + random.bounded(8); n > 0; --n)
                damaged[random.bounded(int(damaged.size()))] = char(random.bounded(256));
        }
        // Only an ImageError is caught; any other exception escapes and fails the test.
        try {
            QVERIFY(!ImageReader::decode(damaged, format).isNull());
        } catch (const ImageError &error) {
            QVERIFY(!error.message().isEmpty());
        }
    }
}

void TestImaging::missingFileIsAnError()
{
    // The folder does not exist either, and readFile's message still names the file.
    const QString missing = path("nowhere/missing.jpg");
    QVERIFY(errorOf([&] { ImageReader::readFile(missing); }).contains("missing.jpg"));
    QVERIFY(!errorOf([&] { ImageReader::readFileByExtension(missing); }).isEmpty());
}

void TestImaging::hugePictureIsRefusedFromItsHeader_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("JPEG") << "huge.jpg" << hugeJpeg();
    QTest::newRow("PNG") << "huge.png" << hugePng();
    QTest::newRow("JPEG 2000") << "huge.j2k" << hugeCodestream();
    // Written while the rows are built, into the same shared folder, so the TIFF's bytes can go
    // into the row.
    writeTiff(path("huge.tif"), {{QSize(HugeSide, HugeSide)}});
    QTest::newRow("TIFF") << "huge.tif" << fileBytes(path("huge.tif"));
}

void TestImaging::hugePictureIsRefusedFromItsHeader()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, data);
    writeBytes(path(name), data);
    // Under 2000 bytes of data, so the refusal must come from the declared size.
    QVERIFY(data.size() < 2000);

    // Refused for its size, which the message names, not for its missing data.
    for (const QString &error : {errorOf([&] { ImageReader::read(data); }),
                                 errorOf([&] { ImageReader::readFileByExtension(path(name)); })}) {
        QVERIFY2(error.contains(QStringLiteral("60000 × 60000 точек слишком велико")), qPrintable(error));
        QVERIFY2(isRussian(error), qPrintable(error));
    }
}

void TestImaging::pageSizeLimit_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<qint64>("decoderBytes");
    QTest::addColumn<bool>("admitted");
    QTest::newRow("A4 at 1200 dpi") << QSize(9921, 14031) << qint64(0) << true;
    QTest::newRow("A0 at 600 dpi") << QSize(19866, 28087) << qint64(0) << true;
    // 20000 × 30000 is admitted and one more row is not, so the boundary lies between them.
    QTest::newRow("A0 at 600 dpi with margins") << QSize(20000, 30000) << qint64(0) << true;
    QTest::newRow("one row more") << QSize(20000, 30001) << qint64(0) << false;
    // A 10000 × 10000 page is refused when the decoder's own memory exceeds MaxBytes by a single
    // byte.
    QTest::newRow("a decoder that holds more") << QSize(10000, 10000) << PageSizeLimit::MaxBytes + 1 << false;
}

void TestImaging::pageSizeLimit()
{
    QFETCH(QSize, size);
    QFETCH(qint64, decoderBytes);
    QFETCH(bool, admitted);
    const QString error = errorOf([&] { PageSizeLimit::check(size.width(), size.height(), decoderBytes); });
    QVERIFY2(error.isEmpty() == admitted, qPrintable(error));
    if (!admitted)
        QVERIFY2(isRussian(error), qPrintable(error));
}

void TestImaging::damagedJpegIsRefused_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("reason");
    const QByteArray good = JpegCodec::encode(photo(), JpegSettings());
    // The scan header, before which the image data starts.
    const qsizetype scan = good.indexOf("\xFF\xDA");
    // 60 % of the file lands in the image data.
    QTest::newRow("cut in the picture data") << good.left(good.size() * 6 / 10) << "обрезано";
    // 20 bytes before the scan header, so the cut falls in the headers.
    QTest::newRow("cut in the header") << good.left(scan - 20) << "обрезано";
    QByteArray marked = good;
    marked.replace(good.size() / 2, 2, "\xFF\xD9"); // an end marker half way through the data
    QTest::newRow("end marker in the picture data") << marked << "повреждены";
    // Dropping only the final two bytes, the end marker, leaves every pixel; that row expects no
    // error.
    QTest::newRow("only the end marker lost") << good.chopped(2) << QString();
}

void TestImaging::damagedJpegIsRefused()
{
    // libjpeg fills what it cannot read with grey and carries on; a picture
    // with a gap must not pass for a whole one.
    QFETCH(QByteArray, data);
    QFETCH(QString, reason);
    const QString error = errorOf([&] { ImageReader::read(data); });
    if (reason.isEmpty()) {
        QVERIFY2(error.isEmpty(), qPrintable(error)); // every pixel is there
        return;
    }
    QVERIFY2(error.contains(reason), qPrintable(error));
    QVERIFY2(isRussian(error), qPrintable(error));
}

void TestImaging::multiPageTiffIsReadInPageOrder()
{
    // Each page has its own size and grey value, so order and contents are both checked.
    const QList<TiffPage> pages = {{QSize(30, 20), 10}, {QSize(21, 33), 120}, {QSize(40, 11), 250}};
    writeTiff(path("pages.tif"), pages);

    QList<QImage> read;
    // The callback gets the pages one at a time, in file order.
    ImageReader::readFilePages(path("pages.tif"), [&](const QImage &page) { read.append(page); });
    QCOMPARE(read.size(), pages.size());
    for (qsizetype i = 0; i < pages.size(); ++i) {
        QCOMPARE(read[i].size(), pages[i].size);
        QCOMPARE(qGray(read[i].pixel(read[i].width() - 1, read[i].height() - 1)), pages[i].grey);
    }
    // A single picture of a multi-page file is its first page.
    QCOMPARE(ImageReader::readFileByExtension(path("pages.tif")).size(), pages[0].size);

    // Other kinds are one page.
    ImageWriter().writeFile(quadrants(Kind::Colour), path("one.png"));
    int count = 0;
    // A PNG reaches the callback exactly once.
    ImageReader::readFilePages(path("one.png"), [&](const QImage &page) {
        QCOMPARE(page.size(), quadrants(Kind::Colour).size());
        ++count;
    });
    QCOMPARE(count, 1);
}

void TestImaging::everyPageOfATiffPassesTheSizeLimit()
{
    // Only the middle page is huge.
    writeTiff(path("hostile.tif"), {{QSize(30, 20), 10}, {QSize(HugeSide, HugeSide)}, {QSize(40, 11), 250}});
    int handedOver = 0;
    const QString error = errorOf(
        [&] { ImageReader::readFilePages(path("hostile.tif"), [&](const QImage &) { ++handedOver; }); });
    // The first page is handed over before the second is refused, and the third is never reached.
    QCOMPARE(handedOver, 1);
    // The message names the file, the page and its size.
    QVERIFY2(error.contains(QStringLiteral("hostile.tif")) && error.contains(QStringLiteral("Страница 2 из 3"))
                 && error.contains(QStringLiteral("60000 × 60000")),
             qPrintable(error));
    QVERIFY2(isRussian(error), qPrintable(error));
}

void TestImaging::writeErrors_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("nullImage");
    QTest::newRow("unknown extension") << "page.xyz" << false;
    QTest::newRow("no extension") << "page" << false;
    QTest::newRow("gif (no writer)") << "page.gif" << false;
    QTest::newRow("folder does not exist") << "no/such/folder/page.png" << false;
    QTest::newRow("null picture as JPEG") << "null.jpg" << true;
    QTest::newRow("null picture as JPEG 2000") << "null.jp2" << true;
    QTest::newRow("null picture as PNG") << "null.png" << true;
}

void TestImaging::writeErrors()
{
    QFETCH(QString, name);
    QFETCH(bool, nullImage);
    const QImage image = nullImage ? QImage() : quadrants(Kind::Colour);
    const QString error = errorOf([&] { ImageWriter().writeFile(image, path(name)); });
    QVERIFY2(isRussian(error), qPrintable(error));
    // A failed write leaves no file behind, not even a partial one.
    QVERIFY(!QFile::exists(path(name)));
}

void TestImaging::jpegReducedDecode_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QSize>("expected");
    // 801 × 601: the reduced sizes round up, as the DCT scaling does.
    QTest::newRow("far below an eighth") << 0.01 << QSize(101, 76);
    QTest::newRow("an eighth exactly") << 0.125 << QSize(101, 76);
    QTest::newRow("just above an eighth") << 0.13 << QSize(201, 151);
    QTest::newRow("a half") << 0.5 << QSize(401, 301);
    QTest::newRow("above a half") << 0.51 << QSize(501, 376);
    QTest::newRow("larger than the picture") << 3.0 << QSize(801, 601);
}

void TestImaging::jpegReducedDecode()
{
    QFETCH(double, scale);
    QFETCH(QSize, expected);
    const QImage original = quadrants(Kind::Colour, 801, 601);
    QImage dense = original;
    dense.setDotsPerMeterX(11811); // 300 dpi
    dense.setDotsPerMeterY(11811);
    const QByteArray jpeg = JpegCodec::encode(dense, JpegSettings());

    // The callback receives the full size and returns the smallest size the decode must cover.
    const QImage reduced = JpegCodec::decodeCovering(jpeg, [scale](const QSize &full) {
        return QSize(qCeil(full.width() * scale), qCeil(full.height() * scale));
    });
    QCOMPARE(reduced.size(), expected);
    // Checked against the original scaled to the decoded size.
    verifyQuadrantCentres(reduced, original.scaled(expected));
    // The same paper, fewer dots.
    const int eighths = qRound(8 * expected.width() / 801.0);
    QVERIFY(qAbs(reduced.dotsPerMeterX() - 11811 * eighths / 8) <= 1);
}

// The screen's layout changes how the dots are stored, never which dots: a colour
// picture comes in 32 bits with the same values and density, a grey one stays grey,
// and other kinds come as read gives them.
void TestImaging::jpegForScreen()
{
    for (const Kind kind : {Kind::Colour, Kind::Grey}) {
        QImage original = quadrants(kind, 197, 280);
        original.setDotsPerMeterX(11811);
        original.setDotsPerMeterY(11811);
        const QByteArray jpeg = JpegCodec::encode(original, JpegSettings());
        const QImage stored = JpegCodec::decode(jpeg);
        const QImage shown = ImageReader::readForScreen(jpeg);
        QCOMPARE(shown.format(), kind == Kind::Colour ? QImage::Format_RGB32 : QImage::Format_Grayscale8);
        // The pixels match a plain decode converted to the screen format.
        QCOMPARE(shown, stored.convertToFormat(shown.format()));
        QCOMPARE(shown.dotsPerMeterX(), stored.dotsPerMeterX());
    }
    const QByteArray png = ImageWriter().encode(quadrants(Kind::Alpha), ImageFormat::Png);
    // A PNG with alpha comes back as read gives it.
    QCOMPARE(ImageReader::readForScreen(png), ImageReader::read(png));
    // Three bytes of a JPEG start are refused.
    QVERIFY(!errorOf([] { ImageReader::readForScreen(QByteArray("\xff\xd8\xff", 3)); }).isEmpty());
}

void TestImaging::jpegSizeFromHeaderAlone()
{
    const QByteArray jpeg = JpegCodec::encode(quadrants(Kind::Grey, 333, 77), JpegSettings());
    // The size is known from the header, without decoding.
    QCOMPARE(JpegCodec::size(jpeg), QSize(333, 77));
    // A PNG signature or empty data is not a JPEG, and size() refuses both.
    QVERIFY(!errorOf([] { JpegCodec::size(QByteArray("\x89PNG\r\n\x1a\n", 8)); }).isEmpty());
    QVERIFY(!errorOf([] { JpegCodec::size(QByteArray()); }).isEmpty());
}

void TestImaging::jpegDefaults()
{
    const ImageWriter writer;
    QCOMPARE(writer.jpegSettings().quality(), 80);
    QCOMPARE(writer.jpegSettings().optimizedHuffman(), false);
    // The writer's defaults give the same bytes as the codec with quality 80 and no optimized
    // Huffman tables.
    QCOMPARE(writer.encodeJpeg(photo()), JpegCodec::encode(photo(), JpegSettings(80, false)));
    QCOMPARE(lumaDcQuantiser(writer.encodeJpeg(photo())), 6);
}

void TestImaging::jpegQualityIsApplied()
{
    ImageWriter writer;
    const QByteArray at80 = writer.encodeJpeg(photo());
    writer.setJpegQuality(85);
    const QByteArray at85 = writer.encodeJpeg(photo());
    QCOMPARE(lumaDcQuantiser(at80), 6);
    QCOMPARE(lumaDcQuantiser(at85), 5);
    // A higher quality means finer quantisers, so the file grows.
    QVERIFY(at85.size() > at80.size());
}

void TestImaging::jpegOptimizedHuffmanShrinksTheFileOnly()
{
    ImageWriter writer(JpegSettings(85, false));
    const QByteArray standard = writer.encodeJpeg(photo());
    writer.setJpegOptimizedHuffman(true);
    const QByteArray optimized = writer.encodeJpeg(photo());
    QVERIFY2(optimized.size() < standard.size(),
             qPrintable(QStringLiteral("%1 >= %2").arg(optimized.size()).arg(standard.size())));
    // Huffman coding is lossless: the same pixels come back.
    QCOMPARE(ImageReader::read(optimized), ImageReader::read(standard));
}

void TestImaging::jpegSettingsPersistBetweenEncodings()
{
    ImageWriter writer;
    writer.setJpegQuality(85);
    writer.setJpegOptimizedHuffman(true);
    const QByteArray first = writer.encodeJpeg(photo());

    // Other work in between changes nothing.
    writer.writeFile(photo(), path("between.png"));
    writer.writeFile(photo(), path("between.jp2"));
    writer.writeFile(photo(), path("later.jpg"));
    // A .jpg written through writeFile holds the same bytes as encodeJpeg with the settings in
    // force.
    QCOMPARE(fileBytes(path("later.jpg")), first);
    QCOMPARE(writer.encodeJpeg(photo()), first);
    QCOMPARE(writer.encode(photo(), ImageFormat::Jpeg), first);

    // Setting the quality alone keeps the Huffman option.
    writer.setJpegQuality(80);
    const QByteArray at80 = writer.encodeJpeg(photo());
    QCOMPARE(lumaDcQuantiser(at80), 6);
    // Still smaller than a standard file at 80, so the optimized Huffman option stayed on.
    QVERIFY(at80.size() < JpegCodec::encode(photo(), JpegSettings(80, false)).size());
    QCOMPARE(writer.jpegSettings(), JpegSettings(80, true));
}

void TestImaging::jpegQualityIsClamped_data()
{
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("kept");
    // Quality is held between 1 and 100: 0 and -5 become 1, and 150 becomes 100.
    QTest::newRow("zero") << 0 << 1;
    QTest::newRow("negative") << -5 << 1;
    QTest::newRow("one") << 1 << 1;
    QTest::newRow("hundred") << 100 << 100;
    QTest::newRow("above") << 150 << 100;
}

void TestImaging::jpegQualityIsClamped()
{
    QFETCH(int, requested);
    QFETCH(int, kept);
    ImageWriter writer;
    writer.setJpegQuality(requested);
    QCOMPARE(writer.jpegSettings().quality(), kept);
    // Even the clamped extremes produce a decodable JPEG.
    QVERIFY(!ImageReader::read(writer.encodeJpeg(photo(40, 30))).isNull());
}

void TestImaging::jpeg2000SmallAndNarrowPictures_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<ImageFormat>("format");
    // Pictures as small as 1 × 1 and as narrow as 2 or 3 pixels must round-trip exactly, by
    // content check and pixels alike.
    QTest::newRow("1 x 1 jp2") << QSize(1, 1) << ImageFormat::Jp2;
    QTest::newRow("2 x 300 j2k") << QSize(2, 300) << ImageFormat::J2k;
    QTest::newRow("300 x 3 jp2") << QSize(300, 3) << ImageFormat::Jp2;
    QTest::newRow("33 x 17 j2k") << QSize(33, 17) << ImageFormat::J2k;
}

void TestImaging::jpeg2000SmallAndNarrowPictures()
{
    QFETCH(QSize, size);
    QFETCH(ImageFormat, format);
    const QImage source = photo(size.width(), size.height());
    const QByteArray data = ImageWriter().encode(source, format);
    QCOMPARE(formatFromContent(data), format);
    QVERIFY(samePixels(ImageReader::read(data), source));
}

void TestImaging::jpegDecodesOnlyAsFinelyAsNeeded_data()
{
    QTest::addColumn<QSize>("wanted");
    QTest::addColumn<QSize>("decoded");
    // The picture is 801 x 600; its output at M/8 is rounded up.
    QTest::newRow("an eighth covers") << QSize(100, 75) << QSize(101, 75);
    QTest::newRow("one pixel more needs two eighths") << QSize(102, 75) << QSize(201, 150);
    QTest::newRow("height decides") << QSize(10, 376) << QSize(601, 450);
    QTest::newRow("whole") << QSize(801, 600) << QSize(801, 600);
    QTest::newRow("more than whole") << QSize(2000, 2000) << QSize(801, 600);
}

void TestImaging::jpegDecodesOnlyAsFinelyAsNeeded()
{
    QFETCH(QSize, wanted);
    QFETCH(QSize, decoded);
    const QByteArray jpeg = JpegCodec::encode(quadrants(Kind::Colour, 801, 600), JpegSettings());
    QSize full;
    // The callback records the full size the codec reports and asks for the row's wanted size.
    const QImage image = JpegCodec::decodeCovering(jpeg, [&](const QSize &size) {
        full = size;
        return wanted;
    });
    QCOMPARE(full, QSize(801, 600));
    QCOMPARE(image.size(), decoded);
    // Compared with quadrants drawn directly at the decoded size.
    verifyQuadrantCentres(image, quadrants(Kind::Colour, decoded.width(), decoded.height()));
}

void TestImaging::resamplerOutputSize_data()
{
    QTest::addColumn<Resample>("resample");
    QTest::addColumn<QSize>("from");
    QTest::addColumn<QSize>("to");
    for (const auto &[name, resample] : resamplers) {
        QTest::addRow("%s A4 page at 300 dpi to thumbnail", name) << resample << QSize(2480, 3508) << QSize(197, 280);
        QTest::addRow("%s landscape page to thumbnail", name) << resample << QSize(3508, 2480) << QSize(360, 254);
        QTest::addRow("%s square", name) << resample << QSize(1000, 1000) << QSize(280, 280);
        QTest::addRow("%s enlarge", name) << resample << QSize(130, 100) << QSize(360, 276);
        QTest::addRow("%s enlarge unevenly", name) << resample << QSize(129, 100) << QSize(361, 280);
        // Covers enlarging from a single pixel, shrinking to one, and changing only one axis.
        QTest::addRow("%s from one pixel", name) << resample << QSize(1, 1) << QSize(3, 2);
        QTest::addRow("%s to one pixel", name) << resample << QSize(400, 300) << QSize(1, 1);
        QTest::addRow("%s width only", name) << resample << QSize(50, 40) << QSize(17, 40);
        QTest::addRow("%s height only", name) << resample << QSize(50, 40) << QSize(50, 90);
    }
}

void TestImaging::resamplerOutputSize()
{
    QFETCH(Resample, resample);
    QFETCH(QSize, from);
    QFETCH(QSize, to);
    QImage source(from, QImage::Format_RGB32);
    source.fill(qRgb(10, 20, 30));
    const QImage result = resample(source, to);
    QCOMPARE(result.size(), to);
    // The bottom-right pixel, the last one written, must keep the fill colour exactly.
    QCOMPARE(result.pixel(to.width() - 1, to.height() - 1), qRgb(10, 20, 30));
}

void TestImaging::resamplerKeepsSolidColour_data()
{
    QTest::addColumn<Resample>("resample");
    QTest::addColumn<QImage>("source");
    QTest::addColumn<QSize>("to");

    const auto solid = [](QImage::Format format, const QColor &colour) {
        QImage image(257, 133, format);
        image.fill(colour);
        return image;
    };
    const QColor colour(12, 200, 77);
    // Four target sizes: shrinking, enlarging and each axis alone. With five formats and two
    // filters this makes 40 rows.
    const QSize sizes[] = {QSize(31, 17), QSize(600, 401), QSize(257, 40), QSize(90, 133)};
    const char *names[] = {"shrink", "enlarge", "height only", "width only"};
    for (const auto &[filter, resample] : resamplers) {
        for (int i = 0; i < 4; ++i) {
            QTest::addRow("%s RGB32 %s", filter, names[i]) << resample << solid(QImage::Format_RGB32, colour) << sizes[i];
            QTest::addRow("%s RGB888 %s", filter, names[i]) << resample << solid(QImage::Format_RGB888, colour) << sizes[i];
            QTest::addRow("%s ARGB32 %s", filter, names[i]) << resample << solid(QImage::Format_ARGB32, colour) << sizes[i];
            QTest::addRow("%s grey %s", filter, names[i]) << resample << solid(QImage::Format_Grayscale8, QColor(93, 93, 93)) << sizes[i];
            QTest::addRow("%s black and white %s", filter, names[i]) << resample << solid(QImage::Format_Mono, Qt::white) << sizes[i];
        }
    }
}

void TestImaging::resamplerKeepsSolidColour()
{
    QFETCH(Resample, resample);
    QFETCH(QImage, source);
    QFETCH(QSize, to);
    // The expected colour is read back from the source, so each format's own storage of it is what
    // every output pixel must equal.
    const QRgb colour = source.pixel(0, 0);
    const QImage result = resample(source, to);
    QCOMPARE(result.size(), to);
    // A grey source must give a Format_Grayscale8 result.
    if (source.isGrayscale())
        QCOMPARE(result.format(), QImage::Format_Grayscale8);
    for (int y = 0; y < result.height(); ++y)
        for (int x = 0; x < result.width(); ++x)
            if (result.pixel(x, y) != colour)
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is %3").arg(x).arg(y).arg(result.pixel(x, y), 8, 16)));
}

void TestImaging::hermiteLeavesSourceUntouched()
{
    const QImage source = photo(640, 480);
    const QImage before = source.copy();
    // The source's buffer address, checked again at the end.
    const uchar *bits = source.constBits();

    for (const QSize &size : {QSize(97, 61), QSize(1000, 700), QSize(640, 480)}) {
        QImage result = HermiteResampler::resampled(source, size);
        // Even the same-size case, 640 × 480, gives a buffer separate from the source.
        QVERIFY(result.constBits() != bits);
        // Filling the result black would show in the source if they shared memory.
        result.fill(Qt::black); // the result is a buffer of its own
    }
    QCOMPARE(source.constBits(), bits);
    QCOMPARE(source, before);
}

void TestImaging::resamplerKeepsEdgesInPlace_data()
{
    QTest::addColumn<Resample>("resample");
    for (const auto &[name, resample] : resamplers)
        QTest::newRow(name) << resample;
}

void TestImaging::resamplerKeepsEdgesInPlace()
{
    // Black left half, white right half, shrunk ten times: the outer columns
    // keep their colour and the step stays in the middle, rising one way
    // (what the bicubic filter overshoots is clamped, so it rises one way too).
    QFETCH(Resample, resample);
    QImage source(200, 100, QImage::Format_RGB32);
    source.fill(Qt::black);
    QPainter(&source).fillRect(100, 0, 100, 100, Qt::white);
    // Each output column covers 10 source columns, so columns 0–9 come from black and 10–19 from
    // white.
    const QImage result = resample(source, QSize(20, 10));
    for (int y = 0; y < result.height(); ++y) {
        QCOMPARE(qGray(result.pixel(0, y)), 0);
        QCOMPARE(qGray(result.pixel(8, y)), 0);
        QCOMPARE(qGray(result.pixel(11, y)), 255);
        QCOMPARE(qGray(result.pixel(19, y)), 255);
        for (int x = 1; x < result.width(); ++x)
            QVERIFY(qGray(result.pixel(x, y)) >= qGray(result.pixel(x - 1, y)));
        // Columns 9 and 10 may be grey from the filter's spread, but they must mirror each other
        // around the step.
        QCOMPARE(qGray(result.pixel(9, y)) + qGray(result.pixel(10, y)), 255); // symmetric about the step
    }
}

void TestImaging::bicubicKeepsStraightGradients_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("shrink") << 61;
    QTest::newRow("enlarge") << 500;
}

void TestImaging::bicubicKeepsStraightGradients()
{
    // A cubic convolution reproduces a straight ramp exactly away from the
    // borders; the Hermite filter would bend it into steps when enlarging.
    QFETCH(int, width);
    QImage source(200, 8, QImage::Format_Grayscale8);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.scanLine(y)[x] = uchar(20 + x);
    const QImage result = BicubicResampler::resampled(source, width, 8);
    const double scale = 200.0 / width;
    // The outer tenth on each side is skipped: for 61 columns, 6 to 54 are checked.
    for (int x = width / 10; x < width - width / 10; ++x) {
        // The output pixel's centre mapped into the source. For width 61 (scale about 3.279),
        // column 6 expects 20 + 6.5 × 3.279 − 0.5 ≈ 40.81.
        const double expected = 20 + (x + 0.5) * scale - 0.5;
        QVERIFY2(qAbs(result.constScanLine(4)[x] - expected) <= 1.0,
                 qPrintable(QStringLiteral("column %1: %2 instead of %3").arg(x).arg(result.constScanLine(4)[x]).arg(expected)));
    }
}

void TestImaging::resamplerRejectsBadArguments()
{
    for (const auto &[name, resample] : resamplers) {
        // A null source, a zero width and a negative height are each refused with a Russian
        // message.
        QVERIFY2(isRussian(errorOf([&] { resample(QImage(), QSize(10, 10)); })), name);
        QVERIFY2(isRussian(errorOf([&] { resample(photo(10, 10), QSize(0, 10)); })), name);
        QVERIFY2(isRussian(errorOf([&] { resample(photo(10, 10), QSize(10, -1)); })), name);
    }
}

void TestImaging::rotation_data()
{
    QTest::addColumn<int>("degrees");
    QTest::addColumn<int>("quarterTurnsCounterClockwise");
    QTest::addColumn<QPoint>("topLeftGoesTo"); // in a 5 x 3 picture, turned
    // Negative angles count clockwise and whole turns drop out: −90 and 270 are three
    // counter-clockwise quarters, and 450 is one.
    QTest::newRow("0") << 0 << 0 << QPoint(0, 0);
    QTest::newRow("90") << 90 << 1 << QPoint(0, 4);
    QTest::newRow("-90") << -90 << 3 << QPoint(2, 0);
    QTest::newRow("180") << 180 << 2 << QPoint(4, 2);
    QTest::newRow("-180") << -180 << 2 << QPoint(4, 2);
    QTest::newRow("270") << 270 << 3 << QPoint(2, 0);
    QTest::newRow("-270") << -270 << 1 << QPoint(0, 4);
    QTest::newRow("360") << 360 << 0 << QPoint(0, 0);
    QTest::newRow("450") << 450 << 1 << QPoint(0, 4);
}

void TestImaging::rotation()
{
    QFETCH(int, degrees);
    QFETCH(int, quarterTurnsCounterClockwise);
    QFETCH(QPoint, topLeftGoesTo);

    for (QImage::Format format : {QImage::Format_RGB32, QImage::Format_Grayscale8, QImage::Format_RGB888}) {
        // Every pixel distinct, so the whole mapping is checked, not only a corner.
        QImage source(5, 3, format);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x)
                source.setPixelColor(x, y, QColor(20 + 15 * (y * 5 + x), 20 + 15 * (y * 5 + x), 20 + 15 * (y * 5 + x)));
        const QImage before = source.copy();

        // The source must come out unchanged.
        const QImage turned = ImageRotation::rotated(source, degrees);
        QCOMPARE(source, before);
        // An odd number of quarter turns swaps width and height.
        QCOMPARE(turned.size(), quarterTurnsCounterClockwise % 2 ? QSize(3, 5) : QSize(5, 3));
        QCOMPARE(turned.pixel(topLeftGoesTo), source.pixel(0, 0));

        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 5; ++x) {
                // One counter-clockwise quarter turn of a W-wide picture sends (x, y) to (y, W - 1 - x).
                QPoint p(x, y);
                QSize s(5, 3);
                // The size is transposed after each turn, so the next turn uses the new width. For
                // 180°, (0, 0) goes to (0, 4) in 3 × 5, then to (4, 2).
                for (int t = 0; t < quarterTurnsCounterClockwise; ++t) {
                    p = QPoint(p.y(), s.width() - 1 - p.x());
                    s.transpose();
                }
                QCOMPARE(turned.pixel(p), source.pixel(x, y));
            }
        }
    }
}

void TestImaging::rotationRejectsOtherAngles()
{
    // Angles that are not a multiple of 90 are refused.
    for (int degrees : {45, 1, -30, 100})
        QVERIFY(isRussian(errorOf([&] { ImageRotation::rotated(photo(10, 10), degrees); })));
    // A null picture is refused even at a valid angle.
    QVERIFY(isRussian(errorOf([] { ImageRotation::rotated(QImage(), 90); })));
}

// An import worker handles page after page of the same size: once the allocator
// is set up as the program's start does, a page finds the memory of the last one
// and asks the kernel for none (without it, every page faulted in anew).
void TestImaging::pageBuffersAreReusedFromPageToPage()
{
    // Must succeed before any page is handled, as at the program's start.
    QVERIFY(keepPageBuffersOnTheHeap());
    const QImage page = photo(2480, 3508); // A4 at 300 dpi
    const QByteArray jpeg = JpegCodec::encode(page, JpegSettings(92, false));
    const auto pageFaults = [] {
        rusage usage{};
        // RUSAGE_THREAD counts only the calling thread, which is why the pages are handled on the
        // worker and measured there.
        getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_minflt;
    };
    // Holds only the third round's count; the first two rounds set up the buffers.
    long lastPageFaults = -1;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        for (int round = 0; round < 3; ++round) {
            const long before = pageFaults();
            const QImage decoded = JpegCodec::decode(jpeg);
            const QByteArray encoded = JpegCodec::encode(decoded, JpegSettings(85, true));
            const QImage thumbnail = HermiteResampler::resampled(decoded, QSize(255, 360));
            lastPageFaults = pageFaults() - before;
        }
    }));
    worker->start();
    QVERIFY(worker->wait());
    // A decoded page at 3 bytes per pixel: 2480 × 3508 × 3 / 4096 = 6371 memory pages, so the last
    // round must stay below 318 faults.
    const long decodedPages = long(page.width()) * page.height() * 3 / 4096;
    QVERIFY2(lastPageFaults < decodedPages / 20,
             qPrintable(QStringLiteral("%1 page faults for a page of %2 memory pages").arg(lastPageFaults).arg(decodedPages)));
}

QTEST_MAIN(TestImaging)
#include "test_imaging.moc"
