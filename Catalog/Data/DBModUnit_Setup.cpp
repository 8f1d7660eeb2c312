// The data module's start-up: program and work folders, setup.ini, the first
// connect (with the connection dialog as the one retry), the edit password and
// the reference books. Also the storage and checking of the edit password.
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Data/ErrorRunner.h"
#include "Catalog/Data/Statements.h"
#include "Catalog/Data/SQLSetupFrmUnit.h"
#include "Platform/Data/DbError.h"
#include "Platform/Data/EmbeddedServer.h"
#include "Platform/Files/FileError.h"
#include "Platform/Ini/IniFile.h"
#include "Platform/Shell/Shell.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <sodium.h>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString SetupIniName = QStringLiteral("setup.ini");
const QString MySqlSection = QStringLiteral("MySQL");
const QString CommonSection = QStringLiteral("COMMON");
const QString PasswordRow = QStringLiteral("password");

// Whether path is a folder of ours that nobody else can enter, making it when
// missing. Opened without following a link, so a link planted under the name is
// refused rather than used, and the permissions are fixed on what was checked.
bool isPrivateFolder(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false; // a link (ELOOP), not a folder (ENOTDIR), or no access
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid();
    if (ok && (st.st_mode & 07777) != 0700)
        ok = ::fchmod(fd, 0700) == 0;
    ::close(fd);
    return ok;
}

QString withSlash(const QString& folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

// The row "password" of `settings`, found with letter case counting; empty
// when there is none.
QString readEditPassword(Data::Connection* connection)
{
    Data::Query settings(connection);
    settings.setSql(DataStatements::Settings);
    settings.open();
    for (settings.first(); !settings.eof(); settings.next())
        if (settings.field(0)->asString() == PasswordRow)
            return settings.field(1)->asString();
    return {};
}

bool hasPasswordRow(Data::Connection* connection)
{
    Data::Query q(connection);
    q.setSql(DataStatements::CountSettingsNamed);
    q.setParam(QStringLiteral("name"), PasswordRow);
    q.open();
    return q.field(0)->asInteger() > 0;
}

// The settings the dialog got working, kept for the next start. The file holds
// the server password, hence owner-only.
void writeConnectionSettings(IniFile& ini, const Data::Connection& connection)
{
    ini.reload(); // as it is now, not as it was before the dialog
    ini.setAutoSave(false);
    ini.writeString(MySqlSection, QStringLiteral("hostname"), connection.host());
    ini.writeString(MySqlSection, QStringLiteral("username"), connection.user());
    ini.writeString(MySqlSection, QStringLiteral("password"), connection.password());
    ini.writeString(MySqlSection, QStringLiteral("database"), connection.database());
    if (!ini.save())
        ReportError(nullptr, Files::FileError(Files::FileError::Operation::Write, ini.path(), ini.errorString()),
                    QStringLiteral("Не удается сохранить параметры подключения."));
}

bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

void TDBMod::DataModuleCreate()
{
    DataModuleCreate(QCoreApplication::applicationDirPath());
}

void TDBMod::DataModuleCreate(const QString& programFolder)
{
    AppPath = withSlash(QDir(programFolder).absolutePath());
    TempPath = PrepareTempFolder(TempParentFolder());
    EditPassword.clear();
    DBConnectFailed = false;

    IniFile setupIni(AppPath + SetupIniName);
    // It keeps the server password: a file that stays open to others is said, and the work goes on.
    if (!setupIni.setOwnerOnly(true))
        Shell::warning(nullptr,
                       Files::FileError(Files::FileError::Operation::Protect, setupIni.path(), setupIni.errorString())
                           .message(),
                       QCoreApplication::applicationName());
    MyServer->setHost(setupIni.readString(MySqlSection, QStringLiteral("hostname"), QStringLiteral("localhost")));
    MyServer->setUser(setupIni.readString(MySqlSection, QStringLiteral("username"), QStringLiteral("root")));
    MyServer->setPassword(setupIni.readString(MySqlSection, QStringLiteral("password"), QString()));
    MyServer->setDatabase(setupIni.readString(MySqlSection, QStringLiteral("database"), QStringLiteral("photoarchive")));

    // Out-of-range values wrap as a 16-bit number would: -1 is 65535, a random effect.
    TransitionType = quint16(setupIni.readInteger(CommonSection, QStringLiteral("TransitionType"), 1));
    RandomTransition = TransitionType > 25;

    // The catalogue beside the program, wherever the program was started from.
    // Whatever stops its server from starting (a damaged or full disk, a folder
    // held or closed to us) is thrown as it is: no setting of the connection
    // dialog mends it, so the program shows it and ends.
    if (MyServer->isEmbedded())
        Data::EmbeddedServer::start(AppPath);
    try {
        MyServer->open();
    } catch (const Data::DbError&) {
        // Not shown: the connection dialog that follows is the answer to it.
    }
    if (!MyServer->isConnected()) {
        std::unique_ptr<TSQLSetupFrm> ownDialog;
        TSQLSetupFrm* dialog = SQLSetupFrm;
        if (!dialog) {
            ownDialog = std::make_unique<TSQLSetupFrm>();
            dialog = ownDialog.get();
        }
        dialog->setConnection(MyServer);
        if (dialog->showModal() == 1) {
            writeConnectionSettings(setupIni, *MyServer);
        } else {
            DBConnectFailed = true;
            // The dialog may have left a session without a database behind.
            MyServer->close();
        }
    }
    // Nothing shows the dialog again during the run.
    delete SQLSetupFrm;
    SQLSetupFrm = nullptr;

    // Without a connection the reference books are not tried: the main window's
    // fatal message is the only one the user needs.
    if (!MyServer->isConnected())
        return;
    try {
        EditPassword = readEditPassword(MyServer);
        myAuthority->open();
        myDocTypes->open();
    } catch (const std::exception& e) {
        ReportError(nullptr, e, QStringLiteral("Не удалось прочитать настройки каталога."));
    }
}

void TDBMod::Reconnect()
{
    MyServer->open();
    try {
        Data::Query probe(MyServer);
        probe.setSql(DataStatements::ConnectionProbe);
        probe.open();
    } catch (...) {
        MyServer->close();
        throw;
    }
}

void TDBMod::SetEditPassword(const QString& password)
{
    const QString stored = HashEditPassword(password);
    const QVariantList values{stored, PasswordRow};
    // No row found: the row is missing, and the password would otherwise be lost
    // at the next start.
    if (MyServer->execute(DataStatements::UpdateSetting, values) == 0
        && !hasPasswordRow(MyServer))
        MyServer->execute(DataStatements::InsertSetting, values);
    EditPassword = stored;
}

QString TempParentFolder()
{
    for (const char* variable : {"TEMP", "TMPDIR"}) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty())
            return value;
    }
    return QStringLiteral("/tmp");
}

