// The data module's start-up on the embedded server: settings read from
// setup.ini, the first connect, the connection dialog's outcomes and what the
// start-up leaves behind (written settings, edit password, reference books).
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Data/SQLSetupFrmUnit.h"
#include "Platform/Data/Connection.h"
#include "Platform/Data/DbError.h"
#include "Platform/Ini/IniFile.h"
#include "Platform/Shell/ScriptedShell.h"
#include "support/TestServer.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QtTest>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// What the dialog's four edit fields held when the test's answer ran, kept so the test can check
// what the start-up put into them.
struct Edits {
    QString host, user, password, database;
};

} // namespace

class StartupTest : public QObject {
    Q_OBJECT

    QTemporaryDir tempRoot; // stands for $TEMP
    // Made fresh in init and removed in cleanup, so each test starts with a program folder that
    // has no setup.ini and no schema folder.
    std::unique_ptr<QTemporaryDir> app; // the program folder
    std::unique_ptr<ScriptedShell> shell;
    // The scripted shell records every message box; ScopedShell installs it for as long as
    // useShell lives, which is why cleanup resets useShell before shell.
    std::unique_ptr<ScopedShell> useShell;
    std::unique_ptr<Data::Connection> admin; // sets up databases behind the program's back
    // Owned by the test and deleted in cleanup after the dialog; init also publishes it as the
    // global DBMod that the program code reads.
    TDBMod* mod = nullptr;
    // Counts how often the start-up ran the dialog through modalRunner; init sets it back to zero.
    int dialogShown = 0;

    // AppPath as the start-up is expected to store it, with a trailing slash.
    QString appPath() const { return app->path() + QLatin1Char('/'); }
    QString iniPath() const { return app->filePath(QStringLiteral("setup.ini")); }

