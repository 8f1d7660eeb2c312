// A file becomes a new document: its archival address and title are read from
// the file's name, and the file becomes the document's first electronic copy.
#include "Catalog/Data/DBModUnit.h"
#include "Platform/Shell/Shell.h"

#include <QFileInfo>

#include <limits>

namespace {

// The archive names files as dot-separated parts, e.g.
// "Ф.12.Оп.1.Д.45.Л.3.Постановление о бюджете.jpg": a marker part, then its value.
struct ArchivalAddress {
    QString fnum;
    QString onum;
    QString dnum;
    quint16 list = 1;
    QString caption;
};

// The name after the last folder or drive separator.
QString namePart(const QString& path)
{
    for (qsizetype i = path.size() - 1; i >= 0; --i)
        if (path[i] == QLatin1Char('\\') || path[i] == QLatin1Char('/') || path[i] == QLatin1Char(':'))
            return path.mid(i + 1);
    return path;
}

// Splits at dots, except inside a pair of apostrophes or of double quotes (the
// quotes stay in the part). Blanks that open a part are skipped, those that end
// it stay; parts left empty are dropped, so "Ф..12" reads as "Ф.12".
QStringList nameParts(const QString& name)
{
    QStringList parts;
    qsizetype i = 0;
    const qsizetype n = name.size();
    while (i < n) {
        while (i < n && name[i] == QLatin1Char(' '))
            ++i;
        QString part;
        while (i < n && name[i] != QLatin1Char('.')) {
            const QChar c = name[i];
            if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
                const qsizetype close = name.indexOf(c, i + 1);
                if (close > 0) {
                    part += QStringView(name).mid(i, close - i + 1);
                    i = close + 1;
                    continue;
                }
            }
            part += c;
            ++i;
        }
        if (!part.isEmpty())
            parts.append(part);
        ++i; // the dot
    }
    return parts;
}

// A sheet number as written: an optional sign and decimal digits, nothing else
// ("4об" is no number). Kept in 16 bits like every sheet, so 65537 gives 1 and
// -1 gives 65535; a text that is no 32-bit number gives 1.
quint16 sheetNumber(const QString& text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-')))
        negative = text[i++] == QLatin1Char('-');
    if (i == text.size())
        return 1;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < QLatin1Char('0') || text[i] > QLatin1Char('9'))
            return 1;
        value = value * 10 + (text[i].unicode() - '0');
        if (value > qint64(1) << 31)
            return 1;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<qint32>::max() || value < std::numeric_limits<qint32>::min())
        return 1;
    return quint16(quint32(qint32(value)));
}

ArchivalAddress readArchivalName(const QString& path)
{
    const QStringList parts = nameParts(namePart(path));
    const qsizetype n = parts.size();
    // The last part is the extension, whatever it holds: a marker there has no
    // value after it and counts as missing. The first occurrence of a marker
    // counts, even where it stands as the value of another marker.
    auto markerAt = [&](const QString& marker) -> qsizetype {
        for (qsizetype i = 0; i + 1 < n; ++i)
            if (parts[i].compare(marker, Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    auto valueAfter = [&](qsizetype marker) { return marker < 0 ? QString() : parts[marker + 1]; };

    ArchivalAddress address;
    address.fnum = valueAfter(markerAt(QStringLiteral("ф")));
    qsizetype inventory = markerAt(QStringLiteral("оп"));
    if (inventory < 0)
        inventory = markerAt(QStringLiteral("о"));
    address.onum = valueAfter(inventory);
    address.dnum = valueAfter(markerAt(QStringLiteral("д")));
    const qsizetype sheet = markerAt(QStringLiteral("л"));
    if (sheet >= 0)
        address.list = sheetNumber(parts[sheet + 1]);

    // The title follows the sheet number, or, without one, the first part.
    for (qsizetype i = sheet >= 0 ? sheet + 2 : 1; i + 1 < n; ++i)
        address.caption += parts[i] + QStringLiteral(". ");
    return address;
}

} // namespace

// The letter case counts, so "JPG" from a camera is kept as it came.
bool IsPageExtension(const QString& extension)
{
    static const QStringList pages{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("tif"),
                                   QStringLiteral("tiff"), QStringLiteral("bmp")};
    return pages.contains(extension, Qt::CaseSensitive);
}

TDBMod::PreparedImport TDBMod::PrepareImport(const QString& FileName)
{
    const ArchivalAddress address = readArchivalName(FileName);
    PreparedImport prepared{address.fnum, address.onum, address.dnum, address.caption, address.list, {}};
    // Every page of a picture is encoded before any row exists.
    prepared.copies = IsPageExtension(FileExtNoDot(FileName))
        ? ReadPhotoWith(FileName, Imaging::ImageWriter(FilePageJpeg))
        : QList<PhotoCopy>{ReadFileAsIs(FileName)};
    return prepared;
}

void TDBMod::StoreImport(const PreparedImport& Prepared)
{
    if (!Prepared.copies.isEmpty() && Prepared.copies.first().format == pfJpeg)
        imgIO.setJpegSettings(FilePageJpeg);
    storeNewDocument(
        [&] {
            auto field = [this](const char* name) { return myDocs->fieldByName(QLatin1String(name)); };
            field("file")->setAsInteger(1);
            field("fnum")->setAsString(Prepared.fnum);
            field("onum")->setAsString(Prepared.onum);
            field("dnum")->setAsString(Prepared.dnum);
            field("list")->setAsInteger(Prepared.list);
            field("caption")->setAsString(Prepared.caption);
            field("media_type")->setAsInteger(1);
            field("date_func")->setAsString(QStringLiteral("="));
            field("date_scan")->setAsDateTime(Shell::instance().now());
        },
        Prepared.copies);
}

void TDBMod::ImportFile(const QString& FileName)
{
    StoreImport(PrepareImport(FileName));
}
