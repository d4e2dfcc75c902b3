#pragma once

#include <QByteArray>
#include <QDate>
#include <QElapsedTimer>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVector>
#include <atomic>
#include <functional>
#include <stdexcept>

struct sqlite3;
struct sqlite3_stmt;

// A database failure that no window expects: it travels to the top-level handler. Its text says
// in Chinese what happened and what to do; the engine's own words follow on a line of their own.
class DbError final : public std::runtime_error
{
public:
    explicit DbError(const QString &message, int code = 0)
        : std::runtime_error(message.toStdString()), m_code(code)
    {
    }
    QString text() const { return QString::fromStdString(what()); }
    // The engine's primary result code (SQLITE_FULL, ...); 0 for a refusal of the program's own.
    int code() const { return m_code; }

private:
    int m_code = 0;
};

// The text a user reads for a failure of the engine: what happened and what to do, then
// "详细信息: " and the engine's message. Never the statement that failed.
QString engineFailureText(int code, const QString &engineText, int lockWaitSeconds = 60);

// What a user reads once the ledger has shown damage. `detail` is the engine's or the check's word.
QString damagedLedgerText(const QString &detail);

// Refuses (DbError) a date the ledger could not read back: invalid, or outside
// 1900-01-01 … 9999-12-31. Every entry point that takes a date checks it before it writes.
void requireStorableDate(const QDate &date);

// A table a file must hold to be opened, with the columns the program reads or writes in it.
// An optional table may be missing (the program creates it), but when present it needs its columns.
struct RequiredTable
{
    QString name;
    QStringList columns;
    bool optional = false;
};

class Database;

