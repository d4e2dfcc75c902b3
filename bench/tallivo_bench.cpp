// The benchmark of the period views: makes (or reuses) a large ledger and times, for a month,
// a year, a day and a twenty-year range, what the main window's refresh reads (step by step,
// warm on one connection and cold on fresh connections with the file out of the page cache),
// next to the same statements bare and to the old ways; then the real main window offscreen,
// from the period button until the views are filled, with the longest stall of its thread.
// Speed targets are checked here, never in the tests.
//
//   tallivo_bench [folder] [--entries N] [--runs N] [--cold-runs N] [--account N] [--plans]
//                 [--regenerate] [--no-backup] [--no-window] [--saves N] [--drop-caches]
//   tallivo_bench [folder] --diary [--runs N]
//   tallivo_bench [folder] --import [--entries N] [--runs N] [--account N]
//
// Before the views it times a backup of the account and a restore of that set (in a child
// process), next to a bare sqlcipher_export of the whole ledger.

#include "backupbench.h"
#include "benchdiary.h"
#include "benchimport.h"
#include "benchledger.h"
#include "benchutil.h"
#include "coldcache.h"
#include "windowbench.h"

#include "core/dates.h"
#include "ledger/categorystats.h"
#include "ledger/chartbuckets.h"
#include "ledger/dailytotals.h"
#include "ledger/entries.h"
#include "ledger/items.h"
#include "ledger/ledgercheck.h"
#include "ledger/period.h"
#include "ledger/periodloader.h"
#include "ledger/recordlines.h"
#include "ledger/recordquery.h"
#include "report/recordreport.h"
#include "storage/database.h"
#include "storage/datamodule.h"
#include "storage/schema.h"

#include <sqlcipher/sqlite3.h>

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

// The parsed command-line settings. The defaults here are what parseOptions keeps when an option
// is absent, and a window child gets the relevant ones passed on by runWindowChild.
struct Options
{
    QString folder = QStringLiteral("/tmp/tallivo-bench");
    BenchLedgerSpec params;
    int runs = 7;
    int account = 1;
    bool plans = false;
    bool regenerate = false;
    bool diary = false;
    bool importBills = false;
    // backup and window start on and are turned off by --no-backup and --no-window.
    bool backup = true;
    int coldRuns = 5;
    bool globalDrop = false; // drop the whole page cache, not just the ledger file's
    bool window = true;
    int saves = 200;
    QString windowChild; // the scenario a child process runs in the window
    QString windowOut;   // where the child writes its figures
};

// ------------------------------------------------------------------ timing

long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss; // kilobytes on Linux
}

// ------------------------------------------------------------------ statements of the views

// A statement over the period stepped through with nothing built from its rows: the database's
// own share of a step.
void stepThrough(Database &db, const QString &sql, const QVariantList &leading, const PeriodFilter &f)
{
    // prepareOverPeriod gets the leading values, here the kind, together with the filter. Summing
    // the last column of each row into the sink forces every row to be stepped and keeps the loop
    // from being discarded.
    qint64 acc = 0;
    Statement s = prepareOverPeriod(db, sql, leading, f);
    while (s.next())
        acc += s.int64(s.columnCount() - 1);
    g_sink = g_sink + acc;
}

QString monthBucketsSql()
{
    // The bare form of a month chart's buckets, one sum per day. Its placeholders are oID, type, y
    // and m in that order, which is the order warm()'s bucketValues and printPlans bind.
    return QStringLiteral("select d, sum(je) from main_t where oID=? and type=? and y=? and m=? group by d");
}

QString yearBucketsSql()
{
    // The year form, one sum per month. It has three placeholders, oID, type and y, so no month is
    // bound.
    return QStringLiteral("select m, sum(je) from main_t where oID=? and type=? and y=? group by m");
}

// The bare per-item sums: SUM ... GROUP BY on the period's index, no names joined, nothing built.
QString bareItemsSql(const PeriodFilter &f)
{
    // The type placeholder precedes the filter's SQL, so callers pass the kind as the leading
    // value.
    return QStringLiteral("select xmID, sum(je) from main_t where type=?") + f.sql() +
           QStringLiteral(" group by xmID");
}

// The charts as the old program filled them: one sum statement per bucket and kind, each
// prepared, run and closed on its own.
void oldMonthChart(Database &db, int year, int month, int userId)
{
    qint64 acc = 0;
    // For June this gives 30 days, so 2 x 30 = 60 statements; the year form runs 2 x 12 = 24, as
    // the table's row label says.
    const int days = DaysInMonth(year, month);
    for (int kind : {1, 2}) {
        for (int day = 1; day <= days; ++day) {
            // The statement is prepared inside the loop, so the timing includes one prepare and
            // one close per bucket.
            Statement s(
                db, QStringLiteral("select sum(je) as zje from main_t where type=? and  y=? and d=? and m=?"
                                   " and oid=?"));
            s.bind(1, kind).bind(2, year).bind(3, day).bind(4, month).bind(5, userId);
            // Only the first row is read, since a sum without grouping returns a single row.
            if (s.next())
                acc += s.int64(0);
        }
    }
    g_sink = g_sink + acc;
}

void oldYearChart(Database &db, int year, int userId)
{
    qint64 acc = 0;
    for (int kind : {1, 2}) {
        for (int month = 1; month <= 12; ++month) {
            Statement s(
                db,
                QStringLiteral("select sum(je) as zje from main_t where type=? and  y=? and m=? and  oid=?"));
            s.bind(1, kind).bind(2, year).bind(3, month).bind(4, userId);
            if (s.next())
                acc += s.int64(0);
        }
    }
    g_sink = g_sink + acc;
}

// The index a statement's plan searches main_t with.
QString indexOf(Database &db, const QString &sql, const QVariantList &values)
{
    // Scans the plan's detail lines for the first step that names main_t and an index, and returns
    // the word after "INDEX ". For example, "SEARCH main_t USING INDEX ix_main_ymd (...)" gives
    // ix_main_ymd. It returns "?" when no step names an index, as for a full scan.
    Statement s(db, QStringLiteral("explain query plan ") + sql);
    s.bindAll(values);
    while (s.next()) {
        const QString step = s.text(3);
        const int at = step.indexOf(QLatin1String("INDEX "));
        if (step.contains(QLatin1String("main_t")) && at >= 0)
            return step.mid(at + 6).section(QLatin1Char(' '), 0, 0);
    }
    return QStringLiteral("?");
}

