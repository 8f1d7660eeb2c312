// What a SIGKILL leaves behind. A program killed at random moments while it
// imports files, or during its very first run, leaves a catalogue that opens,
// holds every document it reported as stored, each with its copy, and whose
// every table checks clean.
#include "CatalogueChild.h"

#include <QImage>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

class CrashSafetyTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QStringList m_files;

    // Verifies the catalogue of the program folder as a fresh run finds it and
    // returns its document ids.
    QStringList checkedCatalogue(const QString& folder)
    {
        CatalogueChild check({QStringLiteral("check"), folder});
        const bool ended = check.finish();
        const QString transcript = QString::fromUtf8(check.transcript());
        [&] {
            QVERIFY2(ended, qPrintable(transcript));
            QCOMPARE(check.values(QStringLiteral("orphans")), QStringList{QStringLiteral("0")});
            QCOMPARE(check.values(QStringLiteral("strays")), QStringList{QStringLiteral("0")});
            const QStringList tables = check.values(QStringLiteral("table"));
            QVERIFY2(tables.size() >= 6, qPrintable(transcript));
            for (const QString& table : tables)
                QVERIFY2(table.endsWith(QLatin1String(" OK")), qPrintable(table));
            for (const QString& engine : check.values(QStringLiteral("engine")))
                QVERIFY2(engine.endsWith(QLatin1String(" InnoDB")), qPrintable(engine));
        }();
        return check.values(QStringLiteral("documents")).value(0).split(QLatin1Char(' '), Qt::SkipEmptyParts);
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
        m_files = {pdf.fileName(), jpg};
    }

    void importKilledAtRandomMoments()
    {
        const QString folder = makeFolder(m_dir, QStringLiteral("import"));
        CatalogueChild create({QStringLiteral("create"), folder});
        QVERIFY2(create.finish(), create.transcript().constData());

        const quint32 seed = QRandomGenerator::global()->generate();
        QRandomGenerator random(seed);
        const int kills = 8;
        QSet<QString> reported;
        for (int k = 0; k < kills; ++k) {
            CatalogueChild child(QStringList{QStringLiteral("import"), folder} + m_files);
            QVERIFY2(child.waitFor(QStringLiteral("ready")), child.transcript().constData());
            QThread::msleep(random.bounded(50, 600));
            child.kill();
            QVERIFY2(child.values(QStringLiteral("error")).isEmpty(), child.transcript().constData());
            const QStringList done = child.values(QStringLiteral("done"));
            reported.unite(QSet<QString>(done.begin(), done.end()));
        }
        qInfo("%d kills, %lld documents reported stored (seed %u)", kills, qint64(reported.size()), seed);
        QVERIFY2(reported.size() >= kills, "the children must have been killed while importing");

        const QStringList stored = checkedCatalogue(folder);
        if (QTest::currentTestFailed())
            return;
        const QSet<QString> kept(stored.begin(), stored.end());
        QVERIFY2(kept.contains(reported), qPrintable(QStringLiteral("seed %1: reported but missing: %2")
                                                        .arg(seed)
                                                        .arg(QStringList((reported - kept).values()).join(QLatin1Char(' ')))));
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
            QCOMPARE(checkedCatalogue(folder), QStringList{QStringLiteral("1")});
            return;
        }
        CatalogueChild first({QStringLiteral("start"), folder});
        QThread::msleep(killAfterMs);
        first.kill();
        // The next run starts the server on the folder and makes its catalogue.
        CatalogueChild next({QStringLiteral("create"), folder});
        QVERIFY2(next.finish(), next.transcript().constData());
        QCOMPARE(checkedCatalogue(folder), QStringList{QStringLiteral("1")});
    }
};

QTEST_GUILESS_MAIN(CrashSafetyTest)
#include "test_crash_safety.moc"
