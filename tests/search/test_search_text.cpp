// The text rules every search shares: word splitting, SQL escaping and the year
// operators. Pure functions: no catalogue, no server.
#include "Catalog/Data/DBModUnit.h"

#include <QtTest>

// Texts that hold both quotes and backslashes are written as ordinary escaped
// literals: moc's lexer loses its place in raw strings that mix the two.

class SearchTextTest : public QObject {
    Q_OBJECT

private slots:
    // Each row pairs a search text with the words it must split into. Blanks, tabs, carriage
    // returns and line feeds part words. A double quote or an apostrophe opens a stretch that
    // blanks do not break until the same kind of quote closes it. A stretch left open runs to the
    // end of the text, and the quotes stay part of the word.
    void splitSearchWords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        QTest::newRow("runs of blanks") << "  приказ   по\t школе  " << QStringList{"приказ", "по", "школе"};
        QTest::newRow("line breaks are blanks") << "приказ\r\nпо\nшколе" << QStringList{"приказ", "по", "школе"};
        QTest::newRow("one word") << "приказ" << QStringList{"приказ"};
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("only blanks") << "   " << QStringList{};
        QTest::newRow("quoted stretch inside a word") << "x\"y z\"w v" << QStringList{"x\"y z\"w", "v"};
        QTest::newRow("apostrophe never closed") << "Жанна д'Арк и Карл" << QStringList{"Жанна", "д'Арк и Карл"};
        // Inside the apostrophe stretch the double quote is plain text. So `'a "b'` is one word,
        // and the later `c"` opens a stretch with nothing after it.
        QTest::newRow("other quote inside a stretch") << "'a \"b' c\"" << QStringList{"'a \"b'", "c\""};
        QTest::newRow("empty stretch") << "\"\" a" << QStringList{"\"\"", "a"};
        // The backslash before the second quote escapes nothing, so that quote closes the stretch
        // at `"a\"`. The final quote then opens a stretch that runs to the end, giving `b"`.
        QTest::newRow("backslash is no escape") << "C:\\ \"a\\\" b\"" << QStringList{"C:\\", "\"a\\\"", "b\""};
    }
    void splitSearchWords()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        QCOMPARE(SplitSearchWords(text), words);
    }

    // NUL, line feed, carriage return, Ctrl-Z, both quote kinds and the backslash each gain a
    // leading backslash. Percent, underscore, tab and Cyrillic pass unchanged, so a LIKE pattern
    // keeps its wildcards.
    void escapeSQL_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        QTest::newRow("NUL") << QString(QChar(0)) + "a" << R"(\0a)";
        QTest::newRow("line feed") << "a\nb" << R"(a\nb)";
        QTest::newRow("carriage return") << "a\rb" << R"(a\rb)";
        QTest::newRow("Ctrl-Z") << QString("a") + QChar(26) << R"(a\Z)";
        QTest::newRow("double quote") << R"(колхоз "Заря")" << "колхоз \\\"Заря\\\"";
        QTest::newRow("apostrophe") << "O'Brien" << R"(O\'Brien)";
        QTest::newRow("trailing backslash") << R"(C:\Temp\)" << R"(C:\\Temp\\)";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("LIKE wildcards pass") << "50%_x" << "50%_x";
        QTest::newRow("Cyrillic and tab pass") << "Устав\tшколы" << "Устав\tшколы";
    }
    void escapeSQL()
    {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        // The copy taken before the call lets the second comparison show that EscapeSQL leaves its
        // argument as it was.
        const QString before = text;
        QCOMPARE(EscapeSQL(text), escaped);
        QCOMPARE(text, before);
    }

    void escapeLikeSQL_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("escaped");
        // Each backslash is doubled first and then escaped as in EscapeSQL, so one typed backslash
        // ends as four: `\` becomes `\\`, then `\\\\`.
        QTest::newRow("backslash doubled, then escaped") << R"(C:\Temp\)" << R"(C:\\\\Temp\\\\)";
        QTest::newRow("quotes as in EscapeSQL") << R"(O'Brien "x")" << "O\\'Brien \\\"x\\\"";
        QTest::newRow("wildcards pass") << "50%_x" << "50%_x";
    }
    void escapeLikeSQL()
    {
        QFETCH(QString, text);
        QFETCH(QString, escaped);
        QCOMPARE(EscapeLikeSQL(text), escaped);
    }

    void yearOperator()
    {
        // Only 1, 2 and 3 give an operator, in the order equal, less, greater; 0, 4 and -1 all
        // give a null QChar.
        QCOMPARE(YearOperator(0), QChar());
        QCOMPARE(YearOperator(1), QLatin1Char('='));
        QCOMPARE(YearOperator(2), QLatin1Char('<'));
        QCOMPARE(YearOperator(3), QLatin1Char('>'));
        QCOMPARE(YearOperator(4), QChar());
        QCOMPARE(YearOperator(-1), QChar());
    }
};

QTEST_MAIN(SearchTextTest)
#include "test_search_text.moc"