    void writeIni(const QByteArray& text)
    {
        QFile f(iniPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    QByteArray readIni()
    {
        QFile f(iniPath());
        // An absent or unreadable file reads as an empty array, which never equals an ini the test
        // wrote.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The program folder gets the creation script, as an installation has it.
    void installSchema()
    {
        QVERIFY(QDir(app->path()).mkpath(QStringLiteral("schema")));
        QVERIFY(QFile::copy(TestSupport::schemaPath(), app->filePath(QStringLiteral("schema/install_db.sql"))));
    }

    bool databaseExists(const QString& name)
    {
        // Asks the admin connection, so the check does not depend on the state of the program's
        // own connection.
        return admin->databaseNames().contains(name);
    }

    int tableCount(const QString& database)
    {
        Data::Query q(admin.get());
        q.setSql(QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = :db"));
        q.setParam(QStringLiteral("db"), database);
        q.open();
        // COUNT(*) always yields one row, so the field is read without checking for an empty
        // result.
        return q.field(0)->asInteger();
    }

    // The dialog as the program shows it, answered by `answer`.
    void answerDialog(std::function<int(TSQLSetupFrm&)> answer)
    {
        // modalRunner stands in for the modal run: the start-up's dialog gets FormShow as on a
        // real show, and the test's answer decides the result the start-up sees.
        TSQLSetupFrm::modalRunner = [this, answer](TSQLSetupFrm& dialog) {
            ++dialogShown;
            dialog.FormShow();
            return answer(dialog);
        };
    }

    QList<ScriptedShell::Call> messages() const { return shell->calls(ScriptedShell::Call::Kind::Message); }

private slots:
    void initTestCase()
    {
        // The server and TEMP are set once for every test; startup_ok is created once and shared,
        // so tests that change it put it back.
        TestSupport::startEmbedded();
        // TEMP points into tempRoot, so the start-up's work folder lands there and is removed with
        // it.
        qputenv("TEMP", QFile::encodeName(tempRoot.path()));
        admin = std::make_unique<Data::Connection>();
        admin->open();
        TestSupport::createCatalog(*admin, QStringLiteral("startup_ok"));
    }

    void init()
    {
        app = std::make_unique<QTemporaryDir>();
        shell = std::make_unique<ScriptedShell>();
        useShell = std::make_unique<ScopedShell>(*shell);
        // A fresh module and dialog for each test, published through the globals the program uses;
        // the start-up may delete and null SQLSetupFrm itself.
        mod = new TDBMod;
        DBMod = mod;
        SQLSetupFrm = new TSQLSetupFrm;
        dialogShown = 0;
        // Unless a test answers it, the user closes the dialog.
        answerDialog([](TSQLSetupFrm& dialog) {
            dialog.reject();
            return dialog.result();
        });
    }

    void cleanup()
    {
        // Deleting a null pointer does nothing, which covers tests where the start-up already
        // deleted the dialog.
        delete SQLSetupFrm;
        SQLSetupFrm = nullptr;
        delete mod;
        DBMod = nullptr;
        useShell.reset();
        shell.reset();
        app.reset();
        // The globals the start-up fills are cleared, so the next test cannot pass on values left
        // by this one.
        AppPath.clear();
        EditPassword.clear();
        DBConnectFailed = false;
    }

    void withoutIniDefaultsAndFailedDialog()
    {
        Edits shown;
        answerDialog([&](TSQLSetupFrm& d) {
            shown = {d.edHost->text(), d.edUser->text(), d.edPass->text(), d.cbDatabase->currentText()};
            d.reject();
            return d.result();
        });
        // With an explicit folder the start-up uses it instead of the executable's folder.
        mod->DataModuleCreate(app->path());

        QCOMPARE(AppPath, appPath());
        QCOMPARE(TempPath, tempRoot.path() + QStringLiteral("/Velmora/"));
        // "photoarchive" does not exist here, so the dialog came with the defaults.
        QCOMPARE(dialogShown, 1);
        QCOMPARE(shown.host, QStringLiteral("localhost"));
        QCOMPARE(shown.user, QStringLiteral("root"));
        QCOMPARE(shown.password, QString());
        QCOMPARE(shown.database, QStringLiteral("photoarchive"));
        // With no [COMMON] key TransitionType falls back to 1, which the transition rows show is
        // not random.
        QCOMPARE(TransitionType, quint16(1));
        QVERIFY(!RandomTransition);

        // The dialog returned the reject result, so the start-up marks the connect as failed and
        // opens no reference book.
        QVERIFY(DBConnectFailed);
        QVERIFY(!mod->MyServer->isConnected());
        QVERIFY(!mod->myAuthority->isActive());
        QVERIFY(!mod->myDocTypes->isActive());
        QCOMPARE(EditPassword, QString());
        // The start-up deletes the global dialog after using it and clears the pointer.
        QVERIFY(SQLSetupFrm == nullptr);
        // A refused dialog leaves no setup.ini behind.
        QVERIFY(!QFile::exists(iniPath()));
        QVERIFY(messages().isEmpty()); // the failed connect itself is not reported
    }

    void programFolderIsTheExecutables()
    {
        // Without an argument the program folder is the executable's folder.
        mod->DataModuleCreate();
        QCOMPARE(AppPath, QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    }

    void iniKeysReachTheConnection()
    {
        // CRLF line ends, and the host's upper case is expected to reach the dialog unchanged.
        writeIni("[MySQL]\r\nhostname=LOCALHOST\r\nusername=archivist\r\npassword=s3cret\r\n"
                 "database=no_such_catalog\r\n");
        Edits shown;
        answerDialog([&](TSQLSetupFrm& d) {
            shown = {d.edHost->text(), d.edUser->text(), d.edPass->text(), d.cbDatabase->currentText()};
            // Returning 2 directly is the same result the close box gives (see
            // closeBoxEndsWithTwo), and the start-up counts it as a failure as well.
            return 2;
        });
        mod->DataModuleCreate(app->path());
        QCOMPARE(shown.host, QStringLiteral("LOCALHOST"));
        QCOMPARE(shown.user, QStringLiteral("archivist"));
        QCOMPARE(shown.password, QStringLiteral("s3cret"));
        QCOMPARE(shown.database, QStringLiteral("no_such_catalog"));
        QVERIFY(DBConnectFailed);
    }

    // A setup.ini whose mode cannot be narrowed (made immutable here, as a file
    // system with modes of its own does) stays readable by others: the user is
    // told which file and why, and the start goes on.
    void iniThatStaysOpenIsSaid()
    {
        writeIni("[MySQL]\r\ndatabase=startup_ok\r\n");
        // Others may read the file before the start-up tries to narrow its mode.
        QVERIFY(QFile::setPermissions(iniPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
        // The descriptor stays open so the guard can clear the immutable flag again; an immutable
        // file could not be removed along with the temporary folder.
        const int fd = ::open(QFile::encodeName(iniPath()).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        int flags = 0;
        // The comma operator sets the flag bit in the fetched flags only after FS_IOC_GETFLAGS
        // succeeded, then writes them back; if either ioctl fails, immutable is false.
        const bool immutable = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0
            && (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
        // Runs on every exit, QSKIP and failed checks included, so the flag is cleared and the
        // descriptor closed before app's folder is removed.
        const auto release = qScopeGuard([&] {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
            ::close(fd);
        });
        if (!immutable)
            QSKIP("making a file immutable needs CAP_LINUX_IMMUTABLE and a file system that has the flag");

        // chmod on an immutable file fails with EPERM, and the warning carries the path and
        // strerror's text for that error.
        shell->expectWarning(QStringLiteral("Не удается закрыть другим пользователям доступ к файлу «%1» (%2).")
                                 .arg(iniPath(), QString::fromLocal8Bit(std::strerror(EPERM))));
        mod->DataModuleCreate(app->path());
        // Zero left means the expected warning was shown, and the start-up still went on to
        // connect.
        QCOMPARE(shell->expectedLeft(), 0);
        QVERIFY(mod->MyServer->isConnected());
    }

    void firstConnectWritesNothing()
    {
        const QByteArray ini = "; kept as it is\r\n[MySQL]\r\ndatabase=startup_ok\r\n";
        writeIni(ini);
        // Group and others can read the file before the start-up runs.
        QVERIFY(QFile::setPermissions(iniPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup
                                                     | QFile::ReadOther)); // 0644, as an editor may leave it
        // A non-empty password row in the shared catalogue; the end of this test sets it back to
        // empty.
        admin->execute(QStringLiteral("UPDATE startup_ok.settings SET value = 'plain' WHERE name = 'password'"));
        delete SQLSetupFrm; // the set-up copes without a dialog created beforehand
        SQLSetupFrm = nullptr;

        mod->DataModuleCreate(app->path());

        // The database named in setup.ini exists, so the first connect succeeds and the dialog
        // never runs.
        QCOMPARE(dialogShown, 0);
        QVERIFY(!DBConnectFailed);
        QVERIFY(mod->MyServer->isConnected());
        QCOMPARE(mod->MyServer->database(), QStringLiteral("startup_ok"));
        // Byte for byte, comment line and CRLF included: a good first connect writes nothing.
        QCOMPARE(readIni(), ini);
        // It may hold the server's password: private from the moment it is read.
        QCOMPARE(int(QFile::permissions(iniPath()) & 0x0077), 0);
        // EditPassword comes from the settings row named password.
        QCOMPARE(EditPassword, QStringLiteral("plain"));
        QVERIFY(mod->myAuthority->isActive());
        QVERIFY(mod->myDocTypes->isActive());
        QVERIFY(messages().isEmpty());
        admin->execute(QStringLiteral("UPDATE startup_ok.settings SET value = '' WHERE name = 'password'"));
    }

    void transitionType_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("expected");
        QTest::addColumn<bool>("random");
        // The rows put the random threshold between 25 and 26; quint16 storage wraps -1 and 65536,
        // and text that is empty or not a number falls back to 1.
        QTest::newRow("fixed 25") << QByteArray("25") << 25 << false;
        QTest::newRow("26 is random") << QByteArray("26") << 26 << true;
        QTest::newRow("-1 wraps to 65535") << QByteArray("-1") << 65535 << true;
        QTest::newRow("65536 wraps to 0") << QByteArray("65536") << 0 << false;
        QTest::newRow("not a number") << QByteArray("abc") << 1 << false;
        QTest::newRow("empty") << QByteArray("") << 1 << false;
    }
    void transitionType()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, expected);
        QFETCH(bool, random);
        // TransitionType sits in [COMMON] beside another key, and the database is valid so the
        // start-up runs to the end.
        writeIni("[MySQL]\r\ndatabase=startup_ok\r\n[COMMON]\r\nWidth=800\r\nTransitionType=" + value + "\r\n");
        mod->DataModuleCreate(app->path());
        QCOMPARE(int(TransitionType), expected);
        QCOMPARE(RandomTransition, random);
    }

    void passwordRowNameIsCaseSensitive()
    {
        TestSupport::createCatalog(*admin, QStringLiteral("startup_case"));
        // No WHERE clause: every row is renamed to 'Password', so no row named password is left.
        admin->execute(QStringLiteral("UPDATE startup_case.settings SET name = 'Password', value = 'x'"));
        writeIni("[MySQL]\r\ndatabase=startup_case\r\n");
        mod->DataModuleCreate(app->path());
        QVERIFY(mod->MyServer->isConnected());
        // The row name matches case-sensitively, so 'Password' gives no edit password while the
        // connection itself is fine.
        QCOMPARE(EditPassword, QString());
    }

    void unreadableSettingsSkipTheRest()
    {
        // An empty database: the connect works, but there are no settings to read.
        admin->execute(QStringLiteral("DROP DATABASE IF EXISTS startup_bare"));
        admin->execute(QStringLiteral("CREATE DATABASE startup_bare"));
        writeIni("[MySQL]\r\ndatabase=startup_bare\r\n");
        shell->expectError(QStringLiteral("Не удалось прочитать настройки каталога."));
        mod->DataModuleCreate(app->path());
        // Failing to read the settings is not a failed connect: the connection stays up, one error
        // box is shown and the reference books stay closed.
        QVERIFY(!DBConnectFailed);
        QVERIFY(mod->MyServer->isConnected());
        QCOMPARE(messages().size(), 1);
        QVERIFY(messages()[0].icon == Shell::Icon::Error);
        QVERIFY(!mod->myAuthority->isActive());
        QVERIFY(!mod->myDocTypes->isActive());
    }

    void dialogCreatesTheMissingDatabase()
    {
        installSchema();
        admin->execute(QStringLiteral("DROP DATABASE IF EXISTS created_by_dialog"));
        // The named database is absent, so the dialog opens; Width stands for the main window's
        // keys, which must survive the rewrite.
        writeIni("[MySQL]\r\ndatabase=absent_catalog\r\n[COMMON]\r\nWidth=640\r\n");
        // The file starts at 0644; after the write it must be readable and writable by the owner
        // only.
        QFile::setPermissions(iniPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        answerDialog([](TSQLSetupFrm& d) {
            // The user types a new name and presses OK, and the dialog runs the installed creation
            // script.
            d.cbDatabase->setEditText(QStringLiteral("created_by_dialog"));
            d.btnOkClick();
            return d.result();
        });

        mod->DataModuleCreate(app->path());

        QCOMPARE(dialogShown, 1);
        QVERIFY(!DBConnectFailed);
        QVERIFY(mod->MyServer->isConnected());
        QCOMPARE(mod->MyServer->database(), QStringLiteral("created_by_dialog"));
        // The creation script ran and left its tables in the new database.
        QVERIFY(tableCount(QStringLiteral("created_by_dialog")) >= 8);
        QVERIFY(mod->myAuthority->isActive());
        QVERIFY(mod->myDocTypes->isActive());
        QVERIFY(messages().isEmpty());

        // The accepted dialog's values are written back into setup.ini.
        IniFile ini(iniPath());
        QCOMPARE(ini.readString("MySQL", "hostname"), QStringLiteral("localhost"));
        QCOMPARE(ini.readString("MySQL", "username"), QStringLiteral("root"));
        // The password key is written even when its value is empty.
        QVERIFY(ini.contains("MySQL", "password"));
        QCOMPARE(ini.readString("MySQL", "password"), QString());
        QCOMPARE(ini.readString("MySQL", "database"), QStringLiteral("created_by_dialog"));
        QCOMPARE(ini.readInteger("COMMON", "Width", 0), 640); // the main window's keys stay
        // The file holds the server's password.
        QCOMPARE(QFile::permissions(iniPath()), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    }

    // The dialog on its own, as the start-up hands it the connection.
    void existingDatabaseInOtherCaseRunsNoScript()
    {
        installSchema();
        admin->execute(QStringLiteral("DROP DATABASE IF EXISTS CaseCatalog"));
        admin->execute(QStringLiteral("CREATE DATABASE CaseCatalog"));
        // The dialog looks for schema/install_db.sql under AppPath.
        AppPath = appPath();
        Data::Connection connection;
        TSQLSetupFrm dialog;
        dialog.setConnection(&connection);
        dialog.FormShow();
        // The name is typed in a different case from the existing CaseCatalog.
        dialog.cbDatabase->setEditText(QStringLiteral("casecatalog"));
        dialog.btnOkClick();
        // 1 is the accepted result.
        QCOMPARE(dialog.result(), 1);
        QVERIFY(connection.isConnected());
        // The server's spelling: database names are case-sensitive here.
        QCOMPARE(connection.database(), QStringLiteral("CaseCatalog"));
        // No script ran against the existing database, and no second database in the typed case
        // was created.
        QCOMPARE(tableCount(QStringLiteral("CaseCatalog")), 0);
        QVERIFY(!databaseExists(QStringLiteral("casecatalog")));
    }

    void missingScriptCreatesNothing()
    {
        AppPath = appPath(); // no schema folder
        admin->execute(QStringLiteral("DROP DATABASE IF EXISTS never_created"));
        Data::Connection connection;
        TSQLSetupFrm dialog;
        dialog.setConnection(&connection);
        dialog.FormShow();
        dialog.cbDatabase->setEditText(QStringLiteral("never_created"));
        // Without the script the dialog shows one error box and creates nothing.
        shell->expectError(QStringLiteral("Не найден файл install_db.sql"));
        dialog.btnOkClick();
        QCOMPARE(dialog.result(), 0); // stays open
        QCOMPARE(messages().size(), 1);
        QCOMPARE(messages()[0].text, QStringLiteral("Не найден файл install_db.sql. Попробуйте переустановить программу"));
        QCOMPARE(messages()[0].caption, QStringLiteral("Ошибка: не найден файл"));
        QVERIFY(messages()[0].icon == Shell::Icon::Error);
        QVERIFY(!databaseExists(QStringLiteral("never_created")));
    }

    void unusableNameChangesNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("icon");
        // An empty name gets its own text and no icon; every other refused name gets the
        // allowed-characters text with a warning icon.
        const QString empty = QStringLiteral("Необходимо указать название базы данных");
        const QString plain =
            QStringLiteral("Название базы данных может состоять только из латинских букв, цифр и знаков «_» и «$»");
        QTest::newRow("empty") << QString() << empty << int(Shell::Icon::None);
        QTest::newRow("blank") << QStringLiteral(" ") << plain << int(Shell::Icon::Warning);
        QTest::newRow("hyphen") << QStringLiteral("my-catalog") << plain << int(Shell::Icon::Warning);
        QTest::newRow("two words") << QStringLiteral("my catalog") << plain << int(Shell::Icon::Warning);
        // A name with back quotes and a second statement must be refused before anything reaches
        // the server, as the unchanged database list shows.
        QTest::newRow("back quote") << QStringLiteral("x`; DROP DATABASE startup_ok; `") << plain
                                    << int(Shell::Icon::Warning);
        QTest::newRow("dot") << QStringLiteral("startup_ok.x") << plain << int(Shell::Icon::Warning);
        QTest::newRow("cyrillic") << QStringLiteral("архив") << plain << int(Shell::Icon::Warning);
        // Sixty-five allowed letters are still refused, for length alone.
        QTest::newRow("too long") << QString(65, QLatin1Char('a')) << plain << int(Shell::Icon::Warning);
    }
    void unusableNameChangesNothing()
    {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(int, icon);
        installSchema();
        AppPath = appPath();
        const QStringList before = admin->databaseNames();
        Data::Connection connection;
        // Values the dialog must not overwrite when it refuses the name.
        connection.setUser(QStringLiteral("keeper"));
        connection.setDatabase(QStringLiteral("kept"));
        TSQLSetupFrm dialog;
        dialog.setConnection(&connection);
        dialog.FormShow();
        // A changed user field, which a refused name must not copy into the connection.
        dialog.edUser->setText(QStringLiteral("changed"));
        dialog.cbDatabase->setEditText(name);
        shell->expectMessage(text);
        dialog.btnOkClick();

        QCOMPARE(dialog.result(), 0);
        QCOMPARE(messages().size(), 1);
        QCOMPARE(messages()[0].text, text);
        QCOMPARE(messages()[0].caption, QStringLiteral("Внимание"));
        QCOMPARE(int(messages()[0].icon), icon);
        QVERIFY(!connection.isConnected());
        QCOMPARE(connection.user(), QStringLiteral("keeper"));
        QCOMPARE(connection.database(), QStringLiteral("kept"));
        // No database was created or dropped.
        QCOMPARE(admin->databaseNames(), before);
    }

    void enteringTheListShowsTheServersDatabases()
    {
        Data::Connection connection;
        TSQLSetupFrm dialog;
        dialog.setConnection(&connection);
        dialog.FormShow();
        // Text the user has typed so far.
        dialog.cbDatabase->setEditText(QStringLiteral("half typed"));
        // Entering the list fills it from the server without replacing the typed text or showing
        // any message.
        dialog.cbDatabaseEnter();
        QStringList items;
        for (int i = 0; i < dialog.cbDatabase->count(); ++i)
            items << dialog.cbDatabase->itemText(i);
        QVERIFY(items.contains(QStringLiteral("startup_ok")));
        QCOMPARE(dialog.cbDatabase->currentText(), QStringLiteral("half typed"));
        QVERIFY(messages().isEmpty());
    }

    void tabbingIntoTheListFillsIt()
    {
        Data::Connection connection;
        TSQLSetupFrm dialog;
        dialog.setConnection(&connection);
        // A real window, shown and active, so focus moves by keyboard rather than by direct calls.
        dialog.show();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        dialog.edPass->setFocus();
        // Tab from the password field moves focus to the list, which fills itself on entry.
        QTest::keyClick(dialog.edPass, Qt::Key_Tab);
        QVERIFY(dialog.cbDatabase->hasFocus());
        QVERIFY(dialog.cbDatabase->findText(QStringLiteral("startup_ok")) >= 0);
        // Coming back to the window does not ask the server again.
        dialog.cbDatabase->clear();
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QVERIFY(dialog.cbDatabase->hasFocus());
        // The list stays empty, so getting the window's focus back does not count as entering the
        // list again.
        QCOMPARE(dialog.cbDatabase->count(), 0);
    }

    // A failed connect keeps the dialog open and says why, in Russian, with the
    // server's own text below; the user corrects the host and goes on.
    void unreachableServerKeepsTheDialogOpen_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("reason");
        QTest::newRow("refused") << QStringLiteral("127.0.0.1")
                                 << QStringLiteral("Сервер «127.0.0.1» не отвечает или не принимает подключения.");
        QTest::newRow("unknown host") << QStringLiteral("no-such-host.invalid")
                                      << QStringLiteral("Сервер «no-such-host.invalid» не найден");
    }

    void unreachableServerKeepsTheDialogOpen()
    {
        QFETCH(QString, host);
        QFETCH(QString, reason);
        installSchema();
        AppPath = appPath();
        const TestSupport::RefusingPort closed;
        Data::Connection connection;
        connection.setPort(closed.port());
        TSQLSetupFrm dialog;
        dialog.setConnection(&connection);
        dialog.FormShow();
        dialog.edHost->setText(host);
        dialog.cbDatabase->setEditText(QStringLiteral("startup_ok"));

        shell->expectWarning(reason);
        // Entering the list tries to connect first; the failure shows as a warning and the typed
        // text stays.
        dialog.cbDatabaseEnter();
        QCOMPARE(messages().size(), 1);
        QCOMPARE(dialog.cbDatabase->currentText(), QStringLiteral("startup_ok"));
        // "ОК" says the same.
        shell->expectWarning(reason);
        dialog.btnOkClick();
        QCOMPARE(messages().size(), 2);
        for (const auto& m : messages()) {
            QVERIFY2(m.text.startsWith(reason), qPrintable(m.text));
            // Each message holds the reason, a blank line, the server label and then the server's
            // own text.
            const qsizetype server = m.text.indexOf(QStringLiteral("\n\nСообщение сервера: "));
            // The length check requires text after the label, not only the label itself.
            QVERIFY2(server > 0 && m.text.size() > server + 22, qPrintable(m.text));
            QCOMPARE(m.caption, QStringLiteral("Ошибка соединения"));
            QVERIFY(m.icon == Shell::Icon::Warning);
        }
        // After the failed OK the dialog has no result yet and the connection is down.
        QCOMPARE(dialog.result(), 0);
        QVERIFY(!connection.isConnected());

        // The user corrects the host and tries again.
        dialog.edHost->setText(QStringLiteral("localhost"));
        // The same dialog goes through once the host is corrected, and the connection takes the
        // typed database.
        dialog.btnOkClick();
        QCOMPARE(dialog.result(), 1);
        QCOMPARE(connection.database(), QStringLiteral("startup_ok"));
    }

    void closeBoxEndsWithTwo()
    {
        // Built without a connection and never shown.
        TSQLSetupFrm dialog;
        dialog.reject();
        QCOMPARE(dialog.result(), 2);
    }
};

QTEST_MAIN(StartupTest)
#include "test_startup.moc"
