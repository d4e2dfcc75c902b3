/*
 * Drives the real main window offscreen through one scenario and records how long its period
 * changes take. runWindowScenario opens the ledger, builds a logged-in session and the window,
 * then uses WindowDriver to set the period widgets and click a show button. Meanwhile StallWatch,
 * a 5 ms timer on the same thread, measures the longest event-loop gap, and PaintWatch notes the
 * report's first paint. The figures go to a text file of name-value lines ending in an end marker,
 * which readWindowFigures parses back.
 */
#include "windowbench.h"

#include "benchledger.h"
#include "coldcache.h"

#include "core/clock.h"
#include "core/paths.h"
#include "core/settings.h"
#include "ledger/entries.h"
#include "ledger/items.h"
#include "ledger/session.h"
#include "report/recordreport.h"
#include "storage/database.h"
#include "storage/schema.h"
#include "ui/mainwindow.h"
#include "ui/messages.h"
#include "ui/reportpreview.h"

// The window reads its periods off its thread since PeriodLoader came; before, a period button
// returned only when every view was filled. Both are measured the same way.
#if __has_include("ledger/periodloader.h")
#include "ledger/periodloader.h"
// Chosen at build time by whether the header exists. When defined, a click counts as answered only
// on refreshFinished, and the range scenario can run its saves. Otherwise the return of click() is
// the answer and the saves do nothing.
#define TALLIVO_READS_OFF_THREAD 1
#endif

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <random>

