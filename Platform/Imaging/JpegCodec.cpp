#include "JpegCodec.h"

#include "ImageError.h"
#include "PageSizeLimit.h"

#include <QPainter>
#include <QSysInfo>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

namespace Imaging {

namespace {

// libjpeg reports fatal errors through error_exit, which must not return. We
// jump back to the setjmp in the function that drives the library. The
// driving functions hold no C++ objects with destructors, and everything that
// must survive the jump lives in a job owned by their caller.
struct ErrorManager
{
    jpeg_error_mgr base;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    int code = 0; // libjpeg's message code of the failure, 0 when none
    bool endOfFileHit = false;
    // In a file of one scan, reaching the end only means lost pixels when the
    // decoder then misses data it needs, which it reports on its own; a file
    // that lacks no more than its end marker is whole. Until the header shows
    // one scan, and for files whose later scans could be missing, the end of
    // the file is a failure at once.
    bool endMayBeMissing = false;
};

void onError(j_common_ptr info)
{
    auto *manager = reinterpret_cast<ErrorManager *>(info->err);
    manager->code = info->err->msg_code;
    (*info->err->format_message)(info, manager->message);
    std::longjmp(manager->jump, 1);
}

// libjpeg only warns when data is missing or damaged, fills the gap with
// grey and carries on, so a cut-off file would pass for a whole picture. The
// warnings that mean lost pixels are failures here; the others (extra bytes
// between markers, an unknown JFIF version, a bad ICC profile...) leave the
// picture whole and are let pass, as other viewers do.
bool losesPixels(int code)
{
    switch (code) {
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
        return true;
    default:
        return false;
    }
}

void onMessage(j_common_ptr info, int level)
{
    if (level >= 0) // traces, not warnings
        return;
    auto *manager = reinterpret_cast<ErrorManager *>(info->err);
    const int code = info->err->msg_code;
    if (code == JWRN_JPEG_EOF) {
        manager->endOfFileHit = true;
        if (!manager->endMayBeMissing)
            onError(info);
    } else if (losesPixels(code)) {
        onError(info);
    }
}

void installErrorManager(ErrorManager &manager)
{
    jpeg_std_error(&manager.base);
    manager.base.error_exit = onError;
    manager.base.emit_message = onMessage;
    manager.message[0] = '\0';
}

struct DecompressJob
{
    // Colour pictures in four bytes a dot, the layout of the screen's pixmaps.
    bool forScreen = false;
    jpeg_decompress_struct info {};
    ErrorManager errors {};
    QImage image;
    std::vector<JSAMPLE> cmykRow;

