// The name a copy is saved under: proposed from the document's address, given
// the chosen format's extension when the typed one is no picture kind, made safe
// for a file name and fitted to the file system's 255 bytes.
#include "Catalog/Data/CopySaveName.h"
#include "Catalog/Data/DBModUnit.h"
#include "Platform/Shell/ScriptedShell.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using Call = ScriptedShell::Call;

namespace {

// True when text survives a UTF-8 round trip unchanged, is not empty and does not end in a high
// surrogate. A cut that split a multi-byte character or a surrogate pair would fail this.
bool wholeCharacters(const QString& text)
{
    return QString::fromUtf8(text.toUtf8()) == text && !text.isEmpty() && !text.back().isHighSurrogate();
}

} // namespace

class CopySaveNameTest : public QObject {
    Q_OBJECT

private slots:
    void proposed_data()
    {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QString>("name");
        // The four fields follow the markers Ф, Оп, Д and Л in that order, each marker and field
        // followed by a dot except the last field, so "12","1","5","1-3" gives
        // "Ф.12.Оп.1.Д.5.Л.1-3".
        QTest::newRow("archival address") << QStringList{"12", "1", "5", "1-3"} << QStringLiteral("Ф.12.Оп.1.Д.5.Л.1-3");
        // Empty fields still keep every marker and dot, so the name ends in "Л.".
        QTest::newRow("empty fields") << QStringList{"", "", "", ""} << QStringLiteral("Ф..Оп..Д..Л.");
        QTest::newRow("separators and quotes") << QStringList{"10/2", "1\\a", "5:\"б\"", "1*?<>|"}
                                               << QStringLiteral("Ф.10_2.Оп.1_a.Д.5__б_.Л.1_____");
        // Control characters such as a line break and a tab are replaced the same way, giving
        // "1_2_".
        QTest::newRow("line break") << QStringList{"12", "1", "5", "1\n2\t"} << QStringLiteral("Ф.12.Оп.1.Д.5.Л.1_2_");
    }

    void proposed()
    {
        QFETCH(QStringList, fields);
        QFETCH(QString, name);
        QCOMPARE(ProposedCopyName(fields[0], fields[1], fields[2], fields[3]), name);
    }

