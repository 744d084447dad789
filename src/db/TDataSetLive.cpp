// What other copies of the program change, brought into the open datasets row by row: each
// changed row read again by its key and put in its sorted place, never the whole list.
#include "db/TDataSetParts.h"

#include "storage/Backend.h"
#include "storage/ChangeFeed.h"
#include "storage/History.h"

#include <QSqlQuery>
#include <QTimer>
#include <algorithm>

using DataSetParts::isText;
using DataSetParts::openDataSets;

QList<TDataSet *> &DataSetParts::openDataSets()
{
    static QList<TDataSet *> list;
    return list;
}

namespace {

// The statement without its last ORDER BY, when that one ends it: a row read by its key
// needs no sort (and a subquery's sort would make the server sort every row).
QString withoutTrailingOrder(const QString &sql)
{
    static const QLatin1String orderBy("order by");
    qsizetype at = -1;
    for (qsizetype i = sql.size() - orderBy.size(); i >= 0; --i)
        if (QStringView(sql).mid(i, orderBy.size()).compare(orderBy, Qt::CaseInsensitive) == 0) {
            at = i;
            break;
        }
    if (at <= 0 || !sql.at(at - 1).isSpace())
        return sql;
    // At the statement's own level: every bracket before it closed, none after it left open.
    int depth = 0;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        if (sql.at(i) == QLatin1Char('\''))
            return sql;  // a literal could hold anything
        if (sql.at(i) == QLatin1Char('('))
            ++depth;
        else if (sql.at(i) == QLatin1Char(')') && --depth < 0)
            return sql;
        if (i == at - 1 && depth != 0)
            return sql;
    }
    return depth == 0 ? sql.left(at) : sql;
}

int compareValues(const QVariant &a, const QVariant &b, FieldType type, bool textOrder)
{
    const bool an = !a.isValid() || a.isNull(), bn = !b.isValid() || b.isNull();
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);  // nulls first
    auto sign = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (type) {
    case FieldType::Integer: return sign(a.toLongLong(), b.toLongLong());
    case FieldType::Float: return sign(a.toDouble(), b.toDouble());
    case FieldType::DateTime: return sign(a.toDateTime(), b.toDateTime());
    case FieldType::Boolean: return sign(a.toBool(), b.toBool());
    default: break;
    }
    const QString x = a.toString(), y = b.toString();
    return textOrder ? Backend::compareTexts(x, y) : sign(x.compare(y), 0);
}

}  // namespace

QList<int> TDataSet::historyKeyColumns(const QString &table) const
{
    if (!Active() || postTable().compare(table, Qt::CaseInsensitive) != 0)
        return {};
    for (const History::Table &t : History::tables()) {
        if (t.name.compare(table, Qt::CaseInsensitive) != 0)
            continue;
        // Only a row known by the same key as the history's can be found again.
        if (t.keys.size() != m_keyStorage.size())
            return {};
        for (int i = 0; i < t.keys.size(); ++i)
            if (m_columnNames.at(m_keyStorage.at(i)).compare(t.keys.at(i), Qt::CaseInsensitive) != 0)
                return {};
        return m_keyStorage;
    }
    return {};
}

QList<TDataSet::OrderTerm> TDataSet::rowOrder() const
{
    if (!m_rowOrder.isEmpty() || !m_sql.isEmpty())
        return m_rowOrder;
    QList<OrderTerm> terms;
    QStringList columns = m_orderBy.split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (columns.isEmpty())
        columns = m_keyColumns;
    if (columns.isEmpty())
        if (const Backend *b = backend())
            columns = b->primaryKey(m_tableName);
    for (const QString &c : columns)
        terms.append({c.trimmed(), false});
    return terms;
}

int TDataSet::compareRows(const QVector<int> &columns, const QVector<bool> &textOrder, int a, int b) const
{
    for (int i = 0; i < columns.size(); ++i) {
        const int c = columns.at(i);
        if (const int r =
                compareValues(storedAsNormalized(a, c), storedAsNormalized(b, c), m_columnTypes.at(c), textOrder.at(i)))
            return r;
    }
    return 0;
}

// Puts a row that is in no list yet into the order, and into the view when the filter takes
// it, after the rows that sort before or with it; without an order, at the end.
void TDataSet::placeRow(int rowIndex, const QVector<int> &columns, const QVector<bool> &textOrder)
{
    auto before = [&](int row, int other) { return compareRows(columns, textOrder, row, other) < 0; };
    auto place = [&](const QVector<int> &list) {
        if (columns.isEmpty())
            return list.size();
        return qsizetype(std::upper_bound(list.begin(), list.end(), rowIndex, before) - list.begin());
    };
    m_order.insert(place(m_order), rowIndex);
    if (m_filtered && !m_filterTerms.empty() && !rowMatchesFilter(rowIndex))
        return;
    const int pos = int(place(m_visible));
    emit rowAboutToBeInserted(pos);
    m_visible.insert(pos, rowIndex);
    if (m_cur < 0)
        m_cur = 0;
    else if (pos <= m_cur)
        ++m_cur;
    emit rowInserted(pos);
}

