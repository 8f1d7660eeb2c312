// The program's start on a catalogue that already holds documents: a file left
// over from a first start never costs the stored rows, and a start that cannot
// go on says why (the server's own words and the folder) and ends, without the
// connection dialog, which cannot mend a data folder.
//
// The embedded server starts once per process, so every start runs in a
// catalogue_child of its own.
#include "Platform/Data/EmbeddedServer.h"
#include "transactions/CatalogueChild.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

using FolderStep = std::function<void(const QString& dataFolder)>;

const QString Marker = QLatin1String(Data::EmbeddedServer::FirstStartMarker);

void overwrite(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class StartFailuresTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;

    // A program folder whose catalogue holds the first run's document.
    QString madeCatalogue(const QString& name)
    {
        const QString folder = makeFolder(m_root, name);
        CatalogueChild made({QStringLiteral("create"), folder});
        if (!made.finish())
            qWarning("%s", made.transcript().constData());
        return folder;
    }

    // The document reads, and every table is whole.
    void expectStoredRows(const QString& folder)
    {
        CatalogueChild check({QStringLiteral("check"), folder});
        QVERIFY2(check.finish(), check.transcript().constData());
        QCOMPARE(check.values(QStringLiteral("document")), QStringList{QStringLiteral("1 0 ")});
        const QStringList tables = check.values(QStringLiteral("table"));
        QVERIFY(tables.size() >= 6);
        for (const QString& table : tables)
            QVERIFY2(table.endsWith(QLatin1String(" OK")), qPrintable(table));
    }

private slots:
    // A first-start marker beside stored tables, as a start cut short at the
    // wrong moment or a copied folder may leave: this start and every later one
    // read the catalogue, and the marker goes.
    void leftoverMarkerKeepsTheCatalogue()
    {
        const QString folder = madeCatalogue(QStringLiteral("marker"));
        const QString marker = folder + QStringLiteral("/data/") + Marker;
        overwrite(marker, "velmora.lock\n"); // as if the folder held nothing else before

        expectStoredRows(folder);
        QVERIFY(!QFileInfo::exists(marker));
        expectStoredRows(folder);
    }

    // A start that cannot go on: one box with its reason, naming the folder,
    // and the program ends; the catalogue is as it was.
    void startThatCannotGoOnSaysWhy_data()
    {
        QTest::addColumn<FolderStep>("spoil");
        QTest::addColumn<FolderStep>("mend"); // none: the catalogue is not checked after
        QTest::addColumn<QString>("said");    // %1 the data folder

        // Its first pages garbage: InnoDB cannot read its system tablespace.
        QTest::newRow("damaged tablespace")
            << FolderStep([](const QString& data) {
                   overwrite(data + QStringLiteral("/ibdata1"), QByteArray(4 * 16384, '\x5A'));
               })
            << FolderStep()
            << QStringLiteral("Не удается запустить встроенный сервер базы данных в папке «%1».\n\n"
                              "Сообщения сервера:\nInnoDB");
        // A marker beside the tables that the start must remove and cannot: a
        // folder of its name, which not even root removes as a file.
        QTest::newRow("marker that cannot be removed")
            << FolderStep([](const QString& data) { QVERIFY(QDir(data).mkpath(Marker + QStringLiteral("/x"))); })
            << FolderStep([](const QString& data) { QVERIFY(QDir(data + QLatin1Char('/') + Marker).removeRecursively()); })
            << QStringLiteral("Не удается удалить служебный файл %1/") + Marker;
    }
    void startThatCannotGoOnSaysWhy()
    {
        QFETCH(FolderStep, spoil);
        QFETCH(FolderStep, mend);
        QFETCH(QString, said);
        const QString folder =
            madeCatalogue(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
        const QString data = folder + QStringLiteral("/data");
        spoil(data);

        CatalogueChild run({QStringLiteral("run"), folder});
        QVERIFY2(run.finish(), run.transcript().constData());
        QVERIFY2(!run.lines().contains(QStringLiteral("dialog")), run.transcript().constData());
        const QStringList messages = run.values(QStringLiteral("message"));
        QCOMPARE(messages.size(), 1);
        QVERIFY2(QString(messages[0]).replace(QLatin1String("\\n"), QLatin1String("\n")).startsWith(said.arg(data)),
                 run.transcript().constData());
        QCOMPARE(run.values(QStringLiteral("exit")), QStringList{QStringLiteral("1")});

        if (mend) {
            mend(data);
            expectStoredRows(folder);
        }
    }
};

QTEST_GUILESS_MAIN(StartFailuresTest)
#include "test_start_failures.moc"
