/*
 * Keeps an INI file as a list of its text lines, read as Windows-1251, and answers reads by
 * finding a section header and then a key between it and the next header, both matched without
 * regard to case. Writes edit those lines in place, keeping comments, blank lines and layout, and
 * save() encodes them back with CRLF line ends. With autoSave_ on, each write first reloads the
 * file and then saves it. A failed read sets readable_ false, and save() then refuses, so a file
 * that could not be read is never replaced. When ownerOnly_ is set, both loading and saving keep
 * the file readable by its owner alone.
 */
#include "Platform/Ini/IniFile.h"

#include "Platform/Files/FileError.h"
#include "Platform/Files/WholeFile.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Qt reaches this encoding through ICU, which Debian's Qt is built with.
constexpr const char* kEncoding = "windows-1251";

// Gives nothing only when the converter cannot be made, which readLines reports as a missing
// Windows-1251 conversion.
std::optional<QString> decode(const QByteArray& bytes)
{
    QStringDecoder decoder(kEncoding);
    if (!decoder.isValid())
        return std::nullopt;
    return QString(decoder.decode(bytes));
}

// Characters with no Windows-1251 byte become "?", as they do when Windows
// writes a profile string in the ANSI code page.
std::optional<QByteArray> encode(const QString& text)
{
    QStringEncoder encoder(kEncoding);
    if (!encoder.isValid())
        return std::nullopt;
    QByteArray bytes = encoder.encode(text);
    if (!encoder.hasError())
        return bytes;

    // Some character had no byte, so the text is encoded again one code point at a time. Each gets
    // a fresh encoder so one error does not mark the rest, and each failing code point becomes a
    // single "?".
    bytes.clear();
    for (const char32_t codePoint : text.toUcs4()) {
        QStringEncoder one(kEncoding);
        const QByteArray encoded = one.encode(QString::fromUcs4(&codePoint, 1));
        bytes += one.hasError() ? QByteArray("?") : encoded;
    }
    return bytes;
}

// "[Name]" gives Name; any other line gives nothing.
std::optional<QString> sectionName(const QString& line)
{
    // For example "[ a ]x" gives "a", and "[Name" with no closing bracket still gives "Name".
    const QString text = line.trimmed();
    if (!text.startsWith(u'['))
        return std::nullopt;
    const qsizetype close = text.indexOf(u']');
    return (close < 0 ? text.mid(1) : text.mid(1, close - 1)).trimmed();
}

struct Entry
{
    QString key;
    QString value;
};

// "key=value" gives both parts, trimmed; comments, headers and lines without
// a key give nothing.
std::optional<Entry> entry(const QString& line)
{
    // "a = b = c" gives key "a" and value "b = c", since only the first '=' splits; "=v" has an
    // empty key and gives nothing.
    const QString text = line.trimmed();
    if (text.startsWith(u';') || text.startsWith(u'['))
        return std::nullopt;
    const qsizetype equals = text.indexOf(u'=');
    if (equals < 0)
        return std::nullopt;
    Entry result{text.left(equals).trimmed(), text.mid(equals + 1).trimmed()};
    if (result.key.isEmpty())
        return std::nullopt;
    return result;
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool allDigits(QStringView text, int base)
{
    // Empty text fails, so a bare "0x", "$" or "-" is not a number.
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        const bool digit = c >= u'0' && c <= u'9';
        const bool hexLetter = (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!digit && !(base == 16 && hexLetter))
            return false;
    }
    return true;
}