// One prepared statement. Values are always bound; result columns are looked up by name
// without regard to letter case.
class Statement final
{
public:
    Statement(Database &db, const QString &sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    // A prepared statement may be handed out by the helper that prepared and bound it.
    Statement(Statement &&other) noexcept;
    Statement &operator=(Statement &&) = delete;

    Statement &bind(int index, const QVariant &value); // 1-based
    Statement &bindAll(const QVariantList &values, int firstIndex = 1);

    // Steps to the next row; false at the end.
    bool next();
    // Runs a command to its end and returns the number of rows it changed.
    int exec();
    void reset();

    int columnCount() const;
    QString columnName(int index) const;
    int columnIndex(const QString &name) const; // -1 when absent
    bool hasColumn(const QString &name) const { return columnIndex(name) >= 0; }

    QVariant value(int index) const;
    QVariant value(const QString &name) const;
    qint64 int64(int index) const;
    qint64 int64(const QString &name) const;
    QString text(int index) const;
    QString text(const QString &name) const;
    QByteArray blob(const QString &name) const;
    // A "yyyy-MM-dd" text (or the date part of "yyyy-MM-dd HH:mm:ss") as a date; an invalid
    // date when the column is empty or holds something else.
    QDate date(int index) const;
    QDate date(const QString &name) const;
    bool isNull(int index) const;

private:
    int requireColumn(const QString &name) const;
    Database &m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

// What it takes to open another connection on the same ledger file: its path and key. It is
// kept in memory only.
struct DatabaseAddress
{
    QString path;
    QByteArray key;
};

// An SQLCipher connection. Opening reads the schema before it trusts the key.
class Database final
{
public:
    Database() = default;
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens an existing encrypted ledger file. Fails (false, error text) for a missing file,
    // a wrong key, a file that is not an encrypted database, or one that lacks a table or column
    // of `layout`. Nothing is written before the layout has been checked, so a failed open never
    // changes the file.
    // A read-only open never writes to the file, not even to roll back a journal left beside it.
    enum class Mode { ReadWrite, ReadOnly };
    bool open(const QString &path, const QString &key, QString *error = nullptr,
              const QVector<RequiredTable> &layout = {}, Mode mode = Mode::ReadWrite);
    // The same where only the tables' presence matters.
    bool open(const QString &path, const QString &key, QString *error, const QStringList &requiredTables,
              Mode mode = Mode::ReadWrite);
    // Creates a new, empty encrypted database file (it must not exist yet).
    bool create(const QString &path, const QString &key, QString *error = nullptr);
    // Opens a read-only connection on the file another connection has open (its address()).
    // The key is derived and checked at the first read, on the thread that reads; the page
    // cache is SQLite's default until setLargeCache().
    bool openReadOnly(const DatabaseAddress &address, QString *error = nullptr);
    // The page cache of the ledger's connections (about 64 MB). It reads the schema.
    void setLargeCache();
    DatabaseAddress address() const { return {m_path, m_key}; }
    void close();
    bool isOpen() const { return m_db != nullptr; }
    QString path() const { return m_path; }

    void exec(const QString &sql); // a command without values
    int execute(const QString &sql, const QVariantList &values = {});
    qint64 lastInsertId() const;
    QStringList tableNames();
    QStringList columnNames(const QString &table);

    // Starts a write transaction. A lock that another connection holds is waited for (see
    // setLockWaitLimit), also where the engine itself would give up at once.
    void beginImmediate();

    // How long a statement waits for a lock that another connection holds before it fails with
    // a message that says so: 60 s by default, far beyond any healthy writer's transaction.
    void setLockWaitLimit(int milliseconds) { m_lockWaitMs = milliseconds; }
    int lockWaitLimit() const { return m_lockWaitMs; }
    // Told when a statement starts waiting for a lock (true) and when that wait is over (false),
    // so that the program can show the busy cursor meanwhile. Called on this connection's thread.
    void setWaitObserver(std::function<void(bool waiting)> observer) { m_waitObserver = std::move(observer); }
    // More listeners to the same moments, told after the observer above, each until it is
    // removed by the number this returns. Added and removed on this connection's thread.
    int addWaitListener(std::function<void(bool waiting)> listener);
    void removeWaitListener(int id);
    // Ends a wait that onBusy began; every caller of the engine's step runs it afterwards.
    void waitEnded();

    // Damage found in this session (by the start-up check or a statement that read a broken
    // page): from then on the connection writes nothing; every write is refused with
    // damagedLedgerText(). Reads go on, so that what is still readable can be seen.
    void markDamaged(const QString &detail);
    bool isDamaged() const { return m_damaged; }
    QString damageDetail() const { return m_damageDetail; }

    // Long statements stop (with SQLITE_INTERRUPT) once *flag becomes true; nullptr for none.
    void setInterruptFlag(const std::atomic<bool> *flag);

    sqlite3 *handle() const { return m_db; }
    // Makes the statement running on this connection (from any thread) fail soon with an
    // interruption, a wait for another connection's lock included (it then fails as busy); one
    // that starts afterwards runs normally.
    void interrupt();
    // How many times interrupt() was called so far: a failure met while the number moved may
    // come from an interruption.
    unsigned interruptCount() const { return m_interrupts.load(); }
    // Whether `error`, met by a statement that began when interruptCount() was `before`, came
    // from an interruption: the statement stopped, or its wait for a lock was ended.
    bool interruptedSince(const DbError &error, unsigned before) const;
    QString lastErrorText() const;
    // Throws the DbError of the engine's last failure on this connection.
    [[noreturn]] void fail();

private:
    // The first table or column of `layout` the open file lacks; empty when it has them all.
    QString layoutProblem(const QStringList &tables, const QVector<RequiredTable> &layout);
    static int onBusy(void *self, int count);
    void waitStarted();
    void tellWaitListeners(bool waiting);
    bool openWith(const QString &path, const QString &key, int flags, QString *error);
    void applyConnectionSettings();
    sqlite3 *m_db = nullptr;
    QString m_path;
    QByteArray m_key;
    int m_lockWaitMs = 60000;
    std::function<void(bool)> m_waitObserver;
    QVector<QPair<int, std::function<void(bool)>>> m_waitListeners;
    int m_lastListener = 0;
    QElapsedTimer m_waitTimer;
    bool m_waiting = false;
    int m_polls = 0;                       // sleeps of a millisecond in the current wait
    std::atomic<unsigned> m_interrupts{0}; // interrupt() calls, from any thread
    unsigned m_interruptsAtWait = 0;       // their number when the current wait began
    bool m_damaged = false;
    QString m_damageDetail;
};

// Runs writes in BEGIN IMMEDIATE ... COMMIT; rolls back unless commit() was called.
class Transaction final
{
public:
    explicit Transaction(Database &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();

private:
    Database &m_db;
    bool m_done = false;
};
