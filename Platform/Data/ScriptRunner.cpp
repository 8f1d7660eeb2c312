#include "Platform/Data/ScriptRunner.h"

#include "Platform/Data/Connection.h"
#include "Platform/Data/DbError.h"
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
    for (const QString& statement : SqlText::splitStatements(script))
        m_connection.execute(statement);
}

} // namespace Data
