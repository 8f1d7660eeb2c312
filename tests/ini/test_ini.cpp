/*
 * Exercises IniFile, a section-and-key settings file that is read and written as Windows-1251
 * text. Each test slot starts from the same path in one shared temporary folder. Most cases put
 * exact bytes on disk with writeBytes, open an IniFile on them, write, and then compare the whole
 * file from readBytes. The expected strings therefore fix the full layout: CRLF line ends, a blank
 * line before each appended section, and foreign lines left untouched. Other cases cover auto-save
 * off with save and reload, owner-only permissions, and failures where hasError turns true and
 * nothing is written.
 */
#include "Platform/Ini/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <limits>

namespace {

// Builds expected file contents in the same encoding the file must hold, so the tests compare
// bytes directly instead of decoding through another path.
QByteArray cp1251(const QString& text)
{
    QStringEncoder encoder("windows-1251");
    return encoder.encode(text);
}

// Returns an empty array when the file cannot be opened, so a comparison against non-empty
// expected bytes reports a mismatch instead of crashing.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// QVERIFY and QCOMPARE return from this helper only, not from the calling test, so a failed setup
// write lets the caller run on to its own checks, which then fail.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

// The test object lives for the whole run, so dir_ stays put while init and cleanup wrap every
// slot and every data row.
class TestIni : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each slot and each data row, so every case points at the same setup.ini name.
    void init() { QVERIFY(dir_.isValid()); path_ = dir_.filePath(QStringLiteral("setup.ini")); }
    // Only the file is removed; the folder outlives every case, so this keeps one case's bytes
    // from reaching the next.
    void cleanup() { QFile::remove(path_); }

    void cyrillicRoundTripsAsWindows1251();
    void keepsEverythingItDoesNotWrite();
    void namesCompareWithoutCase();
    void readString_data();
    void readString();
    void readInteger_data();
    void readInteger();
    void readBool_data();
    void readBool();
    void readsLfAndCrlfWritesCrlf_data();
    void readsLfAndCrlfWritesCrlf();
    void missingFileReadsEmptyAndIsCreatedOnWrite();
    void missingFolderFailsTheWrite();
    void unreadableFileIsNeverOverwritten();
    void writeThroughKeepsOtherWritersChanges();
    void explicitSaveWritesOnlyOnSave();
    void ownerOnlyPermissions();
    void duplicatesUseTheFirst();
    void unsafeValuesAndNames();

private:
    // One temporary folder for the whole run, deleted together with the test object.
    QTemporaryDir dir_;
    QString path_;
};

// Writes through one object, checks the raw bytes, then reads back through a second object using
// names in another letter case. Encoding, CRLF layout and the blank line between sections must all
// survive a fresh parse.
void TestIni::cyrillicRoundTripsAsWindows1251()
{
    {
        // Scoped so this object is destroyed before the file is read back and reopened below.
        IniFile ini(path_);
        QVERIFY(ini.writeString(QStringLiteral("MySQL"), QStringLiteral("database"), QStringLiteral("Архив №1")));
        QVERIFY(ini.writeString(QStringLiteral("Раздел"), QStringLiteral("Ключ"), QStringLiteral("ёЁ € «»")));
        QVERIFY(!ini.hasError());
    }
    // The second section is appended after an empty line, and the final line still ends with CRLF.
    QCOMPARE(readBytes(path_),
             cp1251(QStringLiteral("[MySQL]\r\ndatabase=Архив №1\r\n\r\n[Раздел]\r\nКлюч=ёЁ € «»\r\n")));
    // Spot-check the encoder: "А" is 0xC0 and "№" 0xB9 in Windows-1251.
    QVERIFY(readBytes(path_).contains(QByteArray("=\xC0\xF0\xF5\xE8\xE2 \xB9" "1")));

    IniFile again(path_);
    QCOMPARE(again.readString(QStringLiteral("MySQL"), QStringLiteral("database")), QStringLiteral("Архив №1"));
    // Section and key given in other letter case still match, for Cyrillic letters too.
    QCOMPARE(again.readString(QStringLiteral("раздел"), QStringLiteral("КЛЮЧ")), QStringLiteral("ёЁ € «»"));
}

