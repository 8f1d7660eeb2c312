// The statistics report read back from its workbook, the period dialog's rules on
// a fixed clock, and the report command that joins them.
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Window/Main.h"
#include "Catalog/Window/PeriodFrmUnit.h"
#include "Platform/Files/FileError.h"
#include "Platform/Sheets/TextWorkbook.h"
#include "support/FakePrograms.h"
#include "support/MainWindowFixture.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QXmlStreamReader>
#include <QtTest>

#include <clocale>
#include <memory>

using Call = ScriptedShell::Call;

namespace {

// A document as the report sees it: its file and when it was entered and scanned.
struct Row {
    // addDocuments splits this at each slash and binds the first three parts as fnum, onum and
    // dnum, so every row spells out all three.
    const char* address; // "fund/inventory/file"
    // Passed to date_added as written; the period rows depend on its seconds to probe the bounds
    // at midnight.
    const char* added;
    // When set, the file column gets 1 and this text goes to date_scan; when null, file gets 0 and
    // date_scan a null QVariant.
    const char* scanned; // null: no copy
};

// Runs unzip with -p, which writes one archive member to standard output, and returns those bytes;
// the XML readers then treat an empty result as an empty document.
QByteArray unzipped(const QString& path, const QString& member)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path, member});
    // waitForFinished also answers false when unzip could not be started, so a missing program, a
    // timeout and a nonzero exit all give an empty array.
    if (!unzip.waitForFinished() || unzip.exitCode() != 0)
        return {};
    return unzip.readAllStandardOutput();
}

// The workbook's cells by reference ("A1"), and its column widths by number.
struct Workbook {
    // Cell reference mapped to its text, looked up through the shared-string table; a cell with no
    // <v> element is left out.
    QMap<QString, QString> cells;
    // Keyed by each <col> element's min attribute, so a range covering several columns is recorded
    // under its first column only.
    QMap<int, double> widths;
    // Counted from xl/workbook.xml, not from the sheet parts.
    int sheets = 0;
    // Stays true only while every <c> seen carries t="s"; one numeric or inline cell clears it for
    // good.
    bool onlyText = true;
};