// Where a row stands in a list of rows in order (the order or the view), looked up by its
// values while they are those it was placed by; -1 when it is not there.
int TDataSet::positionOf(const QVector<int> &list, int rowIndex, const QVector<int> &columns,
                         const QVector<bool> &textOrder) const
{
    if (!columns.isEmpty()) {
        const auto it = std::lower_bound(list.begin(), list.end(), rowIndex, [&](int row, int other) {
            return compareRows(columns, textOrder, row, other) < 0;
        });
        if (it != list.end() && *it == rowIndex)
            return int(it - list.begin());
    }
    // Out of order (a row this copy posted stays where it was typed): looked for.
    return int(list.indexOf(rowIndex));
}

// Takes a row out of the order and the view at the positions it has there, keeping its
// values; the cursor stays on its row, or goes to the next one when it was this.
void TDataSet::takeFromView(int orderPos, int shownPos)
{
    if (orderPos >= 0)
        m_order.remove(orderPos);
    if (shownPos < 0)
        return;
    emit rowAboutToBeRemoved(shownPos);
    m_visible.remove(shownPos);
    if (shownPos < m_cur || m_cur >= m_visible.size())
        --m_cur;
    emit rowRemoved(shownPos);
}

int TDataSet::applyRowChanges(const QString &table, const QStringList &keys, const QStringList &deleted)
{
    const QList<int> keyColumns = historyKeyColumns(table);
    if (keyColumns.isEmpty() || (keys.isEmpty() && deleted.isEmpty()))
        return 0;
    auto keyText = [&](int rowIndex) {
        QStringList parts;
        for (int c : keyColumns)
            parts.append(storedAsNormalized(rowIndex, c).toString());
        return parts.join(QLatin1Char('/'));
    };

    // The rows of this copy that the keys name, in one pass over the list (by the number
    // itself where the key is one: a text for each of 100,000 rows would cost more than
    // all the rest).
    QHash<QString, int> present;
    for (const QString &k : keys + deleted)
        present.insert(k, -1);
    if (keyColumns.size() == 1 && m_columnTypes.at(keyColumns.first()) == FieldType::Integer) {
        QHash<qint64, QString> numbers;
        for (auto it = present.cbegin(); it != present.cend(); ++it)
            numbers.insert(it.key().toLongLong(), it.key());
        const int c = keyColumns.first();
        for (int r : std::as_const(m_order)) {
            const QVariant &v = m_rows[size_t(r)].at(c);
            if (v.isNull())
                continue;
            if (auto it = numbers.constFind(v.toLongLong()); it != numbers.cend())
                present[it.value()] = r;
        }
    } else {
        for (int r : std::as_const(m_order))
            if (auto it = present.find(keyText(r)); it != present.end())
                it.value() = r;
    }

    // The row being edited stays as its user sees it: read again when the edit ends.
    const QString edited = isEditing() && m_editRow >= 0 ? keyText(m_editRow) : QString();
    QStringList wanted;
    for (const QString &k : keys) {
        if (!edited.isEmpty() && k == edited) {
            m_deferredTable = table;
            if (!m_deferredKeys.contains(k))
                m_deferredKeys.append(k);
        } else {
            wanted.append(k);
        }
    }

    // Those still there, read by their keys through the dataset's own statement, so that
    // a row its conditions no longer take goes away.
    std::vector<QVector<QVariant>> fresh;
    if (!wanted.isEmpty()) {
        QStringList alternatives;
        QList<QPair<QString, QVariant>> binds;
        for (const QString &k : wanted) {
            const QStringList parts = k.split(QLatin1Char('/'));
            if (parts.size() != keyColumns.size())
                continue;
            QStringList terms;
            for (int i = 0; i < keyColumns.size(); ++i) {
                const int c = keyColumns.at(i);
                const QString mark = QStringLiteral(":live%1").arg(binds.size());
                terms.append(QStringLiteral("live.%1 = %2").arg(m_columnNames.at(c), mark));
                binds.append({mark, m_columnTypes.at(c) == FieldType::Integer ? QVariant(parts.at(i).toLongLong())
                                                                              : QVariant(parts.at(i))});
            }
            alternatives.append(terms.join(QStringLiteral(" AND ")));
        }
        if (!alternatives.isEmpty()) {
            const QString base =
                m_sql.isEmpty() ? QStringLiteral("SELECT * FROM ") + m_tableName : withoutTrailingOrder(m_sql);
            QSqlQuery q = runSelect(QStringLiteral("SELECT * FROM (%1) live WHERE (%2)")
                                        .arg(base, alternatives.join(QStringLiteral(") OR ("))),
                                    binds);
            readRows(q, fresh);
        }
    }

    const int currentRow = currentRowIndex();
    QVector<int> columns;
    QVector<bool> textOrder;
    for (const OrderTerm &t : rowOrder()) {
        int c = int(m_columnNames.size()) - 1;
        while (c >= 0 && m_columnNames.at(c).compare(t.column, Qt::CaseInsensitive) != 0)
            --c;
        if (c < 0) {  // an order this copy cannot follow: new rows at the end
            columns.clear();
            textOrder.clear();
            break;
        }
        columns.append(c);
        textOrder.append(t.textOrder && isText(m_columnTypes.at(c)));
    }

    int changed = 0;
    QSet<QString> found;
    for (QVector<QVariant> &values : fresh) {
        const int rowIndex = int(m_rows.size());
        m_rows.push_back(std::move(values));
        const QString k = keyText(rowIndex);
        const int old = present.value(k, -1);
        if (old == m_editRow && isEditing()) {
            m_rows.pop_back();
            continue;
        }
        found.insert(k);
        ++changed;
        if (old < 0) {
            placeRow(rowIndex, columns, textOrder);
            continue;
        }
        // Where it stands, found by the values it was placed by; then it takes the new ones
        // and keeps its storage index (the current row stays current by it).
        const int pos = positionOf(m_order, old, columns, textOrder);
        const int shown = positionOf(m_visible, old, columns, textOrder);
        m_rows[size_t(old)] = std::move(m_rows.back());
        m_rows.pop_back();
        const bool inPlace =
            columns.isEmpty() || pos < 0 ||
            ((pos == 0 || compareRows(columns, textOrder, m_order.at(pos - 1), old) <= 0) &&
             (pos + 1 >= m_order.size() || compareRows(columns, textOrder, old, m_order.at(pos + 1)) <= 0));
        const bool taken = !m_filtered || m_filterTerms.empty() || rowMatchesFilter(old);
        if (inPlace && taken && shown >= 0) {
            emit rowChanged(shown);
            continue;
        }
        takeFromView(pos, shown);
        placeRow(old, columns, textOrder);
        if (old == currentRow)
            if (const int now = positionOf(m_visible, old, columns, textOrder); now >= 0)
                m_cur = now;
    }
    // The rows deleted, or no longer taken by the statement.
    for (auto it = present.cbegin(); it != present.cend(); ++it) {
        const int r = it.value();
        if (r < 0 || found.contains(it.key()))
            continue;
        if (r == m_editRow && isEditing()) {
            // Its post or delete will be refused; once it ends the row goes.
            m_deferredTable = table;
            if (!m_deferredKeys.contains(it.key()))
                m_deferredKeys.append(it.key());
            continue;
        }
        takeFromView(positionOf(m_order, r, columns, textOrder), positionOf(m_visible, r, columns, textOrder));
        m_rows[size_t(r)].clear();
        ++changed;
    }
    if (!changed)
        return 0;
    touch();
    m_bof = m_cur <= 0;
    m_eof = m_visible.isEmpty();
    emit currentChanged(m_cur);
    emit dataChanged(nullptr);
    if (currentRowIndex() != currentRow && AfterScroll)
        AfterScroll(*this);
    return changed;
}

