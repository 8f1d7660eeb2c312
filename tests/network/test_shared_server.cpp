// Several workstations on one catalogue over the network: a real mariadbd on
// 127.0.0.1 that another session changes behind a dataset's back, that goes
// silent, and that is stopped and started again in the middle of the work.
#include "Catalog/Card/UnitFrmUnit.h"
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Data/ErrorRunner.h"
#include "Catalog/Window/Main.h"
#include "Catalog/Window/VocabFormUnit.h"
#include "Platform/Data/Connection.h"
#include "Platform/Data/DataSource.h"
#include "Platform/Data/DbError.h"
#include "Platform/Data/Query.h"
#include "Platform/Shell/ScriptedShell.h"
#include "Platform/Widgets/DataGrid.h"
#include "Platform/Widgets/DataGridModel.h"
#include "Platform/Widgets/DbEdit.h"
#include "Platform/Widgets/DbMemo.h"
#include "support/MainWindowFixture.h"
#include "support/TestServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using Data::Connection;
using Data::ConnectionLost;
using Data::DbError;
using Data::Query;
using Data::RowChanged;
using Stop = TestSupport::NetworkServer::Stop;

Q_DECLARE_METATYPE(Stop)

namespace {

const QString ChangedElsewhere = QStringLiteral("Запись изменена или удалена на другом рабочем месте");

// A session of one workstation with the shared server.
void openSession(Connection& c, unsigned port, const QString& database = QString())
{
    c.setHost(QStringLiteral("127.0.0.1"));
    c.setPort(port);
    c.setDatabase(database);
    c.open();
}

} // namespace

// ---- the data layer: two workstations, a silent server, a lost server ----------------

class SharedDatasetTest : public QObject {
    Q_OBJECT

public:
    explicit SharedDatasetTest(TestSupport::NetworkServer& server) : server(server) {}

private:
    TestSupport::NetworkServer& server;
    Connection ours;   // this workstation
    Connection theirs; // another one
    std::unique_ptr<Query> rows;

    QString scalar(const QString& sql)
    {
        Query q(&theirs);
        q.setSql(sql);
        q.open();
        return q.isEmpty() ? QString() : q.field(0)->asString();
    }

    void openRows()
    {
        rows = std::make_unique<Query>(&ours);
        rows->setSql(QStringLiteral("SELECT * FROM shared ORDER BY id"));
        rows->open();
    }

    void reconnectBoth()
    {
        ours.open();
        theirs.open();
    }

private slots:
    void initTestCase()
    {
        openSession(theirs, server.port());
        theirs.execute(QStringLiteral("DROP DATABASE IF EXISTS shared_rows"));
        theirs.execute(QStringLiteral("CREATE DATABASE shared_rows CHARACTER SET cp1251"));
        theirs.setDatabase(QStringLiteral("shared_rows"));
        theirs.open();
        openSession(ours, server.port(), QStringLiteral("shared_rows"));
    }

    // One row of every kind of value the comparison must get exactly right, NULLs
    // among them, and a second row no one touches.
    void init()
    {
        theirs.execute(QStringLiteral("DROP TABLE IF EXISTS shared"));
        theirs.execute(QStringLiteral(
            "CREATE TABLE shared (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, name VARCHAR(50), note TEXT, "
            "f FLOAT, d DOUBLE, amount DECIMAL(10,2), day DATE, stamp DATETIME, code CHAR(3), n INT, "
            "data LONGBLOB) CHARACTER SET cp1251"));
        theirs.execute(QStringLiteral("INSERT INTO shared (name, note, f, d, amount, day, stamp, code, n, data) VALUES "
                                      "('Приказ', 'Об отводе земли', 1.1, 0.1, 12.5, NULL, '1921-03-05 10:20:30', "
                                      "'N', 5, 0x00FF10), ('Другой', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)"));
        openRows();
    }

    void cleanup() { rows.reset(); }

