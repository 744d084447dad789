#pragma once
// A select's rows on a dataset's connection as one stream of texts (Backend::streamRows), for a
// writer of whole tables: the values the dataset's fields would read, without a dataset of them.
#include "storage/Backend.h"

#include <memory>
#include <vector>

class TDataSet;

class TableStream {
public:
    using Value = RowStream::Value;
    // The rows of `select`, whose columns are those of the dataset's fields (opened on the
    // same table). Not open when the backend streams no faster than the dataset reads: the
    // dataset reads the rows then.
    TableStream(const TDataSet &fields, const QString &select);
    bool isOpen() const { return bool(m_stream); }
    // The next row's values (see RowStream::next). Raises DbError.
    bool next(std::vector<Value> &values) { return m_stream->next(values); }

private:
    std::unique_ptr<RowStream> m_stream;
};
