// Two seats on one database: what seat B commits shows in seat A's open lists within two
// seconds, row by row, with A's cursor, A's edit and A's lookups as a user expects them.
#include "Colleague.h"
#include "LoggedIn.h"
#include "TestSupport.h"
#include "db/TDBGrid.h"
#include "db/TDataSet.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

// Seat A logged in on a fresh database of the test's backend, seat B opened beside it as the
// program opens its database.
#define TWO_SEATS(db, seatB)                                                                                           \
    TAVRELL_TEST_DB(db);                                                                                               \
    const auto user = LoggedIn::as("A", 1).scoped();                                                                   \
    OtherSeat seatB(db);                                                                                               \
    QVERIFY2(seatB.error().isEmpty(), qPrintable(seatB.error()))

namespace {

// The register as the main list reads it: by name in the program's text order, then by key.
std::unique_ptr<TDataSet> itemsByName(const QString &where = QString())
{
    std::unique_ptr<TDataSet> t = TestDb::itemTable();
    t->setSQL(QStringLiteral("select * from izdel%1\norder by %2, id")
                  .arg(where.isEmpty() ? QString() : QStringLiteral(" where ") + where,
                       TDataSet::orderTerm(t->russianCi(QStringLiteral("Name")))));
    t->setUpdateTable(QStringLiteral("izdel"));
    t->setKeyFields({QStringLiteral("id")});
    t->setRowOrder({{QStringLiteral("Name"), true}, {QStringLiteral("id")}});
    return t;
}

QStringList names(TDataSet &ds)
{
    QStringList out;
    for (int p = 0; p < ds.RecordCount(); ++p) {
        TDataSet::ActiveRow row(&ds, ds.rowIndexAt(p));
        out << ds.FieldByName(QStringLiteral("Name"))->AsString();
    }
    return out;
}

int currentId(TDataSet &ds) { return ds.FieldByName(QStringLiteral("id"))->AsInteger(); }

// This seat follows its colleagues from now on; what arrives, batch by batch.
std::unique_ptr<QSignalSpy> followColleagues()
{
    dm->watchColleagues();
    return std::make_unique<QSignalSpy>(dm, &Tdm::colleagueChanges);
}

// Waits for the next batch of seat B's changes to reach this seat; how many rows it had.
int arrived(QSignalSpy &spy)
{
    if (spy.isEmpty() && !spy.wait(2000))
        return 0;
    QTest::qWait(50);  // the deferred reads of an edit that ended
    return spy.takeFirst().at(0).toInt();
}

}  // namespace

class TestLiveUpdates : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void rowsTakeTheirPlaces_data() { addBackendCases(); }
    void rowsTakeTheirPlaces();
    void currentRowKeptOrNeighbour_data();
    void currentRowKeptOrNeighbour();
    void editInProgressIsNotReplaced_data();
    void editInProgressIsNotReplaced();
    void textTypedInTheGridStays_data();
    void textTypedInTheGridStays();
    void lookupsAndConditionsFollow_data() { addBackendCases(); }
    void lookupsAndConditionsFollow();
    void heldBackWhileHidden_data() { addBackendCases(); }
    void heldBackWhileHidden();
};

void TestLiveUpdates::rowsTakeTheirPlaces()
{
    TWO_SEATS(db, seatB);
    std::unique_ptr<TDataSet> items = itemsByName();
    TDataSource source(nullptr, items.get());
    TDBGrid grid;
    grid.setDataSource(&source);
    items->Open();
    QVERIFY(items->Locate(QStringLiteral("id"), 102));
    const auto spy = followColleagues();

    // A new item, one renamed so that it moves, one deleted: each where the order puts it.
    COLLEAGUE_RUNS(seatB, QStringLiteral("insert into izdel (id, Name) values (150, 'brother HL')"));
    COLLEAGUE_RUNS(seatB, QStringLiteral("update izdel set Name = 'Amstrad' where id = 106"));
    COLLEAGUE_RUNS(seatB, QStringLiteral("delete from izdel where id = 104"));
    QCOMPARE(arrived(*spy), 3);
    QCOMPARE(names(*items), (QStringList{"Amstrad", "brother HL", "Canon 5530 D", "Canon FC 336", "HP deskjet 1220",
                                         "HP LaserJet 5100", "HP ScanJet 3690C"}));
    QCOMPARE(currentId(*items), 102);
    // The grid shows the same rows, on the same current row.
    QCOMPARE(grid.model()->rowCount(), 7);
    QCOMPARE(grid.currentIndex().row(), items->RecNo() - 1);
    QCOMPARE(grid.model()->index(1, 1).data().toString(), QStringLiteral("brother HL"));

    // A change of a column the list is not ordered by stays where it is.
    COLLEAGUE_RUNS(seatB, QStringLiteral("update izdel set Nomer = '777' where id = 101"));
    QCOMPARE(arrived(*spy), 1);
    QVERIFY(items->Locate(QStringLiteral("id"), 101));
    QCOMPARE(items->RecNo(), 5);
    QCOMPARE(items->FieldByName(QStringLiteral("Nomer"))->AsString(), QStringLiteral("777"));
}