QString PrepareTempFolder(const QString& parent)
{
    const QString base = QDir::cleanPath(QFileInfo(parent).absoluteFilePath());
    // The usual name; when someone else holds it (a shared /tmp), one per user.
    const QString candidates[] = {base + QStringLiteral("/Velmora"),
                                  base + QStringLiteral("/Velmora-%1").arg(::geteuid())};
    for (const QString& folder : candidates)
        if (isPrivateFolder(folder))
            return folder + QLatin1Char('/');
    // Both names are taken by something we must not use: a fresh folder of our own.
    QByteArray pattern = QFile::encodeName(candidates[1] + QStringLiteral("-XXXXXX"));
    if (::mkdtemp(pattern.data()))
        return QFile::decodeName(pattern) + QLatin1Char('/');
    return {};
}

void ThrowNoWorkFolder()
{
    const QString parent = TempParentFolder();
    throw Files::FileError(Files::FileError::Operation::NoTempFolder, parent,
                           QFileInfo(parent).isDir() ? QString() : QStringLiteral("такой папки нет"));
}

int ClearFolder(const QString& path)
{
    QByteArray name = QFile::encodeName(path);
    // A trailing slash would make the open follow a link in place of the folder.
    while (name.size() > 1 && name.endsWith('/'))
        name.chop(1);
    if (name.isEmpty())
        return -1;
    const int dirFd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dirFd < 0)
        return -1;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        ::close(dirFd);
        return -1;
    }
    // Names first, deletions after: the listing is not disturbed while it is read.
    QList<QByteArray> files;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue; // ".", ".." and hidden files
        struct stat st {};
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            files << QByteArray(entry->d_name);
    }
    int removed = 0;
    for (const QByteArray& file : files)
        if (::unlinkat(dirFd, file.constData(), 0) == 0)
            ++removed;
    ::closedir(dir); // closes dirFd as well
    return removed;
}

QString HashEditPassword(const QString& password)
{
    if (password.isEmpty())
        return {}; // "no login" stays recognisable
    if (!sodiumReady())
        throw std::runtime_error("libsodium could not be initialised");
    const QByteArray bytes = password.toUtf8();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(hash, bytes.constData(), quint64(bytes.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
        throw std::runtime_error("Недостаточно памяти для вычисления хеша пароля.");
    return QString::fromLatin1(hash);
}

bool IsEditPasswordHash(const QString& stored)
{
    return stored.startsWith(QLatin1String("$argon2id$")) || stored.startsWith(QLatin1String("$argon2i$"));
}

bool EditPasswordMatches(const QString& stored, const QString& typed)
{
    if (!IsEditPasswordHash(stored))
        return typed == stored;
    if (!sodiumReady())
        return false;
    const QByteArray hash = stored.toLatin1();
    const QByteArray bytes = typed.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), bytes.constData(), quint64(bytes.size())) == 0;
}
