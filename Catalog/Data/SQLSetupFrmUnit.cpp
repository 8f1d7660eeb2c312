#include "Catalog/Data/SQLSetupFrmUnit.h"

#include "Catalog/Data/DBModUnit.h"
#include "Catalog/Data/ErrorRunner.h"
#include "Catalog/Data/Statements.h"
#include "Platform/Data/Connection.h"
#include "Platform/Data/DbError.h"
#include "Platform/Data/ScriptRunner.h"
#include "Platform/Shell/Shell.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TSQLSetupFrm* SQLSetupFrm = nullptr;

std::function<int(TSQLSetupFrm&)> TSQLSetupFrm::modalRunner = [](TSQLSetupFrm& dialog) { return dialog.exec(); };

namespace {

const QString CannotConnect = QStringLiteral(
    "Не удается подключиться к базе данных, проверьте запущен ли сервер, а также его параметры, указанные здесь");
const QString CannotConnectCaption = QStringLiteral("Ошибка соединения");

// Why the connect failed, in words the user can act on, with the server's own
// text below for whoever looks after the server. A reason the number does not
// tell keeps the general advice.
QString cannotConnectText(const Data::DbError& error, const QString& host)
{
    using Failure = Data::DbError::ConnectFailure;
    QString reason;
    switch (Data::DbError::connectFailure(error.code())) {
    case Failure::AccessDenied:
        reason = QStringLiteral("Сервер отказал в доступе: неверно указаны пользователь или пароль, либо у "
                                "пользователя нет прав на эту базу данных. Проверьте пользователя и пароль.");
        break;
    case Failure::UnknownHost:
        reason = QStringLiteral("Сервер «%1» не найден: такого имени нет в сети. Проверьте название сервера.")
                     .arg(host);
        break;
    case Failure::NoAnswer:
        reason = QStringLiteral("Сервер «%1» не отвечает или не принимает подключения. Проверьте, запущен ли "
                                "сервер, верно ли указано его название и доступен ли он по сети.")
                     .arg(host);
        break;
    case Failure::UnknownDatabase:
        reason = QStringLiteral("На сервере нет базы данных с таким названием. Проверьте название базы данных.");
        break;
    case Failure::ServerBusy:
        reason = QStringLiteral("Сервер не принимает новых подключений: он перегружен или заблокировал этот "
                                "компьютер. Повторите попытку позже или обратитесь к администратору сервера.");
        break;
    case Failure::Other:
        reason = CannotConnect;
        break;
    }
    if (error.detail().isEmpty())
        return reason;
    return reason + QStringLiteral("\n\nСообщение сервера: ") + error.detail();
}

// A name that goes into the statements back-quoted and into setup.ini as is:
// Latin letters, digits, "_" and "$", at most the server's 64 characters.
// Anything else is refused before it reaches the server. Other letters are
// refused too: the client library hands the database name to the server at
// connect time without converting it from cp1251, so such a database could be
// created but never connected to.
bool isPlainIdentifier(const QString& name)
{
    if (name.isEmpty() || name.size() > 64)
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_'
            || u == '$';
        if (!allowed)
            return false;
    }
    return true;
}

// The server's own spelling of the name. Database names are case-sensitive on
// this platform, so a name typed in other letter case must be connected with the
// spelling the server lists; the exact spelling wins when both exist.
QString findDatabase(const QStringList& names, const QString& name)
{
    if (names.contains(name))
        return name;
    for (const QString& existing : names)
        if (existing.compare(name, Qt::CaseInsensitive) == 0)
            return existing;
    return {};
}

QString quoted(const QString& identifier) { return QLatin1Char('`') + identifier + QLatin1Char('`'); }

} // namespace

TSQLSetupFrm::TSQLSetupFrm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Настройте параметры MySQL"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    edHost = new QLineEdit(QStringLiteral("localhost"), this);
    edUser = new QLineEdit(QStringLiteral("root"), this);
    edUser->setToolTip(QStringLiteral("Пользователь с правами доступа к нужной базе данных"));
    edPass = new QLineEdit(this);
    edPass->setEchoMode(QLineEdit::Password);
    cbDatabase = new QComboBox(this);
    cbDatabase->setEditable(true);
    cbDatabase->setInsertPolicy(QComboBox::NoInsert);
    cbDatabase->setEditText(QStringLiteral("введите название базы данных"));
    cbDatabase->setToolTip(QStringLiteral("Укажите название базы данных (если не существует, то будет создана)"));
    cbDatabase->installEventFilter(this);
    btnOk = new QPushButton(QStringLiteral("ОК"), this);
    connect(btnOk, &QPushButton::clicked, this, &TSQLSetupFrm::btnOkClick);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Сервер"), edHost);
    form->addRow(QStringLiteral("Пользователь"), edUser);
    form->addRow(QStringLiteral("Пароль"), edPass);
    form->addRow(QStringLiteral("База данных"), cbDatabase);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(btnOk, 0, Qt::AlignRight);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    edHost->setMinimumWidth(220);

    setTabOrder(edHost, edUser);
    setTabOrder(edUser, edPass);
    setTabOrder(edPass, cbDatabase);
    setTabOrder(cbDatabase, btnOk);
}

