// A backup restores, through the stock client and through the program's own
// script runner, into a catalogue equal to the one it was made of, row for row;
// a backup that fails, or is killed, leaves the previous file of its name as it
// was and nothing else.
#include "Platform/Data/Connection.h"
#include "Platform/Data/DbError.h"
#include "Platform/Data/Dump.h"
#include "Platform/Data/Query.h"
#include "Platform/Data/ScriptRunner.h"
#include "Platform/Files/FileError.h"
#include "support/TestServer.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using Data::Connection;
using Data::Param;

namespace {

// Text with everything an SQL literal must escape, in the catalogue's letters.
const QString Awkward = QStringLiteral("Указ \"О земле\" от 'пятого' \\ C:\\путь\\\r\nвторая строка\tЁё %_");

QByteArray randomBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// A value longer than a statement may carry to a server with its default packet
// size, stored in pieces.
void storeLong(Connection& c, const QString& sql, const QByteArray& value)
{
    for (qsizetype at = 0; at < value.size(); at += 4 << 20)
        c.execute(sql, std::vector<Param>{Param::fromBinary(value.mid(at, 4 << 20))});
}

// The catalogue every round trip backs up: NULLs, an empty blob, a row with id 0,
// quotes, backslashes, line breaks, Cyrillic, NUL, Ctrl-Z and the byte 0x98 that
// no letter of Windows-1251 stands for, a blob of bigBlob bytes, a text longer
// than a piece of the dump, and a counter past the last row.
void fill(Connection& c, qsizetype bigBlob)
{
    c.execute(QStringLiteral("SET SESSION sql_mode = CONCAT(@@SESSION.sql_mode, ',NO_AUTO_VALUE_ON_ZERO')"));
    c.execute(QStringLiteral("INSERT INTO authorities (id, authority_name) VALUES (0, ?), (70, 'Совет')"), {Awkward});
    c.execute(QStringLiteral("INSERT INTO documents (id, caption, fnum, doc_date, date_scan, annotation, authority) "
                             "VALUES (0, ?, '1', '1921-03-05', '2024-03-15 14:02:11', NULL, 0), "
                             "(5, NULL, ?, NULL, NULL, '', 70)"),
              {Awkward, QStringLiteral("Ф-1")});
    c.execute(QStringLiteral("INSERT INTO documents (id, caption) VALUES (9, ?)"),
              std::vector<Param>{Param::fromBinary(QByteArray("a\0b\x1A" "c\x98", 6))});
    c.execute(QStringLiteral("INSERT INTO documents (id, caption) VALUES (20, 'last')"));
    c.execute(QStringLiteral("DELETE FROM documents WHERE id = 20"));
    c.execute(QStringLiteral("INSERT INTO photos (id, doc_id, image, thumb, format) VALUES "
                             "(1, 0, '', 'pdf', 0), (2, 0, '', NULL, 1), (3, 5, NULL, 0x00FF0A0D5C27, 1)"));
    storeLong(c, QStringLiteral("UPDATE photos SET image = CONCAT(image, ?) WHERE id = 1"), randomBytes(bigBlob, 1));
    c.execute(QStringLiteral("INSERT INTO content (doc_id, summary, content, content_rtf) VALUES (0, ?, '', NULL)"),
              {Awkward});
    QString longText;
    while (longText.size() < 3 * 1024 * 1024)
        longText += Awkward;
    c.execute(QStringLiteral("UPDATE content SET content = ? WHERE doc_id = 0"), {longText});
    c.execute(QStringLiteral("UPDATE settings SET value = ? WHERE name = 'password'"), {Awkward});
}

// Every row of the table as digests of its values, NULL told from empty; the
// values stay on the server, which may not send a row as long as the blob.
QStringList tableRows(Connection& c, const QString& table)
{
    Data::Query columns(&c);
    columns.setSql(QStringLiteral("SHOW COLUMNS FROM `%1`").arg(table));
    columns.open();
    QStringList parts;
    for (columns.first(); !columns.eof(); columns.next()) {
        const QString name = columns.field(0)->asString();
        parts << QStringLiteral("IFNULL(MD5(`%1`), 'NULL')").arg(name);
    }
    Data::Query rows(&c);
    rows.setSql(QStringLiteral("SELECT CONCAT_WS(' ', %1) FROM `%2`").arg(parts.join(QStringLiteral(", ")), table));
    rows.open();
    QStringList out;
    for (rows.first(); !rows.eof(); rows.next())
        out << rows.field(0)->asString();
    out.sort();
    return out;
}

QStringList names(Connection& c, const QString& sql)
{
    Data::Query q(&c);
    q.setSql(sql);
    q.open();
    QStringList out;
    for (q.first(); !q.eof(); q.next()) {
        QStringList row;
        for (int i = 0; i < q.fieldCount(); ++i)
            row << q.field(i)->asString();
        out << row.join(QLatin1Char(' '));
    }
    return out;
}

void compareCatalogues(Connection& source, Connection& restored)
{
    const QString tables = QStringLiteral("SHOW FULL TABLES");
    QCOMPARE(names(restored, tables), names(source, tables));
    for (const QString& line : names(source, tables)) {
        const QString table = line.section(QLatin1Char(' '), 0, 0);
        QCOMPARE(tableRows(restored, table), tableRows(source, table));
    }
    const QString counters = QStringLiteral("SELECT TABLE_NAME, AUTO_INCREMENT FROM information_schema.TABLES "
                                            "WHERE TABLE_SCHEMA = DATABASE() AND TABLE_TYPE = 'BASE TABLE' ORDER BY 1");
    QCOMPARE(names(restored, counters), names(source, counters));
    QVERIFY(names(source, counters).contains(QStringLiteral("documents 21")));
}

} // namespace

class DumpTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    TestSupport::NetworkServer m_server;
    Connection m_embedded;
    Connection m_network;
    int m_previous = 0;

    std::unique_ptr<Connection> connect(bool network, const QString& database)
    {
        auto c = std::make_unique<Connection>();
        if (network) {
            c->setHost(QStringLiteral("127.0.0.1"));
            c->setPort(m_server.port());
        }
        c->setDatabase(database);
        c->open();
        return c;
    }

    Connection& server(bool network) { return network ? m_network : m_embedded; }

    // The previous backup that a failed one must leave alone, alone in its folder.
    QString previousBackup()
    {
        const QString folder = m_dir.filePath(QStringLiteral("previous-%1").arg(++m_previous));
        if (!QDir().mkpath(folder))
            return {};
        const QString path = folder + QStringLiteral("/Архив 2024.sql");
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("-- the previous backup\n") < 0)
            return {};
        return path;
    }

    void verifyOnlyPreviousBackup(const QString& path)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("-- the previous backup\n"));
        QCOMPARE(QFileInfo(path).dir().entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList{QFileInfo(path).fileName()});
    }

    // A catalogue on the network server with rows enough that a dump takes a while.
    void fillToBreak(const QString& database)
    {
        TestSupport::createCatalog(m_network, database);
        fill(m_network, 5 << 20);
        for (int i = 0; i < 12; ++i)
            m_network.execute(QStringLiteral("INSERT INTO photos (doc_id, image, format) VALUES (5, ?, 1)"),
                              std::vector<Param>{Param::fromBinary(randomBytes(1 << 20, 10 + i))});
    }

