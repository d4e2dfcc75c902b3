#include "ledger/periodloader.h"

#include "ledger/chartbuckets.h"
#include "ledger/recordquery.h"
#include "storage/database.h"

#include <QFile>
#include <QMap>
#include <QMutexLocker>
#include <QThread>

#include <thread>
#include <vector>

#include <sys/stat.h>

#include <algorithm>

namespace {

// Lines read with each report's shape: more than a page holds.
constexpr int ReportFirstLines = 120;

// Thrown when a newer request makes the read pointless.
struct Stopped
{
};

// A date range is read half a calendar year at a time: no statement holds the ledger for long, so a
// save waits little for the read and a newer request stops it soon. Other periods are one slice.
QVector<PeriodFilter> slicesOf(const PeriodFilter &filter)
{
    if (filter.mode != PeriodFilter::Mode::Range || !filter.start.isValid() || !filter.end.isValid() ||
        filter.start > filter.end)
        return {filter};
    QVector<PeriodFilter> slices;
    for (QDate from = filter.start; from <= filter.end;) {
        const QDate to =
            std::min(from.month() <= 6 ? QDate(from.year(), 6, 30) : QDate(from.year(), 12, 31), filter.end);
        slices << PeriodFilter::forRange(from, to, filter.userId);
        from = to.addDays(1);
    }
    return slices;
}

// Adds one slice's per-item sums to those of the slices before.
void addItems(QMap<int, CategoryRow> *items, const QVector<CategoryRow> &slice)
{
    for (const CategoryRow &row : slice) {
        auto at = items->find(row.xmid);
        if (at == items->end()) {
            items->insert(row.xmid, row);
        } else {
            at->zje += row.zje;
            at->entries += row.entries;
        }
    }
}

// The items in ascending identifier, each with its share of the period's total.
QVector<CategoryRow> withShares(const QMap<int, CategoryRow> &items, Money total)
{
    QVector<CategoryRow> rows;
    rows.reserve(items.size());
    for (CategoryRow row : items) {
        row.share = sharePercent(row.zje, total);
        rows << row;
    }
    return rows;
}

qint64 entriesWithItem(const QVector<CategoryRow> &items)
{
    qint64 count = 0;
    for (const CategoryRow &item : items)
        count += item.entries;
    return count;
}

// Runs one read. An interruption that no newer request asked for came from a write on the
// window's connection, which wanted the ledger for itself: the read runs again, and then waits
// for the write to be done, behind its lock. A newer request ends the read at `check`.
template <typename Check, typename Read>
auto readThrough(Database &db, const Check &check, const Read &read) -> decltype(read())
{
    for (;;) {
        check();
        const unsigned interrupts = db.interruptCount();
        try {
            return read();
        } catch (const DbError &e) {
            if (!db.interruptedSince(e, interrupts))
                throw;
        }
    }
}

} // namespace

namespace {

// What one slice of a period holds: per kind its per-date sums and its per-item sums.
struct SliceRead
{
    QVector<RecordDay> days[2];
    QVector<CategoryRow> items[2];
    QString daysError;  // the per-date sums could not be read
    QString itemsError; // the per-item sums could not be read
};

// Reads the slices numbered first, first + step, ... on one connection, the per-date sums before
// the per-item sums of each. A failure of the sums ends the work; a failure of the items only
// the items.
void readSlices(Database &db, const QVector<PeriodFilter> &slices, int first, int step,
                const std::function<void()> &check, QVector<SliceRead> *reads)
{
    for (int i = first; i < slices.size(); i += step) {
        SliceRead &read = (*reads)[i];
        try {
            for (const EntryKind kind : {EntryKind::Income, EntryKind::Expense})
                read.days[kind == EntryKind::Income ? 0 : 1] =
                    readThrough(db, check, [&] { return LoadKindDays(db, slices[i], kind); });
        } catch (const DbError &e) {
            read.daysError = e.text();
            return;
        }
        try {
            for (const EntryKind kind : {EntryKind::Income, EntryKind::Expense})
                read.items[kind == EntryKind::Income ? 0 : 1] =
                    readThrough(db, check, [&] { return categoryStats(db, slices[i], kind, Money()); });
        } catch (const DbError &e) {
            read.itemsError = e.text();
        }
    }
}

} // namespace