// ------------------------------------------------------------------ one period

struct Scenario
{
    // label is printed in the plans header. chartYear and chartMonth select the chart buckets,
    // which only the month and year filters use.
    const char *label;
    PeriodFilter filter;
    int chartYear = 0;
    int chartMonth = 0;
    // Bundles the filter with the chart year and month, in the form readPeriod takes.
    PeriodRequest request() const { return {filter, chartYear, chartMonth}; }
};

// What a refresh reads (off the window's thread) and what the window then does with the report.
enum Step {
    // The order matters: readsLedger counts everything up to WholeReadShared as reading the
    // ledger, and kStepNames and the Result arrays are indexed by these values.
    DaysIncome,
    DaysExpense,
    ItemsIncome,
    ItemsExpense,
    ReportShapes,
    Buckets,
    WholeRead,
    WholeReadShared,
    ReportLayout,
    FirstPageLines,
    FirstPagePaint,
    LastPageLines,
    StepCount
};

// Indexed by Step; the warm table prints the rows in this order, and the cold table prints the
// subset that readsLedger picks.
const char *const kStepNames[StepCount] = {
    "per-date sums, income (1 stmt)", "per-date sums, expense (1 stmt)", "per-item stats, income",
    "per-item stats, expense",        "report shapes (both kinds)",      "chart buckets (2 stmts)",
    "whole read (readPeriod)",        "  the same on 4 connections",     "report layout (expense)",
    "first page: its lines read",     "first page: painted (QImage)",    "last page: its lines read",
}; // one per line

// Steps that read the ledger: the ones timed cold as well.
bool readsLedger(int step)
{
    // The steps from ReportLayout through FirstPagePaint are left out of the cold runs; with these
    // enum values, that is indexes 8 to 10.
    return step <= WholeReadShared || step == FirstPageLines || step == LastPageLines;
}

// One scenario's timings. step[] is meaningful only where ran[] is set. cold() fills only the
// ledger-reading steps, bareItems and oldReportRead, and the other fields stay at zero.
struct Result
{
    double step[StepCount] = {};
    bool ran[StepCount] = {};
    double bareRead = 0;  // the read's statements, stepped through with nothing built
    double bareItems = 0; // SUM ... GROUP BY xmID on the period's index (expense)
    QString itemsIndex;   // the index of per-item stats, and of the bare statement
    QString bareItemsIndex;
    double oldReportRead = 0; // all report lines at once, as the report read before
    // Set only for month and year, the views that have an old chart way.
    std::optional<double> oldChart;
    qint64 reportLines = 0;
    int reportPages = 0;
    int dailyRows = 0;
};

class Bench final
{
public:
    // The expense report template is rep1.xml in the folder where the templates were installed.
    Bench(Database &db, const QString &path, const Options &options, const QString &templateDir)
        : m_db(db), m_path(path), m_options(options),
          m_expenseTemplate(QDir(templateDir).filePath(QStringLiteral("rep1.xml")))
    {
    }

    // Every step on the one warm connection: the median of the runs after a warm-up.
    Result warm(const Scenario &sc);
    // The steps that read the ledger, each on a fresh connection with the file dropped from the
    // page cache: the median of the cold runs.
    Result cold(const Scenario &sc);
    // Opening a connection: the key derived and the schema read, from a cold file.
    double coldOpen();
    // The share of the file in the page cache right after a drop.
    double residentAfterDrop();

private:
    // Loads the template, sets the period mode and caption objects, then lays the report out over
    // the outline, with an expense line source bound to db.
    void prepareReport(RecordReport &report, const Scenario &sc, const RecordOutline &outline, Database &db)
    {
        report.load(m_expenseTemplate);
        report.setObjectText(QStringLiteral("Mtype10"), QString::number(int(sc.filter.mode)));
        report.setObjectText(QStringLiteral("report_caption"), QStringLiteral("报表支出记录"));
        report.prepare(outline,
                       std::make_shared<LedgerRecordLines>(db, sc.filter, EntryKind::Expense, outline));
    }

