// The program and its folder: the catalogue is found beside the program however
// it was started, a second copy on the same catalogue ends with a clear message,
// and the files the program writes keep the user's umask.
#include "CatalogueChild.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <pwd.h>
#include <unistd.h>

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

    // Sessions left in open InnoDB transactions when the process ends: the
    // server is stopped under none of them, on every way out, and the process
    // ends as that way says, never aborted by the server.
    void sessionsOpenAtTheEnd_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("code");
        QTest::newRow("return from main") << "return" << 0;
        QTest::newRow("exit at once") << "exit" << 0;
        QTest::newRow("exception out of start-up") << "throw" << 2;
        QTest::newRow("lost connection given up") << "endprogram" << 1;
    }

    void sessionsOpenAtTheEnd()
    {
        QFETCH(QString, how);
        QFETCH(int, code);
        const QString program = makeFolder(m_dir, QStringLiteral("session-") + how);
        CatalogueChild child({QStringLiteral("session"), program, how});
        QVERIFY2(child.waitFor(QStringLiteral("open")), child.transcript().constData());
        child.finish();
        QVERIFY2(child.exitCode() == code, child.transcript().constData());
        // Nothing of the open transactions was stored, and the catalogue opens again.
        CatalogueChild check({QStringLiteral("check"), program});
        QVERIFY2(check.finish(), check.transcript().constData());
        QCOMPARE(check.values(QStringLiteral("document")).size(), 1);
    }

    // TMPDIR naming a folder that does not exist: the server has a temporary
    // folder of its own, owner-only, beside its data folder.
    void missingTmpdirDoesNotStopTheServer()
    {
        const QString program = makeFolder(m_dir, QStringLiteral("tmpdir"));
        const QByteArray saved = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(m_dir.filePath(QStringLiteral("no-such-folder"))));
        CatalogueChild create({QStringLiteral("create"), program});
        const bool created = create.finish();
        qputenv("TMPDIR", saved);
        QVERIFY2(created, create.transcript().constData());
        const QFileInfo temp(program + QStringLiteral("/data-tmp"));
        QVERIFY(temp.isDir());
        QCOMPARE(int(temp.permissions() & 0x0077), 0); // nothing for the group or others
        QVERIFY(temp.permissions().testFlags(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    // A data folder the server cannot open: the message names the folder and
    // what the server said, not only that it did not start.
    void serverThatCannotStartSaysWhy()
    {
        const QString program = makeFolder(m_dir, QStringLiteral("broken"));
        QVERIFY(QDir(program).mkpath(QStringLiteral("data")));
        QFile tablespace(program + QStringLiteral("/data/ibdata1"));
        QVERIFY(tablespace.open(QIODevice::WriteOnly));
        tablespace.write(QByteArray(65536, '\x5A'));
        tablespace.close();
        CatalogueChild create({QStringLiteral("create"), program});
        QVERIFY(!create.finish());
        const QString said = QString::fromUtf8(create.transcript());
        QVERIFY2(said.contains(QStringLiteral("Не удается запустить встроенный сервер базы данных в папке «%1/data».\n\n"
                                              "Сообщения сервера:\nInnoDB")
                                   .arg(program)),
                 qPrintable(said));
    }

    // A program folder the user may not write: said at once, naming the
    // folder, with no connection dialog first (it would wait for ever here).
    void unwritableFolderIsNamedAtOnce()
    {
        const QString program = makeFolder(m_dir, QStringLiteral("read-only"));
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                                   | QFile::ReadOther | QFile::ExeOther));
        QStringList arguments{QStringLiteral("run"), program};
        QString launcher = QStringLiteral(CATALOGUE_CHILD);
        if (::geteuid() == 0) {
            // Root writes anywhere: the child runs as nobody, who may enter the folders but not write.
            QVERIFY(QFile::setPermissions(m_dir.path(), QFile::permissions(m_dir.path()) | QFile::ReadOther
                                                            | QFile::ExeOther));
            arguments = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                    QStringLiteral("--clear-groups"), launcher}
                + arguments;
            launcher = QStringLiteral("/usr/bin/setpriv");
        }
        CatalogueChild child(arguments, QDir::tempPath(), launcher);
        child.finish(30000);
        const QStringList messages = child.values(QStringLiteral("message"));
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].startsWith(QStringLiteral("Нет права записи в папку «%1».").arg(program)),
                 child.transcript().constData());
        QCOMPARE(child.values(QStringLiteral("exit")), QStringList{QStringLiteral("1")});
    }

    // A catalogue restored by another user: the folders are the user's, the
    // files are not. Said at once as files the user cannot write, naming the
    // folder and the user, never as damaged tables.
    void filesOfAnotherUserAreNamed()
    {
        const QString program = makeFolder(m_dir, QStringLiteral("restored"));
        CatalogueChild create({QStringLiteral("create"), program});
        QVERIFY2(create.finish(), create.transcript().constData());
        const QString data = program + QStringLiteral("/data");
        // A copy restored from a backup holds no lock file of a running program.
        QVERIFY(QFile::remove(data + QStringLiteral("/velmora.lock")));

        QStringList arguments{QStringLiteral("run"), program};
        QString launcher = QStringLiteral(CATALOGUE_CHILD);
        QString user = QString::fromLocal8Bit(qgetenv("USER"));
        if (::geteuid() == 0) {
            // Root writes anywhere: the child runs as nobody, who owns every
            // folder of the program but none of the files root restored.
            QVERIFY(QFile::setPermissions(m_dir.path(), QFile::permissions(m_dir.path()) | QFile::ReadOther
                                                            | QFile::ExeOther));
            QStringList folders{program};
            QDirIterator below(program, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
            while (below.hasNext())
                folders << below.next();
            for (const QString& folder : folders)
                QVERIFY2(::chown(QFile::encodeName(folder).constData(), 65534, 65534) == 0, qPrintable(folder));
            arguments = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                    QStringLiteral("--clear-groups"), launcher}
                + arguments;
            launcher = QStringLiteral("/usr/bin/setpriv");
            user = QString::fromLocal8Bit(::getpwuid(65534)->pw_name);
        } else {
            QDirIterator files(data, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (files.hasNext())
                QVERIFY(QFile::setPermissions(files.next(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        }
        CatalogueChild child(arguments, QDir::tempPath(), launcher);
        child.finish(30000);
        const QStringList messages = child.values(QStringLiteral("message"));
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].startsWith(QStringLiteral("Файлы базы данных в папке «%1» недоступны для записи "
                                                       "пользователю «%2»")
                                            .arg(data, user)),
                 child.transcript().constData());
        QVERIFY(!messages[0].contains(QStringLiteral("corrupt")));
        QCOMPARE(child.values(QStringLiteral("exit")), QStringList{QStringLiteral("1")});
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
