#include "Platform/Data/ScriptRunner.h"

#include "Platform/Data/Connection.h"
#include "Platform/Data/DbError.h"
#include "Platform/Data/EmbeddedServer.h"
#include "Platform/Data/SqlText.h"
#include "Platform/Data/TextCodec.h"

#include <QFile>

namespace Data {

void ScriptRunner::runFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("Не удается прочитать файл %1: %2").arg(path, file.errorString()));
    run(Cp1251::decode(file.readAll()));
}

void ScriptRunner::run(const QString& script)
{
    try {
        for (const QString& statement : SqlText::splitStatements(script))
            m_connection.execute(statement);
    } catch (const DbError&) {
        writeOutTables();
        throw;
    }
    writeOutTables();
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
