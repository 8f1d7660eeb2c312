/*
 * Runs one child process and gathers its standard output and standard error into two buffers that
 * only grow. Every method that reads or reports output first drains the pipes through readPending,
 * so the buffers hold all the child has written so far. waitFor scans those buffers line by line
 * for a prefix, while kill and finish wait for the end before a last drain.
 */
#include "CatalogueChild.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QTemporaryDir>

QString makeFolder(const QTemporaryDir& root, const QString& name)
{
    const QString folder = root.filePath(name);
    QDir().mkpath(folder);
    return folder;
}

CatalogueChild::CatalogueChild(const QStringList& arguments, const QString& workingFolder, const QString& program)
{
    if (!workingFolder.isEmpty())
        m_process.setWorkingDirectory(workingFolder);
    m_process.start(program, arguments);
}

CatalogueChild::~CatalogueChild()
{
    // Killing here keeps a failed test from leaving a child running.
    if (m_process.state() != QProcess::NotRunning)
        kill();
}

void CatalogueChild::readPending()
{
    m_output += m_process.readAllStandardOutput();
    m_errors += m_process.readAllStandardError();
}

bool CatalogueChild::waitFor(const QString& prefix, int ms)
{
    const QDeadlineTimer deadline(ms);
    // Offset of the first unscanned line: each complete line is tested once, and a trailing
    // partial line waits for its newline.
    qsizetype searched = 0;
    for (;;) {
        readPending();
        for (qsizetype end; (end = m_output.indexOf('\n', searched)) >= 0; searched = end + 1)
            if (QString::fromUtf8(m_output.mid(searched, end - searched)).startsWith(prefix))
                return true;
        if (m_process.state() == QProcess::NotRunning || deadline.hasExpired())
            return false;
        // Waits between 1 and 100 ms, so the child's state and the deadline are rechecked; with 30
        // ms left it waits 30.
        m_process.waitForReadyRead(int(qMax<qint64>(1, qMin<qint64>(100, deadline.remainingTime()))));
    }
}

void CatalogueChild::kill()
{
    m_process.kill();
    // Waiting for the end first means the drain below gets all the child flushed before it died.
    m_process.waitForFinished(30000);
    readPending();
}

bool CatalogueChild::finish(int ms)
{
    const bool ended = m_process.waitForFinished(ms);
    readPending();
    return ended && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

int CatalogueChild::exitCode() const
{
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

QStringList CatalogueChild::lines()
{
    readPending();
    QStringList lines = QString::fromUtf8(m_output).split(QLatin1Char('\n'));
    // A trailing newline leaves an empty last piece: "ready\ndone 3\n" gives two lines.
    if (lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

QStringList CatalogueChild::values(const QString& word)
{
    QStringList found;
    for (const QString& line : lines())
        if (line.startsWith(word + QLatin1Char(' ')))
            found << line.mid(word.size() + 1);
    return found;
}

QByteArray CatalogueChild::transcript()
{
    readPending();
    return m_output + m_errors;
}
