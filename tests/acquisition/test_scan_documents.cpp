// Scanned pages become documents and copies, with SANE's `test` devices: the new
// document's place after the current one, the frame and the turn, the thumbnail
// rule, nothing written for a cancelled scan or a refused copy; and the scan
// set-up dialog's turn, frame and resolution.
#include "Catalog/Card/ScanFrmUnit.h"
#include "Catalog/Data/DBModUnit.h"
#include "Platform/Data/DbError.h"
#include "Platform/Imaging/ImageReader.h"
#include "Platform/Imaging/ImageRotation.h"
#include "Platform/Scanning/ScanSession.h"
#include "Platform/Scanning/Scanner.h"
#include "Platform/Shell/ScriptedShell.h"
#include "Platform/Tasks/Progress.h"
#include "Platform/Widgets/ImageView.h"
#include "support/CatalogFixture.h"
#include "support/SaneTestDevices.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

using TestSupport::SaneTestDevices;

namespace {

const QDateTime Now(QDate(2024, 5, 6), QTime(7, 8, 9));
const QStringList WhitePages{QStringLiteral("mode Color"), QStringLiteral("test-picture \"Solid white\"")};

// The frame of a preview 150 × 75 pixels from its top left corner: 2 × 1 inches.
constexpr quint16 FrameRight = 150, FrameBottom = 75;

// Looks the option up by name on scanner 0 of the shared scan session and sets it there. A test
// must set its options before it starts the scan, because the scan reads the device as it stands.
void setOption(const char* name, const QVariant& value)
{
    Scanning::Scanner& scanner = Scanning::ScanSession::instance().scanner(0);
    scanner.setValue(scanner.optionIndex(name), value);
}

// Answers the next modal dialog (the device's settings) with the given button.
void answerNextDialog(const char* button)
{
    // A zero timer fires only once an event loop runs, which here is the one inside the dialog's
    // own exec. That lets the caller arm the answer before it makes the blocking scan call. The
    // button is found by its object name.
    QTimer::singleShot(0, [button] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        dialog->findChild<QAbstractButton*>(QLatin1String(button))->click();
    });
}

// Cancels a scan at one moment of its work, as the user's "Отмена" would.
class CancellingProgress : public Tasks::Progress {
public:
    // BeforeReading and WhileReading are triggered by the test itself; OncePageRead and
    // WhileStoring are triggered from inside the work through the two overrides below.
    enum Moment { BeforeReading, WhileReading, OncePageRead, WhileStoring };
    explicit CancellingProgress(Moment moment) : m_moment(moment) {}
    // Counts how often the work passed its point of no return. The tests expect 1 when the page
    // was stored and 0 when the scan was cancelled before that point.
    int pointsOfNoReturn = 0;

    // The work looks for the user's input once the page is read and encoded.
    void keepAlive() override
    {
        // Only the OncePageRead moment cancels here; the other moments ignore the keep-alive call.
        if (m_moment == OncePageRead)
            cancel();
    }

protected:
    // Called once storing has begun. A cancel made here (WhileStoring) must be refused, so the
    // page is still stored whole.
    void pointOfNoReturnPassed() override
    {
        ++pointsOfNoReturn;
        if (m_moment == WhileStoring)
            cancel();
    }

private:
    Moment m_moment;
};

} // namespace

class ScanDocumentsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestSupport::CatalogFixture> fixture;
    // The SANE test devices stand in for real scanners. They are rebuilt for each test in init,
    // with two devices and the WhitePages options.
    std::unique_ptr<SaneTestDevices> sane;
    // Records message boxes, answers expected warnings and errors, and gives the code the fixed
    // clock. useShell installs it for as long as it lives.
    std::unique_ptr<ScriptedShell> shell;
    std::unique_ptr<ScopedShell> useShell;
    // Borrowed from the fixture, which owns it. It is valid only between init and cleanup.
    TDBMod* mod = nullptr;

    QString scalar(const QString& sql) const { return fixture->scalar(sql); }
    // Runs COUNT(*) on the named table through the fixture. Only literal table names from this
    // file are passed in.
    int count(const char* table) const { return scalar(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)).toInt(); }
    // Reads a field of the current myDocs record. After a scan that is the document the scan
    // created or filled.
    QString doc(const char* name) const { return mod->myDocs->fieldByName(QLatin1String(name))->asString(); }

    // Appends a document and posts it, so it becomes the current record that a new scan follows.
    // The caption "Приказ" lets tests see whether a caption is carried over.
    void addDocument(const QString& fnum, const QString& onum, const QString& dnum, int list)
    {
        mod->myDocs->append();
        mod->myDocs->fieldByName(QStringLiteral("fnum"))->setAsString(fnum);
        mod->myDocs->fieldByName(QStringLiteral("onum"))->setAsString(onum);
        mod->myDocs->fieldByName(QStringLiteral("dnum"))->setAsString(dnum);
        mod->myDocs->fieldByName(QStringLiteral("list"))->setAsInteger(list);
        mod->myDocs->fieldByName(QStringLiteral("caption"))->setAsString(QStringLiteral("Приказ"));
        mod->myDocs->post();
    }

    bool scanNew(bool driverUI = false, bool frame = true, qint16 rotation = 0)
    {
        // Scanner 0 at 150 dpi. The frame edges are left 0, right FrameRight, top 0 and bottom
        // FrameBottom, in preview pixels.
        return mod->ScanNewDocument(driverUI, 0, 150, rotation, frame, 0, FrameRight, 0, FrameBottom);
    }

    // The stored page and thumbnail of the newest copy.
    QImage storedPage() const
    {
        // The image column comes back as hex text through scalar and is turned back into bytes
        // before decoding. ORDER BY id DESC picks the copy written last.
        return Imaging::ImageReader::read(
            QByteArray::fromHex(scalar(QStringLiteral("SELECT HEX(image) FROM photos ORDER BY id DESC LIMIT 1")).toLatin1()));
    }
    QImage storedThumbnail() const
    {
        return Imaging::ImageReader::read(
            QByteArray::fromHex(scalar(QStringLiteral("SELECT HEX(thumb) FROM photos ORDER BY id DESC LIMIT 1")).toLatin1()));
    }

