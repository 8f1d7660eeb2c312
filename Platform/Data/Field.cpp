/*
 * Converts cells between the server's text form and Qt values, display text and typed input. A
 * cell is an optional byte view, and no value means SQL NULL. Reading goes through raw(), which
 * asks the owning Query for the current row's cell at this field's index. Writing first encodes
 * the value with fromVariant and then hands the bytes to the Query's setCurrentCell, which refuses
 * them unless the dataset is being edited or inserted. Dates are stored in ISO form and shown and
 * typed as dd.MM.yyyy. Other text is decoded and encoded as cp1251.
 */
#include "Platform/Data/Field.h"

#include "Platform/Data/DbError.h"
#include "Platform/Data/Query.h"
#include "Platform/Data/TextCodec.h"

#include <algorithm>
#include <charconv>

namespace Data {
namespace {

// These are the display and input forms. The server's own form is ISO, which parseDate and
// parseDateTime read.
const QString DateFormat = QStringLiteral("dd.MM.yyyy");
const QString DateTimeFormat = QStringLiteral("dd.MM.yyyy H:mm:ss");

QDate parseDate(QByteArrayView raw)
{
    // Only the first 10 bytes, the length of yyyy-MM-dd, are parsed. A DATE cell and the date part
    // of a DATETIME cell therefore read alike, and a shorter cell is parsed whole.
    return QDate::fromString(QString::fromLatin1(raw.first(std::min<qsizetype>(10, raw.size()))), Qt::ISODate);
}

QDateTime parseDateTime(QByteArrayView raw)
{
    // The cell is cut to 19 bytes, the length of yyyy-MM-dd HH:mm:ss, so any fractional seconds
    // after that are dropped.
    return QDateTime::fromString(QString::fromLatin1(raw.first(std::min<qsizetype>(19, raw.size()))), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

qint64 parseInteger(QByteArrayView raw)
{
    qint64 v = 0;
    // from_chars leaves v at 0 when no digit leads the input or the number overflows qint64. It
    // stops at the first non-digit, so "12abc" gives 12.
    std::from_chars(raw.data(), raw.data() + raw.size(), v);
    return v;
}

// This wraps the offending value in guillemets for the error messages below.
QString quoted(const QString& s) { return QStringLiteral("«") + s + QStringLiteral("»"); }

} // namespace

QVariant Field::toVariant(Type type, std::optional<QByteArrayView> raw)
{
    // A NULL cell becomes a null QVariant, whatever the column type.
    if (!raw)
        return {};
    switch (type) {
    case Type::Integer:
        return parseInteger(*raw);
    case Type::Float:
        return raw->toByteArray().toDouble();
    case Type::Date: {
        const QDate d = parseDate(*raw);
        // A cell that does not parse as a date becomes a null variant rather than an invalid
        // QDate.
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case Type::DateTime: {
        const QDateTime d = parseDateTime(*raw);
        return d.isValid() ? QVariant(d) : QVariant();
    }
    case Type::Blob:
        return raw->toByteArray();
    // String, Text, Time and Other columns come back as decoded text.
    default:
        return Cp1251::decode(*raw);
    }
}

QString Field::toText(Type type, std::optional<QByteArrayView> raw)
{
    if (!raw)
        return {};
    switch (type) {
    case Type::Integer:
    case Type::Float:
    case Type::Time:
        // These columns hold only digits, signs, points and colons, so Latin-1 reproduces the
        // server's text unchanged.
        return QString::fromLatin1(*raw);
    case Type::Date: {
        const QDate d = parseDate(*raw);
        return d.isValid() ? d.toString(DateFormat) : QString();
    }
    case Type::DateTime: {
        const QDateTime d = parseDateTime(*raw);
        return d.isValid() ? d.toString(DateTimeFormat) : QString();
    }
    default:
        return Cp1251::decode(*raw);
    }
}

std::optional<QByteArray> Field::fromVariant(Type type, const QVariant& value, const QString& fieldName)
{
    // A null QVariant always writes NULL.
    if (value.isNull())
        return std::nullopt;
    const bool isText = value.typeId() == QMetaType::QString;
    const QString text = isText ? value.toString().trimmed() : QString();
    // Blank typed text becomes NULL in any column except String, Text and Blob. For example, "  "
    // gives NULL in an Integer or Time column. In a String column the default branch encodes the
    // untrimmed value, so the three spaces are stored.
    if (isText && text.isEmpty() && type != Type::String && type != Type::Text && type != Type::Blob)
        return std::nullopt;
    switch (type) {
    case Type::Integer: {
        bool ok = false;
        // Typed text is trimmed before parsing. Other variants, such as an int or a double, go
        // through QVariant's own conversion.
        const qint64 v = isText ? text.toLongLong(&ok) : value.toLongLong(&ok);
        if (!ok)
            throw DbError(QStringLiteral("%1 не является целым числом (поле %2)").arg(quoted(value.toString()), fieldName));
        return QByteArray::number(v);
    }
    case Type::Float: {
        bool ok = false;
        // A decimal comma is accepted, so "3,5" becomes 3.5. The copy is needed because replace
        // changes the string in place.
        const double v = isText ? QString(text).replace(',', '.').toDouble(&ok) : value.toDouble(&ok);
        if (!ok)
            throw DbError(QStringLiteral("%1 не является числом (поле %2)").arg(quoted(value.toString()), fieldName));
        // Seventeen significant digits carry a double exactly, so 0.1 is sent as
        // 0.10000000000000001.
        return QByteArray::number(v, 'g', 17);
    }
    case Type::Date: {
        QDate d = value.typeId() == QMetaType::QDateTime ? value.toDateTime().date() : value.toDate();
        if (isText) {
            // Text is tried first in the display form and then in ISO form. A QDateTime value
            // contributes only its date.
            d = QDate::fromString(text, DateFormat);
            if (!d.isValid())
                d = QDate::fromString(text, Qt::ISODate);
        }
        if (!d.isValid())
            throw DbError(QStringLiteral("%1 не является датой (поле %2)").arg(quoted(value.toString()), fieldName));
        return d.toString(Qt::ISODate).toLatin1();
    }
    case Type::DateTime: {
        // A QDate value becomes the start of that day in local time.
        QDateTime d = value.typeId() == QMetaType::QDate ? value.toDate().startOfDay() : value.toDateTime();
        if (isText) {
            d = QDateTime::fromString(text, DateTimeFormat);
            if (!d.isValid())
                d = QDate::fromString(text, DateFormat).startOfDay();
        }
        if (!d.isValid())
            throw DbError(QStringLiteral("%1 не является датой и временем (поле %2)").arg(quoted(value.toString()), fieldName));
        // Seconds are kept and milliseconds are dropped, matching the 19 bytes that parseDateTime
        // reads back.
        return d.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
    }
    case Type::Blob:
        // Byte arrays reach a blob unchanged, and any other value is stored as its cp1251 text.
        if (value.typeId() == QMetaType::QByteArray)
            return value.toByteArray();
        return Cp1251::encode(value.toString());
    default:
        return Cp1251::encode(value.toString());
    }
}

// While the row is being edited, the Query answers from its edit buffer, so values written but not
// yet posted read back at once.
std::optional<QByteArrayView> Field::raw() const { return m_query->currentCell(m_index); }

void Field::write(std::optional<QByteArray> raw) { m_query->setCurrentCell(m_index, std::move(raw)); }

bool Field::isNull() const { return !raw().has_value(); }
QVariant Field::value() const { return toVariant(m_type, raw()); }
QString Field::asString() const { return toText(m_type, raw()); }

qint64 Field::asLargeInt() const
{
    const auto r = raw();
    // A NULL cell reads as 0 rather than throwing.
    if (!r)
        return 0;
    if (m_type == Type::Integer)
        return parseInteger(*r);
    bool ok = false;
    // Columns other than Integer go through their display text. A String holding " 42 " gives 42,
    // while a Float "12.5" or any date throws.
    const qint64 v = toText(m_type, r).trimmed().toLongLong(&ok);
    if (!ok)
        throw DbError(QStringLiteral("%1 не является целым числом (поле %2)").arg(quoted(toText(m_type, r)), m_name));
    return v;
}

int Field::asInteger() const { return int(asLargeInt()); }
// NULL gives 0.0. Text columns convert through QVariant, so text that is not a number gives 0
// without an error.
double Field::asFloat() const { return isNull() ? 0.0 : value().toDouble(); }

QDate Field::asDate() const
{
    const auto r = raw();
    // A DateTime column yields its date part, and any column other than Date or DateTime yields an
    // invalid date.
    return r && (m_type == Type::Date || m_type == Type::DateTime) ? parseDate(*r) : QDate();
}

QDateTime Field::asDateTime() const
{
    const auto r = raw();
    if (!r)
        return {};
    // A Date column becomes local midnight of that day.
    if (m_type == Type::Date)
        return parseDate(*r).startOfDay();
    return m_type == Type::DateTime ? parseDateTime(*r) : QDateTime();
}

QByteArray Field::asBytes() const
{
    const auto r = raw();
    return r ? r->toByteArray() : QByteArray();
}

// The conversion runs before the write. A value that does not fit the column therefore throws and
// leaves the cell untouched, and only a convertible value reaches the check for edit state.
void Field::setValue(const QVariant& value) { write(fromVariant(m_type, value, m_name)); }
void Field::setAsString(const QString& text) { setValue(text); }
void Field::setAsInteger(qint64 value) { setValue(value); }
void Field::setAsFloat(double value) { setValue(value); }
// An invalid date clears the cell instead of throwing.
void Field::setAsDate(const QDate& date) { setValue(date.isValid() ? QVariant(date) : QVariant()); }
void Field::setAsDateTime(const QDateTime& dt) { setValue(dt.isValid() ? QVariant(dt) : QVariant()); }
// The bytes are stored as given, with no conversion, whatever the column type.
void Field::setAsBytes(const QByteArray& bytes) { write(bytes); }
void Field::clear() { write(std::nullopt); }

} // namespace Data
