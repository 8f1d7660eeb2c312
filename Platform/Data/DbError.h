#pragma once

#include <QString>
#include <stdexcept>

namespace Data {

// Every failure of the data layer: the server's message (or our own, in Russian,
// for misuse of a dataset) and the server's error number when there is one.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& message, unsigned code = 0)
        : std::runtime_error(message.toStdString()), m_message(message), m_code(code) {}

    QString message() const { return m_message; }
    unsigned code() const { return m_code; }

private:
    QString m_message;
    unsigned m_code;
};

} // namespace Data
