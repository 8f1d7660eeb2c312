/*
 * Checks the SQL text helpers on plain strings: adding a WHERE condition, finding and replacing
 * named parameters, validating ORDER BY column lists, and cutting a script into statements.
 * Keywords, semicolons and colons inside quotes, backticks or comments are ignored in every check.
 * The last test feeds the same scripts to StatementStream in pieces. It requires the same
 * statements that splitStatements gives for the decoded whole text, compared as Cp1251 bytes.
 */
#include "Platform/Data/SqlText.h"

#include "Platform/Data/StatementStream.h"
#include "Platform/Data/TextCodec.h"

#include <QtTest>

using namespace Data;

class SqlTextTest : public QObject {
    Q_OBJECT
private slots:
    void addCondition_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        // The condition goes before ORDER BY or LIMIT, and the newline there becomes a space. An
        // existing WHERE is wrapped in parentheses so that an OR in it cannot bind to the added
        // term.
        QTest::newRow("no where, order by") << "SELECT * FROM documents\nORDER BY fond_id"
                                            << "SELECT * FROM documents WHERE (c = 1) ORDER BY fond_id";
        QTest::newRow("where with OR is parenthesised") << "SELECT a FROM t WHERE x = 1 OR y = 2 ORDER BY a"
                                                        << "SELECT a FROM t WHERE (x = 1 OR y = 2) AND (c = 1) ORDER BY a";
        QTest::newRow("keywords inside literals ignored") << "SELECT 'ORDER BY' AS w FROM t"
                                                          << "SELECT 'ORDER BY' AS w FROM t WHERE (c = 1)";
        // Only the outer WHERE counts; the one inside the parenthesised subquery stays as it is.
        QTest::newRow("subquery where untouched") << "SELECT * FROM t WHERE id IN (SELECT id FROM u WHERE z=1) LIMIT 5"
                                                  << "SELECT * FROM t WHERE (id IN (SELECT id FROM u WHERE z=1)) AND (c = 1) LIMIT 5";
    }
    void addCondition()
    {
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        QCOMPARE(SqlText::addCondition(sql, QStringLiteral("c = 1")), expected);
    }

    void paramsOutsideLiteralsOnly()
    {
        const QString sql = QStringLiteral("SELECT ':no', `:no` FROM t WHERE a = :a AND b = :b -- :no\nAND d=:a");
        // Names come in order of appearance with repeats kept, so a is listed twice. Those in
        // quotes, backticks and the line comment are skipped.
        QCOMPARE(SqlText::paramNames(sql), (QStringList{"a", "b", "a"}));
        QCOMPARE(SqlText::substituteParams(QStringLiteral("x = :v AND t = '12:30'"), [](const QString&) { return QStringLiteral("?"); }),
                 QStringLiteral("x = ? AND t = '12:30'"));
    }

    void columnLists_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<bool>("valid");
        // A valid list is bare column names, each with an optional DESC, separated by commas. A
        // semicolon, a call, quotes or an empty list is refused.
        QTest::newRow("default") << "fond_id, fnum" << true;
        QTest::newRow("five columns") << "fond_id, opis_id, unit_id, dnum, list" << true;
        QTest::newRow("desc") << "year DESC, id" << true;
        QTest::newRow("injection") << "id; DROP TABLE documents" << false;
        QTest::newRow("function") << "RAND()" << false;
        QTest::newRow("quoted") << "'id'" << false;
        QTest::newRow("empty") << "" << false;
    }
    void columnLists()
    {
        QFETCH(QString, list);
        QFETCH(bool, valid);
        QCOMPARE(SqlText::isColumnList(list), valid);
    }

    void splitStatements()
    {
        const QString script = QStringLiteral(
            "-- heading; with a semicolon\n"
            "CREATE TABLE a (x VARCHAR(5) DEFAULT ';');\n"
            "/* block; comment */\n"
            "INSERT INTO a VALUES ('it''s; fine'), (\"a\\\";b\");\n"
            "\n-- trailing comment only\n");
        // The comment-only tail gives no statement. The terminating semicolon is not part of a
        // statement, so the first one ends with the closing parenthesis.
        const QStringList parts = SqlText::splitStatements(script);
        QCOMPARE(parts.size(), 2);
        QVERIFY(parts[0].endsWith(QLatin1String("DEFAULT ';')")));
        QVERIFY(parts[1].contains(QLatin1String("'it''s; fine'")));
        QVERIFY(parts[1].contains(QLatin1String("\"a\\\";b\"")));
    }

    // A script fed in pieces of any size is cut where the whole text is cut, and
    // its bytes are passed on unchanged.
    void streamCutsWhereSplitCuts_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::newRow("quotes and comments")
            << QByteArray("-- heading; with a semicolon\nCREATE TABLE a (x VARCHAR(5) DEFAULT ';');\n/* block; */\n"
                          "INSERT INTO a VALUES ('it''s; fine'), (\"a\\\";b\"), (`q;``x`);\n\n-- trailing only\n");
        QTest::newRow("ends without a semicolon") << QByteArray("SELECT 1; SELECT (2;3) -- x");
        QTest::newRow("escape at the very end") << QByteArray("SELECT 'a\\");
        QTest::newRow("dashes that are no comment") << QByteArray("SELECT 1--2;SELECT 3-- ;\nSELECT 4;#;\n/");
        // The explicit length keeps the bytes after the embedded zero byte, which a plain C string
        // would cut off.
        QTest::newRow("bytes no letter stands for") << QByteArray("INSERT INTO t VALUES ('\x98\x00\xff');\r\n", 31);
    }

    void streamCutsWhereSplitCuts()
    {
        QFETCH(QByteArray, script);
        QList<QByteArray> expected;
        for (const QString& statement : SqlText::splitStatements(Data::Cp1251::decode(script)))
            expected << Data::Cp1251::encode(statement);
        // When decoding and re-encoding changes the bytes, the decoded split cannot be the
        // expectation. The stream must then pass on the raw bytes, here one statement without its
        // final semicolon.
        const bool lossless = Data::Cp1251::encode(Data::Cp1251::decode(script)) == script;
        // Piece sizes 1, 2 and 7 cut quotes, escapes and comment markers across feeds; the last
        // size feeds the whole script at once.
        for (const qsizetype piece : {qsizetype(1), qsizetype(2), qsizetype(7), script.size()}) {
            QList<QByteArray> cut;
            Data::StatementStream stream([&](QByteArrayView statement) { cut << statement.toByteArray(); });
            // The last piece is shortened so the slice never runs past the end. For example, 31
            // bytes in pieces of 7 end with a piece of 3.
            for (qsizetype at = 0; at < script.size(); at += piece)
                stream.feed(QByteArrayView(script).sliced(at, std::min(piece, script.size() - at)));
            stream.finish();
            if (lossless)
                QCOMPARE(cut, expected);
            else
                QCOMPARE(cut, QList<QByteArray>{script.trimmed().chopped(1)}); // the raw bytes, as they stood
        }
    }
};

QTEST_GUILESS_MAIN(SqlTextTest)
#include "test_sqltext.moc"
