// The catalogue program in miniature, run as a child process by the tests of this
// folder: they kill it in the middle of its work, start it from another folder or
// as a second copy, and read what it reports, one line at a time on its standard
// output (flushed at once, so a killed child has said everything it did).
//
//   catalogue_child create <program folder> [wait]  first run: the catalogue made; "created"
//   catalogue_child start <program folder>          the server started ("started"), then waits
//   catalogue_child import <program folder> <file>... imports the files round and round:
//                                                    "ready", then "done <document id>" each
//   catalogue_child copies <program folder> <file>   adds the file to a new document and deletes
//                                                    the copy again, round and round:
//                                                    "ready", then "cycle <n>" each
//   catalogue_child scan <program folder>            scans pages into new documents round and
//                                                    round (SANE as SANE_CONFIG_DIR says):
//                                                    "ready", then "done <document id>" each
//   catalogue_child check <program folder>           "document <id> <copies> <fnum>" each,
//                                                    "orphans <n>", "unmarked <n>", "strays <n>",
//                                                    "engine <table> <engine>",
//                                                    "table <table> <check result>"
//   catalogue_child beside                           the data module set up on the folder of
//                                                    this binary: "folder <AppPath>", "caption <text>"
//   catalogue_child run <program folder>             the program's run: "message <text>" for
//                                                    each message box (its line breaks as \n),
//                                                    "dialog" if the connection dialog comes
//                                                    (closed at once), then "exit <code>"
//   catalogue_child umask <program folder> <mask> <file>  the file imported under the mask, then
//                                                    "umask <mask now>", "export <mode>", "temp <mode>"
//   catalogue_child session <program folder> <how>  sessions left in open InnoDB transactions
//                                                    (the data module's and one of its own), "open",
//                                                    then the process ends by <how>: "return" from
//                                                    main, "exit" at once, "throw" out of start-up,
//                                                    "endprogram" as after a lost connection given up
//
// Waiting children sleep until they are killed.
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Data/ErrorRunner.h"
#include "Catalog/Data/SQLSetupFrmUnit.h"
#include "Catalog/ProgramWindows.h"
#include "Platform/Data/DbError.h"
#include "Platform/Data/EmbeddedServer.h"
#include "Platform/Shell/ScriptedShell.h"
#include "support/TestServer.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Catalogue = QStringLiteral("photoarchive"); // the data module's default

void say(const QString& line)
{
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

[[noreturn]] void waitToBeKilled()
{
    for (;;)
        ::pause();
}

QString octal(uint value) { return QString::number(value, 8); }

uint modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? uint(st.st_mode & 0777) : 0;
}

// A data module on the catalogue of the program folder, as the program has it.
void openCatalogue(TDBMod& mod, const QString& programFolder)
{
    DBMod = &mod;
    AppPath = QDir(programFolder).absolutePath() + QLatin1Char('/');
    Data::EmbeddedServer::start(programFolder);
    mod.MyServer->setDatabase(Catalogue);
    mod.MyServer->open();
}

QStringList column(Data::Connection* connection, const QString& sql, int index = 0)
{
    Data::Query q(connection);
    q.setSql(sql);
    q.open();
    QStringList values;
    for (q.first(); !q.eof(); q.next())
        values << q.field(index)->asString();
    return values;
}

void makeCatalogue(const QString& folder)
{
    Data::EmbeddedServer::start(folder);
    Data::Connection connection;
    connection.open();
    TestSupport::createCatalog(connection, Catalogue);
    connection.execute(QStringLiteral("INSERT INTO documents (caption) VALUES ('made by the first run')"));
}

int create(const QString& folder, bool wait)
{
    makeCatalogue(folder);
    say(QStringLiteral("created"));
    if (wait)
        waitToBeKilled();
    Data::EmbeddedServer::stop();
    return 0;
}

