/*
 * Wraps an encrypted SQLite connection with error handling based on exceptions. Statement
 * prepares, binds, steps and reads one SQL statement on a Database, and any engine error goes to
 * Database::fail, which throws DbError with a user-facing message. On corruption, fail first
 * switches the connection to read-only for the rest of the session. Database opens or creates the
 * file, checks the expected tables and columns, applies journal and cache settings, and runs a
 * busy handler that paces lock waits and reports when a wait starts and ends. Each call that may
 * wait calls waitEnded afterwards so that the end is reported. Transaction begins an immediate
 * transaction, or joins one already open, and rolls it back on destruction unless committed.
 */
#include "storage/database.h"

#include "core/dates.h"
#include "core/privatefiles.h"

#include <sqlcipher/sqlite3.h>

#include <utility>

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

// Statement::bind checks every date value here, so a date out of range throws DbError before any
// statement runs.
void requireStorableDate(const QDate &date)
{
    if (!isStorableDate(date))
        throw DbError(QStringLiteral("日期无效或超出范围:只能使用 1900-01-01 至 9999-12-31 之间的日期。"));
}

// ---------------------------------------------------------------- Statement

Statement::Statement(Database &db, const QString &sql) : m_db(db)
{
    // A closed database throws here instead of passing a null handle to the engine.
    if (!db.isOpen())
        throw DbError(QStringLiteral("数据库未连接"));
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v2(db.handle(), utf8.constData(), int(utf8.size()), &m_stmt, nullptr);
    db.waitEnded(); // reading the schema may have waited for a lock
    // A failed prepare throws through fail, so a constructor that returns normally has prepared
    // its statement.
    if (rc != SQLITE_OK)
        db.fail();
}

