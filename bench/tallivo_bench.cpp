// The benchmark of the period views: makes (or reuses) a large ledger and times, step by
// step, the data work the main window's refresh does for a month, a year, a day and a
// twenty-year range, next to the bare SQL aggregates and to the old one-statement-per-bucket
// way of filling the charts. Speed targets are checked here, never in the tests.
//
//   tallivo_bench [folder] [--entries N] [--runs N] [--account N] [--plans] [--regenerate] [--no-backup]
//   tallivo_bench [folder] --diary [--runs N]
//
// Before the views it times a backup of the account and a restore of that set (in a child
// process), next to a bare sqlcipher_export of the whole ledger.

#include "backupbench.h"
#include "benchdiary.h"
#include "benchledger.h"
#include "benchutil.h"

#include "core/dates.h"
#include "ledger/categorystats.h"
#include "ledger/chartbuckets.h"
#include "ledger/dailytotals.h"
#include "ledger/entries.h"
#include "ledger/items.h"
#include "ledger/ledgercheck.h"
#include "ledger/period.h"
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
#include <optional>

namespace {

struct Options
{
    QString folder = QStringLiteral("/tmp/tallivo-bench");
    BenchLedgerSpec params;
    int runs = 7;
    int account = 1;
    bool plans = false;
    bool regenerate = false;
    bool diary = false;
    bool backup = true;
};

// ------------------------------------------------------------------ timing

long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss; // kilobytes on Linux
}

// ------------------------------------------------------------------ statements of the views

// The report statement stepped through with nothing built from its rows: the SQL part of
// LoadRecordLines, to tell the database's share from the building of the lines.
void bareRecordLines(Database &db, const PeriodFilter &filter, int kind)
{
    qint64 acc = 0;
    Statement s(db, recordLinesSql(filter));
    s.bind(1, kind).bindAll(filter.params(), 2);
    while (s.next())
        acc += s.int64(2);
    g_sink = g_sink + acc;
}

QString dailySql(const PeriodFilter &f)
{
    return dailyTotalsSql(f);
}

QString sumSql(const PeriodFilter &f)
{
    return QStringLiteral("select sum(je) as zje from main_t where type=?") + f.sql();
}

// The four statements the views' figures rest on, stepped through with nothing built from them.
void bareAggregates(Database &db, const PeriodFilter &f)
{
    qint64 acc = 0;
    for (int kind : {1, 2}) {
        Statement daily(db, dailySql(f));
        daily.bind(1, kind).bindAll(f.params(), 2);
        while (daily.next())
            acc += daily.int64(1);
        Statement sum(db, sumSql(f));
        sum.bind(1, kind).bindAll(f.params(), 2);
        if (sum.next())
            acc += sum.int64(0);
    }
    g_sink = g_sink + acc;
}

