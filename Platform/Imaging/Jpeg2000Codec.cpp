/*
 * Bridges QImage and OpenJPEG in both directions, with in-memory streams in place of files.
 * Decoding wraps the caller's bytes in a ReadBuffer, reads the header, checks the page size limit
 * against an estimate of the decoder's memory, decodes strictly, and copies the components into an
 * 8-bit QImage through ComponentReader. Encoding copies a QImage into 8-bit unsigned components,
 * sets up a single-layer reversible encoder and collects the output in a seekable WriteBuffer.
 * OpenJPEG's error text is caught per call in a local QString and carried into the ImageError.
 */
#include "Jpeg2000Codec.h"

#include "ImageError.h"
#include "PageSizeLimit.h"

#include <QThread>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <openjpeg.h>

namespace Imaging {

namespace {

// ---- memory streams ----------------------------------------------------------

struct ReadBuffer
{
    // Points into the caller's bytes, so those bytes must outlive the stream; decode keeps both in
    // one scope.
    const char *data;
    qint64 size;
    qint64 pos = 0;
};

OPJ_SIZE_T readFromBuffer(void *out, OPJ_SIZE_T count, void *user)
{
    auto *buffer = static_cast<ReadBuffer *>(user);
    // Once pos reaches size the callback reports end of stream rather than zero bytes; otherwise
    // it copies what remains, at most count bytes.
    const qint64 available = buffer->size - buffer->pos;
    if (available <= 0)
        return OPJ_SIZE_T(-1); // end of stream, as OpenJPEG expects it
    const qint64 n = std::min<qint64>(available, qint64(count));
    std::memcpy(out, buffer->data + buffer->pos, size_t(n));
    buffer->pos += n;
    return OPJ_SIZE_T(n);
}

OPJ_OFF_T skipInBuffer(OPJ_OFF_T count, void *user)
{
    auto *buffer = static_cast<ReadBuffer *>(user);
    // Skips are clamped to the buffer and report the distance actually moved: with pos 90, size
    // 100 and count 30, pos becomes 100 and 10 is returned.
    const qint64 target = std::clamp<qint64>(buffer->pos + count, 0, buffer->size);
    const qint64 moved = target - buffer->pos;
    buffer->pos = target;
    return moved;
}

OPJ_BOOL seekInBuffer(OPJ_OFF_T pos, void *user)
{
    auto *buffer = static_cast<ReadBuffer *>(user);
    // Seeking exactly to size is allowed, as the position just past the last byte.
    if (pos < 0 || pos > buffer->size)
        return OPJ_FALSE;
    buffer->pos = pos;
    return OPJ_TRUE;
}

// The JP2 writer seeks back to fill in box lengths, so the output is a
// seekable buffer rather than an append-only one.
struct WriteBuffer
{
    QByteArray data;
    qint64 pos = 0;
};

OPJ_SIZE_T writeToBuffer(void *in, OPJ_SIZE_T count, void *user)
{
    auto *buffer = static_cast<WriteBuffer *>(user);
    // The array only grows when a write runs past its current end; a write after a backward seek
    // overwrites bytes already there.
    const qint64 end = buffer->pos + qint64(count);
    if (end > buffer->data.size())
        buffer->data.resize(end);
    std::memcpy(buffer->data.data() + buffer->pos, in, count);
    buffer->pos = end;
    return count;
}

OPJ_OFF_T skipInWriteBuffer(OPJ_OFF_T count, void *user)
{
    auto *buffer = static_cast<WriteBuffer *>(user);
    // A skip may go backwards but never before the start; a forward skip past the end pads the gap
    // with zero bytes.
    if (buffer->pos + count < 0)
        return -1;
    buffer->pos += count;
    if (buffer->pos > buffer->data.size())
        buffer->data.resize(buffer->pos, '\0');
    return count;
}

OPJ_BOOL seekInWriteBuffer(OPJ_OFF_T pos, void *user)
{
    auto *buffer = static_cast<WriteBuffer *>(user);
    // Unlike the read side, a seek past the end is accepted and extends the output with zeros.
    if (pos < 0)
        return OPJ_FALSE;
    buffer->pos = pos;
    if (buffer->pos > buffer->data.size())
        buffer->data.resize(buffer->pos, '\0');
    return OPJ_TRUE;
}

// ---- owners and messages -----------------------------------------------------

struct CodecDeleter { void operator()(opj_codec_t *c) const { opj_destroy_codec(c); } };
struct StreamDeleter { void operator()(opj_stream_t *s) const { opj_stream_destroy(s); } };
struct ImageDeleter { void operator()(opj_image_t *i) const { opj_image_destroy(i); } };
using CodecPtr = std::unique_ptr<opj_codec_t, CodecDeleter>;
using StreamPtr = std::unique_ptr<opj_stream_t, StreamDeleter>;
using OpjImagePtr = std::unique_ptr<opj_image_t, ImageDeleter>;

// OpenJPEG reports the reason for a failure through a callback; the last
// message becomes the text of the ImageError.
void collectError(const char *message, void *user)
{
    *static_cast<QString *>(user) = QString::fromUtf8(message).trimmed();
}
void ignoreMessage(const char *, void *) {}

void installHandlers(opj_codec_t *codec, QString *lastError)
{
    opj_set_error_handler(codec, collectError, lastError);
    // Warnings and information are dropped, so only errors can overwrite lastError.
    opj_set_warning_handler(codec, ignoreMessage, nullptr);
    opj_set_info_handler(codec, ignoreMessage, nullptr);
}

void useAllCores(opj_codec_t *codec)
{
    // At least one thread, even when Qt reports no ideal count; without thread support the codec
    // keeps its default.
    if (opj_has_thread_support())
        opj_codec_set_threads(codec, std::max(1, QThread::idealThreadCount()));
}

OPJ_CODEC_FORMAT codecFormat(ImageFormat format)
{
    // Every kind other than J2k, Unknown included, opens the JP2 container codec.
    return format == ImageFormat::J2k ? OPJ_CODEC_J2K : OPJ_CODEC_JP2;
}

// OpenJPEG's own text follows the sentence where it has one: it tells a
// technician what the file holds.
[[noreturn]] void fail(const QString &sentence, const QString &detail)
{
    // With an empty detail the sentence only gains a full stop; otherwise the detail follows in
    // brackets, as in "sentence (detail).".
    throw ImageError(detail.isEmpty() ? sentence + u'.' : QStringLiteral("%1 (%2).").arg(sentence, detail));
}

[[noreturn]] void failDecoding(const QString &detail)
{
    fail(QStringLiteral("Изображение JPEG 2000 повреждено, обрезано или записано в виде, который не читается"), detail);
}

[[noreturn]] void failEncoding(const QString &detail)
{
    fail(QStringLiteral("Не удается записать изображение JPEG 2000"), detail);
}

[[noreturn]] void failForMemory(int width, int height)
{
    throw ImageError(QStringLiteral("Не хватает памяти для изображения %1 × %2 точек.").arg(width).arg(height));
}

// What decoding takes: OpenJPEG keeps 32 bits for every sample of every
// component, and the finished picture comes on top.
qint64 decoderBytes(const opj_image_t &image)
{
    // Example: a 1000 × 800 picture with three full-size components counts 3 × 1000 × 800 × 4 =
    // 9,600,000 bytes of samples, plus 1000 × 800 × 4 = 3,200,000 for the 32-bit output,
    // 12,800,000 in all.
    qint64 bytes = 0;
    for (OPJ_UINT32 c = 0; c < image.numcomps; ++c)
        bytes += qint64(image.comps[c].w) * image.comps[c].h * 4;
    const int pictureBytes = image.numcomps == 1 ? 1 : 4;
    return bytes + (qint64(image.x1) - image.x0) * (qint64(image.y1) - image.y0) * pictureBytes;
}

// ---- decoding to QImage ------------------------------------------------------

// Reads one component as 8-bit samples over the full picture size, whatever
// its precision, sign and subsampling.
class ComponentReader
{
public:
    // Precomputes, for every output column, the source column to read, so a subsampled component
    // is stretched by repeating samples, not by interpolation: with comp.w 500 and width 1000, x 0
    // and 1 both read column 0 and x 999 reads column 499.
    ComponentReader(const opj_image_comp_t &comp, int width, int height)
        : m_comp(comp), m_height(height)
    {
        // Signed samples are moved up by half their range so they start at zero: an 8-bit signed
        // -128 becomes 0.
        m_offset = comp.sgnd ? (1 << (comp.prec - 1)) : 0;
        const int prec = int(comp.prec);
        for (int x = 0; x < width; ++x)
            m_column.push_back(std::min(int(comp.w) - 1, int(qint64(x) * comp.w / width)));
        // Above 8 bits the sample keeps its top 8 bits (12 bits: shift 4, 4095 becomes 255); below
        // 8 it is stretched (4 bits: max 15, 15 becomes 255); exactly 8 leaves both at zero and
        // passes samples through.
        m_shift = prec > 8 ? prec - 8 : 0;
        m_max = prec < 8 ? (1 << prec) - 1 : 0;
    }