PeriodData readPeriod(Database &db, const PeriodRequest &request, const std::function<bool()> &stop)
{
    return readPeriod(QVector<Database *>{&db}, request, stop);
}

PeriodData readPeriod(const QVector<Database *> &connections, const PeriodRequest &request,
                      const std::function<bool()> &stop)
{
    std::atomic<bool> stopped{false};
    const auto check = [&stop, &stopped] {
        if (stopped || (stop && stop())) {
            stopped = true;
            throw Stopped();
        }
    };
    // A helper that could not be opened takes no part.
    QVector<Database *> open;
    for (Database *connection : connections) {
        if (connection->isOpen() || open.isEmpty())
            open << connection;
    }
    Database &db = *open.first();
    const PeriodFilter &filter = request.filter;
    PeriodData data;
    try {
        // The daily grids, both totals and the statistics from one statement per kind and
        // slice; the per-date sums are the report's shape when every entry has its item. The
        // slices spread over the connections, which read at once: their waits on the disk
        // overlap.
        const QVector<PeriodFilter> slices = slicesOf(filter);
        QVector<SliceRead> reads(slices.size());
        const int helpers = int(std::min(open.size(), slices.size()));
        if (helpers <= 1) {
            readSlices(db, slices, 0, 1, check, &reads);
        } else {
            std::vector<std::thread> threads;
            for (int t = 0; t < helpers; ++t) {
                threads.emplace_back([&, t] {
                    try {
                        readSlices(*open[t], slices, t, helpers, check, &reads);
                    } catch (const Stopped &) {
                    }
                });
            }
            for (std::thread &thread : threads)
                thread.join();
        }
        check();
        QVector<RecordDay> incomeDays;
        QVector<RecordDay> expenseDays;
        QString itemsError;
        QMap<int, CategoryRow> income;
        QMap<int, CategoryRow> expense;
        // The newest slice first, as the report's lines come.
        for (auto read = reads.crbegin(); read != reads.crend(); ++read) {
            if (!read->daysError.isEmpty()) {
                data.error = read->daysError;
                return data;
            }
            incomeDays += read->days[0];
            expenseDays += read->days[1];
        }
        for (const SliceRead &read : std::as_const(reads)) {
            if (itemsError.isEmpty())
                itemsError = read.itemsError;
            addItems(&income, read.items[0]);
            addItems(&expense, read.items[1]);
        }
        data.incomeDays = dailyTotalsOf(incomeDays);
        data.expenseDays = dailyTotalsOf(expenseDays);
        for (const DayTotal &day : std::as_const(data.incomeDays))
            data.totals.income += day.total;
        for (const DayTotal &day : std::as_const(data.expenseDays))
            data.totals.expense += day.total;
        data.partsRead = PeriodData::ReportPart;

        // The statistics count each item's entries, which tells whether any entry lacks its
        // item. Their failure shows after the report, as they come after it.
        const bool statisticsRead = itemsError.isEmpty();
        if (statisticsRead) {
            data.incomeItems = withShares(income, data.totals.income);
            data.expenseItems = withShares(expense, data.totals.expense);
        }
        data.incomeReport = readThrough(db, check, [&] {
            return LoadRecordOutline(db, filter, EntryKind::Income, incomeDays,
                                     statisticsRead ? entriesWithItem(data.incomeItems)
                                                    : countItemLines(db, filter, EntryKind::Income));
        });
        data.expenseReport = readThrough(db, check, [&] {
            return LoadRecordOutline(db, filter, EntryKind::Expense, expenseDays,
                                     statisticsRead ? entriesWithItem(data.expenseItems)
                                                    : countItemLines(db, filter, EntryKind::Expense));
        });
        // The first lines of both reports, so that painting the first page reads nothing. Lines
        // that cannot be read are left to the painting, unless a write's interruption took them.
        for (RecordOutline *report : {&data.incomeReport, &data.expenseReport}) {
            const EntryKind kind = report == &data.incomeReport ? EntryKind::Income : EntryKind::Expense;
            const LedgerRecordLines lines(db, filter, kind, *report);
            for (;;) {
                check();
                const unsigned interrupts = db.interruptCount();
                if (lines.read(0, ReportFirstLines, &report->firstLines) || db.interruptCount() == interrupts)
                    break;
            }
        }
        data.partsRead = PeriodData::StatisticsPart;
        if (!statisticsRead) {
            data.error = itemsError;
            return data;
        }
        data.partsRead = PeriodData::ChartsPart;

        // Day and range views have no trend to show.
        if (filter.mode == PeriodFilter::Mode::Year || filter.mode == PeriodFilter::Mode::Month) {
            const bool year = filter.mode == PeriodFilter::Mode::Year;
            const auto buckets = [&](EntryKind kind) {
                return readThrough(db, check, [&] {
                    return year
                               ? yearBuckets(db, request.chartYear, filter.userId, kind)
                               : monthBuckets(db, request.chartYear, request.chartMonth, filter.userId, kind);
                });
            };
            data.incomeBuckets = buckets(EntryKind::Income);
            data.expenseBuckets = buckets(EntryKind::Expense);
        } else {
            check();
        }
        data.partsRead = PeriodData::PartCount;
    } catch (const DbError &e) {
        data.error = e.text();
    } catch (const Stopped &) {
        data.error = QStringLiteral("stopped");
    }
    return data;
}

