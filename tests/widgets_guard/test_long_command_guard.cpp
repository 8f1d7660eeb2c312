// The long-command guard: while it lives no command starts and no window
// closes, input made meanwhile is dropped, and waiting paints still happen.
#include "Platform/Widgets/LongCommandGuard.h"
#include "support/PostedInput.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

using TestSupport::postClick;
using Widgets::LongCommandGuard;

namespace {

// A click as the window system hands it over: to the top-level platform window,
// at the control's place in it.
void clickThroughWindow(QWidget* control)
{
    // The click goes to the QWindow, not to the widget, so it takes Qt's own path from the window
    // to the control. Its position is mapped into the top-level widget's coordinates because
    // events on a QWindow are placed in them.
    QWidget* window = control->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      control->mapTo(window, control->rect().center()));
}

// It counts paintEvent calls and draws nothing, so a test can see whether a paint ran.
class CountingPaints : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

} // namespace

class TestLongCommandGuard : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void blocksCommandsAndCloses();
    void dropsInputMadeMeanwhile();
    void paintsWhatWaits();
    void showsItsOwnWindowPainted();
    void dialogsOpenedMeanwhileTakeInput();
    void listsOfDialogsOpenedMeanwhileTakeInput_data();
    void listsOfDialogsOpenedMeanwhileTakeInput();
    void controlsOfTheCommandTakeClicksThroughTheirWindow_data();
    void controlsOfTheCommandTakeClicksThroughTheirWindow();

private:
    QWidget* m_window = nullptr;
    QPushButton* m_button = nullptr;
    QAction* m_shortcut = nullptr;
    int m_commands = 0;
};

// This runs before each test. It builds a window whose button and Ctrl+S action both add to
// m_commands, shows it and waits until it is exposed. It then activates the window so that the
// window's shortcut can fire.
void TestLongCommandGuard::init()
{
    m_commands = 0;
    m_window = new QWidget;
    auto* layout = new QVBoxLayout(m_window);
    m_button = new QPushButton(QStringLiteral("Экспорт"), m_window);
    layout->addWidget(m_button);
    connect(m_button, &QPushButton::clicked, this, [this] { ++m_commands; });
    m_shortcut = new QAction(m_window);
    m_shortcut->setShortcut(Qt::CTRL | Qt::Key_S);
    m_window->addAction(m_shortcut);
    connect(m_shortcut, &QAction::triggered, this, [this] { ++m_commands; });
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_window->activateWindow();
}

// This runs after each test. Deleting the window also deletes its button, action and any widgets a
// test added to its layout.
void TestLongCommandGuard::cleanup()
{
    delete m_window;
    m_window = nullptr;
}

