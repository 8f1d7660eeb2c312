// What a SIGKILL leaves behind. A program killed at random moments while it
// imports files, single pages and multi-page TIFFs, while it adds and deletes a
// document's copies, or during its very first run, leaves a catalogue that
// opens, holds every document it reported as stored, each with a copy for every
// page of its file and none with only some, whose documents are marked as
// having copies exactly when they have some, and whose every table checks clean.
#include "CatalogueChild.h"
#include "support/SaneTestDevices.h"
#include "support/TestImages.h"

#include <QHash>
#include <QImage>
#include <QMap>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

namespace {

// A document as a fresh run finds it: how many copies it has, and the fund
// number its file's name gave it.
struct StoredDocument {
    int copies = 0;
    QString fund;
};

} // namespace

class CrashSafetyTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QStringList m_files;
    QHash<QString, int> m_pages; // of each file, by the fund number in its name

    // Verifies the catalogue of the program folder as a fresh run finds it and
    // returns its documents by id.
    QMap<qint64, StoredDocument> checkedCatalogue(const QString& folder)
    {
        CatalogueChild check({QStringLiteral("check"), folder});
        const bool ended = check.finish();
        const QString transcript = QString::fromUtf8(check.transcript());
        [&] {
            QVERIFY2(ended, qPrintable(transcript));
            QCOMPARE(check.values(QStringLiteral("orphans")), QStringList{QStringLiteral("0")});
            QCOMPARE(check.values(QStringLiteral("unmarked")), QStringList{QStringLiteral("0")});
            QCOMPARE(check.values(QStringLiteral("strays")), QStringList{QStringLiteral("0")});
            const QStringList tables = check.values(QStringLiteral("table"));
            QVERIFY2(tables.size() >= 6, qPrintable(transcript));
            for (const QString& table : tables)
                QVERIFY2(table.endsWith(QLatin1String(" OK")), qPrintable(table));
            for (const QString& engine : check.values(QStringLiteral("engine")))
                QVERIFY2(engine.endsWith(QLatin1String(" InnoDB")), qPrintable(engine));
        }();
        QMap<qint64, StoredDocument> documents;
        for (const QString& line : check.values(QStringLiteral("document"))) {
            const QStringList fields = line.split(QLatin1Char(' ')); // id, copies, fund (maybe empty)
            documents.insert(fields.value(0).toLongLong(), {fields.value(1).toInt(), fields.value(2)});
        }
        return documents;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // A file stored as it is, large enough that storing it takes a while, and
        // a page that is re-encoded: the kills land in both.
        QFile pdf(m_dir.filePath(QStringLiteral("ф.1.оп.2.д.3.л.4.Акт.pdf")));
        QVERIFY(pdf.open(QIODevice::WriteOnly));
        QByteArray bytes(2 << 20, Qt::Uninitialized);
        QRandomGenerator(1).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        pdf.write(bytes);
        pdf.close();
        QImage page(1200, 900, QImage::Format_RGB32);
        QRandomGenerator(2).fillRange(reinterpret_cast<quint32*>(page.bits()), int(page.sizeInBytes() / 4));
        const QString jpg = m_dir.filePath(QStringLiteral("ф.5.оп.6.д.7.л.8.Приказ.jpg"));
        QVERIFY(page.save(jpg, "JPEG", 90));
        // Multi-page scans between them. Their pages are small and full of detail,
        // so that storing the copies takes a good part of each import (measured:
        // with a commit after a document's first copy, 11 runs of 12 found a
        // document with only some of its pages).
        const QString inventory = m_dir.filePath(QStringLiteral("ф.3.оп.1.д.9.л.1.Опись.tif"));
        const QString letters = m_dir.filePath(QStringLiteral("ф.7.оп.2.д.4.л.1.Переписка.tif"));
        auto pages = [](int count) {
            QList<TestSupport::TiffPage> pages;
            for (int i = 0; i < count; ++i)
                pages.append({QSize(300, 420), 30 + 20 * i, 127});
            return pages;
        };
        TestSupport::writeTiff(inventory, pages(6));
        TestSupport::writeTiff(letters, pages(10));
        m_files = {pdf.fileName(), inventory, jpg, letters};
        m_pages = {{QStringLiteral("1"), 1}, {QStringLiteral("3"), 6}, {QStringLiteral("5"), 1}, {QStringLiteral("7"), 10}};
    }

    void importKilledAtRandomMoments()
    {
        const QString folder = makeFolder(m_dir, QStringLiteral("import"));
        CatalogueChild create({QStringLiteral("create"), folder});
        QVERIFY2(create.finish(), create.transcript().constData());

        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        const int kills = 8;
        QSet<qint64> reported;
        for (int k = 0; k < kills; ++k) {
            // Each child starts at another file, so that every kind of file is
            // stored early in some child's life, not only after the others.
            const qsizetype first = k % m_files.size();
            CatalogueChild child(QStringList{QStringLiteral("import"), folder} + m_files.mid(first)
                                 + m_files.first(first));
            QVERIFY2(child.waitFor(QStringLiteral("ready")), child.transcript().constData());
            QThread::msleep(random.bounded(50, 600));
            child.kill();
            QVERIFY2(child.values(QStringLiteral("error")).isEmpty(), child.transcript().constData());
            for (const QString& id : child.values(QStringLiteral("done")))
                reported.insert(id.toLongLong());
        }
        QVERIFY2(reported.size() >= kills, "the children must have been killed while importing");

        const QMap<qint64, StoredDocument> stored = checkedCatalogue(folder);
        if (QTest::currentTestFailed())
            return;
        QMap<int, int> documentsOfPages; // how many documents have so many pages
        for (auto document = stored.cbegin(); document != stored.cend(); ++document) {
            const int pages = m_pages.value(document->fund); // none for the one the first run made
            QVERIFY2(document->copies == pages,
                     qPrintable(QStringLiteral("seed %1: document %2 (ф. %3) has %4 copies of %5 pages")
                                    .arg(seed)
                                    .arg(document.key())
                                    .arg(document->fund)
                                    .arg(document->copies)
                                    .arg(pages)));
            if (pages > 0)
                ++documentsOfPages[pages];
        }
        const QList<qint64> kept = stored.keys();
        QStringList missing;
        for (const qint64 id : reported - QSet<qint64>(kept.begin(), kept.end()))
            missing << QString::number(id);
        QVERIFY2(missing.isEmpty(),
                 qPrintable(QStringLiteral("seed %1: reported but missing: %2").arg(seed).arg(missing.join(QLatin1Char(' ')))));

        QStringList byPages;
        int imported = 0;
        for (auto count = documentsOfPages.cbegin(); count != documentsOfPages.cend(); ++count) {
            byPages << QStringLiteral("%1 of %2 pages").arg(count.value()).arg(count.key());
            imported += count.value();
        }
        qInfo("%d kills, %lld documents reported stored, %d imported documents checked whole: %s (seed %u)", kills,
              qint64(reported.size()), imported, qPrintable(byPages.join(QStringLiteral(", "))), seed);
        QVERIFY2(!documentsOfPages.isEmpty() && documentsOfPages.lastKey() > 1, "a multi-page document must have been stored");
    }

    // Adding a copy marks its document and deleting the last one unmarks it, each
    // in the copy's transaction: a kill between the two statements changes neither.
    void copiesAddedAndDeletedKilled()
    {
        const QString folder = makeFolder(m_dir, QStringLiteral("copies"));
        CatalogueChild create({QStringLiteral("create"), folder});
        QVERIFY2(create.finish(), create.transcript().constData());

        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        // A small file, so that the two statements of each change take most of the time.
        QFile note(m_dir.filePath(QStringLiteral("note.txt")));
        QVERIFY(note.open(QIODevice::WriteOnly));
        note.write("a short note");
        note.close();
        int cycles = 0;
        const int kills = 10;
        for (int k = 0; k < kills; ++k) {
            CatalogueChild child({QStringLiteral("copies"), folder, note.fileName()});
            QVERIFY2(child.waitFor(QStringLiteral("ready")), child.transcript().constData());
            QThread::msleep(random.bounded(30, 400));
            child.kill();
            QVERIFY2(child.values(QStringLiteral("error")).isEmpty(), child.transcript().constData());
            cycles += int(child.values(QStringLiteral("cycle")).size());
        }
        QVERIFY2(cycles > 0, "the children must have been killed while adding and deleting copies");
        const QMap<qint64, StoredDocument> stored = checkedCatalogue(folder);
        QVERIFY2(!QTest::currentTestFailed(), qPrintable(QStringLiteral("seed %1").arg(seed)));
        QCOMPARE(stored.size(), kills + 1); // the first run's and one of each child
        qInfo("%d kills after %d cycles of adding and deleting (seed %u)", kills, cycles, seed);
    }

    // Scanning killed at random moments: every scanned document that is there has
    // its page, and every one reported stored is there.
    void scanKilledAtRandomMoments()
    {
        TestSupport::SaneTestDevices sane(1, {QStringLiteral("mode Color"), QStringLiteral("test-picture \"Color pattern\"")});
        const QString folder = makeFolder(m_dir, QStringLiteral("scan"));
        CatalogueChild create({QStringLiteral("create"), folder});
        QVERIFY2(create.finish(), create.transcript().constData());
        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        // At least five kills, and more while no scan has got through (a loaded
        // machine can be slower than every moment drawn).
        int kills = 0;
        QSet<qint64> reported;
        for (; kills < 5 || (reported.isEmpty() && kills < 25); ++kills) {
            CatalogueChild child({QStringLiteral("scan"), folder});
            QVERIFY2(child.waitFor(QStringLiteral("ready")), child.transcript().constData());
            QThread::msleep(random.bounded(100, 700));
            child.kill();
            QVERIFY2(child.values(QStringLiteral("error")).isEmpty(), child.transcript().constData());
            for (const QString& id : child.values(QStringLiteral("done")))
                reported.insert(id.toLongLong());
        }
        const QMap<qint64, StoredDocument> stored = checkedCatalogue(folder);
        if (QTest::currentTestFailed())
            return;
        int scanned = 0;
        for (auto document = stored.cbegin(); document != stored.cend(); ++document) {
            if (document.key() == stored.firstKey())
                continue; // the first run's document
            ++scanned;
            QVERIFY2(document->copies == 1, qPrintable(QStringLiteral("seed %1: document %2 has %3 copies")
                                                           .arg(seed).arg(document.key()).arg(document->copies)));
        }
        for (const qint64 id : reported)
            QVERIFY2(stored.contains(id), qPrintable(QStringLiteral("seed %1: document %2 reported but missing").arg(seed).arg(id)));
        qInfo("%d kills, %lld scans reported stored, %d scanned documents checked whole (seed %u)", kills,
              qint64(reported.size()), scanned, seed);
        QVERIFY(scanned > 0);
    }

    // The first run of the program on a new data folder, killed: after the
    // catalogue was made, or while the server makes its files for the first time.
    void firstRunKilled_data()
    {
        QTest::addColumn<int>("killAfterMs"); // from the start; -1: once the catalogue exists
        QTest::newRow("as soon as the catalogue exists") << -1;
        // The server makes its files within roughly the first 100 ms, or the
        // first second on a slow start.
        for (int ms : {20, 45, 70, 100, 200, 600})
            QTest::addRow("first start, killed after %d ms", ms) << ms;
    }
    void firstRunKilled()
    {
        QFETCH(int, killAfterMs);
        const QString folder = makeFolder(m_dir, QString::fromLatin1(QTest::currentDataTag()));
        if (killAfterMs < 0) {
            CatalogueChild first({QStringLiteral("create"), folder, QStringLiteral("wait")});
            QVERIFY2(first.waitFor(QStringLiteral("created")), first.transcript().constData());
            first.kill();
            QCOMPARE(checkedCatalogue(folder).keys(), QList<qint64>{1});
            return;
        }
        CatalogueChild first({QStringLiteral("start"), folder});
        QThread::msleep(killAfterMs);
        first.kill();
        // The next run starts the server on the folder and makes its catalogue.
        CatalogueChild next({QStringLiteral("create"), folder});
        QVERIFY2(next.finish(), next.transcript().constData());
        QCOMPARE(checkedCatalogue(folder).keys(), QList<qint64>{1});
    }
};

QTEST_GUILESS_MAIN(CrashSafetyTest)
#include "test_crash_safety.moc"
