#include "db/TableStream.h"

#include "db/TDataSet.h"

TableStream::TableStream(const TDataSet &fields, const QString &select)
{
    const Backend *backend = fields.backend();
    if (!backend)
        return;
    // The stream makes one form of every date-time column's values.
    QVector<bool> dateTimes;
    for (const TField *f : fields.Fields())
        if (!f->isLookup()) {
            dateTimes.resize(qMax(dateTimes.size(), f->Index() + 1));
            dateTimes[f->Index()] = f->DataType() == FieldType::DateTime;
        }
    m_stream = backend->streamRows(select, dateTimes);
}
