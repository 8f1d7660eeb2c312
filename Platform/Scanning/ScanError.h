#pragma once

#include <QString>

#include <stdexcept>

namespace Scanning {

// A failure of the scanner or of its driver, with a message for a person: what
// could not be done, why in Russian, and the driver's own words.
class ScanError : public std::runtime_error
{
public:
    explicit ScanError(const QString &message)
        : std::runtime_error(message.toStdString()), m_message(message) {}

    QString message() const { return m_message; }

private:
    QString m_message;
};

} // namespace Scanning