// The shared strings are read first because a sheet cell's <v> holds an index into them. Sheet1 is
// then walked in document order, and the reference of the last <c> is remembered so the <v> that
// follows lands under it. Only the first sheet's cells are read.
Workbook readWorkbook(const QString& path)
{
    Workbook book;
    QStringList strings;
    QXmlStreamReader shared(unzipped(path, QStringLiteral("xl/sharedStrings.xml")));
    // Each <t> is appended in order, so a string's position in the list is the index that cells
    // store.
    while (!shared.atEnd())
        if (shared.readNext() == QXmlStreamReader::StartElement && shared.name() == QLatin1String("t"))
            strings << shared.readElementText();
    QXmlStreamReader sheet(unzipped(path, QStringLiteral("xl/worksheets/sheet1.xml")));
    QString reference;
    while (!sheet.atEnd()) {
        // Only start elements are acted on; text is taken with readElementText where it is needed.
        if (sheet.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes a = sheet.attributes();
        if (sheet.name() == QLatin1String("col")) {
            book.widths[a.value(QLatin1String("min")).toInt()] = a.value(QLatin1String("width")).toDouble();
        } else if (sheet.name() == QLatin1String("c")) {
            reference = a.value(QLatin1String("r")).toString();
            book.onlyText = book.onlyText && a.value(QLatin1String("t")) == QLatin1String("s");
        } else if (sheet.name() == QLatin1String("v")) {
            // QList::value gives an empty string for an index past the end, so a bad index reads
            // as empty text rather than stopping the reader.
            book.cells[reference] = strings.value(sheet.readElementText().toInt());
        }
    }
    // The trailing space in the pattern keeps the <sheets> container from being counted along with
    // each <sheet>.
    book.sheets = unzipped(path, QStringLiteral("xl/workbook.xml")).count("<sheet ");
    return book;
}

// Every number the package's XML holds, as "part: name=value" (an attribute) or
// "part: value" (an element's text), with whether a reader in the C locale, as
// the format demands, takes it as a number. A number is a value made of digits,
// signs, points and commas only.
QList<QPair<QString, bool>> numbersIn(const QString& path)
{
    // With -Z1, unzip lists one member name per line and extracts nothing.
    QProcess list;
    list.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), path});
    if (!list.waitForFinished() || list.exitCode() != 0)
        return {};
    // Requires at least one digit and nothing but digits, signs, points and commas: "0.7" and "-1"
    // match, while "A1" or "rId1" do not.
    static const QRegularExpression number(QStringLiteral("^[-+.,]*[0-9][-+.,0-9]*$"));
    QList<QPair<QString, bool>> numbers;
    // Records a value only when it matches the pattern, together with whether the C locale reads
    // the whole of it as a double.
    const auto note = [&](const QString& name, QStringView value) {
        if (!number.match(value).hasMatch())
            return;
        bool ok = false;
        QLocale::c().toDouble(value, &ok);
        // The label and value are joined, e.g. "xl/worksheets/sheet1.xml: width=30.7109375", the
        // exact form the locale test filters and looks for.
        numbers.append({name + value.toString(), ok});
    };
    // SkipEmptyParts drops the empty entry after the final newline; only .xml and .rels members
    // are parsed.
    for (const QString& part : QString::fromUtf8(list.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts)) {
        if (!part.endsWith(QLatin1String(".xml")) && !part.endsWith(QLatin1String(".rels")))
            continue;
        QXmlStreamReader xml(unzipped(path, part));
        while (!xml.atEnd()) {
            xml.readNext();
            // Every attribute of every start element is checked, each prefixed with its qualified
            // name and an equals sign.
            if (xml.isStartElement()) {
                for (const QXmlStreamAttribute& a : xml.attributes())
                    note(part + QStringLiteral(": ") + a.qualifiedName().toString() + QLatin1Char('='), a.value());
            } else if (xml.isCharacters() && !xml.isWhitespace()) {
                // Element text is trimmed so that surrounding spaces do not keep a number from
                // matching the pattern.
                note(part + QStringLiteral(": "), xml.text().trimmed());
            }
        }
    }
    return numbers;
}

} // namespace

// Lets QTest data columns hold an optional date; an empty one stands for no start date, which is
// the all-time report.
Q_DECLARE_METATYPE(std::optional<QDate>)

class ReportTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestSupport::MainWindowFixture> fixture;
    // Not owned: points into the fixture, is set in init and cleared in cleanup once the fixture
    // is gone.
    ScriptedShell* shell = nullptr;
    TMainFrm* frm = nullptr;

    // Inserts straight into the documents table through DBMod->MyServer, with parameters bound by
    // position.
    void addDocuments(const QList<Row>& rows)
    {
        for (const Row& row : rows) {
            const QStringList address = QString::fromLatin1(row.address).split(QLatin1Char('/'));
            // The file flag is 1 exactly when a scan date is given, so the scanned counts see both
            // columns agree.
            DBMod->MyServer->execute(
                QStringLiteral("INSERT INTO documents (fnum, onum, dnum, date_added, file, date_scan) VALUES (?, ?, ?, ?, ?, ?)"),
                {address[0], address[1], address[2], QString::fromLatin1(row.added), row.scanned ? 1 : 0,
                 row.scanned ? QVariant(QString::fromLatin1(row.scanned)) : QVariant()});
        }
    }

    // The report the command writes when the dialog is answered by `answer`.
    void runReportCommand(const std::function<void()>& answer)
    {
        // Queued before the command runs, so it fires from the event loop the command enters while
        // PeriodFrm is open; with PeriodFrm as context it is dropped if that dialog is destroyed
        // first.
        bool answered = false;
        QTimer::singleShot(0, PeriodFrm, [&] {
            answer();
            answered = true;
        });
        // Checking answered straight after trigger shows that the answer ran before the command
        // returned; a command that never waited on the dialog would leave it false.
        frm->actReport->trigger();
        QVERIFY(answered);
    }

    // The command returns no path, so the report is found through the last OpenFile call the
    // scripted shell recorded; with no such call the result is an empty string.
    QString lastReport() const
    {
        const QList<Call> opened = shell->calls(Call::Kind::OpenFile);
        return opened.isEmpty() ? QString() : opened.last().text;
    }

