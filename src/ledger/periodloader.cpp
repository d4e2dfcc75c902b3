#include "ledger/periodloader.h"

#include "ledger/chartbuckets.h"
#include "ledger/recordquery.h"
#include "storage/database.h"

#include <QFile>
#include <QMap>
#include <QMutexLocker>
#include <QThread>

#include <sys/stat.h>

#include <algorithm>

namespace {

// Thrown when a newer request makes the read pointless.
struct Stopped
{
};

// A date range is read a calendar year at a time: no statement holds the ledger for long, so a
// save waits little for the read and a newer request stops it soon. Other periods are one slice.
QVector<PeriodFilter> slicesOf(const PeriodFilter &filter)
{
    if (filter.mode != PeriodFilter::Mode::Range || !filter.start.isValid() || !filter.end.isValid() ||
        filter.start > filter.end)
        return {filter};
    QVector<PeriodFilter> slices;
    for (QDate from = filter.start; from <= filter.end;) {
        const QDate to = std::min(QDate(from.year(), 12, 31), filter.end);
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

} // namespace

PeriodData readPeriod(Database &db, const PeriodRequest &request, const std::function<bool()> &stop)
{
    const auto check = [&stop] {
        if (stop && stop())
            throw Stopped();
    };
    const PeriodFilter &filter = request.filter;
    PeriodData data;
    try {
        // The daily grids and both totals from one statement per kind and slice; the same
        // per-date sums are the report's shape when every entry has its item. The newest
        // slice comes first, as the report's lines do.
        const QVector<PeriodFilter> slices = slicesOf(filter);
        QVector<RecordDay> incomeDays;
        QVector<RecordDay> expenseDays;
        for (auto slice = slices.crbegin(); slice != slices.crend(); ++slice) {
            check();
            incomeDays += LoadKindDays(db, *slice, EntryKind::Income);
            check();
            expenseDays += LoadKindDays(db, *slice, EntryKind::Expense);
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
        QString statisticsError;
        bool statisticsRead = false;
        try {
            QMap<int, CategoryRow> income;
            QMap<int, CategoryRow> expense;
            for (const PeriodFilter &slice : slices) {
                check();
                addItems(&income, categoryStats(db, slice, EntryKind::Income, Money()));
                check();
                addItems(&expense, categoryStats(db, slice, EntryKind::Expense, Money()));
            }
            data.incomeItems = withShares(income, data.totals.income);
            data.expenseItems = withShares(expense, data.totals.expense);
            statisticsRead = true;
        } catch (const DbError &e) {
            statisticsError = e.text();
        }
        check();
        data.incomeReport = LoadRecordOutline(db, filter, EntryKind::Income, incomeDays,
                                              statisticsRead ? entriesWithItem(data.incomeItems)
                                                             : countItemLines(db, filter, EntryKind::Income));
        check();
        data.expenseReport =
            LoadRecordOutline(db, filter, EntryKind::Expense, expenseDays,
                              statisticsRead ? entriesWithItem(data.expenseItems)
                                             : countItemLines(db, filter, EntryKind::Expense));
        data.partsRead = PeriodData::StatisticsPart;
        if (!statisticsRead) {
            data.error = statisticsError;
            return data;
        }
        data.partsRead = PeriodData::ChartsPart;

        // Day and range views have no trend to show.
        check();
        if (filter.mode == PeriodFilter::Mode::Year) {
            data.incomeBuckets = yearBuckets(db, request.chartYear, filter.userId, EntryKind::Income);
            check();
            data.expenseBuckets = yearBuckets(db, request.chartYear, filter.userId, EntryKind::Expense);
        } else if (filter.mode == PeriodFilter::Mode::Month) {
            data.incomeBuckets =
                monthBuckets(db, request.chartYear, request.chartMonth, filter.userId, EntryKind::Income);
            check();
            data.expenseBuckets =
                monthBuckets(db, request.chartYear, request.chartMonth, filter.userId, EntryKind::Expense);
        }
        data.partsRead = PeriodData::PartCount;
    } catch (const DbError &e) {
        data.error = e.text();
    } catch (const Stopped &) {
        data.error = QStringLiteral("stopped");
    }
    return data;
}

// Lives on the loader's thread and owns the read-only connection.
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
            int statement = 0;
            data = readPeriod(m_db, request, [&] {
                if (hook)
                    hook(statement++);
                return ticket != m_latest.load();
            });
        }
        if (ticket != m_latest.load())
            return;
        QMetaObject::invokeMethod(
            loader,
            [loader, ticket, data, connected, request] { loader->deliver(ticket, data, connected, request); },
            Qt::QueuedConnection);
    }

    void interrupt()
    {
        QMutexLocker lock(&m_mutex);
        m_db.interrupt();
    }

    void setHook(std::function<void(int)> hook)
    {
        QMutexLocker lock(&m_mutex);
        m_hook = std::move(hook);
    }

    void close()
    {
        QMutexLocker lock(&m_mutex);
        m_db.close();
    }

private:
    // The connection follows the ledger: a file replaced under the same name (a restore) or
    // another file gets a fresh connection.
    bool ensureOpen(const DatabaseAddress &address, QString *error)
    {
        struct stat info = {};
        const bool exists = ::stat(QFile::encodeName(address.path).constData(), &info) == 0;
        if (m_db.isOpen() && exists && m_db.path() == address.path && info.st_dev == m_device &&
            info.st_ino == m_inode)
            return true;
        QMutexLocker lock(&m_mutex);
        m_db.close();
        if (!m_db.openReadOnly(address, error))
            return false;
        m_device = info.st_dev;
        m_inode = info.st_ino;
        return true;
    }

    std::atomic<quint64> &m_latest;
    QMutex m_mutex; // guards opening and closing against interrupt() from the asking thread
    Database m_db;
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
}

PeriodLoader::~PeriodLoader()
{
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
    if (ticket != m_latest.load())
        return;
    // Without a connection of its own (the file cannot be opened a second time), the period is
    // read here, on the asking connection.
    if (!connected)
        data = readPeriod(m_db, request);
    m_loading = false;
    emit loaded(data);
}
