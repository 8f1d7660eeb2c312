/*
 * Places throwaway shell scripts in a temporary folder put first on PATH, so code that runs
 * programs by name finds them before the system's. Each script writes its arguments to a side file
 * and then runs its body, and argumentsOf and ran read that file back. The constructor saves PATH
 * and the destructor restores it, so the fixture must outlive the calls it fakes.
 */
#include "support/FakePrograms.h"

#include <QFile>
#include <QTest>

namespace TestSupport {

FakePrograms::FakePrograms() : savedPath_(qgetenv("PATH"))
{
    QVERIFY(dir_.isValid());
    qputenv("PATH", QFile::encodeName(dir_.path()) + ':' + savedPath_);
}

FakePrograms::~FakePrograms() { qputenv("PATH", savedPath_); }

void FakePrograms::write(const QString& name, const QString& body)
{
    QFile script(dir_.filePath(name));
    QVERIFY(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Arguments one per line, as the test reads them back; written aside and
    // moved into place, so a test that sees the file sees all of it.
    const QByteArray args = QFile::encodeName(dir_.filePath(name + ".args"));
    // printf reuses its format for each argument, giving one line per argument, and mv swaps the
    // finished file in whole.
    const QByteArray text = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + args + ".part'\n/bin/mv '" + args + ".part' '"
        + args + "'\n" + body.toUtf8() + '\n';
    QCOMPARE(script.write(text), text.size());
    script.close();
    QVERIFY(script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
}

void FakePrograms::add(const QString& name, int exitCode, const QString& output)
{
    QString body;
    if (!output.isEmpty())
        body += QStringLiteral("echo '%1' >&2\n").arg(output);
    write(name, body + QStringLiteral("exit %1").arg(exitCode));
}

void FakePrograms::addCrashing(const QString& name) { write(name, QStringLiteral("kill -SEGV $$")); }

// Only the fakes can be found now, and the destructor still restores the saved PATH.
void FakePrograms::hideSystemPrograms() { qputenv("PATH", QFile::encodeName(dir_.path())); }

QStringList FakePrograms::argumentsOf(const QString& name) const
{
    QFile file(dir_.filePath(name + QStringLiteral(".args")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(file.readAll());
    // The final newline is dropped so split adds no empty last item; a call with no arguments
    // still writes one empty line and reads back as a single empty string.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text.split(QLatin1Char('\n'));
}

bool FakePrograms::ran(const QString& name) const { return QFile::exists(dir_.filePath(name + QStringLiteral(".args"))); }

} // namespace TestSupport
