// The temporary work folder: where it goes, that it is private to the user,
// and that emptying it at close touches nothing but its own plain files.
#include "Catalog/Data/DBModUnit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Creates or truncates a one-byte file; a failing open fails the calling test case.
void touch(const QString& path)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// lstat reports a link's own mode rather than its target's; st starts zeroed, so a failed call
// gives 0.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file type.
    return st.st_mode & 07777;
}

bool isLink(const QString& path) { return QFileInfo(path).isSymLink(); }

} // namespace

class TempFolderTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // The second name tried when the plain one is refused: the plain name, a dash and the
    // effective user id.
    QString perUser() const { return dir.filePath(QStringLiteral("Velmora-%1")).arg(::geteuid()); }

private slots:
    void init() { QVERIFY(dir.isValid()); }

    // Folders get 0700 first so ones left unreadable can still be emptied; links are removed as
    // files and never followed.
    void cleanup()
    {
        // Each case starts from an empty parent.
        for (const QFileInfo& entry : QDir(dir.path()).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                                     | QDir::NoDotAndDotDot)) {
            if (entry.isDir() && !entry.isSymLink()) {
                ::chmod(QFile::encodeName(entry.filePath()).constData(), 0700);
                QDir(entry.filePath()).removeRecursively();
            } else {
                QFile::remove(entry.filePath());
            }
        }
    }

    void parentFolder_data()
    {
        QTest::addColumn<QByteArray>("temp");
        QTest::addColumn<QByteArray>("tmpdir");
        QTest::addColumn<QString>("expected");
        // TEMP wins over TMPDIR, and TMPDIR wins over /tmp.
        QTest::newRow("TEMP") << QByteArray("/srv/t1") << QByteArray("/srv/t2") << QStringLiteral("/srv/t1");
        QTest::newRow("TMPDIR") << QByteArray() << QByteArray("/srv/t2") << QStringLiteral("/srv/t2");
        QTest::newRow("neither") << QByteArray() << QByteArray() << QStringLiteral("/tmp");
    }
    void parentFolder()
    {
        QFETCH(QByteArray, temp);
        QFETCH(QByteArray, tmpdir);
        QFETCH(QString, expected);
        // An empty value stands for unset, so a variable that is set but empty is not one of the
        // rows.
        const QByteArray savedTemp = qgetenv("TEMP"), savedTmpdir = qgetenv("TMPDIR");
        auto set = [](const char* name, const QByteArray& value) {
            value.isEmpty() ? qunsetenv(name) : qputenv(name, value);
        };
        set("TEMP", temp);
        set("TMPDIR", tmpdir);
        // The environment is restored before the comparison, since a failing QCOMPARE returns at
        // once.
        const QString parent = TempParentFolder();
        set("TEMP", savedTemp);
        set("TMPDIR", savedTmpdir);
        QCOMPARE(parent, expected);
    }

    void createdOwnerOnly()
    {
        // The returned path ends with a slash, and the folder is created with mode 0700.
        const QString path = PrepareTempFolder(dir.path());
        QCOMPARE(path, dir.filePath(QStringLiteral("Velmora/")));
        QVERIFY(QFileInfo(path).isDir());
        QCOMPARE(modeOf(dir.filePath(QStringLiteral("Velmora"))), mode_t(0700));
    }

    void ownLooseFolderIsTightened()
    {
        const QString folder = dir.filePath(QStringLiteral("Velmora"));
        QVERIFY(QDir().mkdir(folder));
        ::chmod(QFile::encodeName(folder).constData(), 0777);
        touch(folder + QStringLiteral("/kept.jpg"));
        // An existing folder of the user's own is reused, its mode narrowed to 0700 and its
        // content kept.
        QCOMPARE(PrepareTempFolder(dir.path()), folder + QLatin1Char('/'));
        QCOMPARE(modeOf(folder), mode_t(0700));
        QVERIFY(QFile::exists(folder + QStringLiteral("/kept.jpg")));
    }

    void relativeParentBecomesAbsolute()
    {
        const QString saved = QDir::currentPath();
        QDir::setCurrent(dir.path());
        const QString path = PrepareTempFolder(QStringLiteral("."));
        QDir::setCurrent(saved);
        // canonicalPath is used because the temporary folder's path may itself contain links.
        QCOMPARE(path, QDir(dir.path()).canonicalPath() + QStringLiteral("/Velmora/"));
    }

    void refusedName_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("link to a folder") << QStringLiteral("link");
        QTest::newRow("plain file") << QStringLiteral("file");
        QTest::newRow("someone else's") << QStringLiteral("foreign");
    }
    // Each row puts something unusable under the plain name, so the per-user name must be used
    // instead.
    void refusedName()
    {
        QFETCH(QString, kind);
        const QString name = dir.filePath(QStringLiteral("Velmora"));
        QTemporaryDir elsewhere;
        if (kind == QLatin1String("link")) {
            QVERIFY(QFile::link(elsewhere.path(), name));
        } else if (kind == QLatin1String("file")) {
            touch(name);
        } else {
            // A folder owned by another uid can only be set up by root.
            if (::geteuid() != 0)
                QSKIP("giving a folder to another user needs root");
            QVERIFY(QDir().mkdir(name));
            QCOMPARE(::chown(QFile::encodeName(name).constData(), 65534, 65534), 0);
        }

        const QString path = PrepareTempFolder(dir.path());
        QCOMPARE(path, perUser() + QLatin1Char('/'));
        QCOMPARE(modeOf(perUser()), mode_t(0700));
        // What held the name is left alone.
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
        // The link itself stays in place.
        if (kind == QLatin1String("link"))
            QVERIFY(isLink(name));
    }

    void bothNamesTakenGivesAFreshFolder()
    {
        QTemporaryDir elsewhere;
        // Both names are taken by links, so the folder gets a further suffix after the per-user
        // name and a dash.
        QVERIFY(QFile::link(elsewhere.path(), dir.filePath(QStringLiteral("Velmora"))));
        QVERIFY(QFile::link(elsewhere.path(), perUser()));
        const QString path = PrepareTempFolder(dir.path());
        QVERIFY2(path.startsWith(perUser() + QLatin1Char('-')), qPrintable(path));
        QVERIFY(path.endsWith(QLatin1Char('/')));
        // chopped(1) drops the trailing slash, so the folder itself is checked rather than a path
        // through it.
        QVERIFY(!isLink(path.chopped(1)));
        QCOMPARE(modeOf(path.chopped(1)), mode_t(0700));
    }

    void clearFolderDeletesOnlyItsPlainFiles()
    {
        const QString work = dir.filePath(QStringLiteral("work"));
        QTemporaryDir outside;
        const QString outsideFile = outside.filePath(QStringLiteral("precious.txt"));
        touch(outsideFile);
        QVERIFY(QDir().mkpath(work + QStringLiteral("/sub")));
        touch(work + QStringLiteral("/copy1.jpg"));
        touch(work + QStringLiteral("/copy 2.pdf"));
        touch(work + QStringLiteral("/.hidden"));
        touch(work + QStringLiteral("/sub/inner.txt"));
        QVERIFY(QFile::link(outsideFile, work + QStringLiteral("/link-to-file")));
        QVERIFY(QFile::link(outside.path(), work + QStringLiteral("/link-to-folder")));
        QVERIFY(QFile::link(work + QStringLiteral("/gone"), work + QStringLiteral("/dangling")));

        // Only copy1.jpg and copy 2.pdf are deleted: the hidden file, every link (the dangling one
        // too) and the subfolder with its file all stay, and the return value counts what was
        // deleted.
        QCOMPARE(ClearFolder(work + QLatin1Char('/')), 2);

        QDir d(work);
        QCOMPARE(d.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
                 QStringList({".hidden", "dangling", "link-to-file", "link-to-folder", "sub"}));
        QVERIFY(QFile::exists(work + QStringLiteral("/sub/inner.txt")));
        QVERIFY(QFile::exists(outsideFile));
    }

    void clearFolderFollowsNoLinkToTheFolder_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("plain") << QString();
        QTest::newRow("trailing slash") << QStringLiteral("/");
    }
    void clearFolderFollowsNoLinkToTheFolder()
    {
        QFETCH(QString, suffix);
        QTemporaryDir target;
        touch(target.filePath(QStringLiteral("precious.txt")));
        const QString link = dir.filePath(QStringLiteral("Velmora"));
        QVERIFY(QFile::link(target.path(), link));
        // A path that is itself a link gives -1, with or without a trailing slash, and nothing in
        // its target is touched.
        QCOMPARE(ClearFolder(link + suffix), -1);
        QVERIFY(QFile::exists(target.filePath(QStringLiteral("precious.txt"))));
    }

    void clearFolderWithoutAFolder()
    {
        // A folder that does not exist gives -1.
        QCOMPARE(ClearFolder(dir.filePath(QStringLiteral("missing"))), -1);
        QCOMPARE(ClearFolder(QString()), -1); // never the working folder
    }
};

QTEST_MAIN(TempFolderTest)
#include "test_temp_folder.moc"