    // What another workstation did to the first row since it was read, and what
    // this one then does to it: nothing is written, the user is told, and an
    // edit stays as typed, to be cancelled or posted again.
    void changeElsewhereIsReported_data()
    {
        QTest::addColumn<QString>("theirChange");
        QTest::addColumn<bool>("deleting");
        const std::pair<const char*, const char*> changes[] = {
            {"another title", "UPDATE shared SET name = 'Распоряжение' WHERE id = 1"},
            {"letter case only", "UPDATE shared SET name = 'ПРИКАЗ' WHERE id = 1"},
            {"a trailing blank", "UPDATE shared SET note = 'Об отводе земли ' WHERE id = 1"},
            {"a value made NULL", "UPDATE shared SET n = NULL WHERE id = 1"},
            {"a NULL filled in", "UPDATE shared SET day = '2001-01-01' WHERE id = 1"},
            {"a single-precision number", "UPDATE shared SET f = 1.2 WHERE id = 1"},
            {"a double in its last digit", "UPDATE shared SET d = 0.10000000000000002 WHERE id = 1"},
            {"one byte of a blob", "UPDATE shared SET data = 0x00FF11 WHERE id = 1"},
            {"the row deleted", "DELETE FROM shared WHERE id = 1"},
        };
        for (const auto& [name, sql] : changes) {
            QTest::addRow("%s, then an update", name) << QString::fromUtf8(sql) << false;
            QTest::addRow("%s, then a delete", name) << QString::fromUtf8(sql) << true;
        }
    }

    void changeElsewhereIsReported()
    {
        QFETCH(QString, theirChange);
        QFETCH(bool, deleting);
        const QString firstRow = QStringLiteral("SELECT CONCAT_WS('|', id, name, note, f, d, amount, day, n, HEX(data)) "
                                                "FROM shared WHERE id = 1");
        const QString before = scalar(firstRow);
        theirs.execute(theirChange);
        const QString changed = scalar(firstRow);
        QVERIFY(changed != before);

        if (deleting) {
            try {
                rows->remove();
                QFAIL("the delete went through");
            } catch (const RowChanged& e) {
                QCOMPARE(e.message(), ChangedElsewhere);
            }
            QCOMPARE(rows->recordCount(), 2); // the row stays on show
        } else {
            rows->edit();
            rows->fieldByName(QStringLiteral("amount"))->setAsString(QStringLiteral("99.75"));
            try {
                rows->post();
                QFAIL("the update went through");
            } catch (const RowChanged& e) {
                QCOMPARE(e.message(), ChangedElsewhere);
            }
            QCOMPARE(rows->state(), Query::State::Edit);
            QCOMPARE(rows->fieldByName(QStringLiteral("amount"))->asString(), QStringLiteral("99.75"));
        }
        QCOMPARE(scalar(firstRow), changed);
        QCOMPARE(scalar(QStringLiteral("SELECT name FROM shared WHERE id = 2")), QStringLiteral("Другой"));
    }

