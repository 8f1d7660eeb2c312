// Copying a folder with its contents, on real folders in a temporary place.

#include "Platform/Shell/FolderCopy.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Creates any missing parent folders first, so tests can name deep paths directly; a failed open
// or short write fails the test, but QVERIFY and QCOMPARE return only from this helper, so the
// caller carries on.
void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(data), data.size());
}

// A file that cannot be opened gives a marker instead of an empty array, so it never matches an
// expected empty content.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

class TestFolderCopy : public QObject {
    Q_OBJECT

private slots:
    void copiesTheTreeAsASubfolder();
    void replacesExistingFilesAndKeepsOthers();
    void failuresNameThePath_data();
    void failuresNameThePath();

private:
    // One temporary folder serves every test function; the tests use separate names (src, src2,
    // out3 and so on) so that files left by one test do not disturb another.
    QTemporaryDir m_dir;
    QString path(const QString& name) const { return m_dir.filePath(name); }
};

void TestFolderCopy::copiesTheTreeAsASubfolder()
{
    writeFile(path("src/css/style.css"), "body{}");
    writeFile(path("src/css/.hidden"), "h");
    // 3 << 20 is 3 MiB of 'x'.
    writeFile(path("src/css/img/bg.png"), QByteArray(3 << 20, 'x')); // longer than one chunk
    QDir().mkpath(path("src/css/empty"));
    QVERIFY(QFile::link(path("src/css/style.css"), path("src/css/link.css")));
    // A link back to the temporary root: a copy that followed it would loop into itself.
    QVERIFY(QFile::link(m_dir.path(), path("src/css/up")));

    // The target's missing levels are made too.
    FolderCopy::copyInto(path("src/css"), path("out/deep/er"));
    QCOMPARE(readFile(path("out/deep/er/css/style.css")), QByteArray("body{}"));
    QCOMPARE(readFile(path("out/deep/er/css/.hidden")), QByteArray("h"));
    QCOMPARE(readFile(path("out/deep/er/css/img/bg.png")).size(), 3 << 20);
    QVERIFY(QFileInfo(path("out/deep/er/css/empty")).isDir());
    // Links are left out: nothing outside the source is reached.
    QVERIFY(!QFileInfo::exists(path("out/deep/er/css/link.css")));
    QVERIFY(!QFileInfo::exists(path("out/deep/er/css/up")));
}

void TestFolderCopy::replacesExistingFilesAndKeepsOthers()
{
    writeFile(path("src2/js/a.js"), "new");
    // The old content is longer than the new, so the check below also proves the file was cut to
    // the new length, not written over in place.
    writeFile(path("out2/js/a.js"), "old and longer");
    writeFile(path("out2/js/mine.js"), "mine");
    // The source folder's own name, js, is added under the target, so the copy merges into the
    // existing out2/js.
    FolderCopy::copyInto(path("src2/js"), path("out2"));
    QCOMPARE(readFile(path("out2/js/a.js")), QByteArray("new"));
    QCOMPARE(readFile(path("out2/js/mine.js")), QByteArray("mine"));
}

void TestFolderCopy::failuresNameThePath_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("failedPath");
    QTest::newRow("no source") << "nowhere" << "out3" << "nowhere";
    QTest::newRow("source is a file") << "file.txt" << "out3" << "file.txt";
    // The copy has to make file.txt/sub/src3 under an existing file, and the error names that full
    // path, not the target passed in.
    QTest::newRow("target under a file") << "src3" << "file.txt/sub" << "file.txt/sub/src3";
    QTest::newRow("unreadable file") << "locked" << "out4" << "locked/secret";
}

void TestFolderCopy::failuresNameThePath()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(QString, failedPath);
    writeFile(path("file.txt"), "f");
    writeFile(path("src3/a"), "a");
    writeFile(path("locked/secret"), "s");
    // Only the owner's write right is left, so an ordinary account cannot read the file; an
    // account that can still read it skips just the row that needs the failure.
    QFile::setPermissions(path("locked/secret"), QFileDevice::WriteOwner);
    if (QFile(path("locked/secret")).open(QIODevice::ReadOnly) && failedPath.startsWith("locked"))
        QSKIP("running with rights that read any file");
    try {
        FolderCopy::copyInto(path(source), path(target));
        QFAIL("no error");
    } catch (const FolderCopy::Error& e) {
        // The error gives its path with native separators, so the expectation is converted the
        // same way.
        QCOMPARE(e.path(), QDir::toNativeSeparators(path(failedPath)));
        QVERIFY(!e.reason().isEmpty());
    }
}

QTEST_GUILESS_MAIN(TestFolderCopy)
#include "test_folder_copy.moc"