    const OPJ_INT32 *row(int y) const
    {
        // Rows are mapped like columns, by proportional index clamped to the component's last row.
        const int cy = std::min(int(m_comp.h) - 1, int(qint64(y) * m_comp.h / m_height));
        return m_comp.data + qint64(cy) * m_comp.w;
    }

    int sample(const OPJ_INT32 *row, int x) const
    {
        int v = row[m_column[size_t(x)]] + m_offset;
        if (m_shift)
            v >>= m_shift;
        else if (m_max)
            v = v * 255 / m_max;
        return std::clamp(v, 0, 255);
    }

private:
    const opj_image_comp_t &m_comp;
    int m_height;
    int m_offset;
    int m_shift;
    int m_max;
    std::vector<int> m_column;
};

QRgb syccToRgb(int y, int cb, int cr)
{
    cb -= 128;
    cr -= 128;
    const int r = y + int(1.402 * cr);
    const int g = y - int(0.344136 * cb + 0.714136 * cr);
    const int b = y + int(1.772 * cb);
    return qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
}

QImage toQImage(const opj_image_t &image)
{
    // Only the first component's data is checked here; the loop below checks every component, and
    // a precision outside 1 to 31 bits is refused.
    const int count = int(image.numcomps);
    if (count < 1 || !image.comps || !image.comps[0].data)
        failDecoding(QStringLiteral("в нём нет составляющих цвета"));
    for (int c = 0; c < count; ++c) {
        if (!image.comps[c].data || image.comps[c].prec < 1 || image.comps[c].prec > 31)
            failDecoding(QStringLiteral("составляющая цвета %1 в неподдерживаемом виде").arg(c + 1));
    }
    // The output takes the first component's size; the other components are mapped onto it
    // whatever their own size.
    const int width = int(image.comps[0].w);
    const int height = int(image.comps[0].h);
    if (width < 1 || height < 1)
        failDecoding(QStringLiteral("изображение пустое"));

    std::vector<ComponentReader> comps;
    // Components past the fourth are ignored.
    for (int c = 0; c < std::min(count, 4); ++c)
        comps.emplace_back(image.comps[c], width, height);

    // The count decides the layout: one is grey, two grey plus alpha, three colour, four or more
    // colour with alpha from the fourth.
    const bool color = count >= 3;
    const bool alpha = count == 2 || count >= 4;
    // Only sYCC is converted; every other colour space with three or more components is copied as
    // RGB.
    const bool sycc = color && image.color_space == OPJ_CLRSPC_SYCC;
    const QImage::Format format =
        alpha ? QImage::Format_ARGB32 : (color ? QImage::Format_RGB32 : QImage::Format_Grayscale8);
    QImage out(width, height, format);
    if (out.isNull())
        failForMemory(width, height);

    std::vector<const OPJ_INT32 *> rows(comps.size());
    for (int y = 0; y < height; ++y) {
        // Row pointers are fetched once per output row, so the inner loop only indexes columns.
        for (size_t c = 0; c < comps.size(); ++c)
            rows[c] = comps[c].row(y);
        uchar *line = out.scanLine(y);
        auto *rgb = reinterpret_cast<QRgb *>(line);
        for (int x = 0; x < width; ++x) {
            const int v0 = comps[0].sample(rows[0], x);
            if (!color) {
                // Grey with alpha goes into QRgb words; plain grey writes one byte a dot, the
                // Format_Grayscale8 layout.
                if (alpha)
                    rgb[x] = qRgba(v0, v0, v0, comps[1].sample(rows[1], x));
                else
                    line[x] = uchar(v0);
                continue;
            }
            const int v1 = comps[1].sample(rows[1], x);
            const int v2 = comps[2].sample(rows[2], x);
            QRgb pixel = sycc ? syccToRgb(v0, v1, v2) : qRgb(v0, v1, v2);
            if (alpha)
                pixel = (pixel & 0x00ffffff) | (QRgb(comps[3].sample(rows[3], x)) << 24);
            rgb[x] = pixel;
        }
    }
    return out;
}

// ---- encoding from QImage ----------------------------------------------------

int resolutionsFor(int width, int height)
{
    // Each resolution level halves the picture; OpenJPEG refuses more levels
    // than the smaller side allows, which matters for small pictures.
    int levels = 6;
    // Example: for 20 × 40 the smaller side is 20; 20 >> 5 is 0, so levels drops to 5, and 20 >> 4
    // is 1, so it stops there. A 1-dot picture gets a single level.
    while (levels > 1 && (std::min(width, height) >> (levels - 1)) == 0)
        --levels;
    return levels;
}

OpjImagePtr toOpjImage(const QImage &source)
{
    // Alpha wins over grey: a grey picture with an alpha channel is written as four components.
    // Converting first leaves only three scanline layouts to copy from.
    const bool alpha = source.hasAlphaChannel();
    const bool gray = !alpha && source.isGrayscale();
    const QImage image = source.convertToFormat(
        gray ? QImage::Format_Grayscale8 : (alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32));
    const int count = gray ? 1 : (alpha ? 4 : 3);
    const int width = image.width();
    const int height = image.height();

    opj_image_cmptparm_t params[4];
    // Zeroing leaves the offsets and the unused entries at 0; only the first count entries are
    // filled in.
    std::memset(params, 0, sizeof params);
    for (int c = 0; c < count; ++c) {
        params[c].dx = params[c].dy = 1;
        params[c].w = OPJ_UINT32(width);
        params[c].h = OPJ_UINT32(height);
        params[c].prec = 8;
        params[c].sgnd = 0;
    }
    OpjImagePtr out(opj_image_create(OPJ_UINT32(count), params, gray ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB));
    if (!out)
        failForMemory(width, height);
    // The image area is set from the origin so that it matches the components' size.
    out->x0 = out->y0 = 0;
    out->x1 = OPJ_UINT32(width);
    out->y1 = OPJ_UINT32(height);
    if (alpha)
        out->comps[3].alpha = 1;

    for (int y = 0; y < height; ++y) {
        // Components are packed row after row with exactly width samples each, while QImage
        // scanlines may be padded, so source and destination are addressed separately.
        const qint64 base = qint64(y) * width;
        if (gray) {
            const uchar *line = image.constScanLine(y);
            OPJ_INT32 *dst = out->comps[0].data + base;
            for (int x = 0; x < width; ++x)
                dst[x] = line[x];
            continue;
        }
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        OPJ_INT32 *r = out->comps[0].data + base;
        OPJ_INT32 *g = out->comps[1].data + base;
        OPJ_INT32 *b = out->comps[2].data + base;
        OPJ_INT32 *a = alpha ? out->comps[3].data + base : nullptr;
        for (int x = 0; x < width; ++x) {
            r[x] = qRed(line[x]);
            g[x] = qGreen(line[x]);
            b[x] = qBlue(line[x]);
            if (a)
                a[x] = qAlpha(line[x]);
        }
    }
    return out;
}

} // namespace

QImage Jpeg2000Codec::decode(QByteArrayView data, ImageFormat format)
{
    if (data.isEmpty())
        throw ImageError(QStringLiteral("Нет данных изображения JPEG 2000."));

    QString lastError;
    CodecPtr codec(opj_create_decompress(codecFormat(format)));
    // Creation failures carry no OpenJPEG text, because the handlers are only installed
    // afterwards.
    if (!codec)
        failDecoding(QString());
    installHandlers(codec.get(), &lastError);

    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    if (!opj_setup_decoder(codec.get(), &params))
        failDecoding(lastError);
    // A codestream cut short is decoded from what is there, blurred or grey
    // where data is missing, unless the decoder is strict: it is a failure.
    opj_decoder_set_strict_mode(codec.get(), OPJ_TRUE);
    useAllCores(codec.get());

    // The stream and the codec keep the addresses of buffer and lastError; both are declared
    // before their owners, so they outlive the stream and the codec.
    ReadBuffer buffer {data.data(), data.size()};
    StreamPtr stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE));
    if (!stream)
        failDecoding(QString());
    opj_stream_set_user_data(stream.get(), &buffer, nullptr);
    opj_stream_set_user_data_length(stream.get(), OPJ_UINT64(data.size()));
    opj_stream_set_read_function(stream.get(), readFromBuffer);
    opj_stream_set_skip_function(stream.get(), skipInBuffer);
    opj_stream_set_seek_function(stream.get(), seekInBuffer);

    opj_image_t *raw = nullptr;
    if (!opj_read_header(stream.get(), codec.get(), &raw)) {
        // No owner holds the image yet, so it is freed by hand before the throw.
        opj_image_destroy(raw);
        failDecoding(lastError);
    }
    OpjImagePtr image(raw);
    // The check works from header values alone, so an oversized page fails before any sample
    // memory is spent.
    PageSizeLimit::check(qint64(image->x1) - image->x0, qint64(image->y1) - image->y0, decoderBytes(*image));
    if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get()))
        failDecoding(lastError);
    return toQImage(*image);
}

