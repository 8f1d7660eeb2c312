/*
 * Splits a byte stream into statements as it arrives. feed appends bytes and resumes scan at m_pos
 * with the quote, comment and depth state kept from the previous piece. Each top-level ';' hands
 * the bytes from m_start up to it to the sink through take. finish scans the rest as the end of
 * the script, passes on the last statement and resets every field, so the stream can take another
 * script.
 */
#include "Platform/Data/StatementStream.h"

#include <cctype>

namespace Data {
namespace {

bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

} // namespace

void StatementStream::feed(QByteArrayView bytes)
{
    // What is cut already goes before the new bytes come in, so that a script of
    // many statements never moves the same bytes twice.
    if (m_start > 0) {
        // Dropping the consumed prefix shifts m_pos by the same amount, so it still points at the
        // first unscanned byte.
        m_buffer.remove(0, m_start);
        m_pos -= m_start;
        m_start = 0;
    }
    m_buffer.append(bytes);
    scan(false);
}

void StatementStream::finish()
{
    scan(true);
    take(m_buffer.size());
    m_buffer.clear();
    m_start = m_pos = 0;
    m_state = State::Code;
    m_depth = 0;
}

// Walks the buffer from where it stopped. A character whose meaning depends on
// the next one waits for more bytes unless the script has ended.
void StatementStream::scan(bool atEnd)
{
    const char* text = m_buffer.constData();
    const qsizetype n = m_buffer.size();
    // lookahead(k) says whether byte m_pos+k exists or no more bytes will come. When it fails,
    // scan returns without moving m_pos, and the next feed looks at the same character again.
    const auto lookahead = [&](qsizetype k) { return m_pos + k < n || atEnd; };
    const auto at = [&](qsizetype i) { return i < n ? text[i] : '\0'; };
    while (m_pos < n) {
        const char c = text[m_pos];
        switch (m_state) {
        case State::Code:
            if (c == '\'' || c == '"' || c == '`') {
                m_state = State::Quoted;
                m_quote = c;
                m_hasCode = true;
            } else if (c == '#') {
                m_state = State::LineComment;
            } else if (c == '-' || c == '/') {
                if (!lookahead(2))
                    return;
                // '--' counts as a comment only when a blank or the script's end follows; in
                // 'a--b' it stays code and marks the statement as having code.
                if (c == '-' && at(m_pos + 1) == '-' && (m_pos + 2 >= n || isBlank(at(m_pos + 2)))) {
                    m_state = State::LineComment;
                    m_pos += 2;
                    continue;
                }
                if (c == '/' && at(m_pos + 1) == '*') {
                    m_state = State::BlockComment;
                    m_pos += 2;
                    continue;
                }
                m_hasCode = true;
            } else if (c == ';' && m_depth == 0) {
                // The ';' is not part of the statement handed on; m_start moves past it.
                take(m_pos);
                m_start = m_pos + 1;
            } else if (!isBlank(c)) {
                m_hasCode = true;
                if (c == '(')
                    ++m_depth;
                else if (c == ')')
                    --m_depth;
            }
            ++m_pos;
            break;
        case State::Quoted:
            if (c == '\\' && m_quote != '`') {
                if (!lookahead(1))
                    return;
                // An escape skips the escaped byte, so an escaped quote does not close the string.
                m_pos += 2;
            } else if (c == m_quote) {
                if (!lookahead(1))
                    return;
                if (at(m_pos + 1) == m_quote) { // a doubled quote stands for itself
                    m_pos += 2;
                } else {
                    m_state = State::Code;
                    ++m_pos;
                }
            } else {
                ++m_pos;
            }
            break;
        case State::LineComment:
            if (c == '\n')
                m_state = State::Code;
            ++m_pos;
            break;
        case State::BlockComment:
            if (c == '*') {
                if (!lookahead(1))
                    return;
                if (at(m_pos + 1) == '/') {
                    m_state = State::Code;
                    m_pos += 2;
                    break;
                }
            }
            ++m_pos;
            break;
        }
    }
}

void StatementStream::take(qsizetype end)
{
    // The view points into m_buffer and is valid only during the sink call; an exception from the
    // sink leaves feed or finish at once. A piece holding only comments and blanks reaches no
    // sink.
    if (m_hasCode)
        m_sink(QByteArrayView(m_buffer).sliced(m_start, end - m_start).trimmed());
    m_hasCode = false;
}

} // namespace Data