namespace {

// The longest gap between two ticks of a 5 ms timer on the window's thread: how long the event
// loop was kept from running (input, painting). An idle loop shows about 5 ms.
class StallWatch final : public QObject
{
public:
    StallWatch()
    {
        // A coarse timer may fire late on its own, which would count as a stall the window never
        // caused.
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            // Each tick stores the gap since the previous tick, so m_longest is the worst wait the
            // event loop caused since the last reset.
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_timer.start();
    }
    void reset()
    {
        // Moving m_last to now keeps the time before the reset, such as setup work, out of the
        // next measurement.
        m_last = m_clock.nsecsElapsed();
        m_longest = 0;
    }
    // Up to now, so that a stretch still running counts as well.
    double longestMs() const { return double(std::max(m_longest, m_clock.nsecsElapsed() - m_last)) / 1e6; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

// Notes when the report preview has painted.
class PaintWatch final : public QObject
{
public:
    explicit PaintWatch(QWidget *viewport) { viewport->installEventFilter(this); }
    bool painted = false;

protected:
    // Returns the base result, which does not filter, so the preview still paints normally.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

// Runs the event loop until `done` or two minutes have passed.
bool runUntil(const std::function<bool()> &done)
{
    // Each wait ends after 50 ms even with no event, so `done` is checked again and the two-minute
    // guard can stop a wait that never finishes; the caller then gets false.
    QElapsedTimer guard;
    guard.start();
    while (!done()) {
        if (guard.elapsed() > 120000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// Reads a line such as "VmRSS:   123456 kB" and returns 123456 / 1024 ≈ 120.6. Returns -1 when the
// file cannot be opened or the field is missing.
double residentMb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

class WindowDriver
{
public:
    WindowDriver(TForm_main &window) : m_window(window)
    {
        m_preview = window.findChild<ReportPreview *>(QStringLiteral("frxPreview1"));
        m_paints = new PaintWatch(m_preview->viewport());
#ifdef TALLIVO_READS_OFF_THREAD
        // The window is the connection's context, so the lambda stops being called once the window
        // is destroyed.
        QObject::connect(&window, &TForm_main::refreshFinished, &window, [this] {
            m_answered = true;
            // A paint between the click and the answer would show the old period, so only a paint
            // after the answer ends the wait.
            m_paints->painted = false; // the paint that counts is the one after the answer
        });
#endif
    }

    template <typename T> T *child(const char *name)
    {
        return m_window.findChild<T *>(QLatin1String(name));
    }

    void setYear(int year)
    {
        child<QDateEdit>("DTP1")->setDate(QDate(year, 1, 1));
    }
    void setMonth(int month)
    {
        auto *box = child<QComboBox>("TCB1");
        // setCurrentIndex does not emit activated, which Qt emits only for user choices, so the
        // signal is sent by hand to act like a user pick. Months are 1-based, indices 0-based.
        box->setCurrentIndex(month - 1);
        emit box->activated(month - 1);
    }
    void setDay(int day)
    {
        auto *box = child<QComboBox>("TCb2");
        box->setCurrentIndex(day - 1);
        emit box->activated(day - 1);
    }
    void setRange(const QDate &start, const QDate &end)
    {
        child<QDateEdit>("DTP4")->setDate(start);
        child<QDateEdit>("DTP5")->setDate(end);
    }

    // Clicks the button and waits until the views are filled and the report's first page is
    // painted. Returns the milliseconds from the click; *stall the longest gap meanwhile.
    double show(const char *button, StallWatch &watch, double *stall)
    {
        // Pending events from setting up the period are handled first, so they are not timed as
        // part of the click.
        QCoreApplication::processEvents();
        watch.reset();
        m_answered = false;
        m_paints->painted = false;
        QElapsedTimer clock;
        clock.start();
        child<QPushButton>(button)->click();
#ifndef TALLIVO_READS_OFF_THREAD
        m_answered = true; // the click returned with every view filled
#endif
        const bool done = runUntil([this] { return m_answered && m_paints->painted; });
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        *stall = watch.longestMs();
        // On timeout the elapsed time is not reported and -1 is returned, but *stall is still set.
        return done ? ms : -1;
    }

    double firstView()
    {
        QElapsedTimer clock;
        clock.start();
        // In builds with the loader, beginSession only starts the read, so the wait below is part
        // of the time. Otherwise the call is assumed to return with the view ready.
        m_window.beginSession();
#ifdef TALLIVO_READS_OFF_THREAD
        if (!runUntil([this] { return !m_window.isRefreshing(); }))
            return -1;
#endif
        return double(clock.nsecsElapsed()) / 1e6;
    }

private:
    TForm_main &m_window;
    ReportPreview *m_preview = nullptr;
    PaintWatch *m_paints = nullptr;
    bool m_answered = false;
};

// Entries saved one after another as the entry form saves them (its own transaction,
// synchronous=FULL), each while a range refresh is being read, each asking for the next
// refresh. Saves start at a random statement of the read and a random few milliseconds into it.
void saveDuringRefreshes(TForm_main &window, Database &db, int account, int saves, StallWatch &watch,
                         WindowFigures *figures)
{
#ifdef TALLIVO_READS_OFF_THREAD
    auto *loader = window.findChild<PeriodLoader *>(QStringLiteral("periodLoader"));
    // The hook is called on the loader's thread while this thread reads the count, so the counter
    // is atomic.
    std::atomic<int> statements{0};
    loader->setStatementHook([&statements](int) { ++statements; });
    const std::optional<Entry> saved = benchEntry(db, account);
    if (!saved)
        return;
    const Entry &entry = *saved;

    // A fixed seed makes every run pick the same statement offsets and delays.
    std::mt19937 random(20250101);
    QVector<double> ms;
    QVector<qint64> added;
    // values is taken by copy, so sorting does not reorder ms. With n = 50 the median is index 25
    // and p99 is index ceil(49.5) - 1 = 49, the largest.
    const auto percentiles = [](QVector<double> values, double *median, double *p99) {
        std::sort(values.begin(), values.end());
        *median = values[values.size() / 2];
        *p99 = values[std::max(0, int(std::ceil(0.99 * values.size())) - 1)];
    };
    // The same saves with nothing else running: what the disk alone costs.
    for (int i = 0; i < saves; ++i) {
        QElapsedTimer clock;
        clock.start();
        added << addEntry(db, entry);
        ms << double(clock.nsecsElapsed()) / 1e6;
        // Gives the window a turn between saves, as it would get while a user types.
        QCoreApplication::processEvents();
    }
    figures->idleSaves = int(ms.size());
    percentiles(ms, &figures->idleSaveMedianMs, &figures->idleSaveP99Ms);
    ms.clear();
    watch.reset();
    // Starts the first refresh. Each save below asks for the next one, so a read is usually
    // running when a save begins.
    window.RefreshView();
    for (int i = 0; i < saves; ++i) {
        const int base = statements;
        // into is 0 to 3 statements and the delay 0 to 14 ms. With base 10 and into 2, the save
        // waits until the loader has run 13 statements, or the refresh has ended, then about
        // delayNs more.
        const int into = int(random() % 4);
        const qint64 delayNs = qint64(random() % 15) * 1000000;
        runUntil([&] { return statements > base + into || !window.isRefreshing(); });
        QElapsedTimer delay;
        delay.start();
        while (delay.nsecsElapsed() < delayNs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QElapsedTimer clock;
        clock.start();
        added << addEntry(db, entry);
        ms << double(clock.nsecsElapsed()) / 1e6;
        window.RefreshView();
    }
    // The last refresh asked for is left to finish, so its stall counts and the hook is not
    // removed while it may run.
    runUntil([&] { return !window.isRefreshing(); });
    figures->savesStallMs = watch.longestMs();
    loader->setStatementHook({});
    {
        Transaction tx(db); // the reusable ledger stays as it was made
        // Only the ids added by both loops are deleted, in one transaction.
        for (qint64 id : added)
            deleteEntry(db, id);
        tx.commit();
    }
    figures->saves = int(ms.size());
    percentiles(ms, &figures->saveMedianMs, &figures->saveP99Ms);
    figures->saveMaxMs = *std::max_element(ms.begin(), ms.end());
#else
    Q_UNUSED(window);
    Q_UNUSED(db);
    Q_UNUSED(account);
    Q_UNUSED(saves);
    Q_UNUSED(watch);
    Q_UNUSED(figures);
#endif
}

bool writeFigures(const QString &path, const WindowFigures &f)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream out(&file);
    // One "name value" line per figure. The closing "end 1" lets the reader tell a complete file
    // from one cut short.
    out << "firstView " << f.firstViewMs << "\ncoldFilled " << f.coldFilledMs << "\ncoldStall "
        << f.coldStallMs << "\ncoldResident " << f.coldResident << "\nwarmFilled " << f.warmFilledMs
        << "\nwarmStall " << f.warmStallMs << "\nrss " << f.rssMb << "\npeakRss " << f.peakRssMb
        << "\nidleSaves " << f.idleSaves << "\nidleSaveMedian " << f.idleSaveMedianMs << "\nidleSaveP99 "
        << f.idleSaveP99Ms << "\nsaves " << f.saves << "\nsaveMedian " << f.saveMedianMs << "\nsaveP99 "
        << f.saveP99Ms << "\nsaveMax " << f.saveMaxMs << "\nsavesStall " << f.savesStallMs << "\nend 1\n";
    return true;
}

} // namespace

int runWindowScenario(int argc, char **argv, const QString &ledgerPath, const QString &key,
                      const WindowScenario &scenario, bool globalDrop, int saves, const QString &resultFile)
{
    // A data root of its own for the report templates and the settings.
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    // Set before QApplication and the settings file exist, so both use the temporary root. The
    // directory is removed when this function returns.
    qputenv("TALLIVO_HOME", QFile::encodeName(home.path()));
    // A platform the caller set is kept. Offscreen is only the default, and it must be set before
    // QApplication is built.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    AppSettings::ensureFile();
    if (!installReportTemplates(GetAppDir() + QStringLiteral("db/report"))) {
        std::fprintf(stderr, "cannot install the report templates\n");
        return 1;
    }
    // Each message the window would show is printed to stderr instead. The hook returns 1 for
    // every message and is removed before the figures are written.
    setMessageHook([](const MessageRecord &shown) {
        std::fprintf(stderr, "message: %s\n", qPrintable(shown.text));
        return 1;
    });
    // Noon on the last day of the scenario's last year, so any date the window takes from the
    // clock is the same in every run.
    Clock::setFixed(QDateTime(QDate(scenario.lastYear, 12, 31), QTime(12, 0)));

    Database db;
    QString error;
    if (!db.open(ledgerPath, key, &error, ledgerLayout())) {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(ledgerPath), qPrintable(error));
        return 1;
    }
    upgradeLedger(db);
    Session session;
    {
        // The session is filled from the account's row: name and rights. A missing account ends
        // the run with exit code 1 before the window is built.
        Statement user(db, QStringLiteral("select uname, qx from log_T where ID=?"));
        user.bind(1, scenario.account);
        if (!user.next())
            return 1;
        session.CurrentUserId = scenario.account;
        session.CurrentUserName = user.text(0);
        session.CurrentUserRights = int(user.int64(1));
        session.LoggedIn = true;
    }

    WindowFigures figures;
    TForm_main window(db, session);
    // A fixed size keeps the layout and the report page the same from run to run.
    window.resize(1100, 760);
    window.show();
    QCoreApplication::processEvents();
    StallWatch watch;
    WindowDriver driver(window);
    figures.firstViewMs = driver.firstView();
    // The periods are shown with the report in view, so that its first page is painted.
    driver.child<QTabWidget>("RzPageControl1")->setCurrentIndex(2);

    // The setups build on each other: year sets the mid year; month also picks June; day also
    // picks the 15th; range sets only the two range dates. Any name other than range, year or
    // month falls through to the day button.
    const auto setUp = [&] {
        if (scenario.name == QLatin1String("range")) {
            driver.setRange(QDate(scenario.firstYear, 1, 1), QDate(scenario.lastYear, 12, 31));
            return "btn_show4";
        }
        driver.setYear(scenario.midYear);
        if (scenario.name == QLatin1String("year"))
            return "btn_show1";
        driver.setMonth(6);
        if (scenario.name == QLatin1String("month"))
            return "btn_show2";
        driver.setDay(15);
        return "btn_show3";
    };

    const char *button = setUp();
    QCoreApplication::processEvents();
    // Dropped after setup and its events, so the file pages are out of memory only for the timed
    // click. residentShare then shows how well the drop worked.
    dropFromCache(ledgerPath, globalDrop);
    figures.coldResident = residentShare(ledgerPath);
    figures.coldFilledMs = driver.show(button, watch, &figures.coldStallMs);

    // Another period (the last day of the ledger), then the scenario's again.
    driver.setYear(scenario.lastYear);
    driver.setMonth(12);
    driver.setDay(31);
    double ignored = 0;
    // Showing a different period first, with its time ignored, makes the scenario's second show a
    // real change read from a warm cache.
    driver.show("btn_show3", watch, &ignored);
    button = setUp();
    figures.warmFilledMs = driver.show(button, watch, &figures.warmStallMs);
    figures.rssMb = residentMb("VmRSS");
    figures.peakRssMb = residentMb("VmHWM");

    // Only the range scenario runs saves, and only when some are asked for; otherwise the save
    // figures keep their defaults.
    if (scenario.name == QLatin1String("range") && saves > 0)
        saveDuringRefreshes(window, db, scenario.account, saves, watch, &figures);

    setMessageHook({});
    return writeFigures(resultFile, figures) ? 0 : 1;
}

bool readWindowFigures(const QString &resultFile, WindowFigures *f)
{
    QFile file(resultFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QHash<QString, double> values;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        // Lines that do not split into exactly two words on a space, such as the final empty line,
        // are skipped.
        if (parts.size() == 2)
            values.insert(QString::fromLatin1(parts[0]), parts[1].toDouble());
    }
    if (!values.contains(QStringLiteral("end")))
        return false;
    // A missing key reads as -1, or 0 for the two counts, matching the defaults a skipped part of
    // the run leaves.
    f->firstViewMs = values.value(QStringLiteral("firstView"), -1);
    f->coldFilledMs = values.value(QStringLiteral("coldFilled"), -1);
    f->coldStallMs = values.value(QStringLiteral("coldStall"), -1);
    f->coldResident = values.value(QStringLiteral("coldResident"), -1);
    f->warmFilledMs = values.value(QStringLiteral("warmFilled"), -1);
    f->warmStallMs = values.value(QStringLiteral("warmStall"), -1);
    f->rssMb = values.value(QStringLiteral("rss"), -1);
    f->peakRssMb = values.value(QStringLiteral("peakRss"), -1);
    f->idleSaves = int(values.value(QStringLiteral("idleSaves"), 0));
    f->idleSaveMedianMs = values.value(QStringLiteral("idleSaveMedian"), -1);
    f->idleSaveP99Ms = values.value(QStringLiteral("idleSaveP99"), -1);
    f->saves = int(values.value(QStringLiteral("saves"), 0));
    f->saveMedianMs = values.value(QStringLiteral("saveMedian"), -1);
    f->saveP99Ms = values.value(QStringLiteral("saveP99"), -1);
    f->saveMaxMs = values.value(QStringLiteral("saveMax"), -1);
    f->savesStallMs = values.value(QStringLiteral("savesStall"), -1);
    return true;
}