int importRoundAndRound(const QString& folder, const QStringList& files)
{
    TDBMod mod;
    openCatalogue(mod, folder);
    mod.myDocs->open();
    say(QStringLiteral("ready"));
    for (int i = 0;; ++i) {
        mod.ImportFile(files[i % files.size()]);
        say(QStringLiteral("done ") + mod.myDocs->fieldByName(QStringLiteral("id"))->asString());
    }
}

int copiesRoundAndRound(const QString& folder, const QString& file)
{
    TDBMod mod;
    openCatalogue(mod, folder);
    mod.MyServer->execute(QStringLiteral("INSERT INTO documents (caption) VALUES ('copies come and go')"));
    mod.myDocs->open();
    mod.myDocs->last();
    say(QStringLiteral("ready"));
    for (int i = 1;; ++i) {
        mod.AddFileAsIs(file);
        mod.myThumbs->reopen();
        mod.DeleteCopy();
        say(QStringLiteral("cycle %1").arg(i));
    }
}

int scanRoundAndRound(const QString& folder)
{
    TDBMod mod;
    openCatalogue(mod, folder);
    mod.myDocs->open();
    mod.myDocs->last();
    say(QStringLiteral("ready"));
    for (;;) {
        if (!mod.ScanNewDocument(false, 0, 150, 90, false, 0, 0, 0, 0))
            throw std::runtime_error("the scan gave no page");
        say(QStringLiteral("done ") + mod.myDocs->fieldByName(QStringLiteral("id"))->asString());
    }
}

int check(const QString& folder)
{
    TDBMod mod;
    openCatalogue(mod, folder);
    Data::Connection* c = mod.MyServer;
    // The fund number tells which file a document was imported from.
    Data::Query documents(c);
    documents.setSql(QStringLiteral("SELECT d.id, COUNT(p.id), d.fnum FROM documents d "
                                    "LEFT JOIN photos p ON p.doc_id = d.id GROUP BY d.id ORDER BY d.id"));
    documents.open();
    for (documents.first(); !documents.eof(); documents.next())
        say(QStringLiteral("document %1 %2 %3")
                .arg(documents.field(0)->asString(), documents.field(1)->asString(), documents.field(2)->asString()));
    say(QStringLiteral("orphans ")
        + column(c, QStringLiteral("SELECT COUNT(*) FROM documents d WHERE d.file = 1 "
                                   "AND NOT EXISTS (SELECT 1 FROM photos p WHERE p.doc_id = d.id)")).value(0));
    say(QStringLiteral("unmarked ")
        + column(c, QStringLiteral("SELECT COUNT(*) FROM documents d WHERE d.file = 0 "
                                   "AND EXISTS (SELECT 1 FROM photos p WHERE p.doc_id = d.id)")).value(0));
    say(QStringLiteral("strays ")
        + column(c, QStringLiteral("SELECT COUNT(*) FROM photos p "
                                   "WHERE NOT EXISTS (SELECT 1 FROM documents d WHERE d.id = p.doc_id)")).value(0));
    const QString tables = QStringLiteral("SELECT TABLE_NAME, ENGINE FROM information_schema.TABLES "
                                          "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_TYPE = 'BASE TABLE' ORDER BY 1");
    const QStringList names = column(c, tables);
    const QStringList engines = column(c, tables, 1);
    for (int i = 0; i < names.size(); ++i) {
        say(QStringLiteral("engine %1 %2").arg(names[i], engines[i]));
        // The last row of CHECK TABLE is its verdict.
        say(QStringLiteral("table %1 %2").arg(names[i], column(c, QStringLiteral("CHECK TABLE `%1`").arg(names[i]), 3).last()));
    }
    return 0;
}

int beside()
{
    ScriptedShell shell;
    ScopedShell use(shell);
    TDBMod mod;
    DBMod = &mod;
    mod.DataModuleCreate();
    say(QStringLiteral("folder ") + AppPath);
    if (mod.MyServer->isConnected())
        for (const QString& caption : column(mod.MyServer, QStringLiteral("SELECT caption FROM documents")))
            say(QStringLiteral("caption ") + caption);
    return 0;
}

