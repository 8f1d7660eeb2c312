/*
 * Runs SQL scripts by feeding their bytes to a StatementStream whose sink sends each cut statement
 * raw to the connection. A file arrives in pieces of ReadBytes; a text is first encoded to
 * Windows-1251. A DbError from reading or from the server leaves feed or finish, and
 * writeOutTables runs before it is rethrown, as it also runs on success. writeOutTables
 * checkpoints only an embedded, connected server and ignores its own failure.
 */
#include "Platform/Data/ScriptRunner.h"

#include "Platform/Data/Connection.h"
#include "Platform/Data/DbError.h"
#include "Platform/Data/EmbeddedServer.h"
#include "Platform/Data/StatementStream.h"
#include "Platform/Data/TextCodec.h"

#include <QFile>

namespace Data {
namespace {

constexpr qint64 ReadBytes = 1024 * 1024;

QString cannotRead(const QString& path, const QString& reason)
{
    return QStringLiteral("Не удается прочитать файл %1: %2").arg(path, reason);
}

} // namespace

void ScriptRunner::runFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(cannotRead(path, file.errorString()));
    StatementStream statements([this](QByteArrayView statement) { runStatement(statement); });
    try {
        // One buffer is reused for every piece; feed appends the bytes to its own buffer, so
        // overwriting piece on the next read loses nothing.
        QByteArray piece(ReadBytes, Qt::Uninitialized);
        for (;;) {
            const qint64 read = file.read(piece.data(), ReadBytes);
            // QFile::read gives -1 on error and 0 at the end of the file.
            if (read < 0)
                throw DbError(cannotRead(path, file.errorString()));
            if (read == 0)
                break;
            statements.feed(QByteArrayView(piece.constData(), read));
        }
        statements.finish();
    } catch (const DbError&) {
        writeOutTables();
        throw;
    }
    writeOutTables();
}

void ScriptRunner::run(const QString& script)
{
    StatementStream statements([this](QByteArrayView statement) { runStatement(statement); });
    try {
        statements.feed(Cp1251::encode(script));
        statements.finish();
    } catch (const DbError&) {
        writeOutTables();
        throw;
    }
    writeOutTables();
}

void ScriptRunner::runStatement(QByteArrayView statement)
{
    m_connection.executeRaw(statement);
}

void ScriptRunner::writeOutTables()
{
    if (!m_connection.isEmbedded() || !m_connection.isConnected())
        return;
    try {
        EmbeddedServer::checkpoint(m_connection);
    } catch (const DbError&) {
        // The script's own outcome is what the caller needs to hear; InnoDB
        // checkpoints by itself before long.
    }
}

} // namespace Data