    static void paintPage(const RecordReport &report, int page)
    {
        // A4 at 96 dpi: the preview at 100 % zoom.
        QImage image(794, 1123, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        report.paintPage(page, painter, QRectF(0, 0, image.width(), image.height()));
        painter.end();
        // One pixel is read back into the sink, so that the painting counts as used.
        g_sink = g_sink + image.pixel(400, 100);
    }

    static void readPage(const RecordReport &report, const LedgerRecordLines &source, int page)
    {
        const auto [first, last] = report.pageLines(page);
        RecordLines lines;
        source.read(first, int(last - first + 1), &lines);
        g_sink = g_sink + lines.size();
    }

    // The work of one step, on `db`.
    std::function<void()> stepWork(Step step, const Scenario &sc, Database &db);
    std::unique_ptr<Database> freshConnection();

    Database &m_db;
    QString m_path;
    const Options &m_options;
    QString m_expenseTemplate;
    // Read once on the warm connection, for the steps that start from them.
    QVector<RecordDay> m_days[2];
    QVector<CategoryRow> m_items[2];
    RecordOutline m_outline; // expense
    RecordReport m_report;   // laid out over m_outline
    // Three more connections beside each one a step runs on, for the loader's way of reading.
    std::map<Database *, std::vector<std::unique_ptr<Database>>> m_helpers;
    void addHelpers(Database *db)
    {
        for (int i = 0; i < 3; ++i) {
            m_helpers[db].push_back(freshConnection());
            // A helper that fails to open is dropped, so a connection can end up with fewer than
            // three.
            if (!m_helpers[db].back())
                m_helpers[db].pop_back();
        }
    }
};

// Returns an empty function for a step that does not apply to the scenario, such as Buckets in the
// day and range views; warm() and cold() skip a step on that.
std::function<void()> Bench::stepWork(Step step, const Scenario &scenario, Database &database)
{
    // The work keeps pointers: it runs after this returns.
    Database *db = &database;
    // The lambdas hold raw pointers, so the scenario and the connection must outlive every call of
    // the returned function; both callers keep them alive across the timing.
    const Scenario *sc = &scenario;
    const int user = scenario.filter.userId;
    switch (step) {
    case DaysIncome:
        return [db, sc] { g_sink = g_sink + LoadKindDays(*db, sc->filter, EntryKind::Income).size(); };
    case DaysExpense:
        return [db, sc] { g_sink = g_sink + LoadKindDays(*db, sc->filter, EntryKind::Expense).size(); };
    case ItemsIncome:
        return
            [db, sc] { g_sink = g_sink + categoryStats(*db, sc->filter, EntryKind::Income, Money()).size(); };
    case ItemsExpense:
        return [db, sc] {
            g_sink = g_sink + categoryStats(*db, sc->filter, EntryKind::Expense, Money()).size();
        };
    case ReportShapes:
        return [this, db, sc] {
            // The expected line count for each kind is summed from the entries of the item rows
            // warm() read, so this step needs warm() to have run for the same scenario.
            qint64 lines[2] = {};
            for (int k = 0; k < 2; ++k) {
                for (const CategoryRow &item : m_items[k])
                    lines[k] += item.entries;
            }
            g_sink = g_sink +
                     LoadRecordOutline(*db, sc->filter, EntryKind::Income, m_days[0], lines[0]).lineCount() +
                     LoadRecordOutline(*db, sc->filter, EntryKind::Expense, m_days[1], lines[1]).lineCount();
        };
    case Buckets:
        // Day and range have no chart buckets, so the switch falls to the empty return for them.
        if (scenario.filter.mode == PeriodFilter::Mode::Month)
            return [db, sc, user] {
                g_sink = g_sink +
                         monthBuckets(*db, sc->chartYear, sc->chartMonth, user, EntryKind::Income).size() +
                         monthBuckets(*db, sc->chartYear, sc->chartMonth, user, EntryKind::Expense).size();
            };
        if (scenario.filter.mode == PeriodFilter::Mode::Year)
            return [db, sc, user] {
                g_sink = g_sink + yearBuckets(*db, sc->chartYear, user, EntryKind::Income).size() +
                         yearBuckets(*db, sc->chartYear, user, EntryKind::Expense).size();
            };
        return {};
    case WholeRead:
        return [db, sc] { g_sink = g_sink + readPeriod(*db, sc->request()).partsRead; };
    case WholeReadShared:
        // As the window's loader reads: the half-years of a range spread over four connections.
        return [this, db, sc] {
            // The step's own connection comes first, followed by its helpers.
            QVector<Database *> connections{db};
            for (const std::unique_ptr<Database> &helper : m_helpers[db])
                connections << helper.get();
            g_sink = g_sink + readPeriod(connections, sc->request()).partsRead;
        };
    case ReportLayout:
        // A fresh report on each run, so the layout is timed from scratch; m_report keeps the
        // layout warm() prepared.
        return [this, db, sc] {
            RecordReport report;
            prepareReport(report, *sc, m_outline, *db);
            g_sink = g_sink + report.pageCount();
        };
    case FirstPageLines:
        return [this, db, sc] {
            // Reads page 0's lines through a new line source on db, using the page bounds of the
            // layout from the warm run.
            readPage(m_report, LedgerRecordLines(*db, sc->filter, EntryKind::Expense, m_outline), 0);
        };
    case FirstPagePaint:
        return [this, db, sc] {
            RecordReport report; // a fresh one, so that no page is read already
            prepareReport(report, *sc, m_outline, *db);
            paintPage(report, 0);
        };
    case LastPageLines:
        return [this, db, sc] {
            // pageCount() - 1 is the last page; for a one-page report that is page 0 again.
            readPage(m_report, LedgerRecordLines(*db, sc->filter, EntryKind::Expense, m_outline),
                     m_report.pageCount() - 1);
        };
    case StepCount:
        break;
    }
    return {};
}

// First reads the scenario's starting data untimed, then times every applicable step, and then the
// peer statements, on m_db.
Result Bench::warm(const Scenario &sc)
{
    Result r;
    // Helpers for m_db are made once and kept across all scenarios.
    if (!m_helpers.count(&m_db))
        addHelpers(&m_db);
    const PeriodFilter &f = sc.filter;
    const int runs = m_options.runs;
    for (const EntryKind kind : {EntryKind::Income, EntryKind::Expense}) {
        const int k = kind == EntryKind::Income ? 0 : 1;
        // These untimed reads also warm the cache, and they give ReportShapes, the report steps
        // and cold() their inputs.
        m_days[k] = LoadKindDays(m_db, f, kind);
        m_items[k] = categoryStats(m_db, f, kind, Money());
    }
    m_outline = LoadRecordOutline(m_db, f, EntryKind::Expense);
    prepareReport(m_report, sc, m_outline, m_db);
    r.reportLines = m_outline.lineCount();
    r.reportPages = m_report.pageCount();
    // dailyRows counts the daily-total rows of both kinds together.
    r.dailyRows = int(dailyTotalsOf(m_days[0]).size() + dailyTotalsOf(m_days[1]).size());

    for (int s = 0; s < StepCount; ++s) {
        const std::function<void()> work = stepWork(Step(s), sc, m_db);
        if (!work)
            continue;
        r.step[s] = medianMs(runs, work);
        r.ran[s] = true;
    }

    // Peers: the same statements bare, the per-item sums bare, the old ways.
    QVariantList bucketValues{f.userId, 0, sc.chartYear};
    if (f.mode == PeriodFilter::Mode::Month)
        bucketValues << sc.chartMonth;
    r.bareRead = medianMs(runs, [&] {
        for (const int kind : {1, 2}) {
            stepThrough(m_db, kindDaysSql(f), {kind}, f);
            stepThrough(m_db, categoryStatsSql(f), {kind}, f);
        }
        for (const int kind : {1, 2}) {
            // Day and range have no bucket statement, so the loop ends at once for them.
            if (f.mode != PeriodFilter::Mode::Month && f.mode != PeriodFilter::Mode::Year)
                break;
            QVariantList values = bucketValues;
            values[1] = kind;
            Statement s(m_db, f.mode == PeriodFilter::Mode::Month ? monthBucketsSql() : yearBucketsSql());
            s.bindAll(values);
            while (s.next())
                g_sink = g_sink + s.int64(1);
        }
    });
    // Only the expense kind, the baseline the table and the targets set against ItemsExpense.
    r.bareItems = medianMs(runs, [&] { stepThrough(m_db, bareItemsSql(f), {2}, f); });
    QVariantList values{2};
    values += f.params();
    // Both plans are bound with kind 2 and the period's values. The year target compares the two
    // index names before it compares times.
    r.itemsIndex = indexOf(m_db, categoryStatsSql(f), values);
    r.bareItemsIndex = indexOf(m_db, bareItemsSql(f), values);
    r.oldReportRead =
        medianMs(runs, [&] { g_sink = g_sink + LoadRecordLines(m_db, f, EntryKind::Expense).size(); });
    if (f.mode == PeriodFilter::Mode::Month)
        r.oldChart = medianMs(runs, [&] { oldMonthChart(m_db, sc.chartYear, sc.chartMonth, f.userId); });
    else if (f.mode == PeriodFilter::Mode::Year)
        r.oldChart = medianMs(runs, [&] { oldYearChart(m_db, sc.chartYear, f.userId); });
    return r;
}

std::unique_ptr<Database> Bench::freshConnection()
{
    auto db = std::make_unique<Database>();
    QString error;
    // Opening reads the schema: the key is derived there, before anything is timed.
    if (!db->open(m_path, benchLedgerKey(), &error, ledgerLayout())) {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(m_path), qPrintable(error));
        // A null connection makes a cold timing report -1 and makes addHelpers drop that helper.
        return nullptr;
    }
    return db;
}