// Each click and Ctrl+S made here would add to m_commands if it got through, and the count is
// checked only after the guard ends. A refused close is seen as close() returning false with the
// window still visible. The inner guard stands for nesting: its end must leave the outer guard
// active and closing still refused.
void TestLongCommandGuard::blocksCommandsAndCloses()
{
    {
        LongCommandGuard guard;
        QVERIFY(LongCommandGuard::isActive());
        QTest::mouseClick(m_button, Qt::LeftButton);
        QTest::keyClick(m_window, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(!m_window->close());
        QVERIFY(m_window->isVisible());
        {
            LongCommandGuard inner; // a long command calling another one
        }
        QVERIFY(LongCommandGuard::isActive());
        QVERIFY(!m_window->close());
    }
    QVERIFY(!LongCommandGuard::isActive());
    QCOMPARE(m_commands, 0);

    // The same click after the guard runs the command once, so the zero above came from the guard
    // and not from a broken setup; the close is no longer refused either.
    QTest::mouseClick(m_button, Qt::LeftButton);
    QCOMPARE(m_commands, 1);
    QVERIFY(m_window->close());
}

// The clicks are made while the guard lives, one before and one after a paint() call. The paint
// must not let the first click through.
void TestLongCommandGuard::dropsInputMadeMeanwhile()
{
    {
        LongCommandGuard guard;
        postClick(m_button); // the user clicks while the command works
        LongCommandGuard::paint();
        postClick(m_button);
    }
    // This runs after the guard is gone, so anything still waiting is handled now; a count of 0
    // means the clicks were dropped, not merely held back until the guard ended.
    QCoreApplication::processEvents();
    QCOMPARE(m_commands, 0);

    // A click made once the guard is gone must count, proving that input handling works again.
    postClick(m_button);
    QCoreApplication::processEvents();
    QCOMPARE(m_commands, 1);
}

// The widget is added to the shown window, and processEvents lets the layout show it before the
// guard starts.
void TestLongCommandGuard::paintsWhatWaits()
{
    auto* status = new CountingPaints;
    status->setMinimumSize(120, 20);
    m_window->layout()->addWidget(status);
    QCoreApplication::processEvents();
    QVERIFY(status->isVisible());
    LongCommandGuard guard;
    const int before = status->paints;
    // update() only asks for a paint later; paint(status) must carry it out while the guard holds
    // the thread, so a higher count proves the paint happened inside the call.
    status->update();
    LongCommandGuard::paint(status);
    QVERIFY(status->paints > before);
}

// The command's own window (its busy box) is on screen and painted before the
// command goes on to keep the thread.
void TestLongCommandGuard::showsItsOwnWindowPainted()
{
    // show(&box) must return with the box visible, exposed and painted at least once, with no
    // event loop run by the test.
    LongCommandGuard guard;
    CountingPaints box;
    box.resize(282, 69);
    LongCommandGuard::show(&box);
    QVERIFY(box.isVisible());
    QVERIFY(box.windowHandle()->isExposed());
    QVERIFY(box.paints > 0);
}

// A modal dialog opened under the guard must take clicks and close, while m_button in the window
// open before stays blocked.
void TestLongCommandGuard::dialogsOpenedMeanwhileTakeInput()
{
    LongCommandGuard guard;
    QDialog question(m_window);
    question.setModal(true);
    auto* answer = new QPushButton(QStringLiteral("Да"), &question);
    int answered = 0;
    connect(answer, &QPushButton::clicked, this, [&answered] { ++answered; });
    question.show();
    QVERIFY(QTest::qWaitForWindowExposed(&question));
    QTest::mouseClick(answer, Qt::LeftButton);
    QCOMPARE(answered, 1);
    // Closing is refused only for windows open before the guard; this dialog, opened meanwhile,
    // closes.
    QVERIFY(question.close());
    QTest::mouseClick(m_button, Qt::LeftButton);
    QCOMPARE(m_commands, 0);
}

// Both rows pick item 2, once by arrow keys and Return, once by a click.
void TestLongCommandGuard::listsOfDialogsOpenedMeanwhileTakeInput_data()
{
    QTest::addColumn<bool>("byMouse");
    QTest::newRow("keys") << false;
    QTest::newRow("mouse") << true;
}

// A drop-down list is a window of its own that holds every input while it is
// open: a value the user picks in it is taken, and it closes, so that input
// reaches the dialog, and the windows afterwards, again.
void TestLongCommandGuard::listsOfDialogsOpenedMeanwhileTakeInput()
{
    QFETCH(bool, byMouse);
    {
        LongCommandGuard guard;
        QDialog settings(m_window);
        settings.setModal(true);
        auto* layout = new QVBoxLayout(&settings);
        auto* mode = new QComboBox(&settings);
        mode->addItems({QStringLiteral("Штриховой"), QStringLiteral("Серый"), QStringLiteral("Цветной")});
        layout->addWidget(mode);
        auto* scan = new QPushButton(QStringLiteral("Сканировать"), &settings);
        layout->addWidget(scan);
        connect(scan, &QPushButton::clicked, &settings, &QDialog::accept);
        int picked = -1;
        connect(mode, &QComboBox::activated, this, [&picked](int index) { picked = index; });
        settings.show();
        QVERIFY(QTest::qWaitForWindowExposed(&settings));

        // The list opens in a popup window of its own; input is sent only once that window is
        // exposed.
        mode->showPopup();
        QAbstractItemView* list = mode->view();
        QVERIFY(QTest::qWaitForWindowExposed(list->window()));
        if (byMouse) {
            // Through the list's own window, as the window system hands a click over.
            QWindow* popup = list->window()->windowHandle();
            // visualRect is in viewport coordinates; it is mapped to the popup's top-level widget
            // because the click goes to the QWindow.
            const QRect item = list->visualRect(list->model()->index(2, 0));
            const QPoint at = list->viewport()->mapTo(list->window(), item.center());
            QTest::mouseClick(popup, Qt::LeftButton, Qt::NoModifier, at);
        } else {
            // Two Down keys from the first item reach index 2, and Return picks it, the same item
            // the mouse row clicks.
            QTest::keyClick(list, Qt::Key_Down);
            QTest::keyClick(list, Qt::Key_Down);
            QTest::keyClick(list, Qt::Key_Return);
        }
        // The popup may close only after further events are handled, so this polls instead of
        // checking once.
        QTRY_VERIFY(!list->isVisible());
        QCOMPARE(picked, 2);
        QCOMPARE(mode->currentIndex(), 2);
        // No popup may be left open, since an open popup would take the clicks meant for the
        // dialog.
        QCOMPARE(QApplication::activePopupWidget(), nullptr);

        QTest::mouseClick(scan, Qt::LeftButton);
        QCOMPARE(settings.result(), int(QDialog::Accepted));
        QVERIFY(!settings.isVisible());
        // The dialog has gone, but the window open before is still blocked by the live guard.
        QTest::mouseClick(m_button, Qt::LeftButton);
        QCOMPARE(m_commands, 0);
    }
    QTest::mouseClick(m_button, Qt::LeftButton);
    QCOMPARE(m_commands, 1);
}

// Three places for the control: a stop button in the window open before, given to offer(); a
// button of a plain modal dialog; a button of a frameless application-modal box given to show().
void TestLongCommandGuard::controlsOfTheCommandTakeClicksThroughTheirWindow_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("stop button offered in a window open before") << "offered";
    QTest::newRow("button of a dialog opened meanwhile") << "dialog";
    QTest::newRow("button of the busy box") << "busy box";
}

