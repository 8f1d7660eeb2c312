/*
 * Formats the NoRoom message from the folder and the two byte counts, with megabytesText rendering
 * each count in Russian number style.
 */
#include "Platform/Files/NoRoom.h"

#include <QDir>
#include <QLocale>

namespace Files {

NoRoom::NoRoom(const QString& folder, qint64 freeBytes, qint64 neededBytes)
    : std::runtime_error(std::string()), m_folder(folder), m_free(freeBytes), m_needed(neededBytes)
{
    // Filled after the members are set, so what() returns stable storage.
    m_what = message().toStdString();
}

QString NoRoom::message() const
{
    return QStringLiteral("На диске с папкой «%1» недостаточно места: свободно %2 МБ, нужно не менее %3 МБ.\n\n"
                          "Освободите место на этом диске и повторите; уже сохранённое не пострадало.")
        .arg(QDir::toNativeSeparators(m_folder), megabytesText(m_free), megabytesText(m_needed));
}

QString megabytesText(qint64 bytes)
{
    // Russian figures whatever the desktop's language: the sentence around them is Russian.
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    // Divides by 1 << 20 = 1 048 576; 400 000 bytes is 0.38 MB, shown as "0,4" with one decimal,
    // while 12 582 912 bytes is 12.0 MB, shown as "12" with none.
    const double megabytes = double(bytes) / (1 << 20);
    return russian.toString(megabytes, 'f', megabytes < 10 ? 1 : 0);
}

} // namespace Files
