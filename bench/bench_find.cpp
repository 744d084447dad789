// Speed of the search window over a large equipment list, one keystroke at a time, measured
// in one run:
//   - a one-word, a two-word and a no-match search, each as the first keystroke of its text,
//     against a plain memmem and a plain QByteArrayMatcher scan of every word over the same
//     folded text held in one buffer (goal: at most 4 times the faster scan, under 20 ms);
//   - a keystroke that adds to the last text (it searches the last results only);
//   - the whole keystroke in the window (results listed, the list moved to the first match);
//   - folding the list once (the first search after the list is read or sorted);
//   - the results equal those of upper-casing every field of every record again;
//   - the longest the event loop stalls while the search window is opened on a list that has
//     just been read and typed in at once, and typed in again after the list is sorted, read
//     again and a row edited, every step driven through the event loop (goal: at most 100 ms).
// First on the embedded database, then on the shared server that TAVRELL_TEST_PGSERVER names
// (bench_find --server: the server alone), with the same goals; there the list's first read
// is also put against a libpq loop reading every value as text.
// Usage: bench_find [--server] [items]   (default 100000)
#include "BenchItems.h"
#include "admin/find.h"
#include "admin/findindex.h"
#include "core/Seams.h"
#include "storage/Backend.h"

#include <QByteArrayMatcher>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSqlQuery>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>

namespace {

// The best of a few runs, in milliseconds.
double best(const std::function<void()> &fn, int runs = 7)
{
    double b = 1e18;
    QElapsedTimer t;
    for (int i = 0; i < runs; ++i) {
        t.start();
        fn();
        b = std::min(b, t.nsecsElapsed() / 1e6);
    }
    return b;
}

qsizetype scanMemmem(const QByteArray &buf, const QByteArray &word)
{
    qsizetype hits = 0;
    const char *b = buf.constData();
    const size_t n = size_t(buf.size());
    size_t from = 0;
    while (from < n) {
        const void *hit = memmem(b + from, n - from, word.constData(), size_t(word.size()));
        if (!hit)
            break;
        ++hits;
        from = size_t(static_cast<const char *>(hit) - b) + size_t(word.size());
    }
    return hits;
}

qsizetype scanMatcher(const QByteArray &buf, const QByteArrayMatcher &m)
{
    qsizetype hits = 0;
    qsizetype from = 0;
    while ((from = m.indexIn(buf, from)) >= 0) {
        ++hits;
        from += m.pattern().size();
    }
    return hits;
}

bool same(const QVector<FindResult> &a, const QVector<FindResult> &b)
{
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i)
        if (a[i].id != b[i].id || a[i].fields != b[i].fields)
            return false;
    return true;
}

// The longest gap between the ticks of a timer that asks to tick every 2 ms: how long the
// event loop did not answer. A step that reads the list again from the database is the
// list's own work: its gap is measured apart.
class StallMeter {
public:
    StallMeter()
    {
        m_tick.setTimerType(Qt::PreciseTimer);
        m_tick.setInterval(2);
        QObject::connect(&m_tick, &QTimer::timeout, [this] { note(); });
        m_clock.start();
        m_last = m_clock.nsecsElapsed();
        m_lastCpu = threadCpu();
        m_tick.start();
    }
    void note()
    {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 cpu = threadCpu();
        const double gap = (now - m_last) / 1e6;
        busiest = std::max(busiest, (cpu - m_lastCpu) / 1e6);
        if (gap > longest) {
            longest = gap;
            longestCpu = (cpu - m_lastCpu) / 1e6;
            where = step;
        }
        m_last = now;
        m_lastCpu = cpu;
        stepLongest = std::max(stepLongest, gap);
    }
    // Runs work that is not the search's own; its time is left out of the gaps.
    double apart(const std::function<void()> &fn)
    {
        note();
        QElapsedTimer t;
        t.start();
        fn();
        const double e = t.nsecsElapsed() / 1e6;
        m_last = m_clock.nsecsElapsed();
        m_lastCpu = threadCpu();
        return e;
    }
    // The time this thread had the processor: the machine may be busy with others.
    static qint64 threadCpu()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    }
    double longest = 0, longestCpu = 0, stepLongest = 0;
    // The most processor time the program spent between two ticks (others may hold the
    // processor too on a busy machine, which the gaps include).
    double busiest = 0;
    QString step, where;

private:
    QTimer m_tick;
    QElapsedTimer m_clock;
    qint64 m_last = 0, m_lastCpu = 0;
};

