// The exhibition wizard as a user meets it: its pages, defaults, the folder that
// follows the title, and what "Создать" accepts, on Qt's offscreen platform with
// the scripted shell answering for the user.

#include "Catalog/Window/GalleryFormUnit.h"
#include "Platform/Shell/ScriptedShell.h"
#include "support/LayoutCheck.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>

// Each test gets its own scripted shell, a ScopedShell made from it, and a shown wizard. Cleanup
// destroys them in reverse order, so the form goes before the scope and the scope before the shell
// it refers to.
class TestGalleryForm : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_shell = std::make_unique<ScriptedShell>();
        // m_use is made from m_shell, so it is created after the shell and destroyed before it.
        m_use = std::make_unique<ScopedShell>(*m_shell);
        m_form = std::make_unique<TGalleryForm>();
        // Shown, so the isVisible checks on pages and on the form itself are meaningful.
        m_form->show();
    }
    void cleanup()
    {
        // The form goes first, while the shell it may still call exists.
        m_form.reset();
        m_use.reset();
        m_shell.reset();
    }

    void startsOnPageOneWithTheDefaults()
    {
        TGalleryForm& f = *m_form;
        QCOMPARE(f.windowTitle(), QStringLiteral("Подготовка выставки"));
        QCOMPARE(f.size(), QSize(452, 314));
        QCOMPARE(f.FPage, 0);
        QVERIFY(f.Panel1->isVisible() && !f.Panel2->isVisible() && !f.Panel3->isVisible());
        QCOMPARE(f.edTitle->text(), QStringLiteral("Новая выставка"));
        // The proposed folder is the Documents folder plus the default title.
        QCOMPARE(f.edFolder->text(), documents() + QStringLiteral("/Новая выставка"));
        // Each entry is the spin box, its default value, its step and its maximum; every box has a
        // minimum of 1.
        const QList<std::tuple<QSpinBox*, int, int, int>> numbers = {
            {f.edWidth, 650, 10, 4000}, {f.edHeight, 600, 10, 4000}, {f.edTnWidth, 200, 5, 1000},
            {f.edTnHeight, 180, 5, 1000}, {f.edPerRow, 4, 1, 8}, {f.edRowsPerPage, 5, 1, 255}};
        for (const auto& [edit, value, step, maximum] : numbers) {
            QCOMPARE(edit->value(), value);
            QCOMPARE(edit->singleStep(), step);
            QCOMPARE(edit->minimum(), 1);
            QCOMPARE(edit->maximum(), maximum);
        }
        QVERIFY(f.chbSingle->isChecked());
        // The texts as the program has always shown them, slips and the no-break space included.
        QVERIFY(f.Label1->text().contains(QStringLiteral("в\u00a0которой")));
        QVERIFY(f.Label3->text().startsWith(QStringLiteral("Фотографии на выставке будет представлены")));
        QVERIFY(f.Label3->text().endsWith(QStringLiteral("максимально количесто рядов на одну страницу")));
    }

    // Each step is an optional click followed by the expected page, the state of the Back button
    // and the caption of the Next button. The first step has no click and checks the start state.
    void pagesAreWalkedWithNextAndBack()
    {
        TGalleryForm& f = *m_form;
        struct Step { QPushButton* button; int page; bool prevEnabled; QString next; };
        const QList<Step> steps = {
            {nullptr, 0, false, QStringLiteral("Далее >")},
            {f.btnNext, 1, true, QStringLiteral("Далее >")},
            {f.btnNext, 2, true, QStringLiteral("Создать")},
            {f.btnPrev, 1, true, QStringLiteral("Далее >")},
            {f.btnPrev, 0, false, QStringLiteral("Далее >")},
            {f.btnNext, 1, true, QStringLiteral("Далее >")},
            {f.btnNext, 2, true, QStringLiteral("Создать")},
        };
        for (const Step& step : steps) {
            if (step.button)
                QTest::mouseClick(step.button, Qt::LeftButton);
            QCOMPARE(f.FPage, step.page);
            QCOMPARE(f.btnPrev->isEnabled(), step.prevEnabled);
            QCOMPARE(f.btnNext->text(), step.next);
            // Exactly one panel is visible, the one matching FPage.
            QWidget* const pages[] = {f.Panel1, f.Panel2, f.Panel3};
            for (int i = 0; i < 3; ++i)
                QCOMPARE(pages[i]->isVisible(), i == step.page);
            QVERIFY(f.isVisible());
        }
        // On the last page, Next reads "Создать"; clicking it hides the form with result 1.
        QTest::mouseClick(f.btnNext, Qt::LeftButton);
        QVERIFY(!f.isVisible());
        QCOMPARE(f.result(), 1);
    }

    void closingGivesTwo_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("Закрыть") << 0;
        QTest::newRow("Esc") << 1;
        QTest::newRow("close box") << 2;
    }
    // Each row first moves to page 2, so the form is closed from a page other than the first.
    void closingGivesTwo()
    {
        QFETCH(int, how);
        TGalleryForm& f = *m_form;
        QTest::mouseClick(f.btnNext, Qt::LeftButton);
        // 0 clicks "Закрыть", 1 presses Esc, and any other value closes the window directly; all
        // three give result 2.
        if (how == 0)
            QTest::mouseClick(f.btnCancel, Qt::LeftButton);
        else if (how == 1)
            QTest::keyClick(&f, Qt::Key_Escape);
        else
            f.close();
        QVERIFY(!f.isVisible());
        QCOMPARE(f.result(), 2);
    }

    void folderFollowsTheTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("folder");
        // A "/" in the title becomes "_" in the folder name, and an empty title leaves only the
        // Documents folder plus "/".
        QTest::newRow("plain") << QStringLiteral("Выставка 1") << QStringLiteral("/Выставка 1");
        QTest::newRow("cleared") << QString() << QStringLiteral("/");
        QTest::newRow("slash") << QStringLiteral("Указы 1920/21") << QStringLiteral("/Указы 1920_21");
    }
    void folderFollowsTheTitle()
    {
        QFETCH(QString, title);
        QFETCH(QString, folder);
        TGalleryForm& f = *m_form;
        // A folder chosen with "Обзор ..." goes at the next change of the title.
        m_shell->queueFolder(QStringLiteral("/srv/chosen"));
        QTest::mouseClick(f.btnBrowse, Qt::LeftButton);
        QCOMPARE(f.edFolder->text(), QStringLiteral("/srv/chosen"));
        QCOMPARE(m_shell->calls(ScriptedShell::Call::Kind::ChooseFolder).value(0).caption,
                 QStringLiteral("Выберите папку для выставки"));
        // Typed over the whole title (QTest types Latin-1 only).
        f.edTitle->selectAll();
        // An empty title is made by deleting the selection; any other title replaces the selection
        // through insert.
        if (title.isEmpty())
            QTest::keyClick(f.edTitle, Qt::Key_Delete);
        else
            f.edTitle->insert(title);
        // Changing the title replaced the folder chosen with "Обзор ...".
        QCOMPARE(f.edFolder->text(), documents() + folder);
    }

    void cancelledBrowseKeepsTheFolder()
    {
        // No folder is queued on the shell, and the folder text must stay as it was.
        const QString before = m_form->edFolder->text();
        QTest::mouseClick(m_form->btnBrowse, Qt::LeftButton);
        QCOMPARE(m_form->edFolder->text(), before);
    }

    void createNeedsAWholePath_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("accepted");
        // Empty, blank, plain relative and "./" relative folders are refused; only the absolute
        // path is accepted.
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("blanks") << QStringLiteral("   ") << false;
        QTest::newRow("relative") << QStringLiteral("Выставка") << false;
        QTest::newRow("dot") << QStringLiteral("./out") << false;
        QTest::newRow("absolute") << QStringLiteral("/tmp/Выставка") << true;
    }
    void createNeedsAWholePath()
    {
        QFETCH(QString, folder);
        QFETCH(bool, accepted);
        TGalleryForm& f = *m_form;
        f.edFolder->setText(folder);
        // Only the refused rows expect the warning.
        if (!accepted)
            m_shell->expectWarning(QStringLiteral("Укажите папку для выставки полным путём"));
        // Three clicks reach the last page and press "Создать".
        QTest::mouseClick(f.btnNext, Qt::LeftButton);
        QTest::mouseClick(f.btnNext, Qt::LeftButton);
        QTest::mouseClick(f.btnNext, Qt::LeftButton);
        // An accepted folder hides the form; a refused one keeps it open.
        QCOMPARE(!f.isVisible(), accepted);
        if (accepted) {
            QCOMPARE(f.result(), 1);
            QVERIFY(m_shell->messageTexts().isEmpty());
        } else {
            QCOMPARE(m_shell->messageTexts(), QStringList{QStringLiteral("Укажите папку для выставки полным путём")});
            QCOMPARE(f.FPage, 0); // back where the folder is typed
            QVERIFY(f.Panel1->isVisible());
        }
    }

    void everyPageLaysOut()
    {
        TGalleryForm& f = *m_form;
        QStringList faults;
        for (int page = 0; page < 3; ++page) {
            // Lets the newly shown page lay itself out before it is checked.
            QCoreApplication::processEvents();
            // Each fault is prefixed with the page number, 1 to 3.
            for (const QString& fault : TestSupport::layoutFaults(&f))
                faults << QStringLiteral("page %1: %2").arg(page + 1).arg(fault);
            // No click after the third page, which would press "Создать" and close the form.
            if (page < 2)
                QTest::mouseClick(f.btnNext, Qt::LeftButton);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

private:
    static QString documents()
    {
        // cleanPath removes trailing and doubled separators, so the result compares with the
        // form's folder text plus the title.
        return QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    }

    std::unique_ptr<ScriptedShell> m_shell;
    std::unique_ptr<ScopedShell> m_use;
    std::unique_ptr<TGalleryForm> m_form;
};

QTEST_MAIN(TestGalleryForm)
#include "test_gallery_form.moc"
