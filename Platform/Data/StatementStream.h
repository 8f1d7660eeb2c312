#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <functional>

namespace Data {

// Cuts SQL script bytes, fed in pieces of any size, into statements at top-level
// semicolons, by the same rules as SqlText::splitStatements: quoted strings,
// back-quoted names, comments and parentheses hide a semicolon, and a piece that
// holds only comments and blanks is no statement. The bytes are never decoded,
// so a statement reaches the server exactly as the script holds it. Only the
// statement being cut is kept in memory.
class StatementStream {
public:
    using Sink = std::function<void(QByteArrayView statement)>;
    explicit StatementStream(Sink sink) : m_sink(std::move(sink)) {}

    // Hands every statement completed by these bytes to the sink.
    void feed(QByteArrayView bytes);
    // The script ends: a last statement without its semicolon goes to the sink.
    void finish();

private:
    void scan(bool atEnd);
    void take(qsizetype end);

    enum class State { Code, Quoted, LineComment, BlockComment };

    Sink m_sink;
    QByteArray m_buffer;
    qsizetype m_start = 0; // where the statement being cut begins in m_buffer
    qsizetype m_pos = 0;   // how far m_buffer is scanned
    State m_state = State::Code;
    char m_quote = 0;
    int m_depth = 0;
    bool m_hasCode = false;
};

} // namespace Data
