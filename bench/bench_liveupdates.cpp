// Colleagues' changes brought into an open main list of 100,000 items: another seat commits
// a batch of 100 changed rows (new items, renamed ones that move in the order, deleted ones),
// and this seat's user-interface thread applies them to the list shown in a grid: goal under
// 50 ms a batch. The time counts the rows' reading by key, their placing and the grid's
// following, not the wait for the batch to arrive.
// First on the embedded database, then on the shared server that TAVRELL_TEST_PGSERVER names
// (bench_liveupdates --server: the server alone).
// Usage: bench_liveupdates [--server] [items rounds]   (default 100000 7)
#include "BenchItems.h"
#include "core/Session.h"
#include "db/TDBGrid.h"
#include "db/TDataSet.h"
#include "storage/ChangeFeed.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {

// The other seat: its own connection, opened as the program opens its database.
class Seat {
public:
    explicit Seat(const QString &server) : m_backend(Backend::forServer(server, QStringLiteral("seat_b")))
    {
        m_backend->open();
        m_backend->execBatch(QStringLiteral("use [org_tech]"));
    }
    ~Seat()
    {
        m_backend->connection().close();
        m_backend.reset();
        QSqlDatabase::removeDatabase(QStringLiteral("seat_b"));
    }
    // A third of the rows made, a third renamed, a third deleted, in one transaction; the
    // keys of the rows it touched (a row renamed and then deleted is one).
    QSet<int> changeRows(int round, int count, QList<int> &ids, QRandomGenerator &rng)
    {
        QSet<int> touched;
        QSqlDatabase db = m_backend->connection();
        db.transaction();
        QSqlQuery q(db);
        for (int i = 0; i < count; ++i) {
            const QString name = QStringLiteral("Модель %1-%2").arg(rng.bounded(100000)).arg(round);
            if (i % 3 == 0) {
                const int id = 10000000 + round * 1000 + i;
                q.prepare(QStringLiteral("insert into izdel (id, Name, Nomer) values (?, ?, ?)"));
                q.addBindValue(id);
                q.addBindValue(name);
                q.addBindValue(QString::number(id));
                ids.append(id);
                touched.insert(id);
            } else {
                const int id = ids.takeAt(int(rng.bounded(ids.size())));
                touched.insert(id);
                if (i % 3 == 1) {
                    q.prepare(QStringLiteral("update izdel set Name = ? where id = ?"));
                    q.addBindValue(name);
                    q.addBindValue(id);
                    ids.append(id);
                } else {
                    q.prepare(QStringLiteral("delete from izdel where id = ?"));
                    q.addBindValue(id);
                }
            }
            if (!q.exec()) {
                fprintf(stderr, "seat B: %s\n", qPrintable(q.lastError().text()));
                bench::endEarly(1);
            }
        }
        db.commit();
        return touched;
    }

private:
    std::unique_ptr<Backend> m_backend;
};

// Whether the list is in the order the server gives it: by name in the program's text order,
// then by key.
bool inOrder(TDataSet &list)
{
    const TField *name = list.FieldByName(QStringLiteral("Name"));
    const TField *id = list.FieldByName(QStringLiteral("id"));
    for (int p = 1; p < list.RecordCount(); ++p) {
        const int a = list.rowIndexAt(p - 1), b = list.rowIndexAt(p);
        const int byName = Backend::compareTexts(name->valueAt(a).toString(), name->valueAt(b).toString());
        if (byName > 0 || (byName == 0 && id->valueAt(a).toInt() > id->valueAt(b).toInt()))
            return false;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    bench::Start start(argc, argv);
    if (!start.usable())
        return 0;
    const bench::Target &target = start.target;
    const int items = start.number(1, 100000);
    const int rounds = start.number(2, 7);
    const int batch = 100;
    auto module = start.database();
    QSqlDatabase db = dm->connection();
    bench::generate(db, items);
    bench::analyze(db, target);
    session().CurrentUserId = 1;

    // The main list as the program shows it: by name in the program's text order, in a grid.
    auto list = bench::equipmentList(QString());
    list->setSQL(QStringLiteral("select * from izdel\norder by %1, id")
                     .arg(TDataSet::orderTerm(list->russianCi(QStringLiteral("Name")))));
    list->setRowOrder({{QStringLiteral("Name"), true}, {QStringLiteral("id")}});
    TDataSource source(nullptr, list.get());
    TDBGrid grid;
    grid.setDataSource(&source);
    grid.resize(900, 600);
    grid.show();
    list->Open();
    list->setRecNo(list->RecordCount() / 2);
    const int current = list->FieldByName(QStringLiteral("id"))->AsInteger();

    QList<int> ids;
    {
        QSqlQuery q(db);
        q.exec(QStringLiteral("select id from izdel where id <> %1").arg(current));
        while (q.next())
            ids.append(q.value(0).toInt());
    }
    Seat seatB(target.name);
    const std::unique_ptr<ChangeFeed> feed = dm->backend().watchChanges();
    QList<RowChange> changes;
    QObject::connect(feed.get(), &ChangeFeed::arrived, [&](const QList<RowChange> &c) { changes += c; });
    // Lets the events of `ms` come (a server's notices), or until the first batch has come.
    auto wait = [&](int ms, bool untilArrived) {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < ms && !(untilArrived && !changes.isEmpty()))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    QRandomGenerator rng(5);
    QList<double> times;
    bool right = true;
    for (int r = 0; r < rounds; ++r) {
        const QSet<int> touched = seatB.changeRows(r, batch, ids, rng);
        feed->poll();
        wait(3000, true);
        if (changes.isEmpty()) {
            fprintf(stderr, "nothing arrived\n");
            bench::endEarly(1);
        }
        wait(100, false);  // a batch whose notices came in parts
        const QList<RowChange> batchChanges = ChangeFeed::lastOfEach(std::exchange(changes, {}));
        QElapsedTimer t;
        t.start();
        const int changed = TDataSet::applyChanges(list->ConnectionName(), batchChanges);
        QCoreApplication::processEvents();  // the grid's own work on what it heard
        times.append(t.nsecsElapsed() / 1e6);
        right = right && changed == touched.size() && list->RecordCount() == ids.size() + 1 &&
                list->FieldByName(QStringLiteral("id"))->AsInteger() == current &&
                grid.currentIndex().row() == list->RecNo() - 1 && inOrder(*list);
    }
    std::sort(times.begin(), times.end());
    printf("items: %d, rounds: %d, a batch: %d rows (a third new, renamed, deleted)\n", items, rounds, batch);
    printf("a batch applied, best:             %7.1f ms\n", times.first());
    printf("a batch applied, median:           %7.1f ms\n", times.at(times.size() / 2));
    printf("a batch applied, worst:            %7.1f ms (goal < 50)\n", times.last());
    printf("rows, order and current row right: %s\n", right ? "yes" : "NO");
    list.reset();
    db = QSqlDatabase();
    module.reset();
    return start.end(right ? 0 : 1);
}