    // The same workstation writing again never trips the check: an unchanged
    // row posted (the server reports it found, though it changed nothing), a
    // row posted twice, a row it added itself, and a row beside one that
    // another workstation changed.
    void ownWritesPassTheCheck_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QStringList>("values"); // posted one after another
        QTest::newRow("same value again") << 0 << QStringLiteral("name") << QStringList{QStringLiteral("Приказ")};
        QTest::newRow("posted twice") << 0 << QStringLiteral("note") << QStringList{QStringLiteral("Первое"), QStringLiteral("Второе")};
        QTest::newRow("single precision written") << 0 << QStringLiteral("f") << QStringList{QStringLiteral("2.7"), QStringLiteral("2.7")};
        QTest::newRow("double written") << 0 << QStringLiteral("d") << QStringList{QStringLiteral("0.3"), QStringLiteral("0.7")};
        QTest::newRow("date written") << 0 << QStringLiteral("day") << QStringList{QStringLiteral("02.01.1990"), QStringLiteral("03.01.1990")};
        QTest::newRow("NULL row, text written") << 1 << QStringLiteral("note") << QStringList{QStringLiteral("а"), QStringLiteral("б")};
        QTest::newRow("NULL row, number written") << 1 << QStringLiteral("n") << QStringList{QStringLiteral("7"), QString()};
    }

    void ownWritesPassTheCheck()
    {
        QFETCH(int, row);
        QFETCH(QString, column);
        QFETCH(QStringList, values);
        theirs.execute(QStringLiteral("UPDATE shared SET name = 'Чужое' WHERE id = %1").arg(row == 0 ? 2 : 1));
        rows->moveTo(row);
        for (const QString& value : values) {
            rows->edit();
            rows->fieldByName(column)->setAsString(value);
            rows->post();
            QCOMPARE(rows->state(), Query::State::Browse);
        }
        // One more post of a column not touched before.
        rows->edit();
        rows->fieldByName(QStringLiteral("code"))->setAsString(QStringLiteral("Z"));
        rows->post();
        QCOMPARE(scalar(QStringLiteral("SELECT code FROM shared WHERE id = %1").arg(row + 1)), QStringLiteral("Z"));
        rows->remove();
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM shared WHERE id = %1").arg(row + 1)), QStringLiteral("0"));
    }

    void ownNewRowPassesTheCheck()
    {
        rows->append();
        rows->fieldByName(QStringLiteral("name"))->setAsString(QStringLiteral("Новый"));
        rows->fieldByName(QStringLiteral("data"))->setAsBytes(QByteArray(3 << 20, '\x7F'));
        rows->post();
        rows->edit();
        rows->fieldByName(QStringLiteral("n"))->setAsInteger(3);
        rows->post();
        rows->remove();
        QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM shared")), QStringLiteral("2"));
    }

    // A server that is there but says nothing, as behind a network that went
    // away without a word: the statement ends with ConnectionLost once the read
    // timeout runs out, a new connection once the connect timeout does.
    void silentServerEndsInAnError()
    {
        Connection quick;
        quick.setTimeouts({1, 1, 1});
        openSession(quick, server.port(), QStringLiteral("shared_rows"));
        server.pause();
        const auto resume = qScopeGuard([this] { server.resume(); });

        QElapsedTimer clock;
        clock.start();
        QVERIFY_THROWS_EXCEPTION(ConnectionLost, quick.execute(QStringLiteral("SELECT 1")));
        QVERIFY2(clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));

        clock.restart();
        try {
            quick.open();
            QFAIL("connected to a silent server");
        } catch (const DbError& e) {
            QVERIFY(e.message().startsWith(QStringLiteral("Не удалось подключиться к серверу базы данных.\n\n")));
        }
        QVERIFY2(clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));

        server.resume();
        quick.open();
        quick.execute(QStringLiteral("SELECT 1"));
    }

    // The server stopped (cleanly, or killed at once) and started again in the
    // middle of an edit: the edit fails with ConnectionLost and stays, a refusal
    // by a working server is no such error, and after connecting again the same
    // edit is posted.
    void lostServerKeepsTheEdit_data()
    {
        QTest::addColumn<Stop>("how");
        QTest::newRow("shut down") << Stop::Clean;
        QTest::newRow("killed") << Stop::Kill;
    }

    void lostServerKeepsTheEdit()
    {
        QFETCH(Stop, how);
        rows->edit();
        rows->fieldByName(QStringLiteral("name"))->setAsString(QStringLiteral("Набрано до остановки"));

        server.stop(how);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));

        try {
            rows->post();
            QFAIL("posted over a lost connection");
        } catch (const ConnectionLost& e) {
            QVERIFY(e.message().startsWith(QStringLiteral("Связь с сервером базы данных потеряна.")));
        }
        QCOMPARE(rows->state(), Query::State::Edit);
        QCOMPARE(rows->fieldByName(QStringLiteral("name"))->asString(), QStringLiteral("Набрано до остановки"));
        // Reading on the lost session fails the same way.
        QVERIFY_THROWS_EXCEPTION(ConnectionLost, ours.execute(QStringLiteral("SELECT 1")));

        reconnectBoth();
        try {
            ours.execute(QStringLiteral("SELECT * FROM no_such_table"));
            QFAIL("the server ran a statement on a missing table");
        } catch (const ConnectionLost&) {
            QFAIL("a refusal taken for a lost connection");
        } catch (const DbError& e) {
            QVERIFY(e.code() != 0);
        }
        rows->post();
        QCOMPARE(rows->state(), Query::State::Browse);
        QCOMPARE(scalar(QStringLiteral("SELECT name FROM shared WHERE id = 1")), QStringLiteral("Набрано до остановки"));
    }
};

// ---- the catalogue: the one answer to a lost connection ---------------------------------

