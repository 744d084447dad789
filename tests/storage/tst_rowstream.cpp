// The shared server's rows as one stream of texts (what the archive writes from): each value
// the text of what the dataset reads (the server's escapes undone, a text "\N" no null), a
// date-time in one form or null, a failure with the server's text; a stream left before its
// end, or refused while another statement's rows are still coming, leaves the connection as
// it was.
#include "TestSupport.h"
#include "core/Errors.h"
#include "storage/Backend.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <cstring>
#include <ctime>

namespace {

QString describe(const RowStream::Value &v)
{
    return v.null ? QStringLiteral("null") : QString::fromUtf8(v.data, v.size);
}

// Every row of the stream, each value as its text or null.
QList<QStringList> readAll(RowStream &stream)
{
    QList<QStringList> rows;
    std::vector<RowStream::Value> values;
    while (stream.next(values)) {
        QStringList row;
        for (const RowStream::Value &v : values)
            row << (v.null ? QString() : QString::fromUtf8(v.data, v.size));
        rows << row;
    }
    return rows;
}

// The stream's form of a date-time: "yyyy-MM-dd HH:mm:ss" with up to three digits of a second
// (read as day and time, never meeting the local clock).
std::pair<QDate, QTime> fromStreamForm(const QString &text)
{
    const QDate day = QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
    for (const char *f : {"HH:mm:ss.zzz", "HH:mm:ss.zz", "HH:mm:ss.z", "HH:mm:ss"}) {
        const QTime time = QTime::fromString(text.mid(11), QLatin1String(f));
        if (time.isValid() && text.at(10) == QLatin1Char(' ') && time.toString(QLatin1String(f)) == text.mid(11))
            return {day, time};
    }
    return {};
}

}  // namespace

class TestRowStream : public QObject {
    Q_OBJECT
private slots:
    // A zone with a gap: a date-time in it is read as the day and time it says.
    void initTestCase()
    {
        qputenv("TZ", "Europe/Moscow");
        tzset();
    }