    void savePath_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("path");
        // After the last dot "Л.1-3" ends in "1-3", which is no picture kind, so ".jpg" is
        // appended rather than put in its place.
        QTest::newRow("sheets look like an extension")
            << QStringLiteral("/d/Ф.12.Оп.1.Д.5.Л.1-3") << "jpg" << QStringLiteral("/d/Ф.12.Оп.1.Д.5.Л.1-3.jpg");
        // The suffix is the format picked by the dialog's filter, so the same typed name gets
        // ".png" instead.
        QTest::newRow("format chosen in the dialog")
            << QStringLiteral("/d/Ф.12.Оп.1.Д.5.Л.1-3") << "png" << QStringLiteral("/d/Ф.12.Оп.1.Д.5.Л.1-3.png");
        // The picture extension is matched without regard to case, and a recognised one is kept
        // even though another format was picked.
        QTest::newRow("picture extension in capitals kept") << "/d/x.JPG" << "png" << "/d/x.JPG";
        QTest::newRow("tiff kept") << "/d/x.tiff" << "jpg" << "/d/x.tiff";
        QTest::newRow("bare codestream kept") << "/d/x.j2c" << "jpg" << "/d/x.j2c";
        // gif does not count as a kind to save, so ".png" goes after it.
        QTest::newRow("gif is read, never written") << "/d/x.gif" << "png" << "/d/x.gif.png";
        // A name ending in a dot takes the extension without a second dot: "x." and "bmp" give
        // "x.bmp".
        QTest::newRow("trailing dot") << "/d/x." << "bmp" << "/d/x.bmp";
        // Only the file name is made safe: the colon in the folder "/d:1" stays, "a:b?" becomes
        // "a_b_", and ".jp2" counts as a picture extension and is kept.
        QTest::newRow("unsafe name, folder kept") << "/d:1/a:b?.jp2" << "jpg" << "/d:1/a_b_.jp2";
    }

    void savePath()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, suffix);
        QFETCH(QString, path);
        QCOMPARE(CopySavePath(chosen, suffix), path);
    }

    // A copy that is no picture keeps the extension it was stored with, however
    // the sheets or the typed name end; the dialog offers that kind alone.
    void storedCopyPath_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("path");
        // "1-3" is not the stored "pdf", so the stored extension is appended.
        QTest::newRow("sheets look like an extension")
            << QStringLiteral("/d/Ф.12.Оп.1.Д.5.Л.1-3") << "pdf" << QStringLiteral("/d/Ф.12.Оп.1.Д.5.Л.1-3.pdf");
        // As with pictures, a trailing dot takes the extension without a doubled dot.
        QTest::newRow("no sheets: the name ends in a dot")
            << QStringLiteral("/d/Ф.12.Оп.1.Д.5.Л.") << "pdf" << QStringLiteral("/d/Ф.12.Оп.1.Д.5.Л.pdf");
        // The stored extension is matched without regard to case, and the typed case stays.
        QTest::newRow("its own extension in another case kept") << "/d/act.PDF" << "pdf" << "/d/act.PDF";
        // Only the stored extension counts as the copy's own; a picture extension is treated like
        // any other ending, so ".pdf" follows it.
        QTest::newRow("a picture extension is not its own") << "/d/act.jpg" << "pdf" << "/d/act.jpg.pdf";
        // With an empty stored extension the chosen path comes back unchanged.
        QTest::newRow("stored without an extension") << "/d/act" << "" << "/d/act";
        // The stored extension is appended in its own case, giving ".Doc", and only the file name
        // part is made safe.
        QTest::newRow("unsafe name, folder kept") << "/d:1/a:b?" << "Doc" << "/d:1/a_b_.Doc";
    }

    void storedCopyPath()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, extension);
        QFETCH(QString, path);
        QCOMPARE(StoredCopySavePath(chosen, extension), path);
    }

    void storedCopyDialog()
    {
        QTemporaryDir dir;
        ScriptedShell shell;
        ScopedShell use(shell);
        // The scripted shell answers the next save dialog with this path, which lacks an
        // extension, so the stored one must be added.
        shell.queueFile(dir.filePath(QStringLiteral("акт"))); // typed without an extension
        // An empty sheets field makes the proposed name end in "Л.", which is what the dialog is
        // checked to show below.
        QCOMPARE(ChooseStoredCopySavePath(nullptr, QStringLiteral("pdf"), ProposedCopyName("12", "1", "5", "")),
                 dir.filePath(QStringLiteral("акт.pdf")));
        // The first save-file request records the dialog description the user was offered.
        const FileDialog offered = shell.calls(Call::Kind::ChooseSaveFile).front().dialog;
        // The proposal "Ф.12.Оп.1.Д.5.Л." takes "pdf" with no doubled dot.
        QCOMPARE(offered.fileName, QStringLiteral("Ф.12.Оп.1.Д.5.Л.pdf"));
        QCOMPARE(offered.filters, QStringList{QStringLiteral("Файлы PDF (*.pdf)")});
        // A stored extension not in lower case is listed in the filter as stored and again in
        // lower case.
        QCOMPARE(StoredCopySaveDialog(QStringLiteral("Pdf")).filters, QStringList{QStringLiteral("Файлы PDF (*.Pdf *.pdf)")});
        // With no stored extension the only filter matches every file.
        QCOMPARE(StoredCopySaveDialog(QString()).filters, QStringList{QStringLiteral("Все файлы (*)")});
    }

    // Cyrillic letters take two bytes and some characters four; the cut never
    // splits one and keeps the extension.
    void fittedTo255Bytes_data()
    {
        QTest::addColumn<QString>("stemUnit");
        QTest::addColumn<int>("units");
        QTest::addColumn<int>("keptUnits");
        // Each "Д" is two UTF-8 bytes: 125 of them make 250 bytes, plus 4 for ".jpg" is 254, while
        // 126 would reach 256.
        QTest::newRow("Cyrillic") << QStringLiteral("Д") << 200 << 125;                       // 250 + ".jpg"
        // This character is two UTF-16 units and four UTF-8 bytes; 70 of them are 280 bytes, cut
        // to 62 (248 bytes) because 63 would give 252 + 4 = 256.
        QTest::newRow("four-byte characters") << QString::fromUcs4(U"\U0001F4DC", 1) << 70 << 62; // 248 + ".jpg"
        // 251 letters plus 4 bytes of ".jpg" is exactly 255, so nothing is cut.
        QTest::newRow("Latin, fits") << QStringLiteral("a") << 251 << 251;
        // 252 + 4 = 256 bytes, so one letter goes.
        QTest::newRow("Latin, one over") << QStringLiteral("a") << 252 << 251;
    }

    void fittedTo255Bytes()
    {
        QFETCH(QString, stemUnit);
        QFETCH(int, units);
        QFETCH(int, keptUnits);
        const QString path = CopySavePath(QStringLiteral("/d/") + stemUnit.repeated(units), QStringLiteral("jpg"));
        // Dropping the three characters of "/d/" leaves only the file name, the part the byte
        // limit applies to.
        const QString name = path.mid(3);
        QVERIFY(name.toUtf8().size() <= MaxFileNameBytes);
        QVERIFY(wholeCharacters(name));
        QCOMPARE(name, stemUnit.repeated(keptUnits) + QStringLiteral(".jpg"));
        // The proposed name is fitted too, here with the overlong text as its first field and the
        // others empty.
        const QString proposed = ProposedCopyName(stemUnit.repeated(units), {}, {}, {});
        QVERIFY(proposed.toUtf8().size() <= MaxFileNameBytes && wholeCharacters(proposed));
    }

    // The dialog offers the proposed name; the format picked in it decides the
    // extension; a file the dialog never named is replaced only when the user says so.
    void chosenInTheDialog()
    {
        QTemporaryDir dir;
        ScriptedShell shell;
        ScopedShell use(shell);
        FileDialog dialog = TDBMod::PhotoSaveDialog();
        const QString proposed = ProposedCopyName("12", "1", "5", "1-3");
        const QString typed = dir.filePath(proposed);

        // Filter 1 is picked; "1-3" is no picture extension, so ".png" is appended to the typed
        // name.
        shell.queueFile(typed, 1); // PNG
        QCOMPARE(ChooseCopySavePath(nullptr, dialog, proposed), typed + QStringLiteral(".png"));
        // The dialog was opened with the proposed name already filled in.
        QCOMPARE(shell.calls(Call::Kind::ChooseSaveFile).front().dialog.fileName, proposed);

        // Cancelling the dialog gives an empty path.
        shell.queueCancel();
        QCOMPARE(ChooseCopySavePath(nullptr, dialog, proposed), QString());

        // Filter 0 leads to typed + ".jpg", so this file makes the next choices land on an
        // existing file.
        QFile existing(typed + QStringLiteral(".jpg"));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.close();
        // Earlier calls are dropped so the message count below covers only the two attempts that
        // follow.
        shell.clearCalls();
        shell.queueFile(typed, 0);
        // The appended extension means the dialog never showed this name, so the shell is asked
        // separately; No gives an empty path.
        shell.queueAnswer(Shell::Answer::No);
        QCOMPARE(ChooseCopySavePath(nullptr, dialog, proposed), QString());
        shell.queueFile(typed, 0);
        shell.queueAnswer(Shell::Answer::Yes);
        // Yes gives the path of the existing file.
        QCOMPARE(ChooseCopySavePath(nullptr, dialog, proposed), existing.fileName());
        const QList<Call> asked = shell.calls(Call::Kind::Message);
        // One warning per attempt, its text naming the file with the extension that was added.
        QCOMPARE(asked.size(), 2);
        QVERIFY(asked.front().text.contains(proposed + QStringLiteral(".jpg")));
        QCOMPARE(asked.front().icon, Shell::Icon::Warning);

        // A name the dialog showed as it is was asked about there already.
        shell.clearCalls();
        // Nothing is appended to the typed name, so the returned path is that of the existing file
        // and no separate question is recorded.
        shell.queueFile(existing.fileName(), 0);
        QCOMPARE(ChooseCopySavePath(nullptr, dialog, proposed), existing.fileName());
        QVERIFY(shell.calls(Call::Kind::Message).isEmpty());
    }
};

QTEST_MAIN(CopySaveNameTest)
#include "test_copy_save_name.moc"