// Decimal within the 32-bit range, or hexadecimal written "0x1F" or "$1F" of
// at most eight digits (which may set the sign bit, as Windows programs expect).
std::optional<int> parseInteger(QStringView text)
{
    bool negative = false;
    if (text.startsWith(u'-') || text.startsWith(u'+')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }

    if (text.startsWith(u"0x", Qt::CaseInsensitive) || text.startsWith(u'$')) {
        text = text.mid(text.front() == u'$' ? 1 : 2);
        if (!allDigits(text, 16) || text.size() > 8)
            return std::nullopt;
        // At most eight hex digits always fit in 32 bits, so "0xFFFFFFFF" gives -1, and "-0x1"
        // gives 0u - 1, which is also -1.
        const auto bits = static_cast<quint32>(text.toUInt(nullptr, 16));
        const auto value = static_cast<int>(bits);
        return negative ? static_cast<int>(0u - bits) : value;
    }

    if (!allDigits(text, 10))
        return std::nullopt;
    bool ok = false;
    // toLongLong fails on a value too long for 64 bits; "-2147483648" reads as 2147483648, is
    // negated, and still fits.
    qlonglong value = text.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    if (negative)
        value = -value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

QString unquoted(const QString& value)
{
    // Quotes are dropped only when the same quote opens and closes: 'x' gives x, while "x' and a
    // lone quote stay as they are.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'')
        && value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

} // namespace

IniFile::IniFile(const QString& path)
    : path_(path)
{
    // A failed first read leaves readable_ false and error_ set; the object still exists, and
    // save() refuses until a reload succeeds.
    reload();
}

IniFile::Load IniFile::readLines(QStringList* lines)
{
    QFile file(path_);
    // A missing file is not an error; reload treats it as an empty file.
    if (!file.exists())
        return Load::Missing;
    if (!file.open(QIODevice::ReadOnly)) {
        error_ = file.errorString();
        return Load::Failed;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        error_ = file.errorString();
        return Load::Failed;
    }
    const std::optional<QString> text = decode(bytes);
    if (!text) {
        error_ = QStringLiteral("в этой сборке Qt нет преобразования в кодировку Windows-1251");
        return Load::Failed;
    }

    *lines = text->split(u'\n');
    if (lines->last().isEmpty()) // the text ended with a line break, or was empty
        lines->removeLast();
    for (QString& line : *lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    return Load::Ok;
}

bool IniFile::setOwnerOnly(bool on)
{
    // The flag is kept even when tightening fails now, so later saves still write the file for the
    // owner alone.
    ownerOnly_ = on;
    const QString failure = restrictToOwner();
    if (!failure.isEmpty())
        error_ = failure;
    return failure.isEmpty();
}

QString IniFile::restrictToOwner() const
{
    if (!ownerOnly_)
        return QString();
    // Only a file of ours, and never through a link: its target may be anyone's.
    const QByteArray name = QFile::encodeName(path_);
    // O_NOFOLLOW makes open fail on a symbolic link, and any failure to open returns no error, the
    // same as a missing file.
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return QString(); // missing: a save makes it private
    QString failure;
    struct stat st {};
    // Only a regular file owned by this user, with some group or other bit set, is changed: 0644
    // becomes 0600. Other owners' files are left alone without an error.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) != 0
        && ::fchmod(fd, st.st_mode & 0700) != 0)
        failure = QString::fromLocal8Bit(std::strerror(errno));
    ::close(fd);
    return failure;
}

bool IniFile::reload()
{
    // Runs before the read; its failure is only reported in error_ after a successful load and
    // does not make reload fail.
    const QString unprotected = restrictToOwner();
    QStringList lines;
    switch (readLines(&lines)) {
    case Load::Failed:
        // lines_ keeps its previous contents, but save() will now refuse, because writing them
        // back could discard what the file holds.
        readable_ = false;
        return false;
    case Load::Missing:
        lines.clear();
        break;
    case Load::Ok:
        break;
    }
    lines_ = lines;
    readable_ = true;
    error_ = unprotected;
    return true;
}

int IniFile::findSection(const QString& section) const
{
    // The first matching header wins, so a repeated section is never read or written.
    const QString wanted = section.trimmed();
    for (int i = 0; i < lines_.size(); ++i) {
        const std::optional<QString> name = sectionName(lines_[i]);
        if (name && sameName(*name, wanted))
            return i;
    }
    return -1;
}

int IniFile::sectionEnd(int header) const
{
    for (int i = header + 1; i < lines_.size(); ++i) {
        if (sectionName(lines_[i]))
            return i;
    }
    return lines_.size();
}

int IniFile::findKey(int header, const QString& key) const
{
    const QString wanted = key.trimmed();
    const int end = sectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        const std::optional<Entry> found = entry(lines_[i]);
        if (found && sameName(found->key, wanted))
            return i;
    }
    return -1;
}

std::optional<QString> IniFile::lookup(const QString& section, const QString& key) const
{
    const int header = findSection(section);
    if (header < 0)
        return std::nullopt;
    const int line = findKey(header, key);
    if (line < 0)
        return std::nullopt;
    // entry() cannot be empty here, because findKey only matches lines that entry() parses.
    return unquoted(entry(lines_[line])->value);
}