QByteArray Jpeg2000Codec::encode(const QImage &image, ImageFormat format)
{
    if (image.isNull())
        throw ImageError(QStringLiteral("Не удается записать изображение JPEG 2000: изображение пустое."));

    // Converted before the codec exists, so a failed allocation throws before any encoder is set
    // up.
    OpjImagePtr picture = toOpjImage(image);

    opj_cparameters_t params;
    opj_set_default_encoder_parameters(&params);
    // A single layer with no rate target and the reversible wavelet (irreversible 0) keep every
    // sample exact.
    params.tcp_numlayers = 1;
    params.tcp_rates[0] = 0; // 0 = lossless
    params.cp_disto_alloc = 1;
    params.irreversible = 0;
    params.numresolution = resolutionsFor(image.width(), image.height());
    params.tcp_mct = picture->numcomps >= 3 ? 1 : 0; // the reversible colour transform helps RGB

    QString lastError;
    CodecPtr codec(opj_create_compress(codecFormat(format)));
    if (!codec)
        failEncoding(QString());
    installHandlers(codec.get(), &lastError);
    if (!opj_setup_encoder(codec.get(), &params, picture.get()))
        failEncoding(lastError);
    useAllCores(codec.get());

    WriteBuffer buffer;
    StreamPtr stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE));
    if (!stream)
        failEncoding(QString());
    opj_stream_set_user_data(stream.get(), &buffer, nullptr);
    opj_stream_set_write_function(stream.get(), writeToBuffer);
    opj_stream_set_skip_function(stream.get(), skipInWriteBuffer);
    opj_stream_set_seek_function(stream.get(), seekInWriteBuffer);

    // The three steps run in order and stop at the first failure; on success buffer.data holds the
    // whole codestream or JP2 file.
    if (!opj_start_compress(codec.get(), picture.get(), stream.get())
        || !opj_encode(codec.get(), stream.get())
        || !opj_end_compress(codec.get(), stream.get()))
        failEncoding(lastError);
    return buffer.data;
}

} // namespace Imaging