// Every control the command offers while it works takes a real click, one that
// reaches the platform window before the control; the rest stays closed.
void TestLongCommandGuard::controlsOfTheCommandTakeClicksThroughTheirWindow()
{
    QFETCH(QString, where);
    // The stop button lives in m_window, the very window the guard blocks, and stays hidden until
    // the offered row shows it.
    auto* stop = new QPushButton(QStringLiteral("Прервать"), m_window);
    m_window->layout()->addWidget(stop);
    stop->hide();
    int clicked = 0;
    {
        LongCommandGuard guard;
        std::unique_ptr<QDialog> box;
        QPushButton* control = stop;
        if (where == QLatin1String("offered")) {
            stop->show();
            LongCommandGuard::offer(stop);
            QVERIFY(QTest::qWaitForWindowExposed(m_window));
        } else {
            box = std::make_unique<QDialog>(m_window);
            auto* layout = new QVBoxLayout(box.get());
            control = new QPushButton(QStringLiteral("Отмена"), box.get());
            layout->addWidget(control);
            if (where == QLatin1String("dialog")) {
                box->setModal(true);
                box->show();
            } else {
                box->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
                box->setWindowModality(Qt::ApplicationModal);
                LongCommandGuard::show(box.get());
            }
            QVERIFY(QTest::qWaitForWindowExposed(box.get()));
        }
        connect(control, &QPushButton::clicked, this, [&clicked] { ++clicked; });

        // The click goes to the platform window, not straight to the button. Only for the offered
        // row does it reach m_window, where offer() must let it through.
        clickThroughWindow(control);
        QCOMPARE(clicked, 1);
        // The box is hidden first, so that a modal box does not block m_button for a reason other
        // than the guard.
        if (box)
            box->hide();
        clickThroughWindow(m_button);
        QCOMPARE(m_commands, 0);
    }
    clickThroughWindow(m_button);
    QCOMPARE(m_commands, 1);
}

QTEST_MAIN(TestLongCommandGuard)
#include "test_long_command_guard.moc"