private slots:
    void initTestCase()
    {
        TestSupport::startEmbedded();
        QVERIFY(m_dir.isValid());
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
        m_embedded.open();
        m_network.setHost(QStringLiteral("127.0.0.1"));
        m_network.setPort(m_server.port());
        m_network.open();
        // A server holds no value longer than its packet size, whatever the file
        // does; the catalogue's server allows what the program's own does.
        m_network.execute(QStringLiteral("SET GLOBAL max_allowed_packet = 1073741824"));
        m_network.open();
    }

    void restoresRowForRow_data()
    {
        QTest::addColumn<bool>("fromNetwork");
        QTest::addColumn<bool>("stockClient");
        QTest::addColumn<qsizetype>("bigBlob");
        // Past the default packet size of 16 MB both ways; from the network
        // server a blob of a few pieces is enough, and quicker.
        QTest::newRow("program's server, restored by our runner") << false << false << qsizetype(17 << 20);
        QTest::newRow("program's server, restored by the stock client") << false << true << qsizetype(17 << 20);
        QTest::newRow("network server, restored by our runner") << true << false << qsizetype(5 << 20);
        QTest::newRow("network server, restored by the stock client") << true << true << qsizetype(5 << 20);
    }

    void restoresRowForRow()
    {
        QFETCH(bool, fromNetwork);
        QFETCH(bool, stockClient);
        QFETCH(qsizetype, bigBlob);
        TestSupport::createCatalog(server(fromNetwork), QStringLiteral("source"));
        fill(server(fromNetwork), bigBlob);
        // A table of an engine without transactions, from a catalogue restored
        // from an old backup: the dump then holds the tables still by a read lock.
        if (fromNetwork && !stockClient) {
            server(true).execute(QStringLiteral("CREATE TABLE old_notes (id INT PRIMARY KEY, note TEXT) ENGINE=Aria"));
            server(true).execute(QStringLiteral("INSERT INTO old_notes VALUES (1, ?), (2, NULL)"), {Awkward});
        }
        auto source = connect(fromNetwork, QStringLiteral("source"));
        const QString path = m_dir.filePath(QStringLiteral("копия.sql"));
        Data::DumpWriter(*source).write(path);

        // Restored where the stock client can reach, else into the program's server.
        const bool intoNetwork = stockClient;
        Connection& target = server(intoNetwork);
        target.execute(QStringLiteral("DROP DATABASE IF EXISTS restored"));
        target.execute(QStringLiteral("CREATE DATABASE restored"));
        if (stockClient) {
            QProcess client;
            client.setStandardInputFile(path);
            client.start(QStringLiteral("mariadb"),
                         {QStringLiteral("--no-defaults"), QStringLiteral("--host=127.0.0.1"),
                          QStringLiteral("--port=%1").arg(m_server.port()), QStringLiteral("--user=root"),
                          QStringLiteral("--default-character-set=cp1251"), QStringLiteral("restored")});
            QVERIFY2(client.waitForFinished(120000), "the stock client did not finish");
            QVERIFY2(client.exitCode() == 0, client.readAllStandardError().constData());
        } else {
            auto restoring = connect(intoNetwork, QStringLiteral("restored"));
            Data::ScriptRunner(*restoring).runFile(path);
        }
        auto restored = connect(intoNetwork, QStringLiteral("restored"));
        compareCatalogues(*source, *restored);
        // The views work, without the definer of the catalogue they came from.
        QCOMPARE(names(*restored, QStringLiteral("SELECT authority_name FROM v_authority WHERE id IN (0, 70) ORDER BY id")),
                 (QStringList{Awkward, QStringLiteral("Совет")}));
        QCOMPARE(names(*restored, QStringLiteral("SELECT COUNT(*) FROM v_doctype")), QStringList{QStringLiteral("6")});

        // One statement per line; no statement larger than a few pieces of a value.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        qsizetype longest = 0;
        while (!file.atEnd()) {
            const QByteArray line = file.readLine(64 << 20);
            QVERIFY(line.endsWith(";\n") || line.startsWith("-- "));
            longest = std::max(longest, line.size());
        }
        QVERIFY(longest <= 3 * Data::DumpWriter::ChunkBytes);
    }

    // The connection is cut while the rows are read: the dump fails, with no file.
    void readErrorLeavesThePreviousFile()
    {
        fillToBreak(QStringLiteral("broken"));
        const QString path = previousBackup();
        QVERIFY(!path.isEmpty());
        auto source = connect(true, QStringLiteral("broken"));
        const QString own = names(*source, QStringLiteral("SELECT CONNECTION_ID()")).value(0);
        const QString mine = names(m_network, QStringLiteral("SELECT CONNECTION_ID()")).value(0);
        Data::DumpWriter dump(*source);
        int calls = 0;
        dump.setProgress([&] {
            if (++calls != 2)
                return;
            const QString sql = QStringLiteral("SELECT ID FROM information_schema.PROCESSLIST WHERE DB = 'broken' "
                                               "AND ID NOT IN (%1, %2)")
                                    .arg(own, mine);
            for (const QString& id : names(m_network, sql))
                m_network.execute(QStringLiteral("KILL CONNECTION %1").arg(id));
        });
        QVERIFY_THROWS_EXCEPTION(Data::DbError, dump.write(path));
        QVERIFY(calls >= 2);
        verifyOnlyPreviousBackup(path);
    }

    void unwritableFolderFails()
    {
        auto source = connect(false, QString());
        TestSupport::createCatalog(*source, QStringLiteral("small"));
        const QString path = m_dir.filePath(QStringLiteral("нет такой папки/копия.sql"));
        // The disk's failure, not the database's, naming the file.
        try {
            Data::DumpWriter(*source).write(path);
            QFAIL("a backup into a folder that is not there");
        } catch (const Files::FileError& e) {
            QCOMPARE(e.operation(), Files::FileError::Operation::Write);
            QCOMPARE(e.path(), path);
            QVERIFY(!e.reason().isEmpty());
        }
        QVERIFY(!QFileInfo::exists(path));
    }

    void killLeavesThePreviousFile()
    {
        fillToBreak(QStringLiteral("killed"));
        const QString path = previousBackup();
        QVERIFY(!path.isEmpty());
        QProcess child;
        child.start(QStringLiteral(DUMP_CHILD),
                    {QString::number(m_server.port()), QStringLiteral("killed"), path});
        QVERIFY(child.waitForStarted());
        QByteArray said;
        while (!said.contains("progress\n") && child.state() == QProcess::Running && child.waitForReadyRead(30000))
            said += child.readAllStandardOutput();
        QVERIFY2(said.contains("progress\n"), child.readAllStandardError().constData());
        child.kill();
        QVERIFY(child.waitForFinished());
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        verifyOnlyPreviousBackup(path);
    }
};

QTEST_GUILESS_MAIN(DumpTest)
#include "test_dump.moc"
