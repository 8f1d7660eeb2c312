// Closing the program while the content editor holds typed text, on a catalogue
// shared over the network (a real mariadbd on 127.0.0.1): the session cut under
// the workstation, and the same document's content stored first by another one.
// Whatever the save meets, the text is stored, stays in its window, or goes
// only when the user gives it up.
#include "Catalog/Card/ContentFromUnit.h"
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Data/ErrorRunner.h"
#include "Catalog/Window/Main.h"
#include "Platform/Data/Connection.h"
#include "Platform/Data/Query.h"
#include "Platform/RichText/DbRichText.h"
#include "Platform/Shell/ScriptedShell.h"
#include "support/MainWindowFixture.h"
#include "support/TestServer.h"

#include <QApplication>
#include <QPushButton>
#include <QWindow>
#include <QtTest>

using Data::Connection;
using Data::Query;
using Answer = Shell::Answer;

namespace {

const QString Title = QStringLiteral("Устав школы");
const QString Typed = QStringLiteral("Набрано вечером");
const QString LostOnNo = QStringLiteral("При ответе «Нет» несохранённое содержание документа «Устав школы» будет потеряно.");

} // namespace

class ContentCloseTest : public QObject {
    Q_OBJECT

public:
    explicit ContentCloseTest(TestSupport::NetworkServer& server) : server(server) {}

private:
    TestSupport::NetworkServer& server;
    std::unique_ptr<TestSupport::MainWindowFixture> fixture;
    ScriptedShell* shell = nullptr;
    TMainFrm* frm = nullptr;
    TContentForm* form = nullptr;
    Connection other; // another workstation on the same catalogue
    std::function<void()> realEnd;
    int programEnds = 0;
    int docId = 0;

    QString otherScalar(const QString& sql)
    {
        Query q(&other);
        q.setSql(sql);
        q.open();
        return q.isEmpty() ? QString() : q.field(0)->asString();
    }

    QString storedContent() { return otherScalar(QStringLiteral("SELECT content FROM content WHERE doc_id = %1").arg(docId)); }

    QString shownText() const { return form->wpContent->document()->toPlainText(); }

    QStringList boxes() const { return shell->messageTexts(); }

    // The window a box was shown over: the editor stays on top of the others,
    // so a box of theirs would open behind it.
    const QWidget* ownerOf(int box) const { return shell->calls(ScriptedShell::Call::Kind::Message).at(box).owner; }

    // The main window open on the document, and its content editor on it.
    void openEditor()
    {
        other.execute(QStringLiteral("INSERT INTO documents (fnum, onum, dnum, caption) VALUES ('1', '1', '1', ?)"), {Title});
        docId = otherScalar(QStringLiteral("SELECT MAX(id) FROM documents")).toInt();
        frm->show();
        QVERIFY(QTest::qWaitForWindowExposed(frm));
        QVERIFY(DBMod->myDocs->locate(QStringLiteral("id"), docId));
        frm->miShowContentsClick();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QApplication::setActiveWindow(form);
        form->wpContent->setFocus();
        for (const QChar c : Typed)
            QTest::sendKeyEvent(QTest::Click, form->wpContent, c == QLatin1Char(' ') ? Qt::Key_Space : Qt::Key_unknown,
                                QString(c), Qt::NoModifier);
        QCOMPARE(shownText(), Typed);
    }

    // The server ends this workstation's session, as after a night left open.
    void cutOurSession()
    {
        Query id(DBMod->MyServer);
        id.setSql(QStringLiteral("SELECT CONNECTION_ID()"));
        id.open();
        other.execute(QStringLiteral("KILL CONNECTION %1").arg(id.field(0)->asString()));
    }

    // The title bar's close button: the window system asks the window to close.
    bool closeProgram()
    {
        const bool closed = frm->windowHandle()->close();
        QCoreApplication::processEvents();
        return closed;
    }

    void verifyStillOpenWithTheText()
    {
        QVERIFY(frm->isVisible());
        QVERIFY(form->isVisible());
        QCOMPARE(shownText(), Typed);
        QVERIFY(DBMod->myContent->isEditing());
        QCOMPARE(programEnds, 0);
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
        form = ContentForm;
        other.setHost(QStringLiteral("127.0.0.1"));
        other.setPort(server.port());
        other.setDatabase(QStringLiteral("velmora_test"));
        other.open();
    }

