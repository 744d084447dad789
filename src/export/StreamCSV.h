#pragma once
// The lines of the archive's CSV made straight from a table's stream of texts (TableStream): for the same
// rows, the bytes AppendDataSetCSV writes from a dataset with these fields, without the
// dataset's values being made.
#include "db/TableStream.h"
#include "export/GridColumns.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <vector>

class LostCharacters;
class TDataSet;
enum class FieldType;

class StreamCSV {
public:
    // The dataset's fields in column order (opened on the same select, with no rows).
    explicit StreamCSV(const TDataSet &columns);
    // Appends the row's line; the characters Windows-1251 lacks are counted in `lost`, under
    // `file` and the column's name.
    void append(QByteArray &bytes, const std::vector<TableStream::Value> &values, LostCharacters &lost,
                const QString &file);

private:
    struct Column {
        QString name;
        FieldType type;
        int size;
    };
    void appendText(QByteArray &bytes, const TableStream::Value &v, const Column &c, LostCharacters &lost,
                    const QString &file);
    void appendDateTime(QByteArray &bytes, const TableStream::Value &v, const Column &c, LostCharacters &lost,
                        const QString &file);
    void appendEncoded(QByteArray &bytes, const QString &text, const Column &c, LostCharacters &lost,
                       const QString &file);
    QList<Column> m_columns;
    PlainText m_plain;
    // A day recurs in a table: its text made once (with what the code page lacked in it).
    struct Day {
        QByteArray bytes;
        qsizetype lost;
    };
    QHash<int, Day> m_days;
};
