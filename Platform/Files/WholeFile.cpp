#include "Platform/Files/WholeFile.h"

#include <QDir>
#include <QSaveFile>

#include <stdexcept>

namespace Files {

void writeWholeFile(const QString& path, const QByteArray& bytes)
{
    const QString shown = QDir::toNativeSeparators(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error(QStringLiteral("Не удается создать файл «%1»: %2").arg(shown, file.errorString()).toStdString());
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(QStringLiteral("Не удается записать файл «%1»: %2").arg(shown, file.errorString()).toStdString());
}

} // namespace Files