bool IniFile::containsSection(const QString& section) const
{
    return findSection(section) >= 0;
}

bool IniFile::contains(const QString& section, const QString& key) const
{
    return lookup(section, key).has_value();
}

QString IniFile::readString(const QString& section, const QString& key,
                            const QString& defaultValue) const
{
    return lookup(section, key).value_or(defaultValue);
}

int IniFile::readInteger(const QString& section, const QString& key, int defaultValue) const
{
    const std::optional<QString> text = lookup(section, key);
    if (!text)
        return defaultValue;
    return parseInteger(*text).value_or(defaultValue);
}

bool IniFile::readBool(const QString& section, const QString& key, bool defaultValue) const
{
    // Any nonzero integer is true; text such as "yes" is no integer and gives the default.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool IniFile::prepareWrite()
{
    // Writing through picks up what other writers stored since we last read.
    if (autoSave_)
        return reload();
    // With autoSave_ off, writes only change lines_ in memory, and they are refused after a failed
    // load.
    return readable_;
}

bool IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    const QString sectionText = section.trimmed();
    const QString keyText = key.trimmed();
    const auto hasBreak = [](const QString& s) { return s.contains(u'\n') || s.contains(u'\r'); };
    // These names would read back differently: ']' ends a header, '=' splits a key, and a leading
    // '[' or ';' makes a header or a comment.
    if (sectionText.isEmpty() || sectionText.contains(u']') || hasBreak(sectionText)
        || keyText.isEmpty() || keyText.contains(u'=') || keyText.startsWith(u'[')
        || keyText.startsWith(u';') || hasBreak(keyText)) {
        error_ = QStringLiteral("Invalid ini section or key name: [%1] %2").arg(section, key);
        return false;
    }
    if (!prepareWrite()) {
        // An error set by the reload is kept rather than replaced.
        if (error_.isEmpty())
            error_ = QStringLiteral("файл не удалось прочитать, и он не перезаписан, чтобы не потерять его содержимое");
        return false;
    }

    QString text = value;
    // "\r\n" is replaced first so the pair becomes one space, not two.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');

    const int header = findSection(sectionText);
    if (header < 0) {
        // A new section is set off by a blank line unless the file is empty or already ends with
        // one.
        if (!lines_.isEmpty() && !lines_.last().trimmed().isEmpty())
            lines_.append(QString());
        lines_.append(u'[' + sectionText + u']');
        lines_.append(keyText + u'=' + text);
    } else if (const int line = findKey(header, keyText); line >= 0) {
        // The stored spelling of the key is kept: writing "name" over an existing "Name=x" gives
        // "Name=" and the new value.
        lines_[line] = entry(lines_[line])->key + u'=' + text;
    } else {
        // After the section's last key, so comments and blank lines that lead
        // into the next section stay with it.
        int insertAt = header + 1;
        const int end = sectionEnd(header);
        for (int i = header + 1; i < end; ++i) {
            if (entry(lines_[i]))
                insertAt = i + 1;
        }
        lines_.insert(insertAt, keyText + u'=' + text);
    }
    // With autoSave_ off, the change reaches the file only when the caller calls save().
    return autoSave_ ? save() : true;
}

bool IniFile::writeInteger(const QString& section, const QString& key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool IniFile::writeBool(const QString& section, const QString& key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool IniFile::save()
{
    if (!readable_) {
        error_ = QStringLiteral("файл не удалось прочитать, и он не перезаписан, чтобы не потерять его содержимое");
        return false;
    }
    // ["[a]", "k=1"] gives "[a]\r\nk=1\r\n"; an empty list gives an empty file.
    QString text = lines_.join(QLatin1String("\r\n"));
    if (!lines_.isEmpty())
        text += QLatin1String("\r\n");
    const std::optional<QByteArray> bytes = encode(text);
    if (!bytes) {
        error_ = QStringLiteral("в этой сборке Qt нет преобразования в кодировку Windows-1251");
        return false;
    }

    // Owner only: set on the temporary file, so the password is never readable
    // by others, not even for a moment.
    try {
        // A FileError thrown here leaves the method returning false with its reason in error_.
        Files::writeWholeFile(path_, *bytes, ownerOnly_ ? Files::Readers::Owner : Files::Readers::Everyone);
    } catch (const Files::FileError& e) {
        error_ = e.reason();
        return false;
    }
    error_.clear();
    return true;
}