// Posts a key press and release to the text box, as the window system delivers them.
void postKey(QWidget *to, int key, const QString &text)
{
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
    QCoreApplication::postEvent(to, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
}

// Runs the event loop until `done` or `ms` have passed.
void spin(const std::function<bool()> &done, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

}  // namespace

int main(int argc, char **argv)
{
    bench::Start start(argc, argv);
    if (!start.usable())
        return 0;
    const bench::Target &target = start.target;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const int items = start.number(1, 100000);
    auto module = start.database();
    QSqlDatabase db = dm->connection();
    bench::generate(db, items);
    {
        // Longer notes and the service dates on part of the list, as a register that has been
        // kept for years has them.
        QSqlQuery u(db);
        u.exec(QStringLiteral("update izdel set Info = 'Замена фотобарабана, картридж Canon C-EXV 14; акт №' || id "
                              "|| ' передан в бухгалтерию' where id % 7 = 1"));
        u.exec(QStringLiteral(
            "update izdel set Info = 'Toner low. Ремонт узла подачи бумаги, лоток 2' where id % 11 = 3"));
        u.exec(QStringLiteral("update izdel set D_pred = D_vup, D_sled = D_vup where id % 4 = 0"));
    }
    bench::analyze(db, target);
    dm->TblStates->Open();
    dm->TblOtdel->Open();
    auto qry = bench::equipmentList(QString());
    QElapsedTimer t;
    t.start();
    qry->Open();
    const double firstRead = t.nsecsElapsed() / 1e6;
    const QVector<bench::Floor> floors = bench::floors(db, target);
    const QVector<double> bareReading = bench::floorTimes(floors, 3, qry->SQL());

    FindIndex *index = FindIndex::of(qry.get());
    t.start();
    index->prepare();
    const double foldingCold = t.nsecsElapsed() / 1e6;
    // Once more with the rows as the list holds them after a first look (dates converted).
    emit qry->allRowsChanged();
    t.start();
    index->prepare();
    const double folding = t.nsecsElapsed() / 1e6;
    const QByteArray &buf = index->buffer();

    struct Case {
        const char *name, *text;
    };
    const Case cases[] = {
        {"one word", "laserj"},
        {"two words", "hp принтер"},
        {"no match", "юпитер"},
    };
    bool ok = true;
    printf("items:                     %d (folded text %.1f MB)\n", qry->RecordCount(), buf.size() / 1048576.0);
    printf("reading the list:          %.1f ms (%s; the list's own work)\n", firstRead,
           bench::ratios(firstRead, bareReading, floors).constData());
    printf("folding the list once:     %.1f ms (%.1f ms the first time after reading)\n", folding, foldingCold);
    printf("%-10s %8s %9s %9s %9s %9s %9s %6s\n", "search", "results", "ours ms", "memmem", "matcher", "x memmem",
           "x matcher", "goal");
    for (const Case &c : cases) {
        const QStringList words = FindIndex::words(QString::fromUtf8(c.text));
        QVector<FindResult> ours;
        const double tOurs = best([&] {
            index->forgetLastSearch();
            ours = index->search(words);
        });
        qsizetype hits = 0;
        const double tMemmem = best([&] {
            for (const QString &w : words)
                hits += scanMemmem(buf, w.toUtf8());
        });
        QList<QByteArrayMatcher> matchers;
        for (const QString &w : words)
            matchers << QByteArrayMatcher(w.toUtf8());
        const double tMatcher = best([&] {
            for (const QByteArrayMatcher &m : matchers)
                hits += scanMatcher(buf, m);
        });
        const double limit = std::min(tMemmem, tMatcher);
        const bool met = tOurs <= 4 * limit && tOurs < 20;
        ok = ok && met;
        printf("%-10s %8d %9.2f %9.2f %9.2f %9.2f %9.2f %6s\n", c.name, int(ours.size()), tOurs, tMemmem, tMatcher,
               tOurs / tMemmem, tOurs / tMatcher, met ? "met" : "MISSED");
        t.start();
        const QVector<FindResult> walked = FindIndex::searchByWalking(*qry, words);
        const double tWalk = t.nsecsElapsed() / 1e6;
        const bool equal = same(ours, walked);
        ok = ok && equal;
        printf("           upper-casing every field again: %.1f ms, results %s\n", tWalk,
               equal ? "equal" : "DIFFERENT");
    }

    // Typing on: each keystroke adds a letter to the last text.
    const QStringList typed{"h", "hp", "hp ", "hp п", "hp пр", "hp при"};
    double worstTyping = 0;
    index->forgetLastSearch();
    for (const QString &text : typed) {
        t.start();
        const QVector<FindResult> r = index->search(FindIndex::words(text));
        const double e = t.nsecsElapsed() / 1e6;
        worstTyping = std::max(worstTyping, e);
        printf("typing \"%s\": %.2f ms, %d results (%s)\n", qPrintable(text), e, int(r.size()),
               index->lastScan() == FindIndex::Scan::Narrowed ? "last results only" : "whole text");
    }

    // The whole keystroke in the window: listed, counted, the list moved.
    TFrmFind window;
    window.setDataSet(qry.get());
    int round = 0;
    for (const Case &c : cases) {
        // Until every result is listed: the slices after the first come from the event loop.
        const double e = best(
            [&] {
                window.Edit1->setText(QString::fromUtf8(c.text) +
                                      QString(++round % 2 ? QStringLiteral(" ") : QString()));
                while (index->searching())
                    QCoreApplication::processEvents();
                index->forgetLastSearch();
            },
            5);
        printf("window keystroke, %-10s %.2f ms (%d listed)\n", c.name, e, window.ListItems->rowCount());
    }
    // After a sort every row is read again: the list is folded anew in slices while the
    // program waits for the user; a search before the end folds the rest at once.
    qry->setSQL(QStringLiteral("select * from izdel\norder by 3"));
    qry->Close();
    qry->Open();
    QElapsedTimer total, slice;
    total.start();
    double longest = 0;
    while (!index->isBuilt()) {
        slice.start();
        QCoreApplication::processEvents();
        longest = std::max(longest, slice.nsecsElapsed() / 1e6);
    }
    printf("folding after a sort, while waiting: %.0f ms in all, the longest slice %.1f ms\n",
           total.nsecsElapsed() / 1e6, longest);
    qry->Close();
    qry->Open();
    t.start();
    index->search(FindIndex::words(QStringLiteral("hp")));
    printf("a search at once after a sort (folds everything first): %.1f ms\n", t.nsecsElapsed() / 1e6);

    // The search window as the program uses it: opened on a list just read, typed in at once,
    // then as the list is sorted, read again and edited.
    {
        auto list = bench::equipmentList(QString());
        double reading = 0;
        StallMeter meter;
        meter.apart([&] { list->Open(); });
        TFrmFind *w = nullptr;
        FindIndex *listIndex = FindIndex::of(list.get());
        // About 8 keys a second, each posted as the window system delivers it; '<' is Backspace.
        auto type = [&](const QString &keys) {
            for (int i = 0; i < keys.size(); ++i)
                QTimer::singleShot(i * 120, w->Edit1, [w, k = keys[i]] {
                    if (k == QLatin1Char('<'))
                        postKey(w->Edit1, Qt::Key_Backspace, QString());
                    else
                        postKey(w->Edit1, k.toUpper().unicode(), QString(k));
                });
        };
        struct Step {
            const char *name;
            QString keys;
            std::function<void()> act;
        };
        const Step steps[] = {
            {"opening the window, a key", QStringLiteral("h"),
             [&] {
                 ShowFindWindow(list.get());
                 w = FindWindow();
             }},
            {"typing on", QStringLiteral("p пр"), nullptr},
            {"sorted, a key at once", QStringLiteral("и"),
             [&] {
                 reading += meter.apart([&] {
                     list->Close();
                     list->setSQL(QStringLiteral("select * from izdel\norder by 4"));
                     list->Open();
                 });
             }},
            {"read again, keys at once", QStringLiteral("<<"),
             [&] { reading += meter.apart([&] { list->Requery(); }); }},
            {"a row edited, a key at once", QStringLiteral("р"),
             [&] {
                 list->setRecNo(list->RecordCount() / 2);
                 list->Edit();
                 list->FieldByName(QStringLiteral("Name"))->setValue(QStringLiteral("HP принтер, правка"));
                 list->Post();
             }},
        };
        printf("the search window on a list just read, every step through the event loop:\n");
        int keysSeen = 0;
        QMetaObject::Connection counting;
        for (const Step &s : steps) {
            meter.step = QString::fromUtf8(s.name);
            meter.stepLongest = 0;
            QElapsedTimer t;
            t.start();
            const int keysBefore = keysSeen;
            bool acted = false;
            QTimer::singleShot(0, [&] {
                if (s.act)
                    s.act();
                if (!counting)
                    counting = QObject::connect(w->Edit1, &QLineEdit::textChanged, [&] { ++keysSeen; });
                type(s.keys);
                acted = true;
            });
            // Until every key is in and the search and the folding in the background are over.
            spin([&] {
                return acted && keysSeen >= keysBefore + s.keys.size() && !listIndex->searching() &&
                       listIndex->isBuilt();
            });
            printf("  %-28s longest stall %6.1f ms, all done in %6.0f ms, %d listed\n", s.name, meter.stepLongest,
                   t.nsecsElapsed() / 1e6, w->ListItems->rowCount());
        }
        const QVector<FindResult> walked = FindIndex::searchByWalking(*list, FindIndex::words(w->Edit1->text()));
        const bool equal = same(w->ListItems->results(), walked);
        const bool met = meter.longest <= 100;
        ok = ok && equal && met;
        printf("longest stall of the event loop, opening the window to the last keystroke: %.1f ms (%s; %.1f ms of it "
               "on the processor), goal at most 100 ms: %s\n",
               meter.longest, qPrintable(meter.where), meter.longestCpu, met ? "met" : "MISSED");
        printf("  the most processor time between two ticks: %.1f ms\n", meter.busiest);
        printf("  (reading the list from the database, the list's own work, left out: %.0f ms)\n", reading);
        printf("  the last text \"%s\": %d listed, results %s\n", qPrintable(w->Edit1->text()),
               w->ListItems->rowCount(), equal ? "equal" : "DIFFERENT");
        DestroyFindWindow();
    }

    qry.reset();
    db = QSqlDatabase();
    module.reset();
    printf("%s\n", ok ? "all goals met, results equal" : "GOAL MISSED OR RESULTS DIFFER");
    return start.end(ok ? 0 : 1);
}
