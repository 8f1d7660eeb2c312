// Pages from a scanner become electronic copies: of a new document that follows
// the current one in its archival file, or of the current document.
#include "Catalog/Data/DBModUnit.h"
#include "Platform/Imaging/ImageRotation.h"
#include "Platform/Scanning/ScanSession.h"
#include "Platform/Scanning/Scanner.h"
#include "Platform/Scanning/ScannerOptionsDialog.h"
#include "Platform/Shell/Shell.h"
#include "Platform/Tasks/Progress.h"

#include <QApplication>
#include <QScopeGuard>

namespace {

constexpr int ScanThumbnailWidth = 280;
constexpr int ScanQuality = 80;
// Preview pixels to inches. The catalogue has always used 0.0133 rather than
// 1/75, and frames drawn on old previews must land where they always did.
constexpr double InchesPerPreviewPixel = 0.0133;

// Before the page is stored: a cancel the user gave while the page was read or
// encoded is taken now, and once the storing begins none is taken any more.
bool keepsGoingToStore(Tasks::Progress* progress)
{
    if (!progress)
        return true;
    progress->keepAlive();
    return progress->passPointOfNoReturn();
}

} // namespace

QRectF TDBMod::ScanFrameInches(quint16 FrameLeft, quint16 FrameRight, quint16 FrameTop, quint16 FrameBottom)
{
    return QRectF(QPointF(FrameLeft * InchesPerPreviewPixel, FrameTop * InchesPerPreviewPixel),
                  QPointF(FrameRight * InchesPerPreviewPixel, FrameBottom * InchesPerPreviewPixel));
}

TDBMod::PhotoCopy TDBMod::EncodeScannedPage(QImage Page, qint16 Rotation)
{
    if (Rotation % 360 != 0)
        Page = Imaging::ImageRotation::rotated(Page, Rotation);
    // Only the quality: the Huffman option stays as the last operation left it.
    imgIO.setJpegQuality(ScanQuality);
    return encodeWithThumbnail(Page, imgIO, ScanThumbnailWidth);
}

std::optional<QImage> TDBMod::acquirePage(bool UseDriverUI, qint8 SourceIndex, quint16 Dpi, bool UseFrame,
                                          quint16 FrameLeft, quint16 FrameRight, quint16 FrameTop, quint16 FrameBottom,
                                          Tasks::Progress* Progress)
{
    // The device keeps what the preview or an earlier scan set: set everything again.
    Scanning::Scanner& scanner = Scanning::ScanSession::instance().scanner(SourceIndex);
    scanner.setResolution(Dpi);
    if (UseDriverUI) {
        // The user chooses the area in the device's dialog, starting from the whole bed.
        scanner.setArea(std::nullopt);
        Scanning::ScannerOptionsDialog dialog(scanner, QApplication::activeWindow());
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
    } else if (UseFrame) {
        scanner.setArea(ScanFrameInches(FrameLeft, FrameRight, FrameTop, FrameBottom));
    } else {
        scanner.setArea(std::nullopt);
    }
    if (!Progress)
        return scanner.acquire();
    if (Progress->isCancelled())
        return std::nullopt;
    // The page is read while this thread handles its events: a cancel then ends the reading.
    Progress->setStop([&scanner] { scanner.cancel(); });
    const auto unset = qScopeGuard([Progress] { Progress->setStop({}); });
    std::optional<QImage> page = scanner.acquire();
    if (Progress->isCancelled())
        return std::nullopt;
    return page;
}

bool TDBMod::ScanNewDocument(bool UseDriverUI, qint8 SourceIndex, quint16 Dpi, qint16 Rotation, bool UseFrame,
                             quint16 FrameLeft, quint16 FrameRight, quint16 FrameTop, quint16 FrameBottom,
                             Tasks::Progress* Progress)
{
    // The place of the document the new one follows, read before the scan.
    QString fnum, onum, dnum;
    quint32 sheet = 0;
    if (myDocs->isActive() && !myDocs->isEmpty()) {
        fnum = myDocs->fieldByName(QStringLiteral("fnum"))->asString();
        onum = myDocs->fieldByName(QStringLiteral("onum"))->asString();
        dnum = myDocs->fieldByName(QStringLiteral("dnum"))->asString();
        sheet = quint16(myDocs->fieldByName(QStringLiteral("list"))->asInteger());
    }
    std::optional<QImage> page =
        acquirePage(UseDriverUI, SourceIndex, Dpi, UseFrame, FrameLeft, FrameRight, FrameTop, FrameBottom, Progress);
    if (!page)
        return false;
    const PhotoCopy copy = EncodeScannedPage(std::move(*page), Rotation);
    if (!keepsGoingToStore(Progress))
        return false;
    storeNewDocument(
        [&] {
            auto field = [this](const char* name) { return myDocs->fieldByName(QLatin1String(name)); };
            field("doctype")->setAsInteger(6);
            field("file")->setAsInteger(1);
            field("caption")->setAsString(QString());
            field("fnum")->setAsString(fnum);
            field("onum")->setAsString(onum);
            field("dnum")->setAsString(dnum);
            field("list")->setAsInteger(qint64(sheet) + 1); // 65535 gives 65536
            field("media_type")->setAsInteger(1);
            field("date_func")->setAsString(QStringLiteral("="));
            field("date_scan")->setAsDateTime(Shell::instance().now());
        },
        {copy});
    return true;
}

bool TDBMod::ScanToDocument(bool UseDriverUI, qint8 SourceIndex, quint16 Dpi, qint16 Rotation, bool UseFrame,
                            quint16 FrameLeft, quint16 FrameRight, quint16 FrameTop, quint16 FrameBottom,
                            Tasks::Progress* Progress)
{
    std::optional<QImage> page =
        acquirePage(UseDriverUI, SourceIndex, Dpi, UseFrame, FrameLeft, FrameRight, FrameTop, FrameBottom, Progress);
    if (!page)
        return false;
    const PhotoCopy copy = EncodeScannedPage(std::move(*page), Rotation);
    if (!keepsGoingToStore(Progress))
        return false;
    StoreCopies({copy});
    return true;
}
