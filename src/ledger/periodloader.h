#pragma once

#include "ledger/categorystats.h"
#include "ledger/dailytotals.h"
#include "ledger/period.h"
#include "ledger/recordlines.h"

#include <QMutex>
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

class Database;
class QThread;

// A period as the main window shows it: the stored filter, and the year and month of the
// period controls for the charts.
struct PeriodRequest
{
    PeriodFilter filter;
    int chartYear = 0;
    int chartMonth = 0;
};

// Everything the main window shows of a period, read in the order the window shows it.
struct PeriodData
{
    enum Part { DailyPart, ReportPart, StatisticsPart, ChartsPart, PartCount };
    // How many parts were read, in the order above; a part not read is not shown. When fewer
    // than all, `error` says why the next one could not be read.
    int partsRead = 0;
    QString error;
    // The engine's word on damage a reading connection met (a page that fails its check); the
    // loader marks the asking connection damaged with it, so that it takes no more writes.
    QString damage;

    QVector<DayTotal> incomeDays; // the daily totals
    QVector<DayTotal> expenseDays;
    RecordOutline incomeReport; // the shapes of the two record reports
    RecordOutline expenseReport;
    CategoryTotals totals;
    QVector<CategoryRow> incomeItems;
    QVector<CategoryRow> expenseItems;
    QVector<Money> incomeBuckets; // the charts: empty for a day or a range
    QVector<Money> expenseBuckets;

    bool complete() const { return partsRead == PartCount; }
};

// Reads all parts of a period. `stop`, asked before each statement, ends the read early; the
// result then counts for nothing. A database failure ends it with the parts read so far.
PeriodData readPeriod(Database &db, const PeriodRequest &request, const std::function<bool()> &stop = {});
// The same on several connections to the ledger: a date range is read half a calendar year per
// statement, the half-years spread over the connections, which read at the same time on threads of
// their own; the first connection reads everything else. `stop` is then asked from those
// threads too.
PeriodData readPeriod(const QVector<Database *> &connections, const PeriodRequest &request,
                      const std::function<bool()> &stop = {});

// Reads periods off the calling thread, on read-only connections of its own to the ledger that
// `db` has open (four: a long date range is read on all at once), so that the window keeps
// answering while a long period is read. Only the
// latest request is answered: a newer one interrupts the read still running (its statement is
// stopped where it is) and that read's result is never delivered. A write on `db` never waits for
// the loader: when it has to wait for a lock, the running statements stop and are read again
// after the write, so the answer is still the whole period.
class PeriodLoader final : public QObject
{
    Q_OBJECT
public:
    explicit PeriodLoader(Database &db, QObject *parent = nullptr);
    ~PeriodLoader() override;

    void load(const PeriodRequest &request);
    // Opens the connections and derives their keys now, off the calling thread, so that the
    // first period needs not wait for it.
    void prepare();
    // A request is on its way: its answer has not been delivered yet.
    bool isLoading() const { return m_loading; }

    // Runs before each statement of every read, with its number in the read (a test holds a
    // read there); a date range's half-years are read on several threads, each of which calls it.
    void setStatementHook(std::function<void(int statement)> hook);

signals:
    // The answer to the latest request, on the thread that asked.
    void loaded(const PeriodData &data);

private:
    class Reader;
    void deliver(quint64 ticket, PeriodData data, bool connected, const PeriodRequest &request);

    Database &m_db;
    QThread *m_thread = nullptr;
    Reader *m_reader = nullptr;
    std::atomic<quint64> m_latest{0};
    bool m_loading = false;
    int m_waitListener = 0;
};