private slots:
    // Each test gets a new fixture and a fixed clock, which is why the expected report names
    // repeat that moment. PeriodFrm is a global the report command uses, so it is rebuilt for each
    // new window.
    void init()
    {
        fixture = std::make_unique<TestSupport::MainWindowFixture>();
        shell = &fixture->shell();
        shell->setNow(QDateTime(QDate(2024, 3, 15), QTime(14, 2, 11)));
        frm = fixture->createMainWindow();
        PeriodFrm = new TPeriodFrm(frm);
    }

    void cleanup()
    {
        fixture.reset(); // the window goes with the dialog it owns
        // PeriodFrm is a global; clearing it keeps later tests from reaching the dialog destroyed
        // with the window.
        PeriodFrm = nullptr;
        frm = nullptr;
        shell = nullptr;
    }

    // expected holds the texts of A2 (the period), A4 (entered) and A5 (scanned).
    void report_data()
    {
        QTest::addColumn<QList<Row>>("rows");
        QTest::addColumn<std::optional<QDate>>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QStringList>("expected"); // A2, A4, A5

        QTest::newRow("empty catalogue") << QList<Row>{} << std::optional<QDate>() << QDate()
                                         << QStringList{"за всё время", "Всего введено 0 документов, 0 дел",
                                                        "Отсканировано 0 документов, 0 дел"};
        // From the first day's midnight up to, not including, the next day's.
        const QList<Row> aroundOneDay{{"1/1/1", "2014-03-01 00:00:00", nullptr},
                                      {"1/1/2", "2014-03-01 23:59:59", "2014-03-02 00:00:00"},
                                      {"1/1/3", "2014-03-02 00:00:00", nullptr},
                                      {"2/1/1", "2014-02-28 23:59:59", "2014-03-01 12:00:00"},
                                      {"2/1/2", "2014-02-28 10:00:00", "2014-02-28 23:59:59"}};
        // The end date is passed as the next day, and the header shows the last day counted. Only
        // 1/1/1 and 1/1/2 were entered in range, giving 2 documents in 2 files. Only 2/1/1 was
        // scanned in range, since 1/1/2's scan falls exactly on the excluded midnight, giving 1
        // and 1.
        QTest::newRow("one day") << aroundOneDay << std::optional(QDate(2014, 3, 1)) << QDate(2014, 3, 2)
                                 << QStringList{"с 01.03.2014 по 01.03.2014", "Всего введено 2 документов, 2 дел",
                                                "Отсканировано 1 документов, 1 дел"};
        // A start after the end is not refused: both dates are still printed, and nothing is
        // counted.
        QTest::newRow("first day after the last")
            << aroundOneDay << std::optional(QDate(2014, 3, 10)) << QDate(2014, 3, 2)
            << QStringList{"с 10.03.2014 по 01.03.2014", "Всего введено 0 документов, 0 дел",
                           "Отсканировано 0 документов, 0 дел"};
        // Six rows at three addresses give 3 files. Scans of two 1/1/1 documents and one 2/1/1
        // document give 3 documents in 2 files, so documents and files are counted separately.
        QTest::newRow("six documents in three files")
            << QList<Row>{{"1/1/1", "2020-01-01 10:00:00", "2020-01-02 10:00:00"},
                          {"1/1/1", "2020-01-01 10:00:00", nullptr},
                          {"1/1/1", "2021-01-01 10:00:00", "2021-01-02 10:00:00"},
                          {"1/1/2", "2021-01-01 10:00:00", nullptr},
                          {"1/1/2", "2022-01-01 10:00:00", nullptr},
                          {"2/1/1", "2022-01-01 10:00:00", "2022-01-02 10:00:00"}}
            << std::optional<QDate>() << QDate()
            << QStringList{"за всё время", "Всего введено 6 документов, 3 дел", "Отсканировано 3 документов, 2 дел"};
    }

    // Writes the report straight through DBMod, without the dialog, and checks the workbook, its
    // widths, its name, its permissions and the single open request.
    void report()
    {
        QFETCH(QList<Row>, rows);
        QFETCH(std::optional<QDate>, from);
        QFETCH(QDate, to);
        QFETCH(QStringList, expected);
        addDocuments(rows);
        const QString path = DBMod->MakeReport(from, to);
        const Workbook book = readWorkbook(path);
        // The workbook must hold one sheet, and every cell must be a shared string, even the
        // counts.
        QCOMPARE(book.sheets, 1);
        QVERIFY(book.onlyText);
        QCOMPARE(book.cells, (QMap<QString, QString>{{"A1", "Отчёт о введенной информации"},
                                                     {"A2", expected[0]},
                                                     {"A3", "Ф.Оп.Д."},
                                                     {"B3", "Кол-во документов"},
                                                     {"A4", expected[1]},
                                                     {"A5", expected[2]}}));
        // 30 and 20 characters, as the spreadsheet stores them with its padding.
        QCOMPARE(qRound(book.widths.value(1)), 31);
        QCOMPARE(qRound(book.widths.value(2)), 21);
        // A name of its own in the work folder, read-only, handed to the desktop.
        QCOMPARE(QFileInfo(path).absolutePath() + QLatin1Char('/'), fixture->workPath());
        // The name comes from the fixed clock, with dashes in place of colons.
        QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("Отчёт 2024-03-15 14-02-11.xlsx"));
        // Owner, group and others; the "user" bits say what this process may, which root may always.
        QCOMPARE(QFile::permissions(path) & 0x7077, QFileDevice::ReadOwner);
        // Opening through the shell is the only shell call a successful report makes.
        QCOMPARE(lastReport(), path);
        QCOMPARE(shell->calls().size(), 1);
    }

    // A Russian desktop writes numbers with a decimal comma; the workbook's format
    // allows only the point, and a spreadsheet program refuses a file with commas.
    void numbersKeepThePointOnARussianDesktop()
    {
        // The C library locale is saved so the guard can put it back even when a check fails and
        // the test returns early.
        const QByteArray previous = std::setlocale(LC_ALL, nullptr);
        const auto restore = qScopeGuard([&] { std::setlocale(LC_ALL, previous.constData()); });
        // setlocale returns null when the locale is not installed, which fails the test with that
        // advice instead of passing vacuously.
        QVERIFY2(std::setlocale(LC_ALL, "ru_RU.UTF-8"),
                 "the locale ru_RU.UTF-8 is missing: scripts/install-deps.sh generates it");
        // Confirms the locale really writes a decimal comma, so a report that used it would show.
        QCOMPARE(QByteArray(std::localeconv()->decimal_point), QByteArray(","));
        addDocuments({{"1/1/1", "2020-01-01 10:00:00", "2020-01-02 10:00:00"}});

        const QString path = DBMod->MakeReport(std::nullopt, QDate());
        const QList<QPair<QString, bool>> numbers = numbersIn(path);
        QStringList sheetNumbers;
        // Every number-like value in every part must parse in the C locale. Those in the sheet
        // part are also gathered, with the 26-character prefix "xl/worksheets/sheet1.xml: " cut
        // off.
        for (const auto& [number, ok] : numbers) {
            QVERIFY2(ok, qPrintable(number));
            if (number.startsWith(QLatin1String("xl/worksheets/sheet1.xml: ")))
                sheetNumbers << number.mid(26);
        }
        // The widths and all six page margins, which are fractions, among them.
        for (const char* expected : {"width=30.7109375", "width=20.7109375", "left=0.7", "right=0.7", "top=0.75",
                                     "bottom=0.75", "header=0.3", "footer=0.3"})
            QVERIFY2(sheetNumbers.contains(QLatin1String(expected)), qPrintable(sheetNumbers.join(u' ')));
        // The counts still read correctly under that locale.
        QCOMPARE(readWorkbook(path).cells.value(QStringLiteral("A4")),
                 QStringLiteral("Всего введено 1 документов, 1 дел"));
    }

    // Two reports made within one clock second would share a timestamped name; the second must get
    // another path while the first stays on disk.
    void reportsOfOneSecondKeepTheirOwnFiles()
    {
        const QString first = DBMod->MakeReport(std::nullopt, QDate());
        const QString second = DBMod->MakeReport(std::nullopt, QDate());
        QVERIFY(first != second);
        QVERIFY(QFileInfo::exists(first));
        QCOMPARE(readWorkbook(second).cells.value(QStringLiteral("A2")), QStringLiteral("за всё время"));
    }

    // A report the desktop cannot open is the user's only copy: it is moved out
    // of the work folder, which is emptied at exit, into the documents folder
    // (else the home folder), and the error names where it now is and why it
    // did not open, whether the opener failed at once or on its own exit status.
    void reportNotOpenedIsKeptAndNamed_data()
    {
        QTest::addColumn<bool>("documentsFolder");
        // A status of 0 or more is the exit code of a fake xdg-open that the shell runs as a real
        // desktop program.
        QTest::addColumn<int>("openerStatus"); // -1: the shell refuses at once
        QTest::addColumn<QString>("reason");
        QTest::newRow("refused at once") << true << -1 << ScriptedShell::FailureReason;
        QTest::newRow("no spreadsheet program") << true << 3
                                                << "На компьютере не нашлось программы, которая открывает файлы этого "
                                                   "вида (xdg-open, код 3).";
        QTest::newRow("no documents folder") << false << 4
                                             << "Программа, которой рабочий стол открывает файлы этого вида, "
                                                "завершилась с ошибкой (xdg-open, код 4).";
    }

    void reportNotOpenedIsKeptAndNamed()
    {
        QFETCH(bool, documentsFolder);
        QFETCH(int, openerStatus);
        QFETCH(QString, reason);

        QTemporaryDir home;
        const QByteArray savedHome = qgetenv("HOME");
        const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
        // HOME and XDG_CONFIG_HOME point into a temporary folder, so the documents-folder lookup
        // finds Documents there or falls back to home; the guard restores both even when a check
        // fails.
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", savedHome);
            qputenv("XDG_CONFIG_HOME", savedConfig);
        });
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));
        const QString folder = documentsFolder ? home.filePath(QStringLiteral("Documents")) : home.path();
        QVERIFY(QDir().mkpath(folder));

        TestSupport::FakePrograms programs;
        // A refusal makes the shell's OpenFile report failure at once. Otherwise the fake opener
        // runs and fails only through its exit status.
        if (openerStatus < 0) {
            shell->setSucceeds(Call::Kind::OpenFile, false);
        } else {
            programs.add(QStringLiteral("xdg-open"), openerStatus);
            shell->useDesktopPrograms(true);
        }
        // The name is kept when the file moves; only its folder changes.
        const QString kept = folder + QStringLiteral("/Отчёт 2024-03-15 14-02-11.xlsx");
        shell->expectError(QStringLiteral("Не удается открыть отчёт. Он сохранён в файле ") + kept
                           + QStringLiteral("\n\n") + reason);
        const QString written = DBMod->MakeReport(std::nullopt, QDate());
        // QTRY_COMPARE keeps the event loop running until the expected error has been shown, since
        // an opener's exit status is only known after it ends.
        QTRY_COMPARE(shell->expectedLeft(), 0);
        QVERIFY(shell->messageTexts().value(0).endsWith(reason));
        // The report is moved, not copied: nothing is left in the work folder, and the kept copy
        // has become writable again.
        QVERIFY(!QFileInfo::exists(written));
        QCOMPARE(readWorkbook(kept).cells.value(QStringLiteral("A2")), QStringLiteral("за всё время"));
        QVERIFY(QFileInfo(kept).permissions().testFlag(QFileDevice::WriteOwner));
        // What the program does with its work folder at exit leaves it alone.
        ClearFolder(TempPath);
        QVERIFY(QFileInfo::exists(kept));
    }

    // A work folder gone is a file error naming the folder, not the database's.
    void missingWorkFolderLeavesNoFile()
    {
        // TempPath is the global work folder the report is written into; here it names a subfolder
        // that does not exist.
        TempPath = fixture->workPath() + QStringLiteral("нет такой папки/");
        try {
            DBMod->MakeReport(std::nullopt, QDate());
            QFAIL("a report without its folder");
        } catch (const Files::FileError& e) {
            QCOMPARE(e.operation(), Files::FileError::Operation::MissingFolder);
            QCOMPARE(e.path(), TempPath);
            // The message begins with the folder in native separators, then a blank line before
            // any further text.
            QVERIFY(e.message().startsWith(QStringLiteral("Нет папки «%1».\n\n").arg(QDir::toNativeSeparators(TempPath))));
        }
        // The failure comes before anything is written or opened.
        QVERIFY(shell->calls().isEmpty());
        QCOMPARE(QDir(fixture->workPath()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // TEMP (or TMPDIR) naming a folder that is not there: start-up could make
    // no work folder. The error names that folder and says to create it or name
    // another; a restart alone would fail the same way, so it is not advised.
    void missingTempParentIsNamedWithItsRemedy()
    {
        // A TEMP value that names a folder that does not exist, inside the fixture's work folder.
        const QString missing = fixture->workPath() + QStringLiteral("нет TMPDIR");
        const QByteArray saved = qgetenv("TEMP");
        const QString savedPath = TempPath;
        const auto restore = qScopeGuard([&] {
            qputenv("TEMP", saved);
            TempPath = savedPath;
        });
        qputenv("TEMP", QFile::encodeName(missing));
        // With its parent missing, preparing the work folder yields an empty path rather than
        // throwing; MakeReport then reports it.
        TempPath = PrepareTempFolder(TempParentFolder());
        QCOMPARE(TempPath, QString());
        try {
            DBMod->MakeReport(std::nullopt, QDate());
            QFAIL("a report without a work folder");
        } catch (const Files::FileError& e) {
            QCOMPARE(e.operation(), Files::FileError::Operation::NoTempFolder);
            QCOMPARE(e.path(), missing);
            QCOMPARE(e.message(),
                     QStringLiteral("Не удается создать рабочую папку программы в папке временных файлов «%1» "
                                    "(такой папки нет).\n\nЭту папку задаёт переменная окружения TEMP или TMPDIR. "
                                    "Создайте её и разрешите в ней запись или укажите в переменной другую, "
                                    "существующую папку, и запустите программу снова.")
                         .arg(missing));
        }
        // As with a missing folder, the shell is never reached.
        QVERIFY(shell->calls().isEmpty());
    }

    // ---- the period dialog -----------------------------------------------------

    void periodButtons_data()
    {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("button"); // empty: the dialog as created
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        // Weeks run Monday to Sunday. On a Sunday, this week ends that day; on a Monday, it runs
        // on to the coming Sunday, past today.
        const QDate sunday(2024, 3, 10), monday(2024, 3, 11), mid(2024, 3, 15);
        QTest::newRow("created") << mid << QString() << QDate(2024, 1, 1) << mid;
        QTest::newRow("this week, Sunday") << sunday << "btnCurWeek" << QDate(2024, 3, 4) << sunday;
        QTest::newRow("this week, Monday") << monday << "btnCurWeek" << monday << QDate(2024, 3, 17);
        QTest::newRow("last week, Sunday") << sunday << "btnPrevWeek" << QDate(2024, 2, 26) << QDate(2024, 3, 3);
        QTest::newRow("this month") << mid << "btnCurMonth" << QDate(2024, 3, 1) << mid;
        QTest::newRow("this year") << mid << "btnCurYear" << QDate(2024, 1, 1) << mid;
        QTest::newRow("last month in January") << QDate(2025, 1, 10) << "btnPrevMonth" << QDate(2024, 12, 1)
                                               << QDate(2024, 12, 31);
        QTest::newRow("last month, March of a leap year") << mid << "btnPrevMonth" << QDate(2024, 2, 1)
                                                          << QDate(2024, 2, 29);
        QTest::newRow("last month, March 2023") << QDate(2023, 3, 15) << "btnPrevMonth" << QDate(2023, 2, 1)
                                                << QDate(2023, 2, 28);
        // 1900 is divisible by 100 but not by 400, so its February has 28 days; 2000 is divisible
        // by 400 and gets 29.
        QTest::newRow("last month, March 1900") << QDate(1900, 3, 1) << "btnPrevMonth" << QDate(1900, 2, 1)
                                                << QDate(1900, 2, 28);
        QTest::newRow("last month, March 2000") << QDate(2000, 3, 1) << "btnPrevMonth" << QDate(2000, 2, 1)
                                                << QDate(2000, 2, 29);
        QTest::newRow("last year") << mid << "btnPrevYear" << QDate(2023, 1, 1) << QDate(2023, 12, 31);
    }

    void periodButtons()
    {
        QFETCH(QDate, today);
        QFETCH(QString, button);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        // A time just before midnight checks that the buttons use the date alone.
        shell->setNow(QDateTime(today, QTime(23, 59, 59)));
        TPeriodFrm dialog;
        const QMap<QString, QPushButton*> buttons{
            {"btnCurWeek", dialog.btnCurWeek},     {"btnCurMonth", dialog.btnCurMonth}, {"btnCurYear", dialog.btnCurYear},
            {"btnPrevWeek", dialog.btnPrevWeek},   {"btnPrevMonth", dialog.btnPrevMonth},
            {"btnPrevYear", dialog.btnPrevYear}};
        // An empty name leaves the dialog as created, with the year's start through today.
        if (!button.isEmpty())
            buttons.value(button)->click();
        QCOMPARE(dialog.dtFrom->date(), from);
        QCOMPARE(dialog.dtTo->date(), to);
        QCOMPARE(dialog.dtFrom->displayFormat(), QStringLiteral("dd.MM.yyyy"));
        // No button turns on all time.
        QVERIFY(!dialog.chbAllTime->isChecked());
    }

    // All time only disables the date pickers: the period buttons still set dates while they are
    // greyed, and unticking shows those dates.
    void allTimeGreysThePickersOnly()
    {
        PeriodFrm->chbAllTime->click();
        QVERIFY(!PeriodFrm->dtFrom->isEnabled());
        QVERIFY(!PeriodFrm->dtTo->isEnabled());
        PeriodFrm->btnPrevYear->click();
        PeriodFrm->chbAllTime->click();
        QVERIFY(PeriodFrm->dtFrom->isEnabled());
        QCOMPARE(PeriodFrm->dtFrom->date(), QDate(2023, 1, 1));
        QCOMPARE(PeriodFrm->dtTo->date(), QDate(2023, 12, 31));
    }

    // ---- the command -------------------------------------------------------------

    void commandPassesThePeriod_data()
    {
        QTest::addColumn<bool>("allTime");
        QTest::addColumn<QString>("period");
        QTest::newRow("one day") << false << QStringLiteral("с 01.03.2014 по 01.03.2014");
        QTest::newRow("all time, whatever the dates") << true << QStringLiteral("за всё время");
    }

    void commandPassesThePeriod()
    {
        QFETCH(bool, allTime);
        QFETCH(QString, period);
        // The two documents straddle midnight, so a one-day period counts one and all time counts
        // both.
        addDocuments({{"1/1/1", "2014-03-01 23:59:59", nullptr}, {"1/1/2", "2014-03-02 00:00:00", nullptr}});
        runReportCommand([&] {
            PeriodFrm->dtFrom->setDate(QDate(2014, 3, 1));
            PeriodFrm->dtTo->setDate(QDate(2014, 3, 1));
            // Ticked, all time wins over the dates, which stay as set.
            PeriodFrm->chbAllTime->setChecked(allTime);
            PeriodFrm->btnOk->click();
        });
        const Workbook book = readWorkbook(lastReport());
        QCOMPARE(book.cells.value(QStringLiteral("A2")), period);
        QCOMPARE(book.cells.value(QStringLiteral("A4")),
                 allTime ? QStringLiteral("Всего введено 2 документов, 2 дел")
                         : QStringLiteral("Всего введено 1 документов, 1 дел"));
        // The dialog keeps what was left in it.
        QCOMPARE(PeriodFrm->dtFrom->date(), QDate(2014, 3, 1));
        // Both the dates and the tick survive the command, so the next report starts from them.
        QCOMPARE(PeriodFrm->chbAllTime->isChecked(), allTime);
    }

    // Cancelling makes no shell call and leaves no file in the work folder.
    void cancelledCommandWritesNothing()
    {
        runReportCommand([] { PeriodFrm->btnCancel->click(); });
        QVERIFY(shell->calls().isEmpty());
        QCOMPARE(QDir(fixture->workPath()).entryList(QDir::Files), QStringList());
    }
};

QTEST_MAIN(ReportTest)
#include "test_report.moc"