int run(const QString& folder)
{
    ScriptedShell shell;
    ScopedShell use(shell);
    shell.onCall = [](const ScriptedShell::Call& call) {
        if (call.kind == ScriptedShell::Call::Kind::Message)
            say(QStringLiteral("message ") + QString(call.text).replace(QLatin1Char('\n'), QLatin1String("\\n")));
    };
    TSQLSetupFrm::modalRunner = [](TSQLSetupFrm&) {
        say(QStringLiteral("dialog"));
        return 2;
    };
    const int code = RunProgram(folder);
    say(QStringLiteral("exit %1").arg(code));
    return 0;
}

int importUnderMask(const QString& folder, const QString& mask, const QString& file)
{
    ::umask(mode_t(mask.toUInt(nullptr, 8)));
    makeCatalogue(folder); // the embedded server starts here, under the mask
    TDBMod mod;
    openCatalogue(mod, folder);
    mod.myDocs->open();
    mod.ImportFile(file);
    const mode_t now = ::umask(0);
    ::umask(now);
    say(QStringLiteral("umask ") + octal(now));

    const QString exports = QDir(folder).filePath(QStringLiteral("export"));
    QDir().mkpath(exports);
    mod.ExportPhotos(mod.myDocs, exports + QLatin1Char('/'));
    const QFileInfoList written = QDir(exports).entryInfoList(QDir::Files);
    say(QStringLiteral("export ") + (written.isEmpty() ? QStringLiteral("none") : octal(modeOf(written[0].filePath()))));

    TempPath = PrepareTempFolder(folder);
    mod.myThumbs->open();
    say(QStringLiteral("temp ") + octal(modeOf(mod.ExtractPhotoToTemp())));
    return 0;
}

int endWithOpenSessions(const QString& folder, const QString& how)
{
    makeCatalogue(folder);
    // Neither is ever closed or deleted, as a window or a command may leave its own.
    auto* mod = new TDBMod;
    openCatalogue(*mod, folder);
    mod->MyServer->begin();
    mod->MyServer->execute(QStringLiteral("INSERT INTO documents (caption) VALUES ('never committed')"));
    auto* own = new Data::Connection;
    own->setDatabase(Catalogue);
    own->open();
    own->begin();
    own->execute(QStringLiteral("UPDATE documents SET caption = 'held' WHERE id = 1"));
    say(QStringLiteral("open"));
    if (how == QLatin1String("exit"))
        std::exit(0);
    if (how == QLatin1String("throw"))
        throw std::runtime_error("start-up failed");
    if (how == QLatin1String("endprogram")) {
        QTimer::singleShot(0, [] { EndProgram(); });
        return QCoreApplication::exec();
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    const QString mode = args.value(0);
    const QString folder = args.value(1);
    try {
        if (mode == QLatin1String("create"))
            return create(folder, args.value(2) == QLatin1String("wait"));
        if (mode == QLatin1String("start")) {
            Data::EmbeddedServer::start(folder);
            say(QStringLiteral("started"));
            waitToBeKilled();
        }
        if (mode == QLatin1String("import"))
            return importRoundAndRound(folder, args.mid(2));
        if (mode == QLatin1String("copies"))
            return copiesRoundAndRound(folder, args.value(2));
        if (mode == QLatin1String("scan"))
            return scanRoundAndRound(folder);
        if (mode == QLatin1String("check"))
            return check(folder);
        if (mode == QLatin1String("beside"))
            return beside();
        if (mode == QLatin1String("run"))
            return run(folder);
        if (mode == QLatin1String("session"))
            return endWithOpenSessions(folder, args.value(2));
        if (mode == QLatin1String("umask"))
            return importUnderMask(folder, args.value(2), args.value(3));
    } catch (const std::exception& e) {
        say(QStringLiteral("error ") + QString::fromUtf8(e.what()));
        return 2;
    }
    say(QStringLiteral("error unknown mode ") + mode);
    return 2;
}