void TestLiveUpdates::currentRowKeptOrNeighbour_data()
{
    addBackendColumn();
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("position");
    // Current: "Epson Perfection 1270" (104), third of seven.
    const QList<std::tuple<const char *, const char *, int, int>> cases = {
        {"renamed, moves last", "update izdel set Name = 'Zebra' where id = 104", 104, 7},
        {"a row before it goes", "delete from izdel where id = 107", 104, 2},
        {"a row before it comes", "insert into izdel (id, Name) values (151, 'Acer')", 104, 4},
        {"deleted: the next one", "delete from izdel where id = 104", 101, 3},
    };
    for (const auto &[name, change, current, position] : cases)
        addBackendCase(name, [&, change = change, current = current, position = position](QTestData &row) {
            row << QString::fromUtf8(change) << current << position;
        });
}

void TestLiveUpdates::currentRowKeptOrNeighbour()
{
    QFETCH(QString, change);
    QFETCH(int, current);
    QFETCH(int, position);
    TWO_SEATS(db, seatB);
    std::unique_ptr<TDataSet> items = itemsByName();
    items->Open();
    QVERIFY(items->Locate(QStringLiteral("id"), 104));
    int scrolled = 0;
    items->AfterScroll = [&](TDataSet &) { ++scrolled; };
    const auto spy = followColleagues();

    COLLEAGUE_RUNS(seatB, change);
    QCOMPARE(arrived(*spy), 1);
    QCOMPARE(currentId(*items), current);
    QCOMPARE(items->RecNo(), position);
    // Only a cursor that had to leave its row tells the window it moved.
    QCOMPARE(scrolled, current == 104 ? 0 : 1);
}

void TestLiveUpdates::editInProgressIsNotReplaced_data()
{
    addBackendColumn();
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("nameAfter");
    QTest::addColumn<QString>("numberAfter");
    const QList<std::tuple<const char *, const char *, bool, const char *, const char *>> cases = {
        {"B changed another column", "update izdel set Nomer = '999' where id = 105", false, "HP ScanJet A", "999"},
        {"B changed the same column", "update izdel set Name = 'HP B' where id = 105", true, "HP B", "1.23568e+006"},
        {"B deleted the row", "delete from izdel where id = 105", true, "", ""},
    };
    for (const auto &[name, change, refused, nameAfter, numberAfter] : cases)
        addBackendCase(name, [&, change = change, refused = refused, nameAfter = nameAfter,
                              numberAfter = numberAfter](QTestData &row) {
            row << QString::fromUtf8(change) << refused << QString::fromUtf8(nameAfter)
                << QString::fromUtf8(numberAfter);
        });
}

void TestLiveUpdates::editInProgressIsNotReplaced()
{
    QFETCH(QString, change);
    QFETCH(bool, refused);
    QFETCH(QString, nameAfter);
    QFETCH(QString, numberAfter);
    TWO_SEATS(db, seatB);
    std::unique_ptr<TDataSet> items = itemsByName();
    items->Open();
    const auto spy = followColleagues();
    QVERIFY(items->Locate(QStringLiteral("id"), 105));
    items->Edit();
    items->FieldByName(QStringLiteral("Name"))->setValue(QStringLiteral("HP ScanJet A"));

    COLLEAGUE_RUNS(seatB, change);
    QCOMPARE(arrived(*spy), 1);
    // What A typed stays before him, in editing.
    QCOMPARE(items->State(), DataSetState::Edit);
    QCOMPARE(currentId(*items), 105);
    QCOMPARE(items->FieldByName(QStringLiteral("Name"))->AsString(), QStringLiteral("HP ScanJet A"));
    QCOMPARE(items->FieldByName(QStringLiteral("Nomer"))->AsString(), QStringLiteral("1.23568e+006"));

    // His post meets the check as ever: refused only for B's change of what he changed.
    bool wasRefused = false;
    try {
        items->Post();
    } catch (const DbError &) {
        wasRefused = true;
        items->Cancel();
    }
    QCOMPARE(wasRefused, refused);
    // Once the edit has ended, B's change shows.
    QTest::qWait(50);
    if (nameAfter.isEmpty()) {
        QVERIFY(!items->Locate(QStringLiteral("id"), 105));
        QCOMPARE(items->RecordCount(), 6);
        return;
    }
    QVERIFY(items->Locate(QStringLiteral("id"), 105));
    QCOMPARE(items->FieldByName(QStringLiteral("Name"))->AsString(), nameAfter);
    QCOMPARE(items->FieldByName(QStringLiteral("Nomer"))->AsString(), numberAfter);
}

