#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

class QTemporaryDir;

// A folder named `name` under root, made when missing: a program folder for a
// child, or a folder to start one from.
QString makeFolder(const QTemporaryDir& root, const QString& name);

// A catalogue_child process (see catalogue_child.cpp) and the lines it reports.
// A child still running when this goes is killed.
class CatalogueChild {
public:
    // Starts the child with the arguments, in the working folder when one is
    // given; `program` stands for a copy of the child placed elsewhere.
    explicit CatalogueChild(const QStringList& arguments, const QString& workingFolder = QString(),
                            const QString& program = QStringLiteral(CATALOGUE_CHILD));
    ~CatalogueChild();
    CatalogueChild(const CatalogueChild&) = delete;
    CatalogueChild& operator=(const CatalogueChild&) = delete;

    // Waits until the child says a line starting with prefix; false when it ends
    // or the time runs out first.
    bool waitFor(const QString& prefix, int ms = 30000);
    // SIGKILL, wherever the child is in its work.
    void kill();
    // Waits for the child's own end; true when it ended with code 0.
    bool finish(int ms = 60000);
    // How the child ended: its exit code, or -1 when a signal ended it.
    int exitCode() const;

    // What the child said so far, a line each.
    QStringList lines();
    // The rest of each line that starts with word and a blank.
    QStringList values(const QString& word);
    // Everything it said, its errors included: for a failure's explanation.
    QByteArray transcript();

private:
    void readPending();

    QProcess m_process;
    QByteArray m_output;
    QByteArray m_errors;
};
