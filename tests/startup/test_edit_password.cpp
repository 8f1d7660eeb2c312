// The edit password: how it is stored, how the login checks it, and the two
// windows that ask for it.
#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Data/LoginFormUnit.h"
#include "Catalog/Data/SetupFormUnit.h"
#include "Platform/Data/DbError.h"
#include "Platform/Shell/ScriptedShell.h"
#include "support/CatalogFixture.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLabel>
#include <QPushButton>
#include <QLineEdit>
#include <QtTest>

class EditPasswordTest : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedShell> shell;
    // Built from *shell, so cleanup drops it before the shell it was made from.
    std::unique_ptr<ScopedShell> useShell;
    // Null until a test calls catalogue(). storedValue() and passwordRows() dereference it, so
    // only tests that made a catalogue may call them.
    std::unique_ptr<TestSupport::CatalogFixture> fixture;

    // A fresh catalogue, for the tests that store the password.
    TDBMod* catalogue()
    {
        // Assigning a new fixture destroys any earlier one, so each call gives a fresh catalogue
        // and its TDBMod.
        fixture = std::make_unique<TestSupport::CatalogFixture>();
        return fixture->mod();
    }

    QString storedValue() const
    {
        return fixture->scalar(QStringLiteral("SELECT value FROM settings WHERE name = 'password'"));
    }
    int passwordRows() const
    {
        // Counts the password rows rather than reading one, so tests can tell an update of the row
        // from a second row being added.
        return fixture->scalar(QStringLiteral("SELECT COUNT(*) FROM settings WHERE name = 'password'")).toInt();
    }

    // Only message boxes recorded by the scripted shell; tests compare their count, text, caption
    // and icon.
    QList<ScriptedShell::Call> messages() const { return shell->calls(ScriptedShell::Call::Kind::Message); }