    DecompressJob()
    {
        info.err = &errors.base;
        installErrorManager(errors);
    }
    // Safe also when creation never happened: the library checks for that.
    ~DecompressJob() { jpeg_destroy_decompress(&info); }
};

void storeDensity(QImage &image, const jpeg_decompress_struct &info)
{
    if (info.X_density == 0 || info.Y_density == 0)
        return;
    if (info.density_unit == 1) { // dots per inch
        image.setDotsPerMeterX(qRound(info.X_density / 0.0254));
        image.setDotsPerMeterY(qRound(info.Y_density / 0.0254));
    } else if (info.density_unit == 2) { // dots per centimetre
        image.setDotsPerMeterX(info.X_density * 100);
        image.setDotsPerMeterY(info.Y_density * 100);
    }
}

// Adobe writes CMYK JPEGs inverted, and libjpeg hands them over as stored.
void cmykRowToRgb888(const JSAMPLE *in, uchar *out, int width)
{
    for (int x = 0; x < width; ++x, in += 4, out += 3) {
        const int k = in[3];
        out[0] = uchar(in[0] * k / 255);
        out[1] = uchar(in[1] * k / 255);
        out[2] = uchar(in[2] * k / 255);
    }
}

// Format_RGB32's bytes in memory, 0xffRRGGBB as one word.
J_COLOR_SPACE screenColourSpace()
{
    return QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRX : JCS_EXT_XRGB;
}

// Progressive files, and those with a scan per component, are read whole
// before the first row comes out.
bool hasSeveralScans(const jpeg_decompress_struct &info)
{
    return info.progressive_mode || info.comps_in_scan < info.num_components;
}

bool runReadHeader(DecompressJob &job, const unsigned char *data, unsigned long size)
{
    if (setjmp(job.errors.jump))
        return false;

    jpeg_decompress_struct &info = job.info;
    jpeg_create_decompress(&info); // may fail too, so only after setjmp
    jpeg_mem_src(&info, data, size);
    jpeg_read_header(&info, TRUE);

    const bool gray = info.jpeg_color_space == JCS_GRAYSCALE;
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    // Three bytes per pixel, not four, unless the picture goes to the screen:
    // a page decoded into four would take a third more memory.
    info.out_color_space = gray ? JCS_GRAYSCALE : (cmyk ? JCS_CMYK : (job.forScreen ? screenColourSpace() : JCS_RGB));
    job.errors.endMayBeMissing = !hasSeveralScans(info);
    return true;
}

// What decoding the picture of a read header takes: the picture itself, and
// every coefficient of the file when all its scans are read first.
qint64 decoderBytes(const jpeg_decompress_struct &info)
{
    // CMYK comes out converted to three bytes a dot.
    const int pictureBytes = info.out_color_space == JCS_GRAYSCALE ? 1 : (info.out_color_space == screenColourSpace() ? 4 : 3);
    qint64 bytes = qint64(info.image_width) * info.image_height * pictureBytes;
    if (hasSeveralScans(info)) {
        for (int c = 0; c < info.num_components; ++c) {
            const jpeg_component_info &component = info.comp_info[c];
            bytes += qint64(component.width_in_blocks) * component.height_in_blocks * DCTSIZE2 * sizeof(JCOEF);
        }
    }
    return bytes;
}

bool runDecompress(DecompressJob &job)
{
    if (setjmp(job.errors.jump))
        return false;

    jpeg_decompress_struct &info = job.info;
    const bool gray = info.out_color_space == JCS_GRAYSCALE;
    const bool cmyk = info.out_color_space == JCS_CMYK;
    jpeg_start_decompress(&info);

    const QImage::Format format = gray ? QImage::Format_Grayscale8
                                       : (info.out_color_space == screenColourSpace() ? QImage::Format_RGB32
                                                                                       : QImage::Format_RGB888);
    job.image = QImage(int(info.output_width), int(info.output_height), format);
    if (job.image.isNull()) {
        job.errors.code = JERR_OUT_OF_MEMORY;
        return false;
    }
    if (cmyk)
        job.cmykRow.resize(size_t(info.output_width) * 4);

    while (info.output_scanline < info.output_height) {
        const int y = int(info.output_scanline);
        if (cmyk) {
            JSAMPROW row = job.cmykRow.data();
            jpeg_read_scanlines(&info, &row, 1);
            cmykRowToRgb888(row, job.image.scanLine(y), job.image.width());
        } else {
            // Hand libjpeg a batch of destination rows so it writes straight into the picture.
            JSAMPROW rows[16];
            const int count = std::min<int>(16, int(info.output_height) - y);
            for (int i = 0; i < count; ++i)
                rows[i] = job.image.scanLine(y + i);
            jpeg_read_scanlines(&info, rows, JDIMENSION(count));
        }
    }
    jpeg_finish_decompress(&info);
    storeDensity(job.image, info);
    return true;
}

// A decoding failure in words for the user; libjpeg's own text follows
// where it tells a technician what the file holds.
[[noreturn]] void failDecoding(const ErrorManager &errors)
{
    // Whatever went wrong after the data ran out comes of the missing part.
    if (errors.endOfFileHit)
        throw ImageError(QStringLiteral("Изображение JPEG обрезано: файл записан не до конца."));
    switch (errors.code) {
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
        throw ImageError(QStringLiteral("Данные изображения JPEG повреждены: часть изображения не читается."));
    case JERR_OUT_OF_MEMORY:
        throw ImageError(QStringLiteral("Не хватает памяти, чтобы прочитать изображение JPEG."));
    default:
        throw ImageError(QStringLiteral("Изображение JPEG повреждено или записано в виде, который не читается (%1).")
                             .arg(QString::fromLocal8Bit(errors.message)));
    }
}

struct CompressJob
{
    jpeg_compress_struct info {};
    ErrorManager errors {};
    unsigned char *buffer = nullptr;
    unsigned long size = 0;

    CompressJob()
    {
        info.err = &errors.base;
        installErrorManager(errors);
    }
    ~CompressJob()
    {
        jpeg_destroy_compress(&info);
        std::free(buffer); // jpeg_mem_dest allocates with malloc and leaves freeing to us
    }
};

bool runCompress(CompressJob &job, const QImage &image, const JpegSettings &settings)
{
    if (setjmp(job.errors.jump))
        return false;

    jpeg_compress_struct &info = job.info;
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &job.buffer, &job.size);
    info.image_width = JDIMENSION(image.width());
    info.image_height = JDIMENSION(image.height());
    switch (image.format()) {
    case QImage::Format_Grayscale8:
        info.input_components = 1;
        info.in_color_space = JCS_GRAYSCALE;
        break;
    case QImage::Format_RGB888:
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        break;
    default: // Format_RGB32
        info.input_components = 4;
        info.in_color_space = screenColourSpace();
        break;
    }
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, settings.quality(), TRUE);
    info.optimize_coding = settings.optimizedHuffman() ? TRUE : FALSE;
    // Keep the scan resolution with the picture (whole dots per inch, as JFIF stores them).
    info.density_unit = 1;
    info.X_density = UINT16(qBound(1, qRound(image.dotsPerMeterX() * 0.0254), 65535));
    info.Y_density = UINT16(qBound(1, qRound(image.dotsPerMeterY() * 0.0254), 65535));

    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    return true;
}

