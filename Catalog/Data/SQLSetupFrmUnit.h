#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace Data {
class Connection;
}

// The connection dialog, shown once at start-up when the first connect fails.
// It works on the data module's connection: lists the server's databases,
// creates a missing one from the creation script and connects to it. Modal
// result 1 means the connection is up; 2 that the user closed the window.
class TSQLSetupFrm : public QDialog {
    Q_OBJECT
public:
    explicit TSQLSetupFrm(QWidget* parent = nullptr);

    QLineEdit* edHost;
    QLineEdit* edUser;
    QLineEdit* edPass;
    QComboBox* cbDatabase;
    QPushButton* btnOk;

    // The connection the dialog sets up; the data module's MyServer unless set.
    void setConnection(Data::Connection* connection) { m_connection = connection; }
    Data::Connection& connection() const;

    // The edits take the connection's current settings.
    void FormShow();
    // Connects without a database and fills the list with the server's
    // databases; the typed text stays.
    void cbDatabaseEnter();
    // Checks the name, creates the database when the server has none of that
    // name (letter case aside), connects, and ends the dialog with 1 when connected.
    void btnOkClick();

    // Shows the dialog modally through modalRunner and returns the modal result.
    int showModal();
    // How showModal() runs the dialog: exec() unless replaced. Tests put a
    // function here that fills the edits and presses the button instead of a person.
    static std::function<int(TSQLSetupFrm&)> modalRunner;

    // The close box: modal result 2.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The connection takes the edits' host, user and password and no database,
    // connects and lists the databases. Throws Data::DbError.
    QStringList listDatabases();
    // The same, or nothing once the user has been told why the connect failed.
    std::optional<QStringList> listDatabasesOrSayWhy();

    Data::Connection* m_connection = nullptr;
};

// Exists from the program's start until the data module's set-up is over.
extern TSQLSetupFrm* SQLSetupFrm;