Data::Connection& TSQLSetupFrm::connection() const { return m_connection ? *m_connection : *DBMod->MyServer; }

int TSQLSetupFrm::showModal() { return modalRunner(*this); }

void TSQLSetupFrm::reject() { done(2); }

void TSQLSetupFrm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
    FormShow();
}

void TSQLSetupFrm::keyPressEvent(QKeyEvent* event)
{
    // No cancel button: Escape does not close the dialog, only the close box does.
    if (event->key() == Qt::Key_Escape) {
        event->ignore();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TSQLSetupFrm::eventFilter(QObject* watched, QEvent* event)
{
    // Entering the field from another control, not the window getting focus
    // back (after the warning box, say), which would ask the server again.
    if (watched == cbDatabase && event->type() == QEvent::FocusIn) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            cbDatabaseEnter();
    }
    return QDialog::eventFilter(watched, event);
}

void TSQLSetupFrm::FormShow()
{
    const Data::Connection& c = connection();
    edHost->setText(c.host());
    edUser->setText(c.user());
    edPass->setText(c.password());
    cbDatabase->setEditText(c.database());
}

QStringList TSQLSetupFrm::listDatabases()
{
    Data::Connection& c = connection();
    c.setHost(edHost->text());
    c.setUser(edUser->text());
    c.setPassword(edPass->text());
    c.setDatabase(QString());
    c.open();
    return c.databaseNames();
}

std::optional<QStringList> TSQLSetupFrm::listDatabasesOrSayWhy()
{
    try {
        return listDatabases();
    } catch (const Data::DbError& e) {
        Shell::warning(this, cannotConnectText(e, edHost->text()), CannotConnectCaption);
        return std::nullopt;
    }
}

void TSQLSetupFrm::cbDatabaseEnter()
{
    const QString typed = cbDatabase->currentText();
    const std::optional<QStringList> names = listDatabasesOrSayWhy();
    if (!names)
        return;
    cbDatabase->clear();
    cbDatabase->addItems(*names);
    cbDatabase->setEditText(typed);
}

void TSQLSetupFrm::btnOkClick()
{
    const QString typed = cbDatabase->currentText();
    if (typed.isEmpty()) {
        Shell::notice(this, QStringLiteral("Необходимо указать название базы данных"), QStringLiteral("Внимание"));
        return;
    }
    if (!isPlainIdentifier(typed)) {
        Shell::warning(this,
                       QStringLiteral("Название базы данных может состоять только из латинских букв, цифр и знаков «_» и «$»"),
                       QStringLiteral("Внимание"));
        return;
    }

    Data::Connection& c = connection();
    const std::optional<QStringList> names = listDatabasesOrSayWhy();
    if (!names)
        return;
    QString name;
    try {
        name = findDatabase(*names, typed);
        if (name.isEmpty()) {
            const QString script = AppPath + QStringLiteral("schema/install_db.sql");
            if (!QFileInfo(script).isFile()) {
                Shell::error(this, QStringLiteral("Не найден файл install_db.sql. Попробуйте переустановить программу"),
                             QStringLiteral("Ошибка: не найден файл"));
                return;
            }
            name = typed;
            c.execute(QString(DataStatements::CreateDatabase).arg(quoted(name)));
            c.execute(QString(DataStatements::UseDatabase).arg(quoted(name)));
            Data::ScriptRunner(c).runFile(script);
        }
    } catch (const std::exception& e) {
        // The dialog stays for another try.
        ReportError(this, e, QStringLiteral("Не удалось подготовить базу данных каталога."));
        return;
    }

    c.setDatabase(name);
    try {
        c.open();
    } catch (const Data::DbError& e) {
        Shell::warning(this, cannotConnectText(e, edHost->text()), CannotConnectCaption);
    }
    if (c.isConnected())
        done(1);
}