void TestLiveUpdates::textTypedInTheGridStays_data()
{
    addBackendColumn();
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("refused");
    // The grid's cell editor is open on the name of 105, with a text typed and not yet stored.
    const QList<std::tuple<const char *, const char *, bool>> cases = {
        {"B changed its number", "update izdel set Nomer = '999' where id = 105", false},
        {"B changed its name", "update izdel set Name = 'HP B' where id = 105", true},
        {"B renamed its department", "update otdel set Name = 'Администрация' where id = 11", false},
    };
    for (const auto &[name, change, refused] : cases)
        addBackendCase(name, [&, change = change, refused = refused](QTestData &row) {
            row << QString::fromUtf8(change) << refused;
        });
}

void TestLiveUpdates::textTypedInTheGridStays()
{
    QFETCH(QString, change);
    QFETCH(bool, refused);
    TWO_SEATS(db, seatB);
    std::unique_ptr<TDataSet> items = itemsByName();
    TDataSource source(nullptr, items.get());
    TDBGrid grid;
    grid.setDataSource(&source);
    grid.show();
    items->Open();
    const auto spy = followColleagues();
    QVERIFY(items->Locate(QStringLiteral("id"), 105));
    const QModelIndex name = grid.model()->index(items->RecNo() - 1, 1);
    grid.setCurrentIndex(name);
    grid.edit(name);
    auto *editor = qobject_cast<QLineEdit *>(grid.openEditor());
    QVERIFY(editor);
    editor->setText(QStringLiteral("HP ScanJet A"));

    COLLEAGUE_RUNS(seatB, change);
    QCOMPARE(arrived(*spy), 1);
    // The open editor keeps what was typed, on its row.
    QCOMPARE(qobject_cast<QLineEdit *>(grid.openEditor()), editor);
    QCOMPARE(editor->text(), QStringLiteral("HP ScanJet A"));
    QCOMPARE(currentId(*items), 105);
    // Stored and posted, it meets the check: refused only for B's change of the name.
    bool wasRefused = false;
    try {
        items->CheckBrowseMode();
    } catch (const DbError &) {
        wasRefused = true;
    }
    QCOMPARE(wasRefused, refused);
    if (!refused)
        QCOMPARE(db.scalar(QStringLiteral("select Name from izdel where id = 105")).toString(),
                 QStringLiteral("HP ScanJet A"));
}

void TestLiveUpdates::lookupsAndConditionsFollow()
{
    TWO_SEATS(db, seatB);
    // The department "Плановый" (13) holds 101, 104 and 107.
    std::unique_ptr<TDataSet> planning = itemsByName(QStringLiteral("otdel = 13"));
    planning->Open();
    QCOMPARE(names(*planning), (QStringList{"Canon FC 336", "Epson Perfection 1270", "HP deskjet 1220"}));
    const auto spy = followColleagues();

    // Renamed, the department shows its new name; an item moved out goes, one moved in comes.
    COLLEAGUE_RUNS(seatB, QStringLiteral("update otdel set Name = 'Планово-экономический' where id = 13"));
    COLLEAGUE_RUNS(seatB, QStringLiteral("update izdel set otdel = 12 where id = 104"));
    COLLEAGUE_RUNS(seatB, QStringLiteral("update izdel set otdel = 13 where id = 102"));
    QCOMPARE(arrived(*spy), 3);
    QCOMPARE(names(*planning), (QStringList{"Canon FC 336", "HP deskjet 1220", "HP LaserJet 5100"}));
    QVERIFY(planning->Locate(QStringLiteral("id"), 102));
    QCOMPARE(planning->FieldByName(QStringLiteral("Отдел"))->DisplayText(), QStringLiteral("Планово-экономический"));
}

void TestLiveUpdates::heldBackWhileHidden()
{
    TWO_SEATS(db, seatB);
    std::unique_ptr<TDataSet> items = itemsByName();
    items->Open();
    const auto spy = followColleagues();
    dm->setShowColleagueChanges(false);

    COLLEAGUE_RUNS(seatB, QStringLiteral("delete from izdel where id = 104"));
    QTest::qWait(1200);
    QVERIFY(spy->isEmpty());
    QCOMPARE(items->RecordCount(), 7);
    dm->setShowColleagueChanges(true);
    QCOMPARE(arrived(*spy), 1);
    QCOMPARE(items->RecordCount(), 6);
    dm->setShowColleagueChanges(true);  // nothing more to bring
    QVERIFY(spy->isEmpty());
}

QTEST_MAIN(TestLiveUpdates)
#include "tst_liveupdates.moc"