// Lives on the loader's thread and owns the read-only connections: the first reads every
// period; with the others it reads the half-years of a date range at once.
class PeriodLoader::Reader final : public QObject
{
public:
    explicit Reader(std::atomic<quint64> &latest) : m_latest(latest) {}
    ~Reader() override { close(); }

    void read(quint64 ticket, const DatabaseAddress &address, const PeriodRequest &request,
              PeriodLoader *loader)
    {
        if (ticket != m_latest.load())
            return; // a newer request is already on its way
        PeriodData data;
        const bool connected = ensureOpen(address, &data.error);
        if (connected) {
            std::function<void(int)> hook;
            {
                QMutexLocker lock(&m_mutex);
                hook = m_hook;
            }
            prepareConnections();
            std::atomic<int> statement{0};
            QVector<Database *> connections;
            for (Database &db : m_connections)
                connections << &db;
            data = readPeriod(connections, request, [&] {
                if (hook)
                    hook(statement++);
                return ticket != m_latest.load();
            });
        }
        // Damage met on a page is told even when the read is superseded: the window's connection
        // must take no more writes.
        for (const Database &db : m_connections) {
            if (db.isDamaged()) {
                data.damage = db.damageDetail();
                break;
            }
        }
        if (ticket != m_latest.load() && data.damage.isEmpty())
            return;
        QMetaObject::invokeMethod(
            loader,
            [loader, ticket, data, connected, request] { loader->deliver(ticket, data, connected, request); },
            Qt::QueuedConnection);
    }

    // The connections, opened and ready to read, before any request.
    void prepare(const DatabaseAddress &address)
    {
        QString error;
        if (ensureOpen(address, &error))
            prepareConnections();
    }

    void interrupt()
    {
        QMutexLocker lock(&m_mutex);
        for (Database &db : m_connections)
            db.interrupt();
    }

    void setHook(std::function<void(int)> hook)
    {
        QMutexLocker lock(&m_mutex);
        m_hook = std::move(hook);
    }

