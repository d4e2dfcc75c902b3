#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <optional>
#include <thread>

class Database;

// What a look through a ledger file for damage found.
struct LedgerCheckResult
{
    enum Outcome { Sound, Damaged, NotChecked };
    Outcome outcome = NotChecked;
    QString detail; // the problems the check reported, or why it could not run
};

// Reads every page of the ledger file at `path` on a connection of its own (PRAGMA quick_check).
// Stops early, NotChecked, once *cancel becomes true.
LedgerCheckResult checkLedgerFile(const QString &path, const QString &key,
                                  const std::atomic<bool> *cancel = nullptr);

// Runs checkLedgerFile for the session's ledger in a thread of its own after start-up, so that
// the first view is not held up. On damage the session's connection is marked damaged (it writes
// nothing more) before finished() tells the owner.
class LedgerCheck final : public QObject
{
    Q_OBJECT

public:
    LedgerCheck(Database &db, const QString &key, QObject *parent = nullptr);
    ~LedgerCheck() override; // a check still running is stopped
    void start();
    bool isRunning() const { return m_thread.joinable() && !m_done; }

signals:
    // On the thread that started the check. `message` is what the user reads about the damage.
    void finished(bool damaged, const QString &message);

private:
    void onResult(const LedgerCheckResult &result);

    Database &m_db;
    QString m_key;
    std::thread m_thread;
    std::atomic<bool> m_cancel{false};
    bool m_done = false;
};

// The message to refuse a write or a backup with when this session found the ledger damaged;
// nothing while it is sound. A backup asks this before it copies anything.
std::optional<QString> ledgerDamageMessage(const Database &db);