// A hand-written file with a comment, a key before any section, padded spacing, a line without
// '=', and no final line break. After five writes, only the lines those writes touch may differ.
void TestIni::keepsEverythingItDoesNotWrite()
{
    const QByteArray original = cp1251(QStringLiteral(
        "; written by hand\r\n"
        "stray=before any section\r\n"
        "\r\n"
        "[MySQL]\r\n"
        "  HostName = server  \r\n"
        "; the password is kept in clear\r\n"
        "password=\r\n"
        "not a key line\r\n"
        "\r\n"
        "; about COMMON\r\n"
        "[COMMON]\r\n"
        "Width=800\r\n"
        "Заметка=своё\r\n"
        "\r\n"
        "[Other]\r\n"
        "x=1"));
    writeBytes(path_, original);

    IniFile ini(path_);
    // Matches HostName despite the case. The rewritten line drops its padding but keeps the key
    // spelling already stored in the file.
    QVERIFY(ini.writeString(QStringLiteral("mysql"), QStringLiteral("hostname"), QStringLiteral("db.local")));
    // A new key in an existing section goes right after that section's last key line, password
    // here, and ahead of the non-key line and the blank line.
    QVERIFY(ini.writeString(QStringLiteral("MySQL"), QStringLiteral("database"), QStringLiteral("photoarchive")));
    // Width=800 is replaced in place by 787.
    QVERIFY(ini.writeInteger(QStringLiteral("COMMON"), QStringLiteral("Width"), 787));
    // Appended after the section's last key, before the blank line that precedes [Other]. true is
    // stored as 1.
    QVERIFY(ini.writeBool(QStringLiteral("COMMON"), QStringLiteral("NavVisible"), true));
    // A section that does not exist is appended at the end. The unterminated x=1 first gains its
    // CRLF, then a blank line separates the new section.
    QVERIFY(ini.writeInteger(QStringLiteral("New"), QStringLiteral("n"), -1));

    QCOMPARE(readBytes(path_), cp1251(QStringLiteral(
        "; written by hand\r\n"
        "stray=before any section\r\n"
        "\r\n"
        "[MySQL]\r\n"
        "HostName=db.local\r\n"
        "; the password is kept in clear\r\n"
        "password=\r\n"
        "database=photoarchive\r\n"
        "not a key line\r\n"
        "\r\n"
        "; about COMMON\r\n"
        "[COMMON]\r\n"
        "Width=787\r\n"
        "Заметка=своё\r\n"
        "NavVisible=1\r\n"
        "\r\n"
        "[Other]\r\n"
        "x=1\r\n"
        "\r\n"
        "[New]\r\n"
        "n=-1\r\n")));
    // A key outside every section belongs to none.
    QVERIFY(!ini.contains(QString(), QStringLiteral("stray")));
}

void TestIni::namesCompareWithoutCase()
{
    writeBytes(path_, cp1251(QStringLiteral("[Common]\r\nFontSize=11\r\n[Фонды]\r\nПервый=1\r\n")));
    IniFile ini(path_);
    // The default 9 is not used because the key is found despite its case.
    QCOMPARE(ini.readInteger(QStringLiteral("COMMON"), QStringLiteral("fontsize"), 9), 11);
    QCOMPARE(ini.readInteger(QStringLiteral("ФОНДЫ"), QStringLiteral("первый"), 0), 1);
    QVERIFY(ini.containsSection(QStringLiteral("common")));

    // A write in another case changes the existing line and keeps its spelling.
    QVERIFY(ini.writeInteger(QStringLiteral("common"), QStringLiteral("FONTSIZE"), 12));
    QCOMPARE(readBytes(path_), cp1251(QStringLiteral("[Common]\r\nFontSize=12\r\n[Фонды]\r\nПервый=1\r\n")));
}

// Each row is a single line placed under [S], and the read asks for key k with default "default".
// Absent and commented-out keys give the default, while an empty value gives an empty string.
void TestIni::readString_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "k=value" << "value";
    QTest::newRow("trimmed") << "  k  =  two words  " << "two words";
    QTest::newRow("empty value is not absent") << "k=" << "";
    QTest::newRow("equals inside value") << "k=a=b" << "a=b";
    // Quotes are dropped only when the same quote character opens and closes the value, and the
    // spaces inside them survive trimming.
    QTest::newRow("double quotes dropped") << "k=\" padded \"" << " padded ";
    QTest::newRow("single quotes dropped") << "k='x'" << "x";
    QTest::newRow("unmatched quote kept") << "k=\"x'" << "\"x'";
    QTest::newRow("absent key") << "other=1" << "default";
    QTest::newRow("commented out") << ";k=1" << "default";
}