private slots:
    void init()
    {
        shell = std::make_unique<ScriptedShell>();
        useShell = std::make_unique<ScopedShell>(*shell);
        // EditPassword is process-wide, and a value left by one test would change how the next
        // login or dialog behaves.
        EditPassword.clear();
    }

    void cleanup()
    {
        // Torn down in reverse order of creation: catalogue first, then the shell scope, then the
        // shell.
        fixture.reset();
        useShell.reset();
        shell.reset();
        EditPassword.clear();
    }

    // ---- storage ----------------------------------------------------------

    void storedAsHash()
    {
        TDBMod* mod = catalogue();
        const QString password = QStringLiteral("Архив 1921");
        mod->SetEditPassword(password);
        const QString stored = storedValue();
        // The stored value must be in the argon2id encoded form, never the typed text.
        QVERIFY(stored.startsWith(QLatin1String("$argon2id$")));
        QVERIFY(!stored.contains(password));
        // Besides the row, SetEditPassword leaves the in-memory EditPassword equal to exactly the
        // stored string.
        QCOMPARE(EditPassword, stored);
        QVERIFY(EditPasswordMatches(stored, password));
        // Salted: the same password never gives the same value twice.
        QVERIFY(HashEditPassword(password) != stored);
    }

    void quotesAndBackslashesAreJustCharacters()
    {
        TDBMod* mod = catalogue();
        // Quotes, a backslash, a semicolon and comment dashes would break a statement built by
        // pasting text. A correct match and a single row show they were stored as plain
        // characters.
        const QString password = QStringLiteral("a\"b'c\\d; --");
        mod->SetEditPassword(password);
        QVERIFY(EditPasswordMatches(storedValue(), password));
        QCOMPARE(passwordRows(), 1);
    }

    void emptyPasswordMeansNoLogin()
    {
        TDBMod* mod = catalogue();
        mod->SetEditPassword(QStringLiteral("secret"));
        // Clearing after a real password stores an empty value, not a hash of the empty string.
        mod->SetEditPassword(QString());
        QCOMPARE(storedValue(), QString());
        QCOMPARE(EditPassword, QString());
    }

    void legacyClearValueAcceptedThenReplaced()
    {
        TDBMod* mod = catalogue();
        // Writes a plain value straight into the row, skipping SetEditPassword, so the stored text
        // is not in hash form.
        mod->MyServer->execute(QStringLiteral("UPDATE settings SET value = 'old pass' WHERE name = 'password'"));
        const QString stored = storedValue();
        QVERIFY(!IsEditPasswordHash(stored));
        QVERIFY(EditPasswordMatches(stored, QStringLiteral("old pass")));
        // Clear values are compared case-sensitively, just like hashes.
        QVERIFY(!EditPasswordMatches(stored, QStringLiteral("Old pass")));

        mod->SetEditPassword(QStringLiteral("new pass"));
        QVERIFY(IsEditPasswordHash(storedValue()));
        QVERIFY(EditPasswordMatches(storedValue(), QStringLiteral("new pass")));
        // Once replaced by a hash, the old clear password no longer opens editing.
        QVERIFY(!EditPasswordMatches(storedValue(), QStringLiteral("old pass")));
    }

    void missingRowIsInserted_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("password") << QStringLiteral("x");
        QTest::newRow("empty") << QString();
    }
    void missingRowIsInserted()
    {
        QFETCH(QString, password);
        TDBMod* mod = catalogue();
        // With every settings row gone, SetEditPassword has no row to update and must insert one.
        mod->MyServer->execute(QStringLiteral("DELETE FROM settings"));
        mod->SetEditPassword(password);
        QCOMPARE(passwordRows(), 1);
        // An empty password is checked only for an empty stored value, since there is no hash to
        // match.
        QVERIFY(password.isEmpty() ? storedValue().isEmpty() : EditPasswordMatches(storedValue(), password));
        // Set again: still one row.
        mod->SetEditPassword(password);
        QCOMPARE(passwordRows(), 1);
    }

    void failedStoreKeepsThePassword()
    {
        TDBMod* mod = catalogue();
        mod->MyServer->execute(QStringLiteral("DROP TABLE settings"));
        EditPassword = QStringLiteral("before");
        // The store fails with Data::DbError, and the global is left as it was. EditPassword
        // therefore changes only after a successful write.
        QVERIFY_THROWS_EXCEPTION(Data::DbError, mod->SetEditPassword(QStringLiteral("after")));
        QCOMPARE(EditPassword, QStringLiteral("before"));
    }

    // ---- login --------------------------------------------------------------

    void login_data()
    {
        QTest::addColumn<bool>("hashed");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("typed");
        // Otherwise the dialog result: lrViewOnly or lrEditMode, as ints.
        QTest::addColumn<int>("result"); // 0: stays open with the message
        for (const bool hashed : {true, false}) {
            const char* kind = hashed ? "hash" : "clear";
            // In view-only mode the password is not checked at all, so any text still gives
            // lrViewOnly.
            QTest::addRow("%s: view only, wrong password", kind) << hashed << 0 << "nonsense" << int(lrViewOnly);
            QTest::addRow("%s: editing, right password", kind) << hashed << 1 << "Ключ 7" << int(lrEditMode);
            // Matching is exact: another letter case, a trailing blank or an empty field are each
            // rejected.
            QTest::addRow("%s: other letter case", kind) << hashed << 1 << "ключ 7" << 0;
            QTest::addRow("%s: extra blank", kind) << hashed << 1 << "Ключ 7 " << 0;
            QTest::addRow("%s: empty", kind) << hashed << 1 << "" << 0;
        }
    }
    void login()
    {
        QFETCH(bool, hashed);
        QFETCH(int, mode);
        QFETCH(QString, typed);
        QFETCH(int, result);
        // Every case runs against both a hashed and a clear stored password.
        EditPassword = hashed ? HashEditPassword(QStringLiteral("Ключ 7")) : QStringLiteral("Ключ 7");
        TLoginForm form;
        // Button id 0 is view-only and id 1 is editing in the mode group.
        form.rgModeItems->button(mode)->click();
        form.edPassword->setText(typed);
        if (result == 0)
            shell->expectInformation(QStringLiteral("Неверный пароль, повторите ввод"));
        form.btnOkClick();
        QCOMPARE(form.result(), result);
        if (result == 0) {
            QCOMPARE(messages().size(), 1);
            QCOMPARE(messages()[0].text, QStringLiteral("Неверный пароль, повторите ввод"));
            QCOMPARE(messages()[0].caption, QStringLiteral("Неверный пароль"));
            QVERIFY(messages()[0].icon == Shell::Icon::Information);
            // A rejected try leaves the typed text in the field.
            QCOMPARE(form.edPassword->text(), typed); // kept for another try
        } else {
            QVERIFY(messages().isEmpty());
        }
    }

    void loginPasswordRowOpensAndCloses()
    {
        EditPassword = QStringLiteral("pw");
        TLoginForm form;
        form.show();
        QCOMPARE(form.ModeIndex(), 0);
        QVERIFY(!form.edPassword->isVisible());
        // 105 pixels with the password row hidden.
        QCOMPARE(form.height(), 105);
        // Space below the OK button, used to show the button follows the bottom edge when the form
        // grows.
        const int buttonGap = form.height() - form.btnOk->geometry().bottom();

        form.rgModeItems->button(1)->click();
        QVERIFY(form.lblPassword->isVisible());
        QVERIFY(form.edPassword->isVisible());
        QVERIFY(form.edPassword->echoMode() == QLineEdit::Password);
        // 143 pixels with the row shown, 38 taller. The unchanged gap below means OK moved down
        // the same 38 pixels.
        QCOMPARE(form.height(), 143);
        QCOMPARE(form.height() - form.btnOk->geometry().bottom(), buttonGap); // moved down with the edge
        QVERIFY(form.edPassword->geometry().bottom() < form.btnOk->geometry().top());

        form.edPassword->setText(QStringLiteral("pw"));
        // Going back to view-only hides the row again, and the typed password is then ignored.
        form.rgModeItems->button(0)->click();
        QVERIFY(!form.edPassword->isVisible());
        QCOMPARE(form.height(), 105);
        form.btnOkClick();
        QCOMPARE(form.result(), int(lrViewOnly));
    }

    void loginClosedIsCancelled()
    {
        TLoginForm form;
        // Closing without OK reports lrCancelled.
        form.reject();
        QCOMPARE(form.result(), int(lrCancelled));
    }

    // ---- password dialog ----------------------------------------------------

    void dialogStartsEmptyAndMasked()
    {
        EditPassword = HashEditPassword(QStringLiteral("secret"));
        TSetupForm form;
        // Text placed before showing; showing clears it, so an earlier entry never reappears.
        form.edPassword->setText(QStringLiteral("left from last time"));
        form.show();
        QCOMPARE(form.edPassword->text(), QString());
        QVERIFY(form.edPassword->echoMode() == QLineEdit::Password);
    }

    void dialogStoresThePassword()
    {
        // Called only to create the catalogue that the dialog stores into.
        catalogue();
        TSetupForm form;
        form.FormShow();
        form.edPassword->setText(QStringLiteral("новый"));
        shell->expectInformation(QStringLiteral("Пароль на редактирование успешно изменен"));
        form.btnPasswordClick();
        // A result of 1 means the dialog was accepted and closed.
        QCOMPARE(form.result(), 1);
        QCOMPARE(messages().size(), 1);
        QCOMPARE(messages()[0].text, QStringLiteral("Пароль на редактирование успешно изменен"));
        QCOMPARE(messages()[0].caption, QStringLiteral("Изменение пароля"));
        QVERIFY(messages()[0].icon == Shell::Icon::Information);
        QVERIFY(EditPasswordMatches(storedValue(), QStringLiteral("новый")));
        QCOMPARE(EditPassword, storedValue());
    }

    void dialogReportsAFailedStore()
    {
        TDBMod* mod = catalogue();
        mod->MyServer->execute(QStringLiteral("DROP TABLE settings"));
        EditPassword = QStringLiteral("before");
        TSetupForm form;
        form.edPassword->setText(QStringLiteral("after"));
        shell->expectError(QStringLiteral("Не удалось сохранить пароль на редактирование."));
        form.btnPasswordClick();
        // After the failure the result stays 0, so the dialog remains open for another try.
        QCOMPARE(form.result(), 0); // stays open
        QCOMPARE(messages().size(), 1);
        QVERIFY(messages()[0].icon == Shell::Icon::Error);
        // The error box carries the underlying database message, which names the missing table.
        QVERIFY(messages()[0].text.contains(QLatin1String("settings")));
        QCOMPARE(EditPassword, QStringLiteral("before"));
    }
};

// QTEST_MAIN creates the application object that the login and setup widgets need.
QTEST_MAIN(EditPasswordTest)
#include "test_edit_password.moc"
