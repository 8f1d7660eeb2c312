#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <optional>

namespace Data {

class Query;

// One column of a dataset, read and written on the dataset's current row.
// Small integer flags stay integers: nothing here maps a column to a Boolean.
class Field {
public:
    enum class Type { Integer, Float, String, Text, Blob, Date, DateTime, Time, Other };

    QString name() const { return m_name; }
    int index() const { return m_index; }
    Type type() const { return m_type; }
    bool isBlob() const { return m_type == Type::Blob || m_type == Type::Text; }
    // The characters a text column holds, as the server declares it; 0 for a column
    // of any other type.
    int maxLength() const { return m_maxLength; }

    bool isNull() const;
    QVariant value() const;
    QString asString() const;        // dates in the Russian short form dd.MM.yyyy
    int asInteger() const;
    qint64 asLargeInt() const;
    double asFloat() const;
    QDate asDate() const;
    QDateTime asDateTime() const;
    QByteArray asBytes() const;      // the stored bytes, unchanged
    QString displayText() const { return asString(); }

    // Writing needs the dataset in edit or insert state. An empty text written to a
    // number or date column makes it NULL; a text that is no number or date throws.
    void setValue(const QVariant& value);
    void setAsString(const QString& text);
    void setAsInteger(qint64 value);
    void setAsFloat(double value);
    void setAsDate(const QDate& date);
    void setAsDateTime(const QDateTime& dateTime);
    void setAsBytes(const QByteArray& bytes);
    void clear();

    // Conversions between the server's text form of a cell and values.
    static QVariant toVariant(Type type, std::optional<QByteArrayView> raw);
    static QString toText(Type type, std::optional<QByteArrayView> raw);
    static std::optional<QByteArray> fromVariant(Type type, const QVariant& value, const QString& fieldName);

private:
    friend class Query;
    Field(Query* query, int index, const QString& name, Type type)
        : m_query(query), m_index(index), m_name(name), m_type(type) {}
    std::optional<QByteArrayView> raw() const;
    void write(std::optional<QByteArray> raw);

    Query* m_query;
    int m_index;
    QString m_name;
    Type m_type;
    int m_maxLength = 0;
};

} // namespace Data
