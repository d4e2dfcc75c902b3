#include "ledger/ledgercheck.h"

#include "storage/database.h"

LedgerCheckResult checkLedgerFile(const QString &path, const QString &key, const std::atomic<bool> *cancel)
{
    LedgerCheckResult result;
    Database db;
    if (!db.open(path, key, &result.detail))
        return result; // the session's own connection opened it: a passing lock, not damage
    db.setInterruptFlag(cancel);
    try {
        Statement check(db, QStringLiteral("PRAGMA quick_check"));
        QStringList problems;
        // One row "ok", or one row per problem; the first few say enough.
        while (check.next() && problems.size() < 5) {
            const QString line = check.text(0);
            if (line != QLatin1String("ok"))
                problems << line;
        }
        result.outcome = problems.isEmpty() ? LedgerCheckResult::Sound : LedgerCheckResult::Damaged;
        result.detail = problems.join(QStringLiteral("; "));
    } catch (const DbError &e) {
        // A page that cannot be read at all (its checksum fails) ends the check with an error.
        if (db.isDamaged() && !(cancel && cancel->load())) {
            result.outcome = LedgerCheckResult::Damaged;
            result.detail = db.damageDetail();
        } else {
            result.detail = e.text();
        }
    }
    return result;
}

LedgerCheck::LedgerCheck(Database &db, const QString &key, QObject *parent)
    : QObject(parent), m_db(db), m_key(key)
{
}

LedgerCheck::~LedgerCheck()
{
    m_cancel = true;
    if (m_thread.joinable())
        m_thread.join();
}

void LedgerCheck::start()
{
    if (m_thread.joinable())
        return;
    const QString path = m_db.path();
    m_thread = std::thread([this, path] {
        const LedgerCheckResult result = checkLedgerFile(path, m_key, &m_cancel);
        // Dropped by Qt when this object is gone before the event loop gets to it.
        QMetaObject::invokeMethod(
            this, [this, result] { onResult(result); }, Qt::QueuedConnection);
    });
}

void LedgerCheck::onResult(const LedgerCheckResult &result)
{
    m_done = true;
    if (result.outcome == LedgerCheckResult::Damaged && m_db.isOpen())
        m_db.markDamaged(result.detail);
    const bool damaged = result.outcome == LedgerCheckResult::Damaged;
    emit finished(damaged, damaged ? damagedLedgerText(result.detail) : QString());
}

std::optional<QString> ledgerDamageMessage(const Database &db)
{
    if (!db.isDamaged())
        return std::nullopt;
    return damagedLedgerText(db.damageDetail());
}
