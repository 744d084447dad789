// The archive writes each value as the program's CSV writer writes it from a dataset of the
// same table, whichever way the backend hands the rows over (the shared server streams them as
// its own text, escapes and all): texts with the characters that text form escapes, the
// program's escaping and the code page, fixed-width texts, dates, numbers and nulls, in a
// table read in parts.
#include "TestSupport.h"
#include "admin/arh.h"
#include "core/Cp1251.h"
#include "db/TDataSet.h"
#include "export/GridColumns.h"
#include "export/sg2csv.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {

const QDateTime Day(QDate(2005, 3, 5), QTime(10, 0));

QByteArray bytesOf(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// What the CSV writer makes of the whole table read into a dataset, and the characters it lost.
QByteArray writtenFromDataset(const QString &table, const QString &key, LostCharacters &lost)
{
    TDataSet ds;
    ds.setSQL(QStringLiteral("select * from %1 order by %2").arg(table, key));
    ds.setUpdateTable(table);
    ds.Open();
    QByteArray bytes;
    lost.addAll(table + QStringLiteral(".csv"), AppendDataSetCSV(bytes, &ds, PlainText()));
    return bytes;
}

}  // namespace

class TestArchiveValues : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    void valuesAsTheDatasetWritesThem_data();
    void valuesAsTheDatasetWritesThem();
};

void TestArchiveValues::valuesAsTheDatasetWritesThem_data()
{
    addBackendColumn();
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value");   // put into every row of the table
    QTest::addColumn<bool>("serverOnly");  // a value the embedded database keeps as text
    QTest::addColumn<QString>("before");   // a row the value refers to
    auto add = [](const char *name, const char *table, const char *column, const QVariant &value,
                  bool serverOnly = false, const char *before = "") {
        addBackendCase(name, [&](QTestData &r) {
            r << QString::fromLatin1(table) << QString::fromLatin1(column) << value << serverOnly
              << QString::fromLatin1(before);
        });
    };
    auto text = [&](const char *name, const QVariant &value) { add(name, "izdel", "Info", value); };
    text("tab", QStringLiteral("один\tдва"));
    text("line feed", QStringLiteral("строка\nвторая"));
    text("CR LF", QStringLiteral("строка\r\nвторая"));
    text("lone CR", QStringLiteral("a\rb"));
    text("backslash", QStringLiteral("C:\\tavrell\\arh"));
    text("backslash at the end", QStringLiteral("конец\\"));
    text("backslash N, not null", QStringLiteral("\\N"));
    text("backslash and letters of escapes", QStringLiteral("\\t\\n\\r\\\\N\\x41\\101"));
    text("control characters", QStringLiteral("\b\f\v\x01\x1f"));
    text("quotes", QStringLiteral("\"q\" \"\"qq\"\" \"\"\""));
    text("semicolons", QStringLiteral("a;b;;c;"));
    text("Cyrillic and signs", QStringLiteral("Ёлка, ёж — №5 «ок»"));
    text("outside the code page", QStringLiteral("中 😀 ок"));
    text("all of them", QStringLiteral("\t\\N;\"\"\r\n中\\"));
    text("empty", QStringLiteral(""));
    text("null", QVariant(QMetaType::fromType<QString>()));
    add("varchar", "izdel", "Name", QStringLiteral("a\tb\\c;d\"\"e"));
    add("char(3) empty", "izdel", "form", QStringLiteral(""));
    add("char(3) letter", "izdel", "form", QStringLiteral("Я"));
    add("char(3) beyond 16 bits", "izdel", "form", QStringLiteral("😀"));
    add("char(3) full", "izdel", "form", QStringLiteral("a;\\"));
    add("char(3) null", "izdel", "form", QVariant(QMetaType::fromType<QString>()));
    auto date = [&](const char *name, const char *value, bool serverOnly = false) {
        add(name, "izdel", "d_vup", QString::fromLatin1(value), serverOnly);
    };
    date("date-time with milliseconds", "2005-03-05 09:05:07.123");
    date("one digit of a second", "2005-03-05 09:05:07.1");
    date("half a second past midnight", "2005-03-05 00:00:00.500");
    date("midnight", "2005-03-05 00:00:00");
    date("the first day", "0001-01-01 00:00:00");
    date("the last moment", "9999-12-31 23:59:59.999");
    date("in a gap of a local clock", "2003-03-30 02:30:00");
    date("infinity", "infinity", true);
    date("minus infinity", "-infinity", true);
    date("year 10000", "10000-01-01 00:00:00", true);
    date("before our era", "0044-03-15 12:00:00 BC", true);
    add("date null", "izdel", "d_vup", QVariant(QMetaType::fromType<QString>()));
    auto number = [&](const char *name, const QVariant &value, bool serverOnly = false) {
        add(name, "rem_res", "cnt", value, serverOnly);
    };
    number("fraction", 0.1);
    number("thousands with a fraction", 12345.5);
    number("whole", 7.0);
    number("minus zero", -0.0);
    number("very large", 1e300);
    number("very small", 1e-7);
    number("more digits than kept", 123456789012345678.0);
    number("third", 1.0 / 3);
    number("smallest above zero", 5e-324);
    number("not a number", QStringLiteral("NaN"), true);
    number("infinity", QStringLiteral("Infinity"), true);
    number("minus infinity", QStringLiteral("-Infinity"), true);
    number("number null", QVariant(QMetaType::fromType<double>()));
    add("smallest integer", "izdel", "curstate", -2147483647 - 1, false,
        "insert into States (id, Name) values (-2147483648, 'Наименьшее')");
    add("integer null", "izdel", "curstate", QVariant(QMetaType::fromType<int>()));
}

void TestArchiveValues::valuesAsTheDatasetWritesThem()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(QVariant, value);
    QFETCH(bool, serverOnly);
    QFETCH(QString, before);
    TAVRELL_TEST_DB(db);
    if (serverOnly && !db.isPostgres())
        QSKIP("the embedded database keeps it as a text");
    ScriptedDialogs dialogs;
    FixedClock clock(Day);
    if (!before.isEmpty())
        db.query(before);
    QSqlQuery put(db.module()->connection());
    QVERIFY(put.prepare(QStringLiteral("update %1 set %2 = ?").arg(table, column)));
    put.addBindValue(value);
    QVERIFY2(put.exec(), qPrintable(put.lastError().text()));
    const QString key = table == QLatin1String("izdel") ? QStringLiteral("id") : QStringLiteral("rem_id,res_id");
    LostCharacters lost;
    const QByteArray expected = writtenFromDataset(table, key, lost);

    TFrmArchive frm;
    frm.ComboBox1->setCurrentIndex(int(ArchiveKind::Data));
    frm.ChunkRows = 2;  // parts that end amid the rows
    QVERIFY(frm.MakeArhiveClick());
    const QString file = QDir(db.folder()).filePath(QStringLiteral("2005_3_5/%1.csv").arg(table));
    const QByteArray written = bytesOf(file);
    QVERIFY2(written == expected, qPrintable(QStringLiteral("written:\n%1\nfrom a dataset:\n%2")
                                                 .arg(Cp1251::decode(written), Cp1251::decode(expected))));
    // What the code page lacks, by the same file and column.
    if (lost.isEmpty())
        QCOMPARE(dialogs.texts(), QStringList());
    else
        QCOMPARE(dialogs.texts(), QStringList{QStringLiteral("Архивация завершена.\r") + lost.text()});
}

QTEST_MAIN(TestArchiveValues)
#include "tst_archivevalues.moc"
