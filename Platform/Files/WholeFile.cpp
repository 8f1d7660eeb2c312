#include "Platform/Files/WholeFile.h"

#include <QDir>
#include <QSaveFile>

#include <stdexcept>

namespace Files {

void writeWholeFile(const QString& path, const QByteArray& bytes, Readers readers)
{
    const QString shown = QDir::toNativeSeparators(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(QStringLiteral("Не удается создать файл «%1»: %2").arg(shown, file.errorString()).toStdString());
    if (readers == Readers::Owner && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw std::runtime_error(
            QStringLiteral("Не удается закрыть доступ к файлу «%1»: %2").arg(shown, file.errorString()).toStdString());
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(QStringLiteral("Не удается записать файл «%1»: %2").arg(shown, file.errorString()).toStdString());
}

} // namespace Files
