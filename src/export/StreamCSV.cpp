#include "export/StreamCSV.h"

#include "core/Cp1251.h"
#include "core/DayTime.h"
#include "db/TDataSet.h"
#include "export/CSVobj.h"
#include "export/sg2csv.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

int digits(const char *s, int n)
{
    int v = 0;
    for (int i = 0; i < n; ++i)
        v = v * 10 + (s[i] - '0');
    return v;
}

// What a text holds that the writer must look at: letters beyond ASCII, and the characters
// the escaping changes (";", quotes, line breaks).
struct TextKind {
    bool ascii = true;
    bool escaped = false;
};

TextKind kindOf(const char *s, int n)
{
    // Each byte's mark: 1 beyond ASCII, 2 escaped.
    static const auto marks = [] {
        std::array<unsigned char, 256> m{};
        for (int c = 0x80; c < 0x100; ++c)
            m[size_t(c)] = 1;
        for (char c : {';', '"', '\r', '\n'})
            m[size_t(c)] = 2;
        return m;
    }();
    unsigned char seen = 0;
    for (int i = 0; i < n; ++i)
        seen |= marks[static_cast<unsigned char>(s[i])];
    return {(seen & 1) == 0, (seen & 2) != 0};
}

// A number as the dataset reads the server's text: its "Infinity" and "NaN" too, anything
// else no value.
QVariant doubleOf(const char *s, int n)
{
    const QByteArray text = QByteArray::fromRawData(s, n);
    if (text == "Infinity")
        return qInf();
    if (text == "-Infinity")
        return -qInf();
    if (text == "NaN")
        return qQNaN();
    bool ok = false;
    const double d = text.toDouble(&ok);
    return ok ? QVariant(d) : QVariant();
}

}  // namespace

StreamCSV::StreamCSV(const TDataSet &columns)
{
    QList<TField *> fields = columns.Fields();
    std::stable_sort(fields.begin(), fields.end(),
                     [](const TField *a, const TField *b) { return a->Index() < b->Index(); });
    for (const TField *f : fields)
        m_columns.append({f->FieldName(), f->DataType(), f->Size()});
}

void StreamCSV::append(QByteArray &bytes, const std::vector<TableStream::Value> &values, LostCharacters &lost,
                       const QString &file)
{
    for (qsizetype i = 0; i < m_columns.size(); ++i) {
        if (i > 0)
            bytes.append(';');
        if (size_t(i) >= values.size() || values[size_t(i)].null)
            continue;
        const TableStream::Value &v = values[size_t(i)];
        const Column &c = m_columns.at(i);
        switch (c.type) {
        case FieldType::Integer: {
            qint64 n = 0;
            const auto [end, error] = std::from_chars(v.data, v.data + v.size, n);
            if (error == std::errc() && end == v.data + v.size && n >= INT_MIN && n <= INT_MAX) {
                bytes.append(v.data, v.size);
                break;
            }
            // Beyond an int: cut as the dataset cuts the value the driver makes of it.
            const QVariant read = v.size > 0 && v.data[0] == '-' ? QVariant(int(n)) : QVariant(qulonglong(n)).toInt();
            bytes.append(QByteArray::number(read.toInt()));
            break;
        }
        case FieldType::Float: {
            const QVariant d = doubleOf(v.data, v.size);
            if (d.isValid())
                appendEncoded(bytes, m_plain.number(d.toDouble()), c, lost, file);
            break;
        }
        case FieldType::DateTime: appendDateTime(bytes, v, c, lost, file); break;
        case FieldType::Boolean:
            bytes.append(v.size > 0 && v.data[0] == 't' ? QByteArrayView("True") : QByteArrayView("False"));
            break;
        default: appendText(bytes, v, c, lost, file); break;
        }
    }
    bytes.append("\r\n", 2);
}

void StreamCSV::appendText(QByteArray &bytes, const TableStream::Value &v, const Column &c, LostCharacters &lost,
                           const QString &file)
{
    const TextKind kind = kindOf(v.data, v.size);
    if (kind.ascii && !kind.escaped) {
        bytes.append(v.data, v.size);
        // char(n) reads back blank-padded.
        if (c.type == FieldType::FixedChar && v.size < c.size)
            bytes.append(c.size - v.size, ' ');
        return;
    }
    // Letters as they are: straight from UTF-8 into the code page.
    if (!kind.escaped && c.type != FieldType::FixedChar) {
        qsizetype missing = 0;
        if (Cp1251::encodeUtf8Append(bytes, QByteArrayView(v.data, v.size), missing)) {
            lost.add(file, c.name, missing);
            return;
        }
    }
    QString s = QString::fromUtf8(v.data, v.size);
    if (c.type == FieldType::FixedChar) {
        int n = 0;
        for (qsizetype i = 0; i < s.size(); ++i)
            if (!(i > 0 && s.at(i).isLowSurrogate() && s.at(i - 1).isHighSurrogate()))
                ++n;
        if (n < c.size)
            s += QString(c.size - n, QLatin1Char(' '));
    }
    appendEncoded(bytes, CSVEscape(s), c, lost, file);
}

void StreamCSV::appendEncoded(QByteArray &bytes, const QString &text, const Column &c, LostCharacters &lost,
                              const QString &file)
{
    if (const qsizetype n = Cp1251::encodeAppend(bytes, text))
        lost.add(file, c.name, n);
}

void StreamCSV::appendDateTime(QByteArray &bytes, const TableStream::Value &v, const Column &c, LostCharacters &lost,
                               const QString &file)
{
    // "yyyy-MM-dd", then " HH:mm:ss" with up to three digits of a second.
    const char *s = v.data;
    const int n = v.size;
    if ((n != 10 && n != 19 && (n < 21 || n > 23)) || s[4] != '-' || s[7] != '-')
        return;
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (!isDigit(s[i]))
            return;
    int hour = 0, minute = 0, second = 0, msec = 0;
    if (n > 10) {
        if (s[10] != ' ' || s[13] != ':' || s[16] != ':')
            return;
        for (int i : {11, 12, 14, 15, 17, 18})
            if (!isDigit(s[i]))
                return;
        if (n > 19) {
            if (s[19] != '.')
                return;
            for (int i = 20, scale = 100; i < n; ++i, scale /= 10) {
                if (!isDigit(s[i]))
                    return;
                msec += (s[i] - '0') * scale;
            }
        }
        hour = digits(s + 11, 2);
        minute = digits(s + 14, 2);
        second = digits(s + 17, 2);
    }
    const int year = digits(s, 4), month = digits(s + 5, 2), day = digits(s + 8, 2);
    if (!QDate::isValid(year, month, day) || !QTime::isValid(hour, minute, second, msec))
        return;
    const int key = (year * 100 + month) * 100 + day;
    auto known = m_days.constFind(key);
    if (known == m_days.cend()) {
        Day d;
        d.lost = Cp1251::encodeAppend(d.bytes, CSVEscape(DateText::format(DayTime::ofParts(year, month, day))));
        known = m_days.insert(key, d);
    }
    bytes.append(known->bytes);
    if (known->lost)
        lost.add(file, c.name, known->lost);
    // The time only when it is not midnight.
    if (hour || minute || second || msec) {
        bytes.append(' ');
        bytes.append(s + 11, 8);
    }
}