private slots:
    void init()
    {
        // Each test gets a fresh catalog, fresh devices and a fresh shell, so no record, option or
        // recorded call leaks between tests.
        fixture = std::make_unique<TestSupport::CatalogFixture>();
        mod = fixture->mod();
        sane = std::make_unique<SaneTestDevices>(2, WhitePages);
        shell = std::make_unique<ScriptedShell>();
        // A fixed clock lets date_scan be compared exactly with Now.
        shell->setNow(Now);
        useShell = std::make_unique<ScopedShell>(*shell);
        // myDocs must be open before addDocument appends to it or a scan reads the current record.
        mod->myDocs->open();
    }

    void cleanup()
    {
        // Teardown runs in reverse of init: the shell is uninstalled before the devices and the
        // catalog go.
        useShell.reset();
        sane.reset();
        fixture.reset();
    }

    void frameEdgesBecomeInches()
    {
        // Each preview pixel counts as 0.0133 inch. Left 75 px gives 75 × 0.0133 = 0.9975, right
        // 600 px gives 7.98, and bottom 1 px gives 0.0133.
        const QRectF frame = TDBMod::ScanFrameInches(75, 600, 0, 1);
        QCOMPARE(frame.left(), 0.9975);
        QCOMPARE(frame.right(), 7.98); // 0.0133 a pixel, not 1/75
        QCOMPARE(frame.top(), 0.0);
        QCOMPARE(frame.bottom(), 0.0133);
    }

    void scannedPagesGetThumbnailsOf280()
    {
        QImage page(2480, 3508, QImage::Format_Grayscale8);
        page.fill(200);
        // The option is switched on before encoding, so the check below shows that
        // EncodeScannedPage leaves it untouched.
        mod->imgIO.setJpegOptimizedHuffman(true);
        const TDBMod::PhotoCopy upright = mod->EncodeScannedPage(page, 0);
        // The longer side becomes 280 and the shorter one follows the page's proportion. 2480 ×
        // 280 / 3508 ≈ 197.9, and the test expects 197.
        QCOMPARE(Imaging::ImageReader::read(upright.thumb).size(), QSize(197, 280));
        // A turn of 90 swaps width and height of both the page and the thumbnail.
        const TDBMod::PhotoCopy turned = mod->EncodeScannedPage(page, 90);
        QCOMPARE(Imaging::ImageReader::read(turned.image).size(), QSize(3508, 2480));
        QCOMPARE(Imaging::ImageReader::read(turned.thumb).size(), QSize(280, 197));
        // The quality stays on the writer; the Huffman option is left as it was.
        QCOMPARE(mod->imgIO.jpegSettings().quality(), 80);
        QVERIFY(mod->imgIO.jpegSettings().optimizedHuffman());
    }

    // A portrait page with a black top left corner, turned as the scan is.
    void pagesAreTurnedCounterClockwise_data()
    {
        QTest::addColumn<int>("rotation");
        QTest::addColumn<QPoint>("blackAt"); // in the stored 60 × 40 or 40 × 60 page
        QTest::newRow("0") << 0 << QPoint(2, 2);
        // Turning counter-clockwise by 90 moves the 8 × 8 black corner of the 40 × 60 portrait
        // page to the bottom left of the 60 × 40 result, so rows 32 to 39 hold it and (2, 37) is
        // inside.
        QTest::newRow("90: landscape, corner to the bottom left") << 90 << QPoint(2, 37);
        QTest::newRow("-90: corner to the top right") << -90 << QPoint(57, 2);
        QTest::newRow("180") << 180 << QPoint(37, 57);
        QTest::newRow("-180 is 180") << -180 << QPoint(37, 57);
    }
    void pagesAreTurnedCounterClockwise()
    {
        QFETCH(int, rotation);
        QFETCH(QPoint, blackAt);
        QImage page(40, 60, QImage::Format_RGB888);
        page.fill(Qt::white);
        // An 8 × 8 black block sits at the top left. The sample points above lie 2 pixels inside
        // it after each turn.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                page.setPixelColor(x, y, Qt::black);
        const QImage stored = Imaging::ImageReader::read(mod->EncodeScannedPage(page, qint16(rotation)).image);
        // In C++, -90 % 180 is -90, which is non-zero, so the page is landscape. -180 % 180 is 0,
        // so it stays portrait.
        QCOMPARE(stored.size(), rotation % 180 ? QSize(60, 40) : QSize(40, 60));
        // A grey level under 60 allows for the softening that JPEG encoding gives the block's
        // edges.
        QVERIFY(qGray(stored.pixel(blackAt)) < 60);
    }

    void newDocumentFollowsTheCurrentOne_data()
    {
        QTest::addColumn<int>("sheet");
        QTest::addColumn<int>("next");
        QTest::newRow("sheet 12") << 12 << 13;
        // Sheet 65535 must become 65536, so the sheet number is not held in 16 bits.
        QTest::newRow("sheet 65535") << 65535 << 65536;
    }
    void newDocumentFollowsTheCurrentOne()
    {
        QFETCH(int, sheet);
        QFETCH(int, next);
        addDocument(QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("7"), sheet);
        QVERIFY(scanNew());
        QCOMPARE(count("documents"), 2);
        QCOMPARE(doc("fnum"), QStringLiteral("3"));
        QCOMPARE(doc("onum"), QStringLiteral("1"));
        QCOMPARE(doc("dnum"), QStringLiteral("7"));
        QCOMPARE(doc("list").toInt(), next);
        QCOMPARE(doc("doctype"), QStringLiteral("6"));
        // The new document takes its file, inventory and case numbers from the current one, but
        // not its caption or date.
        QCOMPARE(doc("caption"), QString());
        QVERIFY(mod->myDocs->fieldByName(QStringLiteral("doc_date"))->isNull());
        // file is 1 once a document has a stored copy. The cancelled and refused cases expect 0.
        QCOMPARE(doc("file"), QStringLiteral("1"));
        QCOMPARE(mod->myDocs->fieldByName(QStringLiteral("date_scan"))->asDateTime(), Now);
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM photos WHERE format = 1 AND doc_id = ") + doc("id")),
                 QStringLiteral("1"));
        // The 2 × 1 inch frame at 150 dpi, white as the device's picture.
        const QImage page = storedPage();
        // 150 px × 0.0133 = 1.995 inch, and at 150 dpi that is about 299 px. 75 px gives about 150
        // px. A tolerance of 2 allows for the device's rounding.
        QVERIFY2(qAbs(page.width() - 299) <= 2 && qAbs(page.height() - 150) <= 2, qPrintable(QString("%1 x %2").arg(page.width()).arg(page.height())));
        QCOMPARE(page.pixelColor(10, 10), QColor(Qt::white));
        // The scanned page is wider than it is high, so its width is the side set to 280.
        QCOMPARE(storedThumbnail().width(), 280); // wide: the 280 rule
    }

    void withoutCurrentDocumentTheAddressIsEmpty()
    {
        // Without a current record the address fields stay empty and the sheet starts at 1.
        QVERIFY(scanNew());
        QCOMPARE(doc("fnum"), QString());
        QCOMPARE(doc("list"), QStringLiteral("1"));
    }

    // The frame of one scan does not stay for the next; the device's own dialog
    // takes the whole bed whatever the frame says.
    void areaOfEachScan_data()
    {
        QTest::addColumn<bool>("driverUI");
        QTest::addColumn<bool>("frame");
        QTest::addColumn<bool>("whole");
        QTest::newRow("frame") << false << true << false;
        QTest::newRow("no frame after a frame") << false << false << true;
        QTest::newRow("device's dialog ignores the frame") << true << true << true;
    }
    void areaOfEachScan()
    {
        QFETCH(bool, driverUI);
        QFETCH(bool, frame);
        QFETCH(bool, whole);
        // The first scan always uses a frame, so each row shows whether that frame carries over
        // into the second scan.
        QVERIFY(scanNew(false, true));
        // If a check fails while the device's dialog is still open, the guard closes it so the
        // next test does not start under a modal window.
        auto close = qScopeGuard([] {
            if (auto* open = QApplication::activeModalWidget())
                open->close();
        });
        if (driverUI)
            answerNextDialog("btnScan");
        QVERIFY(scanNew(driverUI, frame));
        // 300 / 25.4 × 150 ≈ 1771.7, so the whole bed is about 1772 px wide, against 299 px for
        // the frame.
        const int bed = qRound(300 / 25.4 * 150); // the test devices' 300 mm at 150 dpi
        QVERIFY(qAbs(storedPage().width() - (whole ? bed : 299)) <= 2);
    }

    void cancelledScansWriteNothing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("intoCurrent");
        for (const bool into : {false, true}) {
            const char* what = into ? "into the document" : "new document";
            // Each way of cancelling is tried both for a new document and for adding a copy to the
            // current document.
            QTest::addRow("%s, device's dialog cancelled", what) << "dialog" << into;
            QTest::addRow("%s, reading cancelled", what) << "cancel" << into;
            QTest::addRow("%s, feeder empty", what) << "no documents" << into;
        }
    }
    void cancelledScansWriteNothing()
    {
        QFETCH(QString, how);
        QFETCH(bool, intoCurrent);
        addDocument(QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("7"), 1);
        bool driverUI = false;
        if (how == QLatin1String("dialog")) {
            driverUI = true;
            answerNextDialog("btnCancel");
        } else if (how == QLatin1String("cancel")) {
            // A read limit of 512 bytes with a read delay slows reading enough that the 150 ms
            // timer fires while the device is still reading.
            setOption("read-limit", true);
            setOption("read-limit-size", 512);
            setOption("read-delay", true);
            setOption("read-delay-duration", 100000);
            QTimer::singleShot(150, [] { Scanning::ScanSession::cancelActiveScan(); });
        } else {
            // The device then reports that its feeder is empty instead of returning a page.
            setOption("read-return-value", QStringLiteral("SANE_STATUS_NO_DOCS"));
        }
        const bool scanned = intoCurrent ? mod->ScanToDocument(driverUI, 0, 150, 0, false, 0, 0, 0, 0)
                                         : mod->ScanNewDocument(driverUI, 0, 150, 0, false, 0, 0, 0, 0);
        QVERIFY(!scanned);
        QCOMPARE(count("documents"), 1);
        QCOMPARE(count("photos"), 0);
        // The current document keeps file 0. The Browse check below shows that no half-made append
        // or edit was left open.
        QCOMPARE(scalar(QStringLiteral("SELECT file FROM documents")), QStringLiteral("0"));
        QCOMPARE(mod->myDocs->state(), Data::Query::State::Browse);
    }

    // "Отмена" at any moment of a scan stores nothing: before the reading, while
    // the device reads, once the page is read (a click that waited while the
    // page was encoded, taken when the work looks before storing); only a
    // cancel once the storing began is refused, and the page is stored whole.
    void cancelAtAnyMomentStoresNothing_data()
    {
        QTest::addColumn<int>("moment");
        QTest::addColumn<bool>("intoCurrent");
        for (const bool into : {false, true}) {
            const char* what = into ? "into the document" : "new document";
            QTest::addRow("%s, before the reading", what) << int(CancellingProgress::BeforeReading) << into;
            QTest::addRow("%s, while reading", what) << int(CancellingProgress::WhileReading) << into;
            QTest::addRow("%s, once the page is read", what) << int(CancellingProgress::OncePageRead) << into;
            QTest::addRow("%s, while storing", what) << int(CancellingProgress::WhileStoring) << into;
        }
    }
    void cancelAtAnyMomentStoresNothing()
    {
        QFETCH(int, moment);
        QFETCH(bool, intoCurrent);
        addDocument(QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("7"), 1);
        CancellingProgress progress{CancellingProgress::Moment(moment)};
        if (moment == CancellingProgress::BeforeReading) {
            // The scan is handed a progress that is already cancelled, so it must stop before any
            // reading.
            progress.cancel();
        } else if (moment == CancellingProgress::WhileReading) {
            setOption("read-limit", true);
            setOption("read-limit-size", 512);
            setOption("read-delay", true);
            setOption("read-delay-duration", 100000);
            // The cancel arrives from the timer while the slowed reading is still in progress.
            QTimer::singleShot(150, [&progress] { progress.cancel(); });
        }
        const bool scanned = intoCurrent ? mod->ScanToDocument(false, 0, 150, 0, false, 0, 0, 0, 0, &progress)
                                         : mod->ScanNewDocument(false, 0, 150, 0, false, 0, 0, 0, 0, &progress);
        const bool stored = moment == CancellingProgress::WhileStoring;
        // Only the WhileStoring row stores a page: its cancel is refused, so isCancelled stays
        // false and exactly one point of no return is counted.
        QCOMPARE(scanned, stored);
        QCOMPARE(progress.isCancelled(), !stored);
        QCOMPARE(progress.pointsOfNoReturn, stored ? 1 : 0);
        // A stored scan into the current document adds a copy but no document.
        QCOMPARE(count("documents"), stored && !intoCurrent ? 2 : 1);
        QCOMPARE(count("photos"), stored ? 1 : 0);
        QCOMPARE(mod->myDocs->state(), Data::Query::State::Browse);
    }

    void scanIntoADocumentMarksIt()
    {
        addDocument(QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("7"), 4);
        // Scanning into an existing document sets its file flag and scan date and keeps its
        // caption.
        QVERIFY(mod->ScanToDocument(false, 0, 150, 0, true, 0, FrameRight, 0, FrameBottom));
        QCOMPARE(count("documents"), 1);
        QCOMPARE(count("photos"), 1);
        QCOMPARE(scalar(QStringLiteral("SELECT file FROM documents")), QStringLiteral("1"));
        QCOMPARE(mod->myDocs->fieldByName(QStringLiteral("date_scan"))->asDateTime(), Now);
        QCOMPARE(doc("caption"), QStringLiteral("Приказ"));
    }

    void unknownScannerIsRefused()
    {
        try {
            // Scanner index 5 lies outside the two test devices. The call must throw before any
            // document is appended.
            mod->ScanNewDocument(false, 5, 150, 0, false, 0, 0, 0, 0);
            QFAIL("a scanner outside the list was used");
        } catch (const std::exception& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Сканер не выбран"));
        }
        QCOMPARE(count("documents"), 0);
    }

    // The database refuses the copy: the new document goes with it.
    void refusedCopyLeavesNoDocument()
    {
        addDocument(QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("7"), 1);
        // The trigger makes every insert into photos fail. The scan must then roll back the
        // document it appended and leave the current one as it was.
        mod->MyServer->execute(QStringLiteral("CREATE TRIGGER photos_refuse BEFORE INSERT ON photos FOR EACH ROW "
                                              "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'No space left on device'"));
        QVERIFY_THROWS_EXCEPTION(std::exception, scanNew());
        QCOMPARE(count("documents"), 1);
        QCOMPARE(count("photos"), 0);
        QCOMPARE(mod->myDocs->state(), Data::Query::State::Browse);
        // recordCount checks the dataset in memory, not just the table, for a leftover appended
        // row.
        QCOMPARE(mod->myDocs->recordCount(), 1);
    }

    // A copy larger than the server takes is refused before anything is written,
    // with the limit named.
    void copyLargerThanTheServerTakesIsRefused()
    {
        addDocument(QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("7"), 1);
        QVERIFY(mod->CopySizeLimit() > 1000LL * 1024 * 1024); // the embedded server takes 1 GB
        // This lowers the server's packet limit to 1 MiB. The guard puts back the 1 GiB
        // (1073741824) value even if a check fails.
        mod->MyServer->execute(QStringLiteral("SET GLOBAL max_allowed_packet = 1048576"));
        auto restore = qScopeGuard([&] { mod->MyServer->execute(QStringLiteral("SET GLOBAL max_allowed_packet = 1073741824")); });
        TDBMod::PhotoCopy copy;
        // 2 << 20 is 2 MiB, twice the lowered limit. The message is expected to name the copy as
        // 2.0 МБ and the limit as 0.9 МБ.
        copy.image = QByteArray(2 << 20, 'x');
        copy.extension = QStringLiteral("pdf");
        try {
            mod->StoreCopies({copy});
            QFAIL("a copy larger than the server takes was stored");
        } catch (const Data::DbError& e) {
            QVERIFY2(e.message().contains(QStringLiteral("2.0 МБ")) && e.message().contains(QStringLiteral("0.9 МБ")),
                     qPrintable(e.message()));
        }
        // No photo row is written and the document's file stays 0, so the size is checked before
        // any write.
        QCOMPARE(count("photos"), 0);
        QCOMPARE(scalar(QStringLiteral("SELECT file FROM documents")), QStringLiteral("0"));
    }

    // ---- the scan set-up dialog --------------------------------------------------------

    void turnsCycle_data()
    {
        QTest::addColumn<QString>("presses"); // L counter-clockwise, R clockwise
        QTest::addColumn<QList<int>>("rotations");
        // Each turn adds or takes 90 and stays within -180 to 180. Counter-clockwise from 90 gives
        // 180 and then -90; clockwise from -90 gives -180 and then 90. So whether 180 or -180 is
        // reached depends on the direction.
        QTest::newRow("counter-clockwise") << "LLLL" << QList<int>{90, 180, -90, 0};
        QTest::newRow("clockwise") << "RRRR" << QList<int>{-90, -180, 90, 0};
        QTest::newRow("back and forth") << "LRRL" << QList<int>{90, 0, -90, 0};
    }
    void turnsCycle()
    {
        QFETCH(QString, presses);
        QFETCH(QList<int>, rotations);
        qint16 rotation = 0;
        for (int i = 0; i < presses.size(); ++i) {
            rotation = presses[i] == QLatin1Char('L') ? TScanFrm::TurnedCCW(rotation) : TScanFrm::TurnedCW(rotation);
            QCOMPARE(int(rotation), rotations[i]);
        }
    }

    void frameOnTheUnturnedPage_data()
    {
        QTest::addColumn<int>("rotation");
        QTest::addColumn<QSize>("shown");
        QTest::addColumn<QList<int>>("frame"); // left, right, top, bottom
        const QRect selection(QPoint(100, 50), QPoint(299, 199)); // (100, 50)–(300, 200)
        QTest::newRow("0") << 0 << QSize(638, 877) << QList<int>{100, 300, 50, 200};
        QTest::newRow("90: A4 turned once") << 90 << QSize(877, 638) << QList<int>{438, 588, 100, 300};
        QTest::newRow("-90") << -90 << QSize(877, 638) << QList<int>{50, 200, 577, 777};
        QTest::newRow("180") << 180 << QSize(638, 877) << QList<int>{338, 538, 677, 827};
        QTest::newRow("-180") << -180 << QSize(638, 877) << QList<int>{338, 538, 677, 827};
    }
    void frameOnTheUnturnedPage()
    {
        QFETCH(int, rotation);
        QFETCH(QSize, shown);
        QFETCH(QList<int>, frame);
        // The QRect corners (100, 50) and (299, 199) are inclusive, so the edges are 100–300 and
        // 50–200. For 90, the unturned page is 638 wide: left = 638 − 200 = 438, right = 638 − 50
        // = 588, and top/bottom take x: 100 and 300. For -90, top = 877 − 300 = 577 and bottom =
        // 877 − 100 = 777.
        const TScanFrm::Frame f = TScanFrm::UnturnedFrame(QRect(QPoint(100, 50), QPoint(299, 199)), shown, qint16(rotation));
        QCOMPARE((QList<int>{f.left, f.right, f.top, f.bottom}), frame);
    }

    void dialogPreviewsTurnsAndFrames()
    {
        TScanFrm dialog;
        int result = -1;
        QTimer::singleShot(0, [&] {
            // The guard ends the dialog if a check fails, so exec returns instead of blocking the
            // test run.
            auto close = qScopeGuard([&] { if (dialog.isVisible()) dialog.done(0); }); // whatever fails
            QTRY_VERIFY(!dialog.imgPrev->image().isNull());
            QCOMPARE(dialog.cbSource->count(), 2);
            QCOMPARE(dialog.windowTitle(), QStringLiteral("Настройте параметры сканирования"));
            const QImage unturned = dialog.imgPrev->image();
            // 300 / 25.4 × 75 ≈ 885.8, so the first preview covers the whole bed at 75 dpi.
            QVERIFY(qAbs(unturned.width() - 886) <= 1); // the whole 300 mm bed at 75 dpi
            dialog.imgPrev->setSelection(QRect(10, 10, 50, 50));
            dialog.btnRotateCCW->click();
            QVERIFY(!dialog.imgPrev->hasSelection()); // turning drops the frame
            QCOMPARE(dialog.FRotation, qint16(90));
            QCOMPARE(dialog.imgPrev->image(), Imaging::ImageRotation::rotated(unturned, 90));
            // A new preview is shown turned too.
            dialog.btnPreview->click();
            QCOMPARE(dialog.imgPrev->image(), Imaging::ImageRotation::rotated(unturned, 90));
            dialog.imgPrev->setSelection(QRect(QPoint(100, 50), QPoint(299, 199)));
            // Button 3 of the resolution group is expected to give 1200 dpi, and button 0 below
            // gives 150.
            dialog.rgDPIButtons->button(3)->click();
            dialog.btnOk->click();
        });
        result = dialog.exec();
        QCOMPARE(result, 1);
        QCOMPARE(dialog.FDpi, quint16(1200));
        QVERIFY(dialog.FUseFrame);
        const int H = dialog.imgPrev->image().height();
        // The frame is chosen on the preview turned 90. H is the turned height, which is the
        // unturned width, so left = H − 200 and right = H − 50. Top and bottom take the x edges
        // 100 and 300.
        QCOMPARE(dialog.FFrameLeft, quint16(H - 200));
        QCOMPARE(dialog.FFrameRight, quint16(H - 50));
        QCOMPARE(dialog.FFrameTop, quint16(100));
        QCOMPARE(dialog.FFrameBottom, quint16(300));

        // Shown again: the turn starts at 0; OK without a frame (or with one of
        // a single pixel) scans the whole bed and keeps the edges.
        for (const QRect& selection : {QRect(), QRect(5, 5, 1, 80)}) {
            QTimer::singleShot(0, [&] {
                auto close = qScopeGuard([&] { if (dialog.isVisible()) dialog.done(0); }); // whatever fails
                QTRY_VERIFY(dialog.btnPreview->isEnabled());
                // Each time the dialog is shown again, the turn starts at 0 whatever it was the
                // last time.
                QTRY_COMPARE(dialog.FRotation, qint16(0));
                dialog.imgPrev->setSelection(selection);
                dialog.rgDPIButtons->button(0)->click();
                dialog.btnOk->click();
            });
            QCOMPARE(dialog.exec(), 1);
            QCOMPARE(dialog.FDpi, quint16(150));
            QVERIFY(!dialog.FUseFrame);
            // Without a usable frame, FUseFrame is off but the earlier edges stay as they were.
            // FFrameTop still holds 100.
            QCOMPARE(dialog.FFrameTop, quint16(100));
        }
    }

    void dialogWithoutScanners()
    {
        // The devices are replaced before the dialog is built, so the dialog finds no scanner at
        // all.
        sane = std::make_unique<SaneTestDevices>(0);
        shell->expectWarning(QStringLiteral("Не обнаружено ни одного сканера"));
        TScanFrm dialog;
        QTimer::singleShot(0, [&] {
            auto close = qScopeGuard([&] { if (dialog.isVisible()) dialog.done(0); }); // whatever fails
            // The warning is shown once, and both OK and Preview stay disabled. Cancel then makes
            // exec return 2.
            QTRY_COMPARE(shell->calls(ScriptedShell::Call::Kind::Message).size(), 1);
            QTRY_VERIFY(!dialog.btnOk->isEnabled());
            QVERIFY(!dialog.btnPreview->isEnabled());
            dialog.btnCancel->click();
        });
        QCOMPARE(dialog.exec(), 2);
        const ScriptedShell::Call box = shell->calls(ScriptedShell::Call::Kind::Message).first();
        QCOMPARE(box.text, QStringLiteral("Не обнаружено ни одного сканера, подключенного к компьютеру!\n"
                                          "Убедитесь, что сканер включен, а также проверьте его подключение к компьютеру"));
        QCOMPARE(box.caption, QStringLiteral("Внимание"));
        QCOMPARE(box.icon, Shell::Icon::Warning);
        QCOMPARE(dialog.cbSource->itemText(0), QStringLiteral("Сканер не подключен"));
    }

    void previewFailureLeavesTheDialogUsable()
    {
        // Every read reports a paper jam, so the first preview fails. The error is expected to
        // contain "застряла".
        setOption("read-return-value", QStringLiteral("SANE_STATUS_JAMMED"));
        shell->expectError(QStringLiteral("застряла"));
        TScanFrm dialog;
        QTimer::singleShot(0, [&] {
            auto close = qScopeGuard([&] { if (dialog.isVisible()) dialog.done(0); }); // whatever fails
            // After the error is shown, OK and Preview must still be enabled, and OK returns 1
            // even without a preview.
            QTRY_COMPARE(shell->expectedErrorsLeft(), 0);
            QVERIFY(dialog.btnOk->isEnabled());
            QVERIFY(dialog.btnPreview->isEnabled());
            dialog.btnOk->click();
        });
        QCOMPARE(dialog.exec(), 1);
    }
};

QTEST_MAIN(ScanDocumentsTest)
#include "test_scan_documents.moc"