void TDataSet::applyDeferred()
{
    if (isEditing() || m_deferredKeys.isEmpty())
        return;
    const QStringList keys = std::exchange(m_deferredKeys, {});
    try {
        applyRowChanges(std::exchange(m_deferredTable, {}), keys);
    } catch (const std::exception &e) {
        qWarning("%s: %s", qPrintable(objectName()), e.what());
    }
}

int TDataSet::applyChanges(const QString &connectionName, const QList<RowChange> &changes)
{
    QHash<QString, QPair<QStringList, QStringList>> byTable;  // table: (made or changed, deleted)
    QStringList tables;
    for (const RowChange &c : changes) {
        auto &keys = byTable[c.table];
        if (!tables.contains(c.table))
            tables.append(c.table);
        (c.action == History::Delete ? keys.second : keys.first).append(c.key);
    }
    int changed = 0;
    // A copy: a dataset's handlers may open or close others.
    const QList<QPointer<TDataSet>> open = [] {
        QList<QPointer<TDataSet>> l;
        for (TDataSet *ds : openDataSets())
            l.append(ds);
        return l;
    }();
    for (const QPointer<TDataSet> &ds : open) {
        if (!ds || !ds->Active() || ds->m_connectionName != connectionName)
            continue;
        for (const QString &t : tables) {
            const auto &keys = byTable.value(t);
            try {
                changed += ds->applyRowChanges(t, keys.first, keys.second);
            } catch (const std::exception &e) {
                // The list stays as it was read; its refresh reads it whole.
                qWarning("%s: %s", qPrintable(ds->objectName()), e.what());
            }
        }
    }
    return changed;
}