void TestIni::readString()
{
    QFETCH(QString, line);
    QFETCH(QString, expected);
    writeBytes(path_, cp1251(QStringLiteral("[S]\r\n") + line + QStringLiteral("\r\n")));
    IniFile ini(path_);
    QCOMPARE(ini.readString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("default")), expected);
}

// Accepted forms are decimal with an optional sign, leading zeros or padding, and hex after 0x or
// $. Every other row reads as the default -99.
void TestIni::readInteger_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("decimal") << "25" << 25;
    QTest::newRow("negative") << "-1" << -1;
    QTest::newRow("plus sign") << "+26" << 26;
    QTest::newRow("leading zeros") << "007" << 7;
    QTest::newRow("padded") << "  20 " << 20;
    QTest::newRow("hex 0x") << "0x1F" << 31;
    QTest::newRow("hex dollar") << "$ff" << 255;
    // Eight hex digits are taken as a 32-bit pattern, so all bits set gives -1. The nine-digit row
    // below is refused rather than wrapped.
    QTest::newRow("hex sign bit") << "0xFFFFFFFF" << -1;
    QTest::newRow("int min") << "-2147483648" << std::numeric_limits<int>::min();
    QTest::newRow("int max") << "2147483647" << std::numeric_limits<int>::max();
    // One past the int maximum is refused, not wrapped.
    QTest::newRow("overflow") << "2147483648" << -99;
    QTest::newRow("hex too long") << "0x100000000" << -99;
    QTest::newRow("trailing text") << "12abc" << -99;
    QTest::newRow("fraction") << "1.5" << -99;
    QTest::newRow("word") << "abc" << -99;
    QTest::newRow("empty") << "" << -99;
    QTest::newRow("sign only") << "-" << -99;
    QTest::newRow("bare 0x") << "0x" << -99;
    QTest::newRow("inner space") << "1 2" << -99;
}

void TestIni::readInteger()
{
    QFETCH(QString, value);
    QFETCH(int, expected);
    writeBytes(path_, cp1251(QStringLiteral("[COMMON]\r\nTransitionType=") + value + QStringLiteral("\r\n")));
    IniFile ini(path_);
    QCOMPARE(ini.readInteger(QStringLiteral("COMMON"), QStringLiteral("TransitionType"), -99), expected);
}

// Any nonzero number reads as true. A word such as true is not a number and yields the default,
// whatever the word says.
void TestIni::readBool_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("defaultValue");
    QTest::addColumn<bool>("expected");
    QTest::newRow("1") << "1" << false << true;
    QTest::newRow("0") << "0" << true << false;
    QTest::newRow("any nonzero") << "2" << false << true;
    QTest::newRow("negative") << "-1" << false << true;
    QTest::newRow("word gives default true") << "true" << true << true;
    QTest::newRow("word gives default false") << "true" << false << false;
    QTest::newRow("empty gives default") << "" << true << true;
}

void TestIni::readBool()
{
    QFETCH(QString, value);
    QFETCH(bool, defaultValue);
    QFETCH(bool, expected);
    writeBytes(path_, cp1251(QStringLiteral("[COMMON]\r\nNavVisible=") + value + QStringLiteral("\r\n")));
    IniFile ini(path_);
    QCOMPARE(ini.readBool(QStringLiteral("COMMON"), QStringLiteral("NavVisible"), defaultValue), expected);
}

// Three line-ending styles, the last one without a final break. Each must come back as the same
// CRLF bytes after one write.
void TestIni::readsLfAndCrlfWritesCrlf_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("crlf") << QByteArray("[A]\r\nk=1\r\n; c\r\n");
    QTest::newRow("lf") << QByteArray("[A]\nk=1\n; c\n");
    QTest::newRow("mixed, no final break") << QByteArray("[A]\r\nk=1\n; c");
}

void TestIni::readsLfAndCrlfWritesCrlf()
{
    QFETCH(QByteArray, bytes);
    writeBytes(path_, bytes);
    IniFile ini(path_);
    QCOMPARE(ini.readString(QStringLiteral("A"), QStringLiteral("k")), QStringLiteral("1"));
    QVERIFY(ini.writeString(QStringLiteral("A"), QStringLiteral("k"), QStringLiteral("2")));
    // The write rewrites the whole file with CRLF, so mixed input is normalised and the last line
    // gains its break.
    QCOMPARE(readBytes(path_), QByteArray("[A]\r\nk=2\r\n; c\r\n"));
}