    void close()
    {
        QMutexLocker lock(&m_mutex);
        for (Database &db : m_connections)
            db.close();
        std::fill(std::begin(m_ready), std::end(m_ready), false);
    }

private:
    // The connections follow the ledger: a file replaced under the same name (a restore) or
    // another file gets fresh connections.
    bool ensureOpen(const DatabaseAddress &address, QString *error)
    {
        struct stat info = {};
        const bool exists = ::stat(QFile::encodeName(address.path).constData(), &info) == 0;
        Database &first = m_connections[0];
        if (first.isOpen() && exists && first.path() == address.path && info.st_dev == m_device &&
            info.st_ino == m_inode)
            return true;
        QMutexLocker lock(&m_mutex);
        std::fill(std::begin(m_ready), std::end(m_ready), false);
        for (Database &db : m_connections)
            db.close();
        if (!first.openReadOnly(address, error))
            return false;
        // A helper that cannot be opened only leaves the range to the others.
        for (int i = 1; i < int(std::size(m_connections)); ++i)
            m_connections[i].openReadOnly(address);
        m_device = info.st_dev;
        m_inode = info.st_ino;
        return true;
    }

    // The key of each connection is derived at its first read, a matter of tens of
    // milliseconds each: before the first read, all at once, so that no later period waits.
    void prepareConnections()
    {
        std::vector<std::thread> threads;
        for (int i = 1; i < int(std::size(m_connections)); ++i) {
            if (!m_ready[i] && m_connections[i].isOpen())
                threads.emplace_back([this, i] { m_ready[i] = prepare(m_connections[i]); });
        }
        if (!m_ready[0])
            m_ready[0] = prepare(m_connections[0]);
        for (std::thread &thread : threads)
            thread.join();
    }

    // Reads the schema (deriving the key) and sets the page cache.
    static bool prepare(Database &db)
    {
        try {
            db.setLargeCache();
            return true;
        } catch (const DbError &) {
            return false;
        }
    }

    std::atomic<quint64> &m_latest;
    QMutex m_mutex; // guards opening and closing against interrupt() from the asking thread
    // Reading a range's half-years at once on four connections overlaps their waits on the disk.
    Database m_connections[4];
    bool m_ready[4] = {}; // the connection's key is derived and its page cache set
    dev_t m_device = 0;
    ino_t m_inode = 0;
    std::function<void(int)> m_hook;
};

PeriodLoader::PeriodLoader(Database &db, QObject *parent) : QObject(parent), m_db(db)
{
    qRegisterMetaType<PeriodData>();
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("period reader"));
    m_reader = new Reader(m_latest);
    m_reader->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_reader, &QObject::deleteLater);
    m_thread->start();
    // A write on the window's connection waits for no read of the loader's: once it has to wait
    // for a lock, the reads let go of the ledger and run again after it (see readThrough).
    Reader *reader = m_reader;
    m_waitListener = m_db.addWaitListener([reader](bool waiting) {
        if (waiting)
            reader->interrupt();
    });
}

PeriodLoader::~PeriodLoader()
{
    m_db.removeWaitListener(m_waitListener);
    // No answer is wanted any more: stop the read where it is.
    m_latest = ~quint64(0);
    m_reader->interrupt();
    m_thread->quit();
    m_thread->wait();
}

void PeriodLoader::setStatementHook(std::function<void(int statement)> hook)
{
    m_reader->setHook(std::move(hook));
}

void PeriodLoader::prepare()
{
    if (!m_db.isOpen())
        return;
    const DatabaseAddress address = m_db.address();
    Reader *reader = m_reader;
    QMetaObject::invokeMethod(
        reader, [reader, address] { reader->prepare(address); }, Qt::QueuedConnection);
}

void PeriodLoader::load(const PeriodRequest &request)
{
    const quint64 ticket = ++m_latest;
    m_loading = true;
    m_reader->interrupt();
    const DatabaseAddress address = m_db.address();
    Reader *reader = m_reader;
    QMetaObject::invokeMethod(
        reader, [reader, ticket, address, request, this] { reader->read(ticket, address, request, this); },
        Qt::QueuedConnection);
}

void PeriodLoader::deliver(quint64 ticket, PeriodData data, bool connected, const PeriodRequest &request)
{
    if (!data.damage.isEmpty() && m_db.isOpen())
        m_db.markDamaged(data.damage);
    if (ticket != m_latest.load())
        return;
    // Without a connection of its own (the file cannot be opened a second time), the period is
    // read here, on the asking connection.
    if (!connected)
        data = readPeriod(m_db, request);
    m_loading = false;
    emit loaded(data);
}