// The charts as the old program filled them: one sum statement per bucket and kind, each
// prepared, run and closed on its own.
void oldMonthChart(Database &db, int year, int month, int userId)
{
    qint64 acc = 0;
    const int days = DaysInMonth(year, month);
    for (int kind : {1, 2}) {
        for (int day = 1; day <= days; ++day) {
            Statement s(
                db, QStringLiteral("select sum(je) as zje from main_t where type=? and  y=? and d=? and m=?"
                                   " and oid=?"));
            s.bind(1, kind).bind(2, year).bind(3, day).bind(4, month).bind(5, userId);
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

// ------------------------------------------------------------------ one period's refresh

struct Scenario
{
    const char *label;
    PeriodFilter filter;
    int chartYear = 0;
    int chartMonth = 0;
};

enum Step {
    DailyIncome,
    DailyExpense,
    Summary,
    CatTotals,
    CatIncome,
    CatExpense,
    Buckets,
    ReportLines,
    ReportSlice,
    ReportLayout,
    ReportPaint,
    StepCount
};

const char *const kStepNames[StepCount] = {
    "dailyTotals income",
    "dailyTotals expense",
    "summarize",
    "categoryTotals",
    "categoryStats income",
    "categoryStats expense",
    "chart buckets (2 stmts)",
    "report lines query (expense)",
    "  report outline (sums only)",
    "report load+prepare (layout)",
    "paint first page (QImage)",
};

struct Result
{
    double step[StepCount] = {};
    bool ran[StepCount] = {};
    double fullRefresh = 0;
    double bare = 0;
    double reportLinesSql = 0;
    std::optional<double> oldChart;
    qint64 reportLines = 0;
    int reportPages = 0;
    int dailyRows = 0;
    long peakRssAfterLayoutKb = 0;

    // The four bare statements as the ledger functions run them and build their results.
    double sameStatements() const
    {
        return step[DailyIncome] + step[DailyExpense] + step[Summary] + step[CatTotals];
    }
    double aggregateWork() const
    {
        double total = 0;
        for (int s = DailyIncome; s <= Buckets; ++s)
            total += step[s];
        return total;
    }
    int longestStep() const
    {
        int worst = 0;
        // The report lines are read in slices with the window repainted in between: their
        // blocking step is the longest slice, not the whole read.
        for (int s = 0; s < StepCount; ++s) {
            if (s != ReportLines && ran[s] && step[s] > step[worst])
                worst = s;
        }
        return worst;
    }
};

class Bench final
{
public:
    Bench(Database &db, const Options &options, const QString &templateDir)
        : m_db(db), m_options(options),
          m_expenseTemplate(QDir(templateDir).filePath(QStringLiteral("rep1.xml")))
    {
    }

    Result run(const Scenario &sc);

private:
    // What RefreshView hands the report: the mode and the title, then the lines.
    void prepareReport(RecordReport &report, const Scenario &sc, const RecordLines &lines)
    {
        report.load(m_expenseTemplate);
        report.setObjectText(QStringLiteral("Mtype10"), QString::number(int(sc.filter.mode)));
        report.setObjectText(QStringLiteral("report_caption"), QStringLiteral("报表支出记录"));
        report.prepare(lines);
    }

    void paintFirstPage(const RecordReport &report)
    {
        // A4 at 96 dpi: the preview at 100 % zoom.
        QImage image(794, 1123, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        report.paintPage(0, painter, QRectF(0, 0, image.width(), image.height()));
        painter.end();
        g_sink = g_sink + image.pixel(400, 100);
    }

    Database &m_db;
    const Options &m_options;
    QString m_expenseTemplate;
};

Result Bench::run(const Scenario &sc)
{
    Result r;
    const PeriodFilter &f = sc.filter;
    const int runs = m_options.runs;
    const int user = f.userId;
    const bool month = f.mode == PeriodFilter::Mode::Month;
    const bool year = f.mode == PeriodFilter::Mode::Year;
    auto time = [&](Step step, const std::function<void()> &work) {
        r.step[step] = medianMs(runs, work);
        r.ran[step] = true;
    };

    QVector<DayTotal> income = dailyTotals(m_db, f, EntryKind::Income);
    QVector<DayTotal> expense = dailyTotals(m_db, f, EntryKind::Expense);
    r.dailyRows = int(income.size() + expense.size());
    const CategoryTotals totals = categoryTotals(m_db, f);

    time(DailyIncome, [&] { g_sink = g_sink + dailyTotals(m_db, f, EntryKind::Income).size(); });
    time(DailyExpense, [&] { g_sink = g_sink + dailyTotals(m_db, f, EntryKind::Expense).size(); });
    time(Summary, [&] { g_sink = g_sink + summarize(income, expense).text().size(); });
    time(CatTotals, [&] { g_sink = g_sink + categoryTotals(m_db, f).income.cents(); });
    time(CatIncome,
         [&] { g_sink = g_sink + categoryStats(m_db, f, EntryKind::Income, totals.income).size(); });
    time(CatExpense,
         [&] { g_sink = g_sink + categoryStats(m_db, f, EntryKind::Expense, totals.expense).size(); });
    if (month) {
        time(Buckets, [&] {
            g_sink = g_sink +
                     monthBuckets(m_db, sc.chartYear, sc.chartMonth, user, EntryKind::Income).size() +
                     monthBuckets(m_db, sc.chartYear, sc.chartMonth, user, EntryKind::Expense).size();
        });
    } else if (year) {
        time(Buckets, [&] {
            g_sink = g_sink + yearBuckets(m_db, sc.chartYear, user, EntryKind::Income).size() +
                     yearBuckets(m_db, sc.chartYear, user, EntryKind::Expense).size();
        });
    }

    RecordLines lines;
    time(ReportLines, [&] {
        lines = RecordLines(); // the old lines go before the new ones are read, as in the window
        lines = LoadRecordLines(m_db, f, EntryKind::Expense);
    });
    {
        // The report as the window reads it now: its shape, then one page of lines.
        RecordOutline outline;
        r.step[ReportSlice] =
            medianMs(runs, [&] { outline = LoadRecordOutline(m_db, f, EntryKind::Expense); });
        r.ran[ReportSlice] = true;
        g_sink = g_sink + outline.lineCount();
    }
    r.reportLines = lines.size();
    r.reportLinesSql = medianMs(runs, [&] { bareRecordLines(m_db, f, 2); });

    RecordReport report;
    time(ReportLayout, [&] { prepareReport(report, sc, lines); });
    r.reportPages = report.pageCount();
    r.peakRssAfterLayoutKb = peakRssKb();
    time(ReportPaint, [&] { paintFirstPage(report); });

    // The whole sequence in RefreshView's order, as one block.
    r.fullRefresh = medianMs(runs, [&] {
        const QVector<DayTotal> in = dailyTotals(m_db, f, EntryKind::Income);
        const QVector<DayTotal> out = dailyTotals(m_db, f, EntryKind::Expense);
        g_sink = g_sink + summarize(in, out).text().size();
        RecordLines shown = LoadRecordLines(m_db, f, EntryKind::Expense);
        RecordReport fresh;
        prepareReport(fresh, sc, shown);
        paintFirstPage(fresh);
        const CategoryTotals t = categoryTotals(m_db, f);
        g_sink = g_sink + categoryStats(m_db, f, EntryKind::Income, t.income).size() +
                 categoryStats(m_db, f, EntryKind::Expense, t.expense).size();
        if (month) {
            g_sink = g_sink +
                     monthBuckets(m_db, sc.chartYear, sc.chartMonth, user, EntryKind::Income).size() +
                     monthBuckets(m_db, sc.chartYear, sc.chartMonth, user, EntryKind::Expense).size();
        } else if (year) {
            g_sink = g_sink + yearBuckets(m_db, sc.chartYear, user, EntryKind::Income).size() +
                     yearBuckets(m_db, sc.chartYear, user, EntryKind::Expense).size();
        }
    });

    r.bare = medianMs(runs, [&] { bareAggregates(m_db, f); });
    if (month)
        r.oldChart = medianMs(runs, [&] { oldMonthChart(m_db, sc.chartYear, sc.chartMonth, user); });
    else if (year)
        r.oldChart = medianMs(runs, [&] { oldYearChart(m_db, sc.chartYear, user); });
    return r;
}

// One entry saved as the entry form saves it: its own transaction, synchronous=FULL.
double timeEntrySave(Database &db, int account, int runs)
{
    int item = 0;
    QString name;
    for (const Item &i : listItems(db, EntryKind::Expense, account)) {
        item = i.newId;
        name = i.name;
        break;
    }
    QVector<qint64> added;
    Entry e;
    e.kind = EntryKind::Expense;
    e.xmId = item;
    e.xmname = name;
    e.je = Money::fromCents(1234);
    e.date = QDate(2025, 12, 31);
    e.bz = QStringLiteral("基准测试");
    e.userId = account;
    const double ms = medianMs(runs, [&] { added.append(addEntry(db, e)); });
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

void printPlans(Database &db, const Scenario &sc)
{
    const PeriodFilter &f = sc.filter;
    QVariantList kindAndPeriod{2};
    kindAndPeriod += f.params();
    std::printf("\nQuery plans, %s:\n", sc.label);
    printPlan(db, QStringLiteral("daily totals"), dailySql(f), kindAndPeriod);
    printPlan(db, QStringLiteral("kind total"), sumSql(f), kindAndPeriod);
    printPlan(db, QStringLiteral("category stats"), categoryStatsSql(f), kindAndPeriod);
    printPlan(db, QStringLiteral("report lines"), recordLinesSql(f), kindAndPeriod);
    if (f.mode == PeriodFilter::Mode::Month) {
        printPlan(
            db, QStringLiteral("month buckets"),
            QStringLiteral("select d, sum(je) from main_t where oID=? and type=? and y=? and m=? group by d"),
            {f.userId, 2, sc.chartYear, sc.chartMonth});
        printPlan(db, QStringLiteral("old day statement"),
                  QStringLiteral(
                      "select sum(je) as zje from main_t where type=? and  y=? and d=? and m=? and oid=?"),
                  {2, sc.chartYear, 1, sc.chartMonth, f.userId});
    }
    if (f.mode == PeriodFilter::Mode::Year) {
        printPlan(db, QStringLiteral("year buckets"),
                  QStringLiteral("select m, sum(je) from main_t where oID=? and type=? and y=? group by m"),
                  {f.userId, 2, sc.chartYear});
    }
}

// ------------------------------------------------------------------ set-up

std::optional<Options> parseOptions(const QStringList &arguments)
{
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
    parser.addOptions({entries, runs, account, plans, regenerate, diary, noBackup});
    parser.process(arguments);

    Options o;
    if (!parser.positionalArguments().isEmpty())
        o.folder = parser.positionalArguments().constFirst();
    bool ok = true;
    if (parser.isSet(entries))
        o.params.entries = parser.value(entries).toLongLong(&ok);
    if (ok && parser.isSet(runs))
        o.runs = parser.value(runs).toInt(&ok);
    if (ok && parser.isSet(account))
        o.account = parser.value(account).toInt(&ok);
    if (!ok || o.params.entries < 0 || o.runs < 1 || o.account < 1 || o.account > o.params.accounts) {
        std::fprintf(stderr, "bad option value\n");
        return std::nullopt;
    }
    o.plans = parser.isSet(plans);
    o.regenerate = parser.isSet(regenerate);
    o.diary = parser.isSet(diary);
    o.backup = !parser.isSet(noBackup);
    return o;
}

// Makes the ledger in a child process, so that the peak memory measured later is that of the
// views alone and not of the generator.
bool ensureLedger(const Options &o, const QString &path)
{
    if (!o.regenerate && QFileInfo::exists(path)) {
        std::printf("Reusing %s\n", qPrintable(path));
        return true;
    }
    if (!QDir().mkpath(o.folder)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(o.folder));
        return false;
    }
    std::printf("Generating %s ...\n", qPrintable(path));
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
        _exit(made ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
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
    if (o.diary) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return runDiaryBench(argc, argv, o.folder, o.runs);
    }
    const QString path = QDir(o.folder).filePath(o.params.fileName());
    // Before any Qt application (and its threads) exists, so the child may be forked safely.
    if (!ensureLedger(o, path))
        return 1;
    if (o.backup && !timeBackupRestore(o, path))
        return 1;

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    TDM1 dataModule;
    Database &db = dataModule.con_DB;
    QString error;
    if (!db.open(path, benchLedgerKey(), &error, ledgerLayout())) {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(path), qPrintable(error));
        return 1;
    }
    ensureIndexes(db); // as start-up does
    QTemporaryDir templates;
    if (!templates.isValid() || !installReportTemplates(templates.path())) {
        std::fprintf(stderr, "cannot install the report templates\n");
        return 1;
    }

    printLedgerFacts(db, path, o.account);

    const int user = o.account;
    const int midYear = (o.params.firstYear + o.params.lastYear + 1) / 2;
    const Scenario scenarios[] = {
        {"month", PeriodFilter::forMonth(midYear, 6, user), midYear, 6},
        {"year", PeriodFilter::forYear(midYear, user), midYear, 6},
        {"day", PeriodFilter::forDay(midYear, 6, 15, user), midYear, 6},
        {"range",
         PeriodFilter::forRange(QDate(o.params.firstYear, 1, 1), QDate(o.params.lastYear, 12, 31), user),
         midYear, 6},
    };
    constexpr int ScenarioCount = 4;

    if (o.plans) {
        for (const Scenario &sc : scenarios)
            printPlans(db, sc);
        std::printf("\n");
    }

    Bench bench(db, o, templates.path());
    Result results[ScenarioCount];
    for (int i = 0; i < ScenarioCount; ++i) {
        std::printf("timing %s ...\n", scenarios[i].label);
        std::fflush(stdout);
        results[i] = bench.run(scenarios[i]);
    }
    const double saveMs = timeEntrySave(db, user, o.runs);
    // The start-up damage check reads every page on a connection of its own, beside the views.
    QElapsedTimer checkClock;
    checkClock.start();
    const LedgerCheckResult check = checkLedgerFile(path, benchLedgerKey());
    const double checkMs = double(checkClock.nsecsElapsed()) / 1e6;

    // ---------------------------------------------------------------- the table
    std::printf("\nMedian of %d runs after one warm-up, milliseconds. Account %d; month %d-06, year %d,"
                " day %d-06-15, range %d-01-01..%d-12-31.\n\n",
                o.runs, user, midYear, midYear, midYear, o.params.firstYear, o.params.lastYear);
    std::printf("%-34s %10s %10s %10s %10s\n", "step", "month", "year", "day", "range");
    std::printf("%s\n", QString(78, QLatin1Char('-')).toLatin1().constData());
    for (int s = 0; s < StepCount; ++s) {
        std::printf("%-34s", kStepNames[s]);
        for (const Result &r : results)
            std::printf(" %10s", r.ran[s] ? qPrintable(fmt(r.step[s])) : "-");
        std::printf("\n");
    }
    std::printf("%s\n", QString(78, QLatin1Char('-')).toLatin1().constData());
    auto row = [&](const char *label, const std::function<QString(const Result &)> &cell) {
        std::printf("%-34s", label);
        for (const Result &r : results)
            std::printf(" %10s", qPrintable(cell(r)));
        std::printf("\n");
    };
    row("same 4 stmts via ledger functions", [](const Result &r) { return fmt(r.sameStatements()); });
    row("aggregate work (daily..buckets)", [](const Result &r) { return fmt(r.aggregateWork()); });
    row("whole refresh, one block", [](const Result &r) { return fmt(r.fullRefresh); });
    row("bare SQL aggregates (4 stmts)", [](const Result &r) { return fmt(r.bare); });
    row("old chart way (2xN / 24 stmts)",
        [](const Result &r) { return r.oldChart ? fmt(*r.oldChart) : QStringLiteral("-"); });
    row("report lines query, SQL alone", [](const Result &r) { return fmt(r.reportLinesSql); });
    row("report lines / pages",
        [](const Result &r) { return QStringLiteral("%1/%2").arg(r.reportLines).arg(r.reportPages); });
    row("daily grid rows (both kinds)", [](const Result &r) { return QString::number(r.dailyRows); });
    std::printf("\nRatios\n");
    row("same 4 stmts via ledger / bare",
        [](const Result &r) { return QString::number(r.sameStatements() / r.bare, 'f', 2); });
    row("aggregate work / bare",
        [](const Result &r) { return QString::number(r.aggregateWork() / r.bare, 'f', 2); });
    row("whole refresh / bare",
        [](const Result &r) { return QString::number(r.fullRefresh / r.bare, 'f', 2); });
    row("old chart / new buckets", [](const Result &r) {
        return r.oldChart && r.ran[Buckets] ? QString::number(*r.oldChart / r.step[Buckets], 'f', 1)
                                            : QStringLiteral("-");
    });
    std::printf("\nEntry save (addEntry, own transaction, synchronous=FULL): %s ms\n",
                qPrintable(fmt(saveMs)));
    std::printf("Start-up damage check (quick_check, own connection, off the GUI thread): %s ms, %s\n",
                qPrintable(fmt(checkMs)),
                check.outcome == LedgerCheckResult::Sound ? "sound" : qPrintable(check.detail));

    // ---------------------------------------------------------------- targets
    const Result &month = results[0];
    const Result &year = results[1];
    const Result &range = results[3];
    const int worst = range.longestStep();
    const long rssKb = range.peakRssAfterLayoutKb;
    auto verdict = [](bool ok) { return ok ? "met   " : "MISSED"; };
    std::printf("\nTargets\n");
    for (const Result *r : {&month, &year}) {
        const char *name = r == &month ? "month" : "year ";
        std::printf("  [%s] %s aggregate work <= 2x bare SQL: %.2fx\n",
                    verdict(r->aggregateWork() <= 2 * r->bare), name, r->aggregateWork() / r->bare);
        std::printf("  [%s] %s whole refresh <= 2x bare SQL: %.2fx\n", verdict(r->fullRefresh <= 2 * r->bare),
                    name, r->fullRefresh / r->bare);
        std::printf("  [%s] %s buckets faster than the old per-statement way: %s vs %s ms\n",
                    verdict(r->step[Buckets] < *r->oldChart), name, qPrintable(fmt(r->step[Buckets])),
                    qPrintable(fmt(*r->oldChart)));
    }
    std::printf("  [%s] range: longest single blocking step <= 100 ms: %s, %s ms\n",
                verdict(range.step[worst] <= 100), kStepNames[worst], qPrintable(fmt(range.step[worst])));
    for (int s = 0; s < StepCount; ++s) {
        if (s != ReportLines && range.ran[s] && range.step[s] > 100)
            std::printf("           over 100 ms: %s %s ms\n", kStepNames[s], qPrintable(fmt(range.step[s])));
    }
    std::printf("  [%s] range: report layout of %lld lines <= 2 s: %s ms\n",
                verdict(range.step[ReportLayout] <= 2000), range.reportLines,
                qPrintable(fmt(range.step[ReportLayout])));
    std::printf("  [%s] range: peak RSS after the layout <= 500 MB: %.1f MB\n", verdict(rssKb <= 500 * 1024),
                double(rssKb) / 1024.0);

    std::printf("(sink %lld)\n", static_cast<long long>(g_sink));

    db.close();
    return 0;
}
