#pragma once

#include <QString>

#include <stdexcept>

namespace Imaging {

// Every failure of the imaging layer: a file that cannot be read or written,
// bytes that do not decode, an unsupported format or argument. Callers that do
// not handle it let it reach the application's error box, so the message is
// meant for a person.
class ImageError : public std::runtime_error
{
public:
    explicit ImageError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}

    QString message() const { return m_message; }

private:
    QString m_message;
};

} // namespace Imaging
