/*
 * Builds the text a FileError carries: a Russian sentence naming the operation and the path with
 * the system's separators, the system's reason in brackets when there is one, then a paragraph of
 * advice chosen by the same operation. The constructor builds the message once and keeps it as a
 * std::string, so what() returns a pointer that lives as long as the exception.
 */
#include "Platform/Files/FileError.h"

#include <QDir>

namespace Files {

namespace {

// One clause per operation, with the path already in native form put in for %1; a value outside
// the enum falls past the switch and gives the path alone.
QString sentence(FileError::Operation operation, const QString& shown)
{
    switch (operation) {
    case FileError::Operation::Read:
        return QStringLiteral("Не удается прочитать файл «%1»").arg(shown);
    case FileError::Operation::Write:
        return QStringLiteral("Не удается записать файл «%1»").arg(shown);
    case FileError::Operation::Protect:
        return QStringLiteral("Не удается закрыть другим пользователям доступ к файлу «%1»").arg(shown);
    case FileError::Operation::MissingFolder:
        return QStringLiteral("Нет папки «%1»").arg(shown);
    case FileError::Operation::NoTempFolder:
        return QStringLiteral("Не удается создать рабочую папку программы в папке временных файлов «%1»").arg(shown);
    }
    return shown;
}

// The advice paragraph for each operation; a value outside the enum gives an empty string, so the
// message then ends with the blank line and nothing after it.
QString remedy(FileError::Operation operation)
{
    switch (operation) {
    case FileError::Operation::Read:
        return QStringLiteral("Проверьте, что файл на месте и у вас есть право его читать.");
    case FileError::Operation::Write:
        return QStringLiteral("Проверьте, что папка существует, у вас есть право записи в неё и на диске есть место, "
                              "или выберите другое место.");
    case FileError::Operation::Protect:
        return QStringLiteral("Проверьте, что файловая система позволяет менять права доступа, и удалите файл, "
                              "если в нём есть то, что не должны видеть другие.");
    case FileError::Operation::MissingFolder:
        return QStringLiteral("Проверьте, что диск доступен и у вас есть право записи; перезапуск программы "
                              "создаст рабочую папку заново.");
    case FileError::Operation::NoTempFolder:
        // A restart alone would fail the same way: the folder is named by the environment.
        return QStringLiteral("Эту папку задаёт переменная окружения TEMP или TMPDIR. Создайте её и разрешите в ней "
                              "запись или укажите в переменной другую, существующую папку, и запустите программу "
                              "снова.");
    }
    return QString();
}

} // namespace

// The base class gets an empty string because what() is overridden to read m_what instead.
FileError::FileError(Operation operation, const QString& path, const QString& reason)
    : std::runtime_error(std::string()), m_operation(operation), m_path(path), m_reason(reason)
{
    // Runs in the body, after the initializer list has set the members that message() reads.
    m_what = message().toStdString();
}

QString FileError::message() const
{
    // The system's reason is in its own words, English more often than not: in
    // brackets, for whoever looks after the machine.
    QString text = sentence(m_operation, QDir::toNativeSeparators(m_path));
    if (!m_reason.isEmpty())
        text += QStringLiteral(" (") + m_reason + QLatin1Char(')');
    // For example, Read on "C:/x/a.txt" with the reason "Access denied" gives, on Windows, "Не
    // удается прочитать файл «C:\x\a.txt» (Access denied)." followed by a blank line and the Read
    // advice.
    return text + QStringLiteral(".\n\n") + remedy(m_operation);
}

} // namespace Files