// Times each applicable ledger-reading step on fresh connections, with the file dropped from the
// cache before every run. It reuses the days, items and layout warm() read, so it must follow
// warm() for the same scenario.
Result Bench::cold(const Scenario &sc)
{
    Result r;
    // The starting points (days, items, outline, layout) come from the warm run of the scenario.
    const auto coldMs = [&](const std::function<void(Database &)> &work, bool helpers = false) {
        QVector<double> ms;
        for (int run = 0; run < m_options.coldRuns; ++run) {
            std::unique_ptr<Database> db = freshConnection();
            if (!db)
                return -1.0;
            // Helpers are opened before the drop, so their opening is not timed but their reads
            // also start cold.
            if (helpers)
                addHelpers(db.get());
            // The drop comes after the open, so the key derivation and schema read stay outside
            // the timing.
            dropFromCache(m_path, m_options.globalDrop);
            QElapsedTimer timer;
            timer.start();
            work(*db);
            ms << double(timer.nsecsElapsed()) / 1e6;
            // Erasing the map entry destroys the helpers before the connection they belong to goes
            // out of scope.
            m_helpers.erase(db.get());
        }
        std::sort(ms.begin(), ms.end());
        return ms[ms.size() / 2];
    };
    for (int s = 0; s < StepCount; ++s) {
        // stepWork is built on m_db here only to learn whether the step applies; the timed run
        // builds it again on the fresh connection.
        if (!readsLedger(s) || !stepWork(Step(s), sc, m_db))
            continue;
        r.step[s] = coldMs([&](Database &db) { stepWork(Step(s), sc, db)(); }, s == WholeReadShared);
        r.ran[s] = true;
    }
    r.bareItems = coldMs([&](Database &db) { stepThrough(db, bareItemsSql(sc.filter), {2}, sc.filter); });
    r.oldReportRead = coldMs(
        [&](Database &db) { g_sink = g_sink + LoadRecordLines(db, sc.filter, EntryKind::Expense).size(); });
    return r;
}