    void sameValuesAsTheDataset_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("values");
        const QStringList texts = {"''",
                                   "'Удовлетворительное'",
                                   "E'один\\tдва'",
                                   "E'строка\\r\\nвторая\\n'",
                                   "E'\\\\N'",
                                   "E'\\\\'",
                                   "E'a\\\\tb\\\\\\\\n'",
                                   "E'\\b\\f\\v\\x01\\x1f\\x7f'",
                                   "'\"q\" ''x'' ;'",
                                   "'🙂 中'"};
        QTest::newRow("text") << "text" << texts;
        QTest::newRow("varchar") << "varchar(40)" << texts;
        QTest::newRow("char(3)") << "char(3)" << QStringList{"''", "'A4'", "'др.'", "'🙂'", "E'\\t\\\\'"};
        QTest::newRow("integer") << "integer" << QStringList{"0", "-2147483648", "2147483647", "42"};
        QTest::newRow("bigint") << "bigint" << QStringList{"9223372036854775807", "-9223372036854775808", "4294967296"};
        QTest::newRow("double precision")
            << "double precision"
            << QStringList{"0", "0.1", "-0.25", "1e300", "1e-300", "'-0'", "'NaN'", "'Infinity'", "'-Infinity'"};
        QTest::newRow("timestamp(3)") << "timestamp(3)"
                                      << QStringList{"'2003-09-21 10:11:12.345'",
                                                     "'2003-09-21 10:11:12.3'",
                                                     "'2003-09-21 00:00:00'",
                                                     "'2003-03-30 02:30:00'",
                                                     "'0001-01-01'",
                                                     "'9999-12-31 23:59:59.999'",
                                                     "'10000-01-01'",
                                                     "'0044-03-15 BC'",
                                                     "'infinity'",
                                                     "'-infinity'"};
        QTest::newRow("date") << "date" << QStringList{"'2003-09-21'", "'0001-01-01'", "'infinity'"};
        QTest::newRow("boolean") << "boolean" << QStringList{"true", "false"};
    }

    // Against what the backend's read gives the dataset (a date-time column's as the dataset
    // reads it): the same value, row for row.
    void sameValuesAsTheDataset()
    {
        QFETCH(QString, type);
        QFETCH(QStringList, values);
        TAVRELL_TEST_DB_ON(db, "postgres");
        db.query(QStringLiteral("create table vals (id serial primary key, v %1)").arg(type));
        for (const QString &v : values) {
            const QSqlQuery q = db.query(QStringLiteral("insert into vals (v) values (%1)").arg(v));
            QVERIFY2(!q.lastError().isValid(), qPrintable(v));
        }
        db.query(QStringLiteral("insert into vals (v) values (null)"));
        const QString sql = QStringLiteral("select id, v from vals order by id");
        const bool dates = type.startsWith(QLatin1String("timestamp")) || type == QLatin1String("date");

        const Backend &backend = db.module()->backend();
        QSqlQuery q(db.module()->connection());
        q.setForwardOnly(true);
        QVERIFY(q.exec(sql));
        std::vector<QVector<QVariant>> read;
        backend.readRows(q, {{1, dates}}, read);

        std::unique_ptr<RowStream> stream = backend.streamRows(sql, {false, dates});
        QVERIFY(stream);
        std::vector<RowStream::Value> got;
        for (size_t r = 0; r < read.size(); ++r) {
            QVERIFY2(stream->next(got), qPrintable(QStringLiteral("row %1 missing").arg(r)));
            QCOMPARE(got.size(), size_t(2));
            const RowStream::Value &v = got[1];
            const QVariant &e = read[r].at(0);
            const QString why =
                QStringLiteral("row %1: %2, the dataset's read: %3").arg(r).arg(describe(v), e.toString());
            if (dates) {
                const QDateTime dt = e.toDateTime();
                QVERIFY2(v.null == !dt.isValid(), qPrintable(why));
                if (!v.null) {
                    const auto [day, time] = fromStreamForm(describe(v));
                    QVERIFY2(day == dt.date() && time == dt.time(), qPrintable(why));
                }
                continue;
            }
            QVERIFY2(v.null == e.isNull(), qPrintable(why));
            if (v.null)
                continue;
            switch (e.metaType().id()) {
            case QMetaType::Double: {
                const double x = e.toDouble();
                const QByteArray text(v.data, v.size);
                const double y = text == "Infinity"    ? qInf()
                                 : text == "-Infinity" ? -qInf()
                                 : text == "NaN"       ? qQNaN()
                                                       : text.toDouble();
                QVERIFY2(std::memcmp(&x, &y, sizeof x) == 0 || (qIsNaN(x) && qIsNaN(y)), qPrintable(why));
                break;
            }
            case QMetaType::Bool: QCOMPARE(describe(v), QString::fromLatin1(e.toBool() ? "t" : "f")); break;
            default: QVERIFY2(describe(v) == e.toString(), qPrintable(why));
            }
        }
        QVERIFY(!stream->next(got));
        QVERIFY(!stream->next(got));  // and stays at its end
    }

    // Left after a row of many, the stream stops the read: the connection runs the next
    // statement, and another stream reads every row.
    void leftBeforeItsEnd_data()
    {
        QTest::addColumn<int>("taken");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("all but one") << 199999;
    }

    void leftBeforeItsEnd()
    {
        QFETCH(int, taken);
        TAVRELL_TEST_DB_ON(db, "postgres");
        const Backend &backend = db.module()->backend();
        const QString sql = QStringLiteral("select g, 'строка ' || g from generate_series(1, 200000) g");
        {
            std::unique_ptr<RowStream> stream = backend.streamRows(sql, {});
            QVERIFY(stream);
            std::vector<RowStream::Value> values;
            for (int i = 0; i < taken; ++i)
                QVERIFY(stream->next(values));
            if (taken > 0)
                QCOMPARE(describe(values.at(1)), QStringLiteral("строка %1").arg(taken));
        }
        QCOMPARE(db.scalar(QStringLiteral("select 7")).toInt(), 7);
        std::unique_ptr<RowStream> again =
            backend.streamRows(QStringLiteral("select g from generate_series(1, 3) g"), {});
        QVERIFY(again);
        QCOMPARE(readAll(*again), (QList<QStringList>{{"1"}, {"2"}, {"3"}}));
    }

    // A statement the server refuses, or stops amid the rows: the server's text, and the
    // connection ready for the next statement.
    void failure_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("said");
        QTest::newRow("no such table") << "select * from nothing_here"
                                       << "nothing_here";
        QTest::newRow("amid the rows") << "select 1 / (3000 - g) from generate_series(1, 5000) g"
                                       << "division by zero";
    }

    void failure()
    {
        QFETCH(QString, sql);
        QFETCH(QString, said);
        TAVRELL_TEST_DB_ON(db, "postgres");
        QString message;
        int rows = 0;
        try {
            std::unique_ptr<RowStream> stream = db.module()->backend().streamRows(sql, {});
            QVERIFY(stream);
            std::vector<RowStream::Value> values;
            while (stream->next(values))
                ++rows;
        } catch (const DbError &e) {
            message = e.message();
        }
        QVERIFY2(message.contains(said), qPrintable(message));
        QCOMPARE(db.scalar(QStringLiteral("select 7")).toInt(), 7);
    }

    // Another statement's rows still coming hold the connection: no stream, and those rows
    // come whole.
    void refusedWhileAnotherIsRead()
    {
        TAVRELL_TEST_DB_ON(db, "postgres");
        QSqlQuery other(db.module()->connection());
        other.setForwardOnly(true);
        QVERIFY(other.exec(QStringLiteral("select g from generate_series(1, 70) g")));
        QVERIFY(other.next());
        QVERIFY(!db.module()->backend().streamRows(QStringLiteral("select 1"), {}));
        int n = 1;
        while (other.next())
            QCOMPARE(other.value(0).toInt(), ++n);
        QCOMPARE(n, 70);
        QVERIFY(!other.lastError().isValid());
    }
};

QTEST_MAIN(TestRowStream)
#include "tst_rowstream.moc"