class LostConnectionWindowTest : public QObject {
    Q_OBJECT

public:
    explicit LostConnectionWindowTest(TestSupport::NetworkServer& server) : server(server) {}

private:
    TestSupport::NetworkServer& server;
    std::unique_ptr<TestSupport::MainWindowFixture> fixture;
    ScriptedShell* shell = nullptr;
    TMainFrm* frm = nullptr;
    TUnitFrm* card = nullptr;
    int programEnds = 0;
    std::function<void()> realEnd;

    QList<ScriptedShell::Call> messages() const { return shell->calls(ScriptedShell::Call::Kind::Message); }

    void restartServer(Stop how = Stop::Clean)
    {
        server.stop(how);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
    }

    // The card on the catalogue's one document, its title retyped.
    void editTitleInCard(const QString& title)
    {
        DBMod->MyServer->execute(QStringLiteral(
            "INSERT INTO documents (fnum, onum, dnum, list, doctype, num, authority, caption) "
            "VALUES ('12', '3', '45', 7, 2, '15', 1, 'Об отводе земли')"));
        DBMod->myDocs->open();
        DBMod->myThumbs->open();
        DBMod->myTopics->open();
        card->open();
        QApplication::setActiveWindow(card);
        card->edTitle->setFieldText(title);
    }

    QString storedTitle() const { return fixture->scalar(QStringLiteral("SELECT caption FROM documents")); }

    // Typing in a bound control whose dataset reads its rows when first needed,
    // with the connection lost since: the control hands the lost connection on.
    void typeInBoundControlAfterLoss()
    {
        DBMod->MyServer->execute(QStringLiteral("INSERT INTO documents (fnum, onum, dnum, caption) VALUES "
                                                "('1', '1', '1', 'Первый'), ('1', '1', '2', 'Второй')"));
        DBMod->MyServer->execute(QStringLiteral("INSERT INTO content (doc_id, summary) SELECT id, caption FROM documents"));
        DBMod->myDocs->open();
        Query summaries(DBMod->MyServer);
        summaries.setSql(QStringLiteral("SELECT doc_id, summary FROM content"));
        summaries.setMaster(DBMod->srcDocs, QStringLiteral("id"), QStringLiteral("doc_id"));
        summaries.setRefreshOnDemand(true);
        summaries.open();
        Data::DataSource source(&summaries);
        QWidget window;
        auto* edit = new Widgets::DbEdit(&window);
        edit->setDataSource(&source);
        edit->setDataField(QStringLiteral("summary"));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(edit->text(), QStringLiteral("Первый"));
        DBMod->myDocs->next(); // the summaries are read again when next needed

        restartServer(Stop::Kill);
        QTest::keyClick(edit, Qt::Key_A);
        QVERIFY(!summaries.isEditing());
    }

    // A reference book's name retyped in its grid, then the connection lost:
    // leaving the row posts it. Once connected again, the row is still being
    // edited and leaving it again stores what was typed.
    void editBookInGridAfterLoss(bool reconnects)
    {
        const QString typed = QStringLiteral("Набрано до потери связи");
        TVocabForm form(frm);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        Widgets::DataGrid* grid = form.grItems;
        Query* book = DBMod->myAuthority;
        QVERIFY(book->recordCount() >= 2);
        const QString id = book->fieldByName(QStringLiteral("id"))->asString();
        grid->setFocus();
        grid->setCurrentIndex(grid->gridModel()->index(0, 0));
        grid->edit(grid->currentIndex());
        auto* editor = grid->viewport()->findChild<QLineEdit*>();
        QVERIFY(editor);
        editor->setText(typed);
        grid->commitOpenEditor();
        QCOMPARE(book->state(), Query::State::Edit);

        restartServer(Stop::Kill);
        grid->setCurrentIndex(grid->gridModel()->index(1, 0));
        QTRY_VERIFY(!messages().isEmpty());
        QCOMPARE(book->state(), Query::State::Edit);
        QCOMPARE(book->recNo(), 0);
        if (reconnects) {
            QTRY_COMPARE(messages().size(), 2);
            QCOMPARE(book->fieldByName(QStringLiteral("authority_name"))->asString(), typed);
            grid->setCurrentIndex(grid->gridModel()->index(1, 0));
            QCOMPARE(book->state(), Query::State::Browse);
            QCOMPARE(fixture->scalar(QStringLiteral("SELECT authority_name FROM authorities WHERE id = ") + id), typed);
        }
        book->cancel(); // what the closing window would post
    }

private slots:
    void initTestCase()
    {
        realEnd = EndProgram;
        EndProgram = [this] { ++programEnds; };
    }