// A missing file is not an error. Reading leaves it missing, and the first write creates it with
// no blank line before the first section.
void TestIni::missingFileReadsEmptyAndIsCreatedOnWrite()
{
    IniFile ini(path_);
    QVERIFY(!ini.hasError());
    QVERIFY(!ini.containsSection(QStringLiteral("MySQL")));
    QCOMPARE(ini.readString(QStringLiteral("MySQL"), QStringLiteral("hostname"), QStringLiteral("localhost")),
             QStringLiteral("localhost"));
    QCOMPARE(ini.readInteger(QStringLiteral("COMMON"), QStringLiteral("TransitionType"), 1), 1);
    QVERIFY(!QFile::exists(path_)); // reading creates nothing

    QVERIFY(ini.writeString(QStringLiteral("MySQL"), QStringLiteral("hostname"), QStringLiteral("localhost")));
    QCOMPARE(readBytes(path_), QByteArray("[MySQL]\r\nhostname=localhost\r\n"));
}

void TestIni::missingFolderFailsTheWrite()
{
    // The parent folder does not exist, so the save fails: the write returns false, and both the
    // error flag and the message are set.
    IniFile ini(dir_.filePath(QStringLiteral("no such folder/setup.ini")));
    QVERIFY(!ini.writeInteger(QStringLiteral("COMMON"), QStringLiteral("Width"), 1));
    QVERIFY(ini.hasError());
    QVERIFY(!ini.errorString().isEmpty());
}

