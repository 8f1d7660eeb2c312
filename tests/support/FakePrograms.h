#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace TestSupport {

// Programs of a test's own, found first on PATH while this object lives:
// stand-ins for the desktop's opener (xdg-open), print command (lp) or word
// processor, whose exit status and output the test decides. Each records the
// arguments of its last run.
class FakePrograms
{
public:
    FakePrograms();
    ~FakePrograms();
    FakePrograms(const FakePrograms&) = delete;
    FakePrograms& operator=(const FakePrograms&) = delete;

    // A program that prints output to its standard error and exits with exitCode.
    void add(const QString& name, int exitCode, const QString& output = QString());
    // A program that ends by the signal SIGSEGV.
    void addCrashing(const QString& name);
    // Only this folder on PATH: the system's own programs are not found.
    void hideSystemPrograms();
    // The arguments of the program's last run, one per entry; empty when it never ran.
    QStringList argumentsOf(const QString& name) const;
    bool ran(const QString& name) const;

private:
    void write(const QString& name, const QString& body);

    QTemporaryDir dir_;
    QByteArray savedPath_;
};

} // namespace TestSupport