    void cleanupTestCase() { EndProgram = realEnd; }

    void init()
    {
        programEnds = 0;
        fixture = std::make_unique<TestSupport::MainWindowFixture>(server.port());
        shell = &fixture->shell();
        fixture->createCardWindows();
        frm = MainFrm;
        card = UnitFrm;
    }

    void cleanup()
    {
        fixture.reset();
        frm = nullptr;
        card = nullptr;
        shell = nullptr;
    }

    // "ОК" in the card after the server went away and came back: the user is
    // asked, connects again and is told so; the card still shows what was typed,
    // and "ОК" once more stores it.
    void reconnectKeepsWhatWasTyped()
    {
        editTitleInCard(QStringLiteral("Об отводе земли под школу"));
        restartServer(Stop::Kill);
        shell->queueAnswer(Shell::Answer::Yes);
        shell->expectInformation(QStringLiteral("Связь восстановлена."));

        QTest::mouseClick(card->btnOk, Qt::LeftButton);

        const auto boxes = messages();
        QCOMPARE(boxes.size(), 2);
        QVERIFY(boxes[0].text.startsWith(QStringLiteral("Связь с сервером базы данных потеряна.")));
        QVERIFY(boxes[0].text.endsWith(QStringLiteral("Подключиться снова? Введённое в окнах не пропадёт.\n"
                                                      "«Нет» завершит работу программы.")));
        QCOMPARE(boxes[0].caption, QStringLiteral("Велмора"));
        QCOMPARE(boxes[0].buttons, Shell::Buttons::YesNo);
        QCOMPARE(boxes[1].text, QStringLiteral("Связь восстановлена. Повторите последнее действие."));
        QVERIFY(card->isVisible());
        QCOMPARE(card->edTitle->text(), QStringLiteral("Об отводе земли под школу"));
        QCOMPARE(DBMod->myDocs->state(), Query::State::Edit);
        QVERIFY(DBMod->MyServer->isConnected());

        QTest::mouseClick(card->btnOk, Qt::LeftButton);
        QVERIFY(!card->isVisible());
        QCOMPARE(card->result(), 1);
        QCOMPARE(storedTitle(), QStringLiteral("Об отводе земли под школу"));
        QCOMPARE(programEnds, 0);
    }

    // Connecting again fails while the server is still down; the user is asked
    // again, and the second try, once the server is back, succeeds.
    void reconnectAsksAgainWhileTheServerIsDown()
    {
        editTitleInCard(QStringLiteral("Об отводе земли"));
        DBMod->MyServer->setTimeouts({1, 60, 60});
        server.stop();
        shell->queueAnswer(Shell::Answer::Yes);
        shell->queueAnswer(Shell::Answer::Yes);
        shell->expectInformation(QStringLiteral("Связь восстановлена."));
        shell->onCall = [this](const ScriptedShell::Call& call) {
            if (call.text.startsWith(QStringLiteral("Не удалось подключиться к серверу базы данных."))) {
                QString error;
                QVERIFY2(server.start(&error), qPrintable(error));
            }
        };
        frm->actFonds->trigger(); // reads the fund tree

        const auto boxes = messages();
        QCOMPARE(boxes.size(), 3);
        QVERIFY(boxes[0].text.startsWith(QStringLiteral("Связь с сервером базы данных потеряна.")));
        QVERIFY(boxes[1].text.startsWith(QStringLiteral("Не удалось подключиться к серверу базы данных.")));
        QCOMPARE(boxes[2].text, QStringLiteral("Связь восстановлена. Повторите последнее действие."));
        QVERIFY(DBMod->MyServer->isConnected());
        shell->onCall = {};
        frm->actFonds->trigger();
        QCOMPARE(messages().size(), 3);
    }