// The picture in one of the three layouts the compressor takes without a copy
// of its own.
QImage encodableImage(const QImage &image)
{
    switch (image.format()) {
    case QImage::Format_Grayscale8:
    case QImage::Format_RGB888:
    case QImage::Format_RGB32:
        return image;
    default:
        break;
    }
    if (image.hasAlphaChannel()) {
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.setDotsPerMeterX(image.dotsPerMeterX());
        flat.setDotsPerMeterY(image.dotsPerMeterY());
        flat.fill(Qt::white);
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
        return flat;
    }
    if (image.isGrayscale())
        return image.convertToFormat(QImage::Format_Grayscale8);
    return image.convertToFormat(QImage::Format_RGB32);
}

} // namespace

namespace {

void readHeader(DecompressJob &job, QByteArrayView data)
{
    if (data.isEmpty())
        throw ImageError(QStringLiteral("Нет данных изображения JPEG."));
    if (!runReadHeader(job, reinterpret_cast<const unsigned char *>(data.data()), (unsigned long)data.size()))
        failDecoding(job.errors);
}

// Decodes at the smallest eighth that still covers what `wanted` names.
QImage decodeScaled(QByteArrayView data, const std::function<QSize(const QSize &full)> &wanted, bool forScreen)
{
    DecompressJob job;
    job.forScreen = forScreen;
    readHeader(job, data);
    const qint64 width = job.info.image_width, height = job.info.image_height;
    PageSizeLimit::check(job.info.image_width, job.info.image_height, decoderBytes(job.info));

    // The decoder's output size at M/8 is the full size times M/8, rounded up.
    const QSize need = wanted(QSize(int(width), int(height)));
    int eighths = 1;
    while (eighths < 8
           && ((width * eighths + 7) / 8 < need.width() || (height * eighths + 7) / 8 < need.height()))
        ++eighths;
    job.info.scale_num = unsigned(eighths);
    job.info.scale_denom = 8;

    if (!runDecompress(job))
        failDecoding(job.errors);
    // A reduced picture covers the same paper with fewer dots.
    job.image.setDotsPerMeterX(int(qint64(job.image.dotsPerMeterX()) * eighths / 8));
    job.image.setDotsPerMeterY(int(qint64(job.image.dotsPerMeterY()) * eighths / 8));
    return std::move(job.image);
}

// The whole picture, at its full size.
QSize fullSize(const QSize &full) { return full; }

} // namespace

QImage JpegCodec::decode(QByteArrayView data)
{
    return decodeScaled(data, fullSize, false);
}

QImage JpegCodec::decodeForScreen(QByteArrayView data)
{
    return decodeScaled(data, fullSize, true);
}

QSize JpegCodec::size(QByteArrayView data)
{
    DecompressJob job;
    readHeader(job, data);
    return QSize(int(job.info.image_width), int(job.info.image_height));
}

QImage JpegCodec::decodeCovering(QByteArrayView data, const std::function<QSize(const QSize &full)> &wanted)
{
    return decodeScaled(data, wanted, false);
}

QByteArray JpegCodec::encode(const QImage &image, const JpegSettings &settings)
{
    if (image.isNull())
        throw ImageError(QStringLiteral("Не удается записать изображение JPEG: изображение пустое."));
    const QImage source = encodableImage(image);
    CompressJob job;
    if (runCompress(job, source, settings))
        return QByteArray(reinterpret_cast<const char *>(job.buffer), qsizetype(job.size));
    if (job.errors.code == JERR_IMAGE_TOO_BIG)
        throw ImageError(QStringLiteral("Изображение %1 × %2 точек не записать в JPEG: его ширина и высота "
                                        "не могут быть больше %3 точек.")
                             .arg(image.width())
                             .arg(image.height())
                             .arg(JPEG_MAX_DIMENSION));
    if (job.errors.code == JERR_OUT_OF_MEMORY)
        throw ImageError(QStringLiteral("Не хватает памяти, чтобы записать изображение JPEG."));
    throw ImageError(QStringLiteral("Не удается записать изображение JPEG (%1).")
                         .arg(QString::fromLocal8Bit(job.errors.message)));
}

} // namespace Imaging
