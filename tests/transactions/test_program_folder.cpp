// The program and its folder: the catalogue is found beside the program however
// it was started, a second copy on the same catalogue ends with a clear message,
// and the files the program writes keep the user's umask.
#include "CatalogueChild.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class ProgramFolderTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void catalogueBesideTheProgram()
    {
        const QString program = makeFolder(m_dir, QStringLiteral("program"));
        const QString elsewhere = makeFolder(m_dir, QStringLiteral("elsewhere"));
        CatalogueChild create({QStringLiteral("create"), program});
        QVERIFY2(create.finish(), create.transcript().constData());
        // The program itself, installed in its folder and started from another one.
        const QString installed = program + QStringLiteral("/velmora");
        QVERIFY(QFile::copy(QStringLiteral(CATALOGUE_CHILD), installed));

        CatalogueChild run({QStringLiteral("beside")}, elsewhere, installed);
        QVERIFY2(run.finish(), run.transcript().constData());
        QCOMPARE(run.values(QStringLiteral("folder")), QStringList{program + QLatin1Char('/')});
        QCOMPARE(run.values(QStringLiteral("caption")), QStringList{QStringLiteral("made by the first run")});
        QVERIFY(QDir(elsewhere).isEmpty());
    }

    void secondCopyEndsWithTheLockMessage()
    {
        const QString program = makeFolder(m_dir, QStringLiteral("shared"));
        CatalogueChild first({QStringLiteral("start"), program});
        QVERIFY2(first.waitFor(QStringLiteral("started")), first.transcript().constData());

        CatalogueChild second({QStringLiteral("run"), program});
        // No connection dialog in between: it would wait for an answer for ever.
        QVERIFY2(second.finish(30000), second.transcript().constData());
        QCOMPARE(second.values(QStringLiteral("message")),
                 QStringList{QStringLiteral("База данных в папке «%1/data» уже открыта другой копией программы.").arg(program)});
        QCOMPARE(second.values(QStringLiteral("exit")), QStringList{QStringLiteral("1")});
    }

    void filesKeepTheUsersUmask_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("exported"); // the mode of an exported copy
        QTest::newRow("022") << "22" << "644";
        QTest::newRow("027") << "27" << "640";
        QTest::newRow("002") << "2" << "664";
    }
    void filesKeepTheUsersUmask()
    {
        QFETCH(QString, mask);
        QFETCH(QString, exported);
        const QString program = makeFolder(m_dir, QStringLiteral("umask") + mask);
        QFile file(program + QStringLiteral("/ф.1.pdf"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("%PDF-1.4");
        file.close();

        CatalogueChild child({QStringLiteral("umask"), program, mask, file.fileName()});
        QVERIFY2(child.finish(), child.transcript().constData());
        QCOMPARE(child.values(QStringLiteral("umask")), QStringList{mask});
        QCOMPARE(child.values(QStringLiteral("export")), QStringList{exported});
        // A copy opened on the desktop stays the owner's alone.
        QCOMPARE(child.values(QStringLiteral("temp")), QStringList{QStringLiteral("600")});
    }
};

QTEST_GUILESS_MAIN(ProgramFolderTest)
#include "test_program_folder.moc"