    // "Нет" ends the program; nothing is asked after that.
    void declineEndsTheProgram()
    {
        editTitleInCard(QStringLiteral("Не будет сохранено"));
        restartServer();
        shell->queueAnswer(Shell::Answer::No);
        QTest::mouseClick(card->btnOk, Qt::LeftButton);
        QCOMPARE(programEnds, 1);
        QCOMPARE(messages().size(), 1);
        DBMod->MyServer->open();
        QCOMPARE(storedTitle(), QStringLiteral("Об отводе земли"));
    }

    // The one question wherever the loss is found: in a bound control being
    // typed in and in a grid cell being edited, as after "ОК" in the card.
    // "Да" connects again, "Нет" ends the program.
    void lostWhileEditingAsksTheOneQuestion_data()
    {
        QTest::addColumn<bool>("inGrid");
        QTest::addColumn<bool>("reconnect");
        QTest::newRow("bound control, connect again") << false << true;
        QTest::newRow("bound control, end") << false << false;
        QTest::newRow("grid cell, connect again") << true << true;
        QTest::newRow("grid cell, end") << true << false;
    }

    void lostWhileEditingAsksTheOneQuestion()
    {
        QFETCH(bool, inGrid);
        QFETCH(bool, reconnect);
        shell->queueAnswer(reconnect ? Shell::Answer::Yes : Shell::Answer::No);
        if (reconnect)
            shell->expectInformation(QStringLiteral("Связь восстановлена"));
        if (inGrid)
            editBookInGridAfterLoss(reconnect);
        else
            typeInBoundControlAfterLoss();
        if (QTest::currentTestFailed())
            return;

        const auto boxes = messages();
        QCOMPARE(boxes.size(), reconnect ? 2 : 1);
        QVERIFY(boxes[0].text.startsWith(QStringLiteral("Связь с сервером базы данных потеряна.")));
        QCOMPARE(boxes[0].icon, Shell::Icon::Warning);
        QCOMPARE(boxes[0].buttons, Shell::Buttons::YesNo);
        if (reconnect)
            QCOMPARE(boxes[1].text, QStringLiteral("Связь восстановлена. Повторите последнее действие."));
        QCOMPARE(shell->expectedLeft(), 0);
        if (reconnect)
            QVERIFY(DBMod->MyServer->isConnected());
        QCOMPARE(programEnds, reconnect ? 0 : 1);
    }

    // A server's refusal is shown under a sentence that names what failed, never
    // as the bare English text; another workstation's change is named as such.
    void refusalsAreNamed()
    {
        editTitleInCard(QStringLiteral("Изменено здесь"));
        Connection other; // another workstation
        openSession(other, server.port(), QStringLiteral("velmora_test"));
        other.execute(QStringLiteral("UPDATE documents SET num = '16'"));
        shell->expectError(QStringLiteral("Документ изменён или удалён на другом рабочем месте"));
        QTest::mouseClick(card->btnOk, Qt::LeftButton);
        QVERIFY(card->isVisible());
        QCOMPARE(messages().constLast().text, QStringLiteral("Документ изменён или удалён на другом рабочем месте"));
        QCOMPARE(storedTitle(), QStringLiteral("Об отводе земли"));

        card->btnCancel->click();
        DBMod->myDocs->close();
        DBMod->myDocs->open();
        DBMod->myDocs->edit();
        DBMod->myDocs->fieldByName(QStringLiteral("fnum"))->setAsString(QString(60, QLatin1Char('1')));
        shell->expectError(QStringLiteral("Не удалось сохранить документ.\n\n"));
        RunReportingErrors(frm, [] { DBMod->myDocs->post(); });
        QVERIFY(messages().constLast().text.contains(QStringLiteral("fnum")));
        other.execute(QStringLiteral("DELETE FROM documents"));
        DBMod->myDocs->cancel();
        shell->expectError(QStringLiteral("Документ изменён или удалён на другом рабочем месте"));
        RunReportingErrors(frm, [] { DBMod->DeleteDocument(); });
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestSupport::startEmbedded(); // the catalogue's library; the work goes over the network
    TestSupport::NetworkServer server;
    QString error;
    if (!server.start(&error)) {
        qCritical("network server: %s", qPrintable(error));
        return 1;
    }
    SharedDatasetTest datasets(server);
    int failures = QTest::qExec(&datasets, argc, argv);
    LostConnectionWindowTest windows(server);
    failures += QTest::qExec(&windows, argc, argv);
    return failures;
}

#include "test_shared_server.moc"