// The moved-from object keeps a null statement, and finalizing a null statement is a no-op, so
// only one destructor frees it.
Statement::Statement(Statement &&other) noexcept
    : m_db(other.m_db), m_stmt(std::exchange(other.m_stmt, nullptr))
{
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

Statement &Statement::bind(int index, const QVariant &value)
{
    int rc = SQLITE_OK;
    // An invalid or null QVariant binds SQL NULL whatever its type.
    if (!value.isValid() || value.isNull()) {
        rc = sqlite3_bind_null(m_stmt, index);
    } else {
        switch (value.typeId()) {
        // Bool and every integer type bind as 64-bit integers; bool is stored as 0 or 1.
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            rc = sqlite3_bind_int64(m_stmt, index, value.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(m_stmt, index, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            // SQLITE_TRANSIENT makes the engine copy the bytes now, which is needed because the
            // local buffer dies at the end of the case.
            rc = sqlite3_bind_blob(m_stmt, index, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        // Dates are stored as year-month-day text, which sorts in date order and which date()
        // reads back.
        case QMetaType::QDate: {
            requireStorableDate(value.toDate());
            const QByteArray t = value.toDate().toString(QStringLiteral("yyyy-MM-dd")).toUtf8();
            rc = sqlite3_bind_text(m_stmt, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::QDateTime: {
            // Date-times are stored with seconds; only their date part is range-checked, and
            // date() reads just the first ten characters.
            requireStorableDate(value.toDateTime().date());
            const QByteArray t = value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toUtf8();
            rc = sqlite3_bind_text(m_stmt, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        // Any other type, QString included, binds its string form as UTF-8.
        default: {
            const QByteArray t = value.toString().toUtf8();
            rc = sqlite3_bind_text(m_stmt, index, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        }
    }
    // A bind that the engine rejects, such as an out-of-range parameter index, throws.
    if (rc != SQLITE_OK)
        m_db.fail();
    return *this;
}

// Binds to consecutive parameters from firstIndex: a firstIndex of 1 with three values fills ?1 to
// ?3.
Statement &Statement::bindAll(const QVariantList &values, int firstIndex)
{
    for (int i = 0; i < values.size(); ++i)
        bind(firstIndex + i, values.at(i));
    return *this;
}

// Returns true while a row is ready and false when the statement is finished; any other result
// throws through fail. waitEnded runs first because the step may have waited in onBusy.
bool Statement::next()
{
    const int rc = sqlite3_step(m_stmt);
    m_db.waitEnded();
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    m_db.fail();
}

// Runs to the end and discards rows. The result is the engine's change count for the most recent
// insert, update or delete on this connection.
int Statement::exec()
{
    while (next()) {
    }
    return sqlite3_changes(m_db.handle());
}

// Rewinds for another run and clears every binding, so all parameters must be bound again.
void Statement::reset()
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

int Statement::columnCount() const
{
    return sqlite3_column_count(m_stmt);
}

QString Statement::columnName(int index) const
{
    return QString::fromUtf8(sqlite3_column_name(m_stmt, index));
}

// Case-insensitive linear search; the first matching column wins, and -1 means none.
int Statement::columnIndex(const QString &name) const
{
    const int n = columnCount();
    for (int i = 0; i < n; ++i) {
        if (columnName(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Throws DbError naming the column, so the getters that take a name never read column -1.
int Statement::requireColumn(const QString &name) const
{
    const int i = columnIndex(name);
    if (i < 0)
        throw DbError(QStringLiteral("没有找到字段 %1").arg(name));
    return i;
}

bool Statement::isNull(int index) const
{
    return sqlite3_column_type(m_stmt, index) == SQLITE_NULL;
}

// Returns the stored type of this row's value: qint64, double, QString or QByteArray, and an
// invalid QVariant for NULL.
QVariant Statement::value(int index) const
{
    switch (sqlite3_column_type(m_stmt, index)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(m_stmt, index)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, index));
    case SQLITE_TEXT:
        return QVariant(text(index));
    case SQLITE_BLOB: {
        const void *data = sqlite3_column_blob(m_stmt, index);
        return QVariant(QByteArray(static_cast<const char *>(data), sqlite3_column_bytes(m_stmt, index)));
    }
    default:
        return QVariant();
    }
}

QVariant Statement::value(const QString &name) const
{
    return value(requireColumn(name));
}

qint64 Statement::int64(int index) const
{
    return sqlite3_column_int64(m_stmt, index);
}

qint64 Statement::int64(const QString &name) const
{
    return int64(requireColumn(name));
}

// A NULL column gives a null QString, which differs from an empty one.
QString Statement::text(int index) const
{
    const auto *t = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, index));
    return t ? QString::fromUtf8(t, sqlite3_column_bytes(m_stmt, index)) : QString();
}

QString Statement::text(const QString &name) const
{
    return text(requireColumn(name));
}

// Parses only the first ten characters, so both date and date-time texts work; text that does not
// parse gives an invalid QDate.
QDate Statement::date(int index) const
{
    return QDate::fromString(QStringView(text(index)).left(10), Qt::ISODate);
}

QDate Statement::date(const QString &name) const
{
    return date(requireColumn(name));
}

QByteArray Statement::blob(const QString &name) const
{
    const int i = requireColumn(name);
    const void *data = sqlite3_column_blob(m_stmt, i);
    return QByteArray(static_cast<const char *>(data), sqlite3_column_bytes(m_stmt, i));
}

// ---------------------------------------------------------------- Database

Database::~Database()
{
    close();
}

// Shared start of every open: closes any earlier connection, opens the file, applies the key and
// installs onBusy. The key bytes stay in m_key until close overwrites them.
bool Database::openWith(const QString &path, const QString &key, int flags, QString *error)
{
    close();
    const QByteArray file = path.toUtf8();
    if (sqlite3_open_v2(file.constData(), &m_db, flags, nullptr) != SQLITE_OK) {
        if (error)
            *error = lastErrorText();
        close();
        return false;
    }
    m_key = key.toUtf8();
    sqlite3_key(m_db, m_key.constData(), int(m_key.size()));
    sqlite3_busy_handler(m_db, &Database::onBusy, this);
    m_path = path;
    return true;
}

// Opens existing files only. It reads the table list to prove that the key works, then checks the
// required layout; any failure closes the connection and puts the reason in error.
bool Database::open(const QString &path, const QString &key, QString *error,
                    const QVector<RequiredTable> &layout, Mode mode)
{
    if (!QFileInfo(path).isFile()) {
        if (error)
            *error = QStringLiteral("文件不存在");
        return false;
    }
    // FULLMUTEX makes the engine serialize use of this connection across threads.
    const int access = mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    if (!openWith(path, key, access | SQLITE_OPEN_FULLMUTEX, error))
        return false;
    // A wrong key or a file that is not an encrypted database shows only at the first read.
    sqlite3_stmt *probe = nullptr;
    int rc =
        sqlite3_prepare_v2(m_db, "select name from sqlite_master where type='table'", -1, &probe, nullptr);
    QStringList names;
    if (rc == SQLITE_OK) {
        while ((rc = sqlite3_step(probe)) == SQLITE_ROW)
            names << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(probe, 0)));
    }
    waitEnded();
    // A read that stopped before SQLITE_DONE, as with a wrong key, fails the open with the
    // engine's text.
    if (rc != SQLITE_DONE) {
        if (error)
            *error = lastErrorText();
        sqlite3_finalize(probe);
        close();
        return false;
    }
    sqlite3_finalize(probe);
    const QString problem = layoutProblem(names, layout);
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        close();
        return false;
    }
    // The settings are applied only after the key and the layout have passed.
    applyConnectionSettings();
    return true;
}

bool Database::open(const QString &path, const QString &key, QString *error,
                    const QStringList &requiredTables, Mode mode)
{
    // Each name becomes a required table with no column check.
    QVector<RequiredTable> layout;
    for (const QString &table : requiredTables)
        layout.append({table, {}});
    return open(path, key, error, layout, mode);
}

// For each required table, finds it case-insensitively among the schema names, reads its columns
// and checks each required column. Returns the first problem as text, or an empty string when
// everything fits. A missing optional table is skipped, but an optional table that exists still
// has its columns checked.
QString Database::layoutProblem(const QStringList &tables, const QVector<RequiredTable> &layout)
{
    for (const RequiredTable &required : layout) {
        qsizetype at = tables.size() - 1;
        while (at >= 0 && tables[at].compare(required.name, Qt::CaseInsensitive) != 0)
            --at;
        if (at < 0) {
            if (required.optional)
                continue;
            return QStringLiteral("缺少数据表 %1").arg(required.name);
        }
        // A name read from the schema itself, quoted: PRAGMA takes no bound values.
        QString quoted = tables[at];
        // Doubling any embedded quote keeps the name a single quoted identifier.
        quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
        const QByteArray sql = QStringLiteral("PRAGMA table_info(\"%1\")").arg(quoted).toUtf8();
        sqlite3_stmt *info = nullptr;
        QStringList columns;
        int rc = sqlite3_prepare_v2(m_db, sql.constData(), -1, &info, nullptr);
        if (rc == SQLITE_OK) {
            while ((rc = sqlite3_step(info)) == SQLITE_ROW)
                columns << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(info, 1)));
        }
        sqlite3_finalize(info);
        waitEnded();
        if (rc != SQLITE_DONE)
            return lastErrorText();
        for (const QString &column : required.columns) {
            if (!columns.contains(column, Qt::CaseInsensitive))
                return QStringLiteral("数据表 %1 缺少字段 %2").arg(required.name, column);
        }
    }
    return QString();
}

bool Database::create(const QString &path, const QString &key, QString *error)
{
    // The file is made 0600 before the engine writes its first page (the journal takes its mode);
    // a file that exists already is refused.
    if (QFileInfo::exists(path)) {
        if (error)
            *error = QStringLiteral("文件已存在");
        return false;
    }
    // createPrivateFile makes the empty file first; if the open fails, the file is removed again
    // so no half-made file is left.
    if (!createPrivateFile(path, error))
        return false;
    if (!openWith(path, key, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, error)) {
        QFile::remove(path);
        return false;
    }
    applyConnectionSettings();
    return true;
}

// Checks neither the layout nor the settings; the key arrives as UTF-8 bytes.
bool Database::openReadOnly(const DatabaseAddress &address, QString *error)
{
    if (!QFileInfo(address.path).isFile()) {
        if (error)
            *error = QStringLiteral("文件不存在");
        return false;
    }
    // Nothing is read yet: the page cache is set by the first statement that reads (a pragma
    // reads the schema, which derives the key, a matter of tens of milliseconds).
    return openWith(address.path, QString::fromUtf8(address.key),
                    SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, error);
}

// A negative cache_size is in kibibytes, so this asks for 64 MiB.
void Database::setLargeCache()
{
    exec(QStringLiteral("PRAGMA cache_size=-65536"));
}

// The request is counted before the engine is asked, so interruptedSince and onBusy see it even
// when no statement was running to be interrupted.
void Database::interrupt()
{
    ++m_interrupts;
    if (m_db)
        sqlite3_interrupt(m_db);
}

// True for an interrupted statement, or for a busy failure when interrupt was called after the
// caller took the count `before`, because onBusy then gives up early.
bool Database::interruptedSince(const DbError &error, unsigned before) const
{
    return error.code() == SQLITE_INTERRUPT || (error.code() == SQLITE_BUSY && m_interrupts.load() != before);
}

void Database::applyConnectionSettings()
{
    // Rollback journal: safe on any file system; writes survive power loss; deleted rows are wiped.
    sqlite3_exec(m_db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
    sqlite3_exec(m_db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    sqlite3_exec(m_db, "PRAGMA secure_delete=ON", nullptr, nullptr, nullptr);
    sqlite3_exec(m_db, "PRAGMA cache_size=-65536", nullptr, nullptr, nullptr);
    waitEnded();
}

// Clears the damage state and overwrites the key bytes with zeros before freeing them.
// sqlite3_close_v2 delays the real close until any statements still open are finalized.
void Database::close()
{
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
    m_path.clear();
    m_damaged = false;
    m_damageDetail.clear();
    m_key.fill('\0');
    m_key.clear();
}

// Runs SQL without parameters and discards any rows.
void Database::exec(const QString &sql)
{
    Statement(*this, sql).exec();
}

// Binds values from parameter 1 and returns the count of changed rows.
int Database::execute(const QString &sql, const QVariantList &values)
{
    Statement s(*this, sql);
    s.bindAll(values);
    return s.exec();
}

qint64 Database::lastInsertId() const
{
    return sqlite3_last_insert_rowid(m_db);
}

// Leaves out the engine's own tables, whose names begin with sqlite.
QStringList Database::tableNames()
{
    QStringList names;
    Statement s(*this, QStringLiteral(
                           "select name from sqlite_master where type='table' and name not like 'sqlite_%'"));
    while (s.next())
        names << s.text(0);
    return names;
}

QStringList Database::columnNames(const QString &table)
{
    // PRAGMA takes no bound values; the name is checked against the schema first.
    if (!tableNames().contains(table, Qt::CaseInsensitive))
        return {};
    QStringList names;
    // Reads table_info's column list through its name column.
    Statement s(*this, QStringLiteral("PRAGMA table_info(\"%1\")").arg(table));
    while (s.next())
        names << s.text(QStringLiteral("name"));
    return names;
}

int Database::onBusy(void *self, int count)
{
    // The first stretch of a wait is mostly for a reader's statement or a commit that ends within
    // milliseconds: it is polled every millisecond, so that a save waiting for a read goes on at
    // once. Then short sleeps, so that a writer that is about to finish is joined soon, and a
    // steady pace that keeps several waiting writers fair to each other.
    static const int pauses[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50};
    constexpr qint64 pollMs = 100;
    auto *db = static_cast<Database *>(self);
    // The first call of a wait starts the timer and reports the wait; later calls in the same wait
    // change nothing there.
    db->waitStarted();
    // An interruption asked for during the wait ends it: whoever waits wants the answer no more.
    if (db->m_interrupts.load() != db->m_interruptsAtWait)
        return 0;
    const qint64 waited = db->m_waitTimer.elapsed();
    // Returning 0 makes the engine give up with SQLITE_BUSY, which fail turns into the lock-wait
    // message.
    if (waited >= db->m_lockWaitMs)
        return 0;
    if (waited < pollMs) {
        ++db->m_polls;
        sqlite3_sleep(1);
        return 1;
    }
    // Counts only the calls after polling ended, so sleeps after the first 100 ms go 1, 2, 5, 10
    // ms and so on, and every call from the tenth on sleeps 50 ms.
    const int step = count - db->m_polls;
    const int n = int(sizeof pauses / sizeof pauses[0]);
    sqlite3_sleep(pauses[step < n ? step : n - 1]);
    return 1;
}

// Only the first call of a wait records the interrupt count and starts the timer, so the elapsed
// time covers the whole wait and onBusy can see interrupts that arrive during it.
void Database::waitStarted()
{
    if (m_waiting)
        return;
    m_waiting = true;
    m_polls = 0;
    m_interruptsAtWait = m_interrupts.load();
    m_waitTimer.start();
    if (m_waitObserver)
        m_waitObserver(true);
    tellWaitListeners(true);
}

// Ids count up from 1 and are never reused, so removing a stale id does nothing.
int Database::addWaitListener(std::function<void(bool waiting)> listener)
{
    m_waitListeners.append({++m_lastListener, std::move(listener)});
    return m_lastListener;
}

void Database::removeWaitListener(int id)
{
    m_waitListeners.removeIf([id](const auto &listener) { return listener.first == id; });
}

void Database::tellWaitListeners(bool waiting)
{
    // A listener may remove itself or another while it is told.
    const auto listeners = m_waitListeners;
    for (const auto &listener : listeners)
        listener.second(waiting);
}

// Reports an end only after a reported start, so callers can call it after every step.
void Database::waitEnded()
{
    if (!m_waiting)
        return;
    m_waiting = false;
    if (m_waitObserver)
        m_waitObserver(false);
    tellWaitListeners(false);
}

// Refuses to start a write on a damaged ledger. Otherwise it retries BEGIN IMMEDIATE every 20 ms,
// timing this as a lock wait, until it succeeds or gets an error other than busy, or until the
// lock wait limit has passed; in the last two cases fail throws.
void Database::beginImmediate()
{
    if (m_damaged)
        throw DbError(damagedLedgerText(m_damageDetail), SQLITE_CORRUPT);
    for (;;) {
        const int rc = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK)
            break;
        // The engine answers "busy" without waiting where a wait could deadlock, e.g. while this
        // connection still holds a read lock; the other writer usually finishes soon.
        const int primary = rc & 0xff;
        waitStarted();
        if (primary != SQLITE_BUSY || m_waitTimer.elapsed() >= m_lockWaitMs) {
            waitEnded();
            fail();
        }
        sqlite3_sleep(20);
    }
    waitEnded();
}

QString Database::lastErrorText() const
{
    // With no handle, the message is fixed text.
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
}

// Always throws. Corruption marks the connection as damaged first, so this and later failures
// explain the damage instead of giving the engine's read-only message.
void Database::fail()
{
    const int code = m_db ? sqlite3_errcode(m_db) & 0xff : SQLITE_NOMEM;
    const QString engineText = lastErrorText();
    if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB)
        markDamaged(engineText);
    // A damaged ledger is read-only for the rest of the session: say why, not "read-only".
    if (m_damaged && (code == SQLITE_READONLY || code == SQLITE_CORRUPT || code == SQLITE_NOTADB))
        throw DbError(damagedLedgerText(m_damageDetail), code);
    // The lock wait is shown in whole seconds: 30000 ms gives 30.
    throw DbError(engineFailureText(code, engineText, m_lockWaitMs / 1000), code);
}

// Only the first detail is kept; later corruption reports do not replace it.
void Database::markDamaged(const QString &detail)
{
    if (m_damaged)
        return;
    m_damaged = true;
    m_damageDetail = detail;
    // The engine itself then refuses every write of this connection.
    if (m_db)
        sqlite3_exec(m_db, "PRAGMA query_only=1", nullptr, nullptr, nullptr);
}

namespace {
// Progress callback: a nonzero return makes the engine interrupt the statement that is running.
int interruptWhenFlagged(void *flag)
{
    return static_cast<const std::atomic<bool> *>(flag)->load() ? 1 : 0;
}
} // namespace

// The flag is checked about once every 10000 engine instructions, and a null flag removes the
// handler. The connection keeps only the address, so the flag must outlive the handler, and a new
// flag replaces the old one.
void Database::setInterruptFlag(const std::atomic<bool> *flag)
{
    if (!m_db)
        return;
    if (flag)
        sqlite3_progress_handler(m_db, 10000, &interruptWhenFlagged, const_cast<std::atomic<bool> *>(flag));
    else
        sqlite3_progress_handler(m_db, 0, nullptr, nullptr);
}

// Maps the primary code to a user message and appends the engine's text as detail; corruption
// returns the damaged-ledger text instead. For a code not listed, the engine text chooses between
// the overflow message, the schema message and a generic message.
QString engineFailureText(int code, const QString &engineText, int lockWaitSeconds)
{
    QString what;
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_PROTOCOL:
        what = QStringLiteral("帐本被另一个程序占用,等待%1秒后仍未释放,这一步没有完成。\r"
                              "请关闭其他正在使用这个帐本的Tallivo窗口或备份,然后再试。")
                   .arg(lockWaitSeconds);
        break;
    case SQLITE_LOCKED:
        what = QStringLiteral("帐本正被本程序的另一项操作使用,这一步没有完成。\r请稍后再试。");
        break;
    case SQLITE_READONLY:
        what = QStringLiteral("帐本文件不能写入,修改没有保存。\r请检查数据文件夹和帐本文件的写入权限,"
                              "然后重新启动Tallivo。");
        break;
    case SQLITE_CANTOPEN:
        what = QStringLiteral("无法打开帐本文件或它的日志文件,这一步没有完成。\r"
                              "请检查数据文件夹是否还在、能否写入,然后重新启动Tallivo。");
        break;
    case SQLITE_PERM:
    case SQLITE_AUTH:
        what = QStringLiteral("没有访问帐本文件的权限,这一步没有完成。\r请检查数据文件夹的权限。");
        break;
    case SQLITE_FULL:
        what = QStringLiteral("磁盘已满,修改没有保存。\r请腾出磁盘空间后再试。");
        break;
    case SQLITE_IOERR:
        what = QStringLiteral("读写帐本文件时出错,修改没有保存。\r请检查磁盘或存储设备,"
                              "然后重新启动Tallivo。");
        break;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return damagedLedgerText(engineText);
    case SQLITE_NOMEM:
        what = QStringLiteral("内存不足,这一步没有完成。\r请关闭一些其他程序后再试。");
        break;
    case SQLITE_TOOBIG:
        what = QStringLiteral("内容太长,没有保存。\r请缩短备注等文字后再试。");
        break;
    case SQLITE_CONSTRAINT:
    case SQLITE_MISMATCH:
        what = QStringLiteral("数据不符合帐本的要求,没有保存。\r请检查输入的内容。");
        break;
    case SQLITE_INTERRUPT:
        what = QStringLiteral("操作已被中止,这一步没有完成。");
        break;
    default:
        if (engineText.contains(QLatin1String("integer overflow")))
            what = QStringLiteral("金额合计超出了能计算的范围,这一步没有完成。\r"
                                  "请检查是否录入了过大的金额,改正后再试。");
        else if (engineText.startsWith(QLatin1String("no such")))
            what = QStringLiteral("帐本的结构与本程序不符,这一步没有完成。\r"
                                  "请使用与这个帐本相配的Tallivo版本,或从备份集恢复数据。");
        else
            what = QStringLiteral("帐本操作失败,这一步没有完成。\r请重新启动Tallivo后再试。");
        break;
    }
    // Lines of the message are separated by carriage returns.
    return what + QStringLiteral("\r详细信息: ") + engineText;
}

QString damagedLedgerText(const QString &detail)
{
    return QStringLiteral("帐本文件已损坏,部分记录可能已无法读取。\r"
                          "为免损坏扩散,本次运行不再写入这个帐本。\r"
                          "请退出Tallivo,把数据文件夹中的 db 文件夹改名留存,再启动Tallivo建立新帐本,"
                          "然后用“数据恢复”从最近的备份集恢复数据。\r详细信息: ") +
           detail;
}

// ---------------------------------------------------------------- Transaction

Transaction::Transaction(Database &db) : m_db(db)
{
    // Inside an open transaction a guard joins it: the outer one commits or rolls back.
    if (!sqlite3_get_autocommit(db.handle())) {
        // Marked done so that this guard neither commits nor rolls back the outer transaction.
        m_done = true;
        return;
    }
    // If this throws, the constructor does not finish and no destructor runs, so nothing is rolled
    // back.
    db.beginImmediate();
}

// Rolls back when the guard goes out of scope without a commit, for example when an exception
// passes through.
Transaction::~Transaction()
{
    if (!m_done)
        sqlite3_exec(m_db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit()
{
    if (m_done)
        return;
    // If COMMIT throws, m_done stays false and the destructor rolls back.
    m_db.exec(QStringLiteral("COMMIT"));
    m_done = true;
}