// Here the drop comes before the open, so each timing includes deriving the key and reading the
// schema from a cold file. The connection is destroyed after the time is taken.
double Bench::coldOpen()
{
    QVector<double> ms;
    for (int run = 0; run < m_options.coldRuns; ++run) {
        dropFromCache(m_path, m_options.globalDrop);
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<Database> db = freshConnection();
        ms << double(timer.nsecsElapsed()) / 1e6;
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

double Bench::residentAfterDrop()
{
    // Shows whether the drop worked: a share near 0 means the cold runs read from disk, and -1
    // means it could not be measured.
    dropFromCache(m_path, m_options.globalDrop);
    return residentShare(m_path);
}

// One entry saved as the entry form saves it, with nothing else running: its own transaction,
// synchronous=FULL.
double timeEntrySave(Database &db, int account, int runs)
{
    // -1 when the account has no expense item; this prints as -1.000 in the report.
    const std::optional<Entry> e = benchEntry(db, account);
    if (!e)
        return -1;
    QVector<qint64> added;
    // medianMs calls the work once more than runs for the warm-up, and every call adds an entry;
    // with runs 7, eight ids are collected for removal.
    const double ms = medianMs(runs, [&] { added.append(addEntry(db, *e)); });
    // Leave the reusable ledger as it was made.
    Transaction tx(db);
    for (qint64 id : added)
        deleteEntry(db, id);
    tx.commit();
    return ms;
}

// ------------------------------------------------------------------ query plans

void printPlan(Database &db, const QString &label, const QString &sql, const QVariantList &params)
{
    std::printf("  %s\n    %s\n", qPrintable(label), qPrintable(sql));
    Statement s(db, QStringLiteral("explain query plan ") + sql);
    s.bindAll(params);
    while (s.next())
        std::printf("      -> %s\n", qPrintable(s.text(3)));
}

// Prints each view statement's plan for kind 2 with the scenario's period values; the bucket plans
// are printed only for month and year.
void printPlans(Database &db, const Scenario &sc)
{
    const PeriodFilter &f = sc.filter;
    QVariantList kindAndPeriod{2};
    kindAndPeriod += f.params();
    // The page statement takes extra values after kind and period: a fixed sample date, bound only
    // when the view is not a range, then two fixed integers.
    QVariantList page = kindAndPeriod;
    if (f.mode != PeriodFilter::Mode::Range)
        page << QStringLiteral("2016-06-15");
    page << 52 << 3;
    std::printf("\nQuery plans, %s:\n", sc.label);
    printPlan(db, QStringLiteral("per-date sums"), kindDaysSql(f), kindAndPeriod);
    printPlan(db, QStringLiteral("per-item stats"), categoryStatsSql(f), kindAndPeriod);
    printPlan(db, QStringLiteral("bare per-item sums"), bareItemsSql(f), kindAndPeriod);
    printPlan(db, QStringLiteral("report page"), recordPageSql(f, false), page);
    printPlan(db, QStringLiteral("all report lines (export)"), recordLinesSql(f), kindAndPeriod);
    if (f.mode == PeriodFilter::Mode::Month)
        printPlan(db, QStringLiteral("month buckets"), monthBucketsSql(),
                  {f.userId, 2, sc.chartYear, sc.chartMonth});
    if (f.mode == PeriodFilter::Mode::Year)
        printPlan(db, QStringLiteral("year buckets"), yearBucketsSql(), {f.userId, 2, sc.chartYear});
}

// ------------------------------------------------------------------ set-up

std::optional<Options> parseOptions(const QStringList &arguments)
{
    // Returns nullopt on a non-numeric or out-of-range value; QCommandLineParser::process itself
    // exits on --help or an unknown option.
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Times the period views on a large generated ledger."));
    parser.addHelpOption();
    parser.addPositionalArgument(
        QStringLiteral("folder"),
        QStringLiteral("Where the ledger is made or reused (default /tmp/tallivo-bench)."));
    const QCommandLineOption entries(
        QStringLiteral("entries"), QStringLiteral("Entries in all (default 1000000)."), QStringLiteral("N"));
    const QCommandLineOption runs(QStringLiteral("runs"),
                                  QStringLiteral("Timed runs per step; the median is shown (default 7)."),
                                  QStringLiteral("N"));
    const QCommandLineOption account(QStringLiteral("account"),
                                     QStringLiteral("Account whose views are timed (default 1)."),
                                     QStringLiteral("N"));
    const QCommandLineOption plans(QStringLiteral("plans"),
                                   QStringLiteral("Print EXPLAIN QUERY PLAN of the views' statements."));
    const QCommandLineOption regenerate(QStringLiteral("regenerate"),
                                        QStringLiteral("Make the ledger anew even if present."));
    const QCommandLineOption diary(
        QStringLiteral("diary"),
        QStringLiteral("Time the diary (10,000 entries) instead of the period views."));
    const QCommandLineOption noBackup(QStringLiteral("no-backup"),
                                      QStringLiteral("Skip the timing of backup and restore."));
    const QCommandLineOption coldRuns(QStringLiteral("cold-runs"),
                                      QStringLiteral("Cold runs per step; the median is shown (default 5)."),
                                      QStringLiteral("N"));
    const QCommandLineOption dropCaches(
        QStringLiteral("drop-caches"),
        QStringLiteral("For cold runs drop the whole page cache (/proc/sys/vm/drop_caches, root) instead of"
                       " only the ledger file's pages."));
    const QCommandLineOption noWindow(QStringLiteral("no-window"),
                                      QStringLiteral("Skip the timing of the real main window."));
    const QCommandLineOption saves(QStringLiteral("saves"),
                                   QStringLiteral("Entries saved while range refreshes run (default 200)."),
                                   QStringLiteral("N"));
    QCommandLineOption windowChild(QStringLiteral("window-child"),
                                   QStringLiteral("Internal: run one window scenario."),
                                   QStringLiteral("scenario"));
    QCommandLineOption windowOut(QStringLiteral("window-out"),
                                 QStringLiteral("Internal: where the window scenario writes."),
                                 QStringLiteral("file"));
    windowChild.setFlags(QCommandLineOption::HiddenFromHelp);
    windowOut.setFlags(QCommandLineOption::HiddenFromHelp);
    const QCommandLineOption importOption(
        QStringLiteral("import"),
        QStringLiteral("Time a bill import of 100,000 rows into a copy of the ledger instead of the views."));
    parser.addOptions({entries, runs, account, plans, regenerate, diary, noBackup, coldRuns, dropCaches,
                       noWindow, saves, windowChild, windowOut, importOption});
    parser.process(arguments);

    Options o;
    if (!parser.positionalArguments().isEmpty())
        o.folder = parser.positionalArguments().constFirst();
    // ok carries each conversion's result, and once one fails the later conversions are skipped.
    bool ok = true;
    if (parser.isSet(entries))
        o.params.entries = parser.value(entries).toLongLong(&ok);
    if (ok && parser.isSet(runs))
        o.runs = parser.value(runs).toInt(&ok);
    if (ok && parser.isSet(account))
        o.account = parser.value(account).toInt(&ok);
    if (ok && parser.isSet(coldRuns))
        o.coldRuns = parser.value(coldRuns).toInt(&ok);
    if (ok && parser.isSet(saves))
        o.saves = parser.value(saves).toInt(&ok);
    // The account must be one of the generated accounts. With the default of 5, --account 6 is
    // refused, and so is --runs 0.
    if (!ok || o.params.entries < 0 || o.runs < 1 || o.coldRuns < 1 || o.saves < 0 || o.account < 1 ||
        o.account > o.params.accounts) {
        std::fprintf(stderr, "bad option value\n");
        return std::nullopt;
    }
    o.plans = parser.isSet(plans);
    o.regenerate = parser.isSet(regenerate);
    o.diary = parser.isSet(diary);
    o.importBills = parser.isSet(importOption);
    o.backup = !parser.isSet(noBackup);
    o.globalDrop = parser.isSet(dropCaches);
    o.window = !parser.isSet(noWindow);
    // Both stay empty unless the parent passes them to a window child.
    o.windowChild = parser.value(windowChild);
    o.windowOut = parser.value(windowOut);
    return o;
}

// Makes the ledger in a child process, so that the peak memory measured later is that of the
// views alone and not of the generator.
bool ensureLedger(const Options &o, const QString &path)
{
    // A file of the same name was made with the same parameters and generator, so it is reused
    // unless --regenerate is given.
    if (!o.regenerate && QFileInfo::exists(path)) {
        std::printf("Reusing %s\n", qPrintable(path));
        return true;
    }
    if (!QDir().mkpath(o.folder)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(o.folder));
        return false;
    }
    std::printf("Generating %s ...\n", qPrintable(path));
    // stdout is flushed before fork, so that text still buffered is not printed twice, once by
    // each process.
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        QString error;
        const bool made = generateBenchLedger(o.params, path, &error);
        if (!made)
            std::fprintf(stderr, "generation failed: %s\n", qPrintable(error));
        std::fflush(stdout);
        std::fflush(stderr);
        // _exit leaves the child without running atexit handlers or static destructors, so they
        // cannot act on state shared with the parent.
        _exit(made ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Success only for a normal exit with code 0; a crash or a signal counts as failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Backup and restore in a child process of their own, so that their peak memory is not that of
// the views (nor the views' that of theirs). Slow steps: at most three timed runs.
bool timeBackupRestore(const Options &o, const QString &path)
{
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // The runs are capped at three: --runs 7 gives 3, and --runs 2 gives 2.
        const bool done =
            benchBackupRestore(path, benchLedgerKey(), o.folder, o.account, std::min(o.runs, 3));
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(done ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Three decimals below 10 ms and one from there up: 0.1234 prints as 0.123, and 42.16 as 42.2.
QString fmt(double ms)
{
    return QString::number(ms, 'f', ms < 10 ? 3 : 1);
}

void printLedgerFacts(Database &db, const QString &path, int account)
{
    Statement version(db, QStringLiteral("pragma cipher_version"));
    const QString cipher = version.next() ? version.text(0) : QStringLiteral("?");
    Statement page(db, QStringLiteral("pragma page_size"));
    const qint64 pageSize = page.next() ? page.int64(0) : 0;
    // One pass over main_t counts all entries, the account's entries, its expenses, and the
    // entries with a remark; each comparison is 1 or 0 in SQLite, so sum counts the matches.
    Statement counts(db,
                     QStringLiteral("select count(*), sum(oID=?), sum(oID=? and type=2), sum(bz is not null)"
                                    " from main_t"));
    counts.bind(1, account).bind(2, account);
    counts.next();
    Statement items(db, QStringLiteral("select count(*) from srzc_t where loginid=?"));
    items.bind(1, account);
    items.next();
    std::printf("SQLite %s, SQLCipher %s, page size %lld, file %.1f MB\n", sqlite3_libversion(),
                qPrintable(cipher), pageSize, double(QFileInfo(path).size()) / 1e6);
    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly))
        std::printf("Load average now: %s", load.readLine().constData());
    std::printf(
        "Entries %lld in all (%lld with remarks); account %d: %lld entries (%lld expense), %lld items\n\n",
        counts.int64(0), counts.int64(3), account, counts.int64(1), counts.int64(2), items.int64(0));
}

// One window scenario in a fresh process of its own (this program again), so that its memory
// and its cold start are its own.
bool runWindowChild(const Options &o, const QString &scenario, const QString &resultFile)
{
    // Runs this binary again through /proc/self/exe, passing the folder, account, entry count and
    // saves, then the scenario and the result file.
    QStringList args = {QStringLiteral("/proc/self/exe"), o.folder,
                        QStringLiteral("--account"),      QString::number(o.account),
                        QStringLiteral("--entries"),      QString::number(o.params.entries),
                        QStringLiteral("--saves"),        QString::number(o.saves),
                        QStringLiteral("--window-child"), scenario,
                        QStringLiteral("--window-out"),   resultFile};
    if (o.globalDrop)
        args << QStringLiteral("--drop-caches");
    // bytes owns the encoded strings and argv points into them, so both must live until execv.
    std::vector<QByteArray> bytes;
    for (const QString &a : args)
        bytes.push_back(QFile::encodeName(a));
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        execv("/proc/self/exe", argv.data());
        // Reached only when execv fails; 127 follows the shell's convention for a command that
        // could not be run.
        _exit(127);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The same order as the scenarios array in main and the table columns: month, year, day, range.
// Index 3, the range, supplies the save and memory figures.
const char *const kScenarioNames[] = {"month", "year", "day", "range"};
constexpr int ScenarioCount = 4;

QString fmtOrDash(double ms)
{
    return ms < 0 ? QStringLiteral("-") : fmt(ms);
}

} // namespace

int main(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const std::optional<Options> parsed = parseOptions(arguments);
    if (!parsed)
        return 2;
    const Options o = *parsed;
    // The diary benchmark needs no generated ledger and returns before one is made.
    if (o.diary) {
        // Offscreen unless the caller chose a platform, so that the bench runs without a display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return runDiaryBench(argc, argv, o.folder, o.runs);
    }
    const QString path = QDir(o.folder).filePath(o.params.fileName());
    // The middle year, rounded up: for 2006 to 2025, (2006 + 2025 + 1) / 2 = 2016.
    const int midYear = (o.params.firstYear + o.params.lastYear + 1) / 2;
    // A window child runs its one scenario and returns, skipping all of the parent's work below.
    if (!o.windowChild.isEmpty()) {
        WindowScenario scenario;
        scenario.name = o.windowChild;
        scenario.account = o.account;
        scenario.firstYear = o.params.firstYear;
        scenario.lastYear = o.params.lastYear;
        scenario.midYear = midYear;
        return runWindowScenario(argc, argv, path, benchLedgerKey(), scenario, o.globalDrop, o.saves,
                                 o.windowOut);
    }
    // Before any Qt application (and its threads) exists, so the child may be forked safely.
    if (!ensureLedger(o, path))
        return 1;
    if (o.importBills)
        return runImportBench(path, benchLedgerKey(), o.folder, o.account, std::min(o.runs, 3)) ? 0 : 1;
    // A failed backup timing ends the whole run.
    if (o.backup && !timeBackupRestore(o, path))
        return 1;

    // The real window first, each scenario in a process of its own.
    WindowFigures windows[ScenarioCount];
    bool windowsRan = false;
    if (o.window) {
        std::printf("timing the window (a process per period) ...\n");
        windowsRan = true;
        // A failed scenario clears windowsRan, so the window table and its targets are not
        // printed, although the remaining scenarios still run.
        for (int i = 0; i < ScenarioCount; ++i) {
            const QString out =
                QDir(o.folder).filePath(QStringLiteral("window-%1.txt").arg(kScenarioNames[i]));
            QFile::remove(out);
            if (!runWindowChild(o, QString::fromLatin1(kScenarioNames[i]), out) ||
                !readWindowFigures(out, &windows[i])) {
                std::fprintf(stderr, "the window scenario %s failed\n", kScenarioNames[i]);
                windowsRan = false;
            }
            // The result file is removed once it has been read.
            QFile::remove(out);
        }
    }

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    // db is the connection dataModule holds, and it lives until main returns.
    TDM1 dataModule;
    Database &db = dataModule.con_DB;
    QString error;
    if (!db.open(path, benchLedgerKey(), &error, ledgerLayout())) {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(path), qPrintable(error));
        return 1;
    }
    upgradeLedger(db); // as start-up does
    // The templates go into a temporary folder that is removed when templates goes out of scope at
    // the end of main.
    QTemporaryDir templates;
    if (!templates.isValid() || !installReportTemplates(templates.path())) {
        std::fprintf(stderr, "cannot install the report templates\n");
        return 1;
    }

    printLedgerFacts(db, path, o.account);

    const int user = o.account;
    // Kept in the order of kScenarioNames and the columns. All four give June of midYear as the
    // chart period, which only month and year use.
    const Scenario scenarios[] = {
        {"month", PeriodFilter::forMonth(midYear, 6, user), midYear, 6},
        {"year", PeriodFilter::forYear(midYear, user), midYear, 6},
        {"day", PeriodFilter::forDay(midYear, 6, 15, user), midYear, 6},
        {"range",
         PeriodFilter::forRange(QDate(o.params.firstYear, 1, 1), QDate(o.params.lastYear, 12, 31), user),
         midYear, 6},
    };

    if (o.plans) {
        for (const Scenario &sc : scenarios)
            printPlans(db, sc);
        std::printf("\n");
    }

    Bench bench(db, path, o, templates.path());
    Result warm[ScenarioCount];
    Result cold[ScenarioCount];
    // Warm, then cold, for each scenario, because cold() uses the days, items and layout warm()
    // has just read for that same scenario.
    for (int i = 0; i < ScenarioCount; ++i) {
        std::printf("timing %s, warm and cold ...\n", scenarios[i].label);
        std::fflush(stdout);
        warm[i] = bench.warm(scenarios[i]);
        cold[i] = bench.cold(scenarios[i]);
    }
    const double openMs = bench.coldOpen();
    const double resident = bench.residentAfterDrop();
    // The save is timed after every read, and the entries it adds are removed again.
    const double saveMs = timeEntrySave(db, user, o.runs);
    // The start-up damage check reads every page on a connection of its own, beside the views.
    QElapsedTimer checkClock;
    checkClock.start();
    // Timed as a whole, including the opening of its own connection.
    const LedgerCheckResult check = checkLedgerFile(path, benchLedgerKey());
    const double checkMs = double(checkClock.nsecsElapsed()) / 1e6;

    // ---------------------------------------------------------------- the tables
    const QString rule(78, QLatin1Char('-'));
    const auto header = [&] {
        std::printf("%-34s %10s %10s %10s %10s\n", "step", "month", "year", "day", "range");
        std::printf("%s\n", rule.toLatin1().constData());
    };
    const auto row = [&](const char *label, const Result *results,
                         const std::function<QString(const Result &)> &cell) {
        std::printf("%-34s", label);
        for (int i = 0; i < ScenarioCount; ++i)
            std::printf(" %10s", qPrintable(cell(results[i])));
        std::printf("\n");
    };
    // Two decimals, or "-" when the divisor is not positive, as with a cold figure of -1 from a
    // failed open.
    const auto ratio = [](double a, double b) {
        return b > 0 ? QString::number(a / b, 'f', 2) : QStringLiteral("-");
    };

    std::printf("\nAccount %d; month %d-06, year %d, day %d-06-15, range %d-01-01..%d-12-31. Milliseconds.\n",
                user, midYear, midYear, midYear, o.params.firstYear, o.params.lastYear);
    std::printf("\nWarm: one connection (64 MB page cache), median of %d runs after a warm-up\n\n", o.runs);
    header();
    for (int s = 0; s < StepCount; ++s)
        row(kStepNames[s], warm,
            [s](const Result &r) { return r.ran[s] ? fmt(r.step[s]) : QStringLiteral("-"); });
    std::printf("%s\n", rule.toLatin1().constData());
    row("the read's statements, bare", warm, [](const Result &r) { return fmt(r.bareRead); });
    row("whole read / bare", warm, [&](const Result &r) { return ratio(r.step[WholeRead], r.bareRead); });
    row("bare per-item SUM..GROUP BY (exp.)", warm, [](const Result &r) { return fmt(r.bareItems); });
    row("per-item stats (exp.) / bare", warm,
        [&](const Result &r) { return ratio(r.step[ItemsExpense], r.bareItems); });
    row("old report read: all lines", warm, [](const Result &r) { return fmt(r.oldReportRead); });
    row("old chart way (2xN / 24 stmts)", warm,
        [](const Result &r) { return r.oldChart ? fmt(*r.oldChart) : QStringLiteral("-"); });
    row("report lines / pages", warm,
        [](const Result &r) { return QStringLiteral("%1/%2").arg(r.reportLines).arg(r.reportPages); });
    row("daily grid rows (both kinds)", warm, [](const Result &r) { return QString::number(r.dailyRows); });
    // Prints "same" when the per-item stats and the bare sums use the same index.
    std::printf("per-item index:");
    for (int i = 0; i < ScenarioCount; ++i)
        std::printf(" %s %s (bare: %s)%s", scenarios[i].label, qPrintable(warm[i].itemsIndex),
                    warm[i].itemsIndex == warm[i].bareItemsIndex ? "same"
                                                                 : qPrintable(warm[i].bareItemsIndex),
                    i + 1 < ScenarioCount ? ";" : "");
    std::printf("\nEntry save alone (addEntry, own transaction, synchronous=FULL): %s ms\n",
                qPrintable(fmt(saveMs)));
    std::printf("Start-up damage check (quick_check, own connection, off the GUI thread): %s ms, %s\n",
                qPrintable(fmt(checkMs)),
                check.outcome == LedgerCheckResult::Sound ? "sound" : qPrintable(check.detail));

    std::printf(
        "\nCold: each step alone on a fresh connection (key derived, schema read), the ledger file dropped"
        " from the OS page cache (%s; %.1f %% of it resident after a drop; drop_caches %s here), median"
        " of %d runs\n\n",
        qPrintable(dropMethod(o.globalDrop)), resident < 0 ? -1.0 : resident * 100,
        globalDropPermitted() ? "permitted" : "not permitted", o.coldRuns);
    header();
    for (int s = 0; s < StepCount; ++s) {
        // Only the ledger-reading steps have cold figures.
        if (readsLedger(s))
            row(kStepNames[s], cold,
                [s](const Result &r) { return r.ran[s] ? fmt(r.step[s]) : QStringLiteral("-"); });
    }
    std::printf("%s\n", rule.toLatin1().constData());
    row("bare per-item SUM..GROUP BY (exp.)", cold, [](const Result &r) { return fmt(r.bareItems); });
    row("per-item stats (exp.) / bare", cold,
        [&](const Result &r) { return ratio(r.step[ItemsExpense], r.bareItems); });
    row("old report read: all lines", cold, [](const Result &r) { return fmt(r.oldReportRead); });
    std::printf("Opening a connection (key derivation, schema), cold: %s ms\n", qPrintable(fmt(openMs)));

    if (windowsRan) {
        std::printf(
            "\nThe window (offscreen): from the click on the period button until the views are filled and the"
            " report's first page is painted; stall = longest gap between two ticks of a 5 ms timer on the"
            " window's thread. Cold: a fresh process, first view of the period, the ledger file dropped"
            " from the page cache before the click; warm: the same period again after another.\n\n");
        header();
        const auto wrow = [&](const char *label, const std::function<QString(const WindowFigures &)> &cell) {
            std::printf("%-34s", label);
            for (const WindowFigures &w : windows)
                std::printf(" %10s", qPrintable(cell(w)));
            std::printf("\n");
        };
        wrow("first view after login", [](const WindowFigures &w) { return fmtOrDash(w.firstViewMs); });
        wrow("cold: views filled", [](const WindowFigures &w) { return fmtOrDash(w.coldFilledMs); });
        wrow("cold: longest stall", [](const WindowFigures &w) { return fmtOrDash(w.coldStallMs); });
        wrow("warm: views filled", [](const WindowFigures &w) { return fmtOrDash(w.warmFilledMs); });
        wrow("warm: longest stall", [](const WindowFigures &w) { return fmtOrDash(w.warmStallMs); });
        wrow("RSS after, MB (peak)", [](const WindowFigures &w) {
            return QStringLiteral("%1 (%2)").arg(w.rssMb, 0, 'f', 1).arg(w.peakRssMb, 0, 'f', 0);
        });
        // The save figures come from the range scenario, index 3.
        const WindowFigures &r = windows[3];
        if (r.idleSaves > 0)
            std::printf("Entries saved with nothing else running: %d saves, median %s ms, p99 %s ms\n",
                        r.idleSaves, qPrintable(fmt(r.idleSaveMedianMs)), qPrintable(fmt(r.idleSaveP99Ms)));
        if (r.saves > 0)
            std::printf(
                "Entries saved while range refreshes ran: %d saves, median %s ms, p99 %s ms, max %s ms;"
                " longest stall meanwhile %s ms\n",
                r.saves, qPrintable(fmt(r.saveMedianMs)), qPrintable(fmt(r.saveP99Ms)),
                qPrintable(fmt(r.saveMaxMs)), qPrintable(fmt(r.savesStallMs)));
    }

    // ---------------------------------------------------------------- targets
    const auto verdict = [](bool ok) { return ok ? "MET   " : "MISSED"; };
    std::printf("\nTargets\n");
    if (windowsRan) {
        // Finds the scenario with the longest cold stall, keeping the earlier one on a tie. A
        // negative figure fails the check below.
        int worst = 0;
        for (int i = 1; i < ScenarioCount; ++i) {
            if (windows[i].coldStallMs > windows[worst].coldStallMs)
                worst = i;
        }
        std::printf("  [%s] any period change, cold: longest GUI stall <= 50 ms: %s ms (%s)\n",
                    verdict(windows[worst].coldStallMs >= 0 && windows[worst].coldStallMs <= 50),
                    qPrintable(fmt(windows[worst].coldStallMs)), kScenarioNames[worst]);
        // Month and year, indexes 0 and 1, have the 150 ms target.
        for (int i : {0, 1}) {
            std::printf("  [%s] %s view filled, cold: <= 150 ms: %s ms\n",
                        verdict(windows[i].coldFilledMs >= 0 && windows[i].coldFilledMs <= 150),
                        kScenarioNames[i], qPrintable(fmt(windows[i].coldFilledMs)));
        }
        std::printf("  [%s] 20-year range filled (grids, stats, first report page), cold: <= 500 ms: %s ms\n",
                    verdict(windows[3].coldFilledMs >= 0 && windows[3].coldFilledMs <= 500),
                    qPrintable(fmt(windows[3].coldFilledMs)));
        std::printf("  [%s] RSS after the 20-year range <= 100 MB: %.1f MB\n",
                    verdict(windows[3].rssMb >= 0 && windows[3].rssMb <= 100), windows[3].rssMb);
        if (windows[3].saves > 0)
            std::printf("  [%s] entry save p99 <= 50 ms while a range refresh runs: %s ms\n",
                        verdict(windows[3].saveP99Ms <= 50), qPrintable(fmt(windows[3].saveP99Ms)));
    } else {
        std::printf(
            "  (the window was not timed: the stall, view, memory and save targets are not judged)\n");
    }
    const Result &year = warm[1];
    const Result &yearCold = cold[1];
    // The warm check also requires both statements to be on the same index, so that the 2x ratio
    // compares like access paths.
    std::printf(
        "  [%s] year per-item statistics <= 2x the bare SUM..GROUP BY on the same index (%s), warm: %s vs %s"
        " ms, %sx\n",
        verdict(year.itemsIndex == year.bareItemsIndex && year.step[ItemsExpense] <= 2 * year.bareItems),
        qPrintable(year.itemsIndex), qPrintable(fmt(year.step[ItemsExpense])),
        qPrintable(fmt(year.bareItems)), qPrintable(ratio(year.step[ItemsExpense], year.bareItems)));
    // The cold check compares the times alone; the index was compared in the warm check.
    std::printf(
        "  [%s] year per-item statistics <= 2x the bare SUM..GROUP BY on the same index, cold: %s vs %s ms,"
        " %sx\n",
        verdict(yearCold.step[ItemsExpense] <= 2 * yearCold.bareItems),
        qPrintable(fmt(yearCold.step[ItemsExpense])), qPrintable(fmt(yearCold.bareItems)),
        qPrintable(ratio(yearCold.step[ItemsExpense], yearCold.bareItems)));

    // Printing the sink uses its value, so no timed work can be dropped as having no effect.
    std::printf("(sink %lld)\n", static_cast<long long>(g_sink));
    db.close();
    return 0;
}