    void cleanup()
    {
        QCOMPARE(shell->expectedLeft(), 0);
        QVERIFY(!shell->hasQueuedAnswers());
        fixture.reset();
        frm = nullptr;
        form = nullptr;
        other.close();
    }

    // The session is gone when the program is closed. "Да" connects again: the
    // program stays open with the text, and closing it again stores the text.
    // "Нет" ends the program, after a question that said what goes with it.
    void closeWithTheSessionCut_data()
    {
        QTest::addColumn<bool>("reconnect");
        QTest::newRow("Да") << true;
        QTest::newRow("Нет") << false;
    }

    void closeWithTheSessionCut()
    {
        QFETCH(bool, reconnect);
        openEditor();
        cutOurSession();
        shell->queueAnswer(reconnect ? Answer::Yes : Answer::No);
        if (reconnect)
            shell->expectInformation(QStringLiteral("Связь восстановлена. Повторите последнее действие."));

        QCOMPARE(closeProgram(), !reconnect);

        QCOMPARE(boxes().size(), reconnect ? 2 : 1);
        QVERIFY2(boxes()[0].startsWith(QStringLiteral("Связь с сервером базы данных потеряна.")), qPrintable(boxes()[0]));
        QVERIFY2(boxes()[0].endsWith(QStringLiteral("«Нет» завершит работу программы.\n\n") + LostOnNo), qPrintable(boxes()[0]));
        QCOMPARE(ownerOf(0), form);
        QCOMPARE(storedContent(), QString());
        if (!reconnect) {
            QCOMPARE(programEnds, 1);
            QVERIFY(!frm->isVisible());
            return;
        }
        verifyStillOpenWithTheText();

        QVERIFY(closeProgram());
        QVERIFY(!frm->isVisible());
        QCOMPARE(storedContent(), Typed);
        QCOMPARE(boxes().size(), 2);
    }

    // Another workstation stored the document's content first. Saving says so
    // in Russian, never with the server's text; the editor's window hides with
    // the text kept in the row, and closing the program asks, naming the
    // document: "Нет" keeps everything open, "Да" ends with the other's text stored.
    void contentStoredFirstElsewhere()
    {
        openEditor();
        other.execute(QStringLiteral("INSERT INTO content (doc_id, content, content_rtf, summary) VALUES (?, ?, '', '')"),
                      {docId, QStringLiteral("Их текст")});
        const QString conflict = QStringLiteral("Эту запись уже сохранило другое рабочее место; ваше изменение не записано.");
        shell->expectError(QStringLiteral("Не удалось сохранить содержание документа.\n\n") + conflict);
        QTest::mouseClick(form->btnSave, Qt::LeftButton);
        QCOMPARE(boxes().size(), 1);
        QCOMPARE(boxes()[0], QStringLiteral("Не удалось сохранить содержание документа.\n\n") + conflict);

        const QString question = QStringLiteral("Содержание документа «Устав школы» не сохранено.\n\n") + conflict
            + QStringLiteral("\n\nЗакрыть программу без сохранения? «Нет» оставит программу открытой, а текст — в окне "
                             "«Содержание»: его можно сохранить снова или скопировать.");
        shell->queueAnswer(Answer::No);
        QVERIFY(!closeProgram());
        QCOMPARE(boxes().size(), 2);
        QCOMPARE(boxes()[1], question);
        QCOMPARE(ownerOf(1), frm); // the editor had hidden
        // Its "Да" throws the text away, so Enter answers "Нет".
        QCOMPARE(shell->calls(ScriptedShell::Call::Kind::Message).at(1).buttons, Shell::Buttons::YesNoDefaultNo);
        verifyStillOpenWithTheText();

        shell->queueAnswer(Answer::Yes);
        QVERIFY(closeProgram());
        QCOMPARE(boxes().size(), 3);
        QCOMPARE(boxes()[2], question);
        QCOMPARE(ownerOf(2), form);
        QVERIFY(!frm->isVisible());
        QCOMPARE(storedContent(), QStringLiteral("Их текст"));
        for (const QString& box : boxes())
            QVERIFY2(!box.contains(QStringLiteral("Duplicate")) && !box.contains(QStringLiteral("PRIMARY")), qPrintable(box));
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
    ContentCloseTest test(server);
    return QTest::qExec(&test, argc, argv);
}

#include "test_content_close.moc"