void TestIni::unreadableFileIsNeverOverwritten()
{
    // A folder where the file should be: it exists but cannot be read as a file.
    const QString path = dir_.filePath(QStringLiteral("folder.ini"));
    QVERIFY(QDir().mkpath(path));
    IniFile ini(path);
    QVERIFY(ini.hasError());
    // With auto-save on, a write that cannot be saved returns false.
    QVERIFY(!ini.writeString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v")));
    ini.setAutoSave(false);
    // With auto-save off the write is still refused, not merely deferred, after a failed load.
    QVERIFY(!ini.writeString(QStringLiteral("S"), QStringLiteral("k"), QStringLiteral("v")));
    QVERIFY(!ini.save());
    // The path is still a directory, so nothing was written over it.
    QVERIFY(QFileInfo(path).isDir());
}

// second is opened before first writes, yet second's write keeps first's line and can read it
// back. A write-through therefore starts from the file's current content, not from the object's
// earlier snapshot.
void TestIni::writeThroughKeepsOtherWritersChanges()
{
    // The connection set-up and the main window each keep their own object.
    IniFile first(path_);
    IniFile second(path_);
    QVERIFY(first.writeString(QStringLiteral("MySQL"), QStringLiteral("hostname"), QStringLiteral("db")));
    QVERIFY(second.writeInteger(QStringLiteral("COMMON"), QStringLiteral("Width"), 787));
    QCOMPARE(readBytes(path_), QByteArray("[MySQL]\r\nhostname=db\r\n\r\n[COMMON]\r\nWidth=787\r\n"));
    QCOMPARE(second.readString(QStringLiteral("MySQL"), QStringLiteral("hostname")), QStringLiteral("db"));
}

// With auto-save off, writes change only memory: reads see them, but the file does not change
// until save. reload then discards whatever was not saved.
void TestIni::explicitSaveWritesOnlyOnSave()
{
    writeBytes(path_, "[COMMON]\r\nWidth=1\r\n");
    IniFile ini(path_);
    ini.setAutoSave(false);
    QVERIFY(ini.writeInteger(QStringLiteral("COMMON"), QStringLiteral("Width"), 2));
    QVERIFY(ini.writeInteger(QStringLiteral("COMMON"), QStringLiteral("Height"), 3));
    QCOMPARE(ini.readInteger(QStringLiteral("COMMON"), QStringLiteral("Height"), 0), 3);
    QCOMPARE(readBytes(path_), QByteArray("[COMMON]\r\nWidth=1\r\n"));

    QVERIFY(ini.save());
    QCOMPARE(readBytes(path_), QByteArray("[COMMON]\r\nWidth=2\r\nHeight=3\r\n"));

    QVERIFY(ini.writeInteger(QStringLiteral("COMMON"), QStringLiteral("Width"), 4));
    QVERIFY(ini.reload()); // drops the unsaved write
    // Reads the saved 2, not the unsaved 4.
    QCOMPARE(ini.readInteger(QStringLiteral("COMMON"), QStringLiteral("Width"), 0), 2);
}

// Permissions are checked only through Qt's flags. After an owner-only save, the owner must have
// read and write, and every group and other bit must be clear.
void TestIni::ownerOnlyPermissions()
{
    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const auto groupOrOther = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
        | QFileDevice::WriteOther;

    IniFile fresh(path_);
    // Set before the first write, so the file is created already narrowed.
    fresh.setOwnerOnly(true);
    QVERIFY(fresh.writeString(QStringLiteral("MySQL"), QStringLiteral("password"), QStringLiteral("секрет")));
    QVERIFY(QFile::permissions(path_).testFlags(ownerOnly));
    QCOMPARE(QFile::permissions(path_) & groupOrOther, QFileDevice::Permissions());

    // An existing file readable by everyone is narrowed on the next save.
    QVERIFY(QFile::setPermissions(path_, ownerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    IniFile existing(path_);
    existing.setOwnerOnly(true);
    // The write-through rewrites the file, removes the group and other read bits, and keeps the
    // earlier password.
    QVERIFY(existing.writeString(QStringLiteral("MySQL"), QStringLiteral("user"), QStringLiteral("root")));
    QCOMPARE(QFile::permissions(path_) & groupOrOther, QFileDevice::Permissions());
    QCOMPARE(existing.readString(QStringLiteral("MySQL"), QStringLiteral("password")), QStringLiteral("секрет"));
}

// A key repeated within one section, and a section repeated in another case. Reads and writes use
// the first of each, and the later [a] is not merged, so j is not found under A.
void TestIni::duplicatesUseTheFirst()
{
    writeBytes(path_, "[A]\r\nk=1\r\nk=2\r\n[B]\r\n[a]\r\nk=3\r\nj=4\r\n");
    IniFile ini(path_);
    QCOMPARE(ini.readInteger(QStringLiteral("A"), QStringLiteral("k"), 0), 1);
    QVERIFY(!ini.contains(QStringLiteral("A"), QStringLiteral("j")));
    // Only the first k line changes; k=2 and the later section stay byte for byte.
    QVERIFY(ini.writeInteger(QStringLiteral("A"), QStringLiteral("k"), 9));
    QCOMPARE(readBytes(path_), QByteArray("[A]\r\nk=9\r\nk=2\r\n[B]\r\n[a]\r\nk=3\r\nj=4\r\n"));
}

// Line breaks and unencodable characters in values are adjusted, while invalid names make the
// write fail. The final unchanged bytes show that a refused write touches nothing.
void TestIni::unsafeValuesAndNames()
{
    IniFile ini(path_);
    // A value cannot span lines: breaks become spaces.
    QVERIFY(ini.writeString(QStringLiteral("S"), QStringLiteral("text"), QStringLiteral("one\r\ntwo\nthree")));
    // Characters outside Windows-1251 become "?".
    QVERIFY(ini.writeString(QStringLiteral("S"), QStringLiteral("greek"), QStringLiteral("αβ-я")));
    QCOMPARE(readBytes(path_), QByteArray("[S]\r\ntext=one two three\r\ngreek=?" "?-\xFF\r\n"));

    // Empty keys, and keys with '=', an opening bracket, a leading semicolon or a line break,
    // would change how the line parses, so each write must be refused.
    const QStringList badKeys = {QString(), QStringLiteral("a=b"), QStringLiteral("[x"), QStringLiteral(";x"),
                                 QStringLiteral("a\nb")};
    for (const QString& key : badKeys)
        QVERIFY2(!ini.writeString(QStringLiteral("S"), key, QStringLiteral("v")), qPrintable(key));
    // A section name with a closing bracket, or one made only of a space, is refused as well.
    QVERIFY(!ini.writeString(QStringLiteral("a]b"), QStringLiteral("k"), QStringLiteral("v")));
    QVERIFY(!ini.writeString(QStringLiteral(" "), QStringLiteral("k"), QStringLiteral("v")));
    QCOMPARE(readBytes(path_), QByteArray("[S]\r\ntext=one two three\r\ngreek=?" "?-\xFF\r\n"));
}

// Runs without a GUI application object, since nothing here needs widgets.
QTEST_GUILESS_MAIN(TestIni)
#include "test_ini.moc"
