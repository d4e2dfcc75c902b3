// Several programs on one ledger: a writer waits for another's lock instead of failing, and only
// a lock held past the limit fails, with a message that says so.

#include "core/settings.h"
#include "ledger/entries.h"
#include "ledger/startup.h"
#include "storage/database.h"
#include "testledger.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QtTest>

#include <future>
#include <thread>

namespace {

// Another connection (as another instance of the program would hold it) that takes the write
// lock, writes a row and keeps the lock for `holdMs` before it commits.
class LockHolder final
{
public:
    explicit LockHolder(int holdMs)
    {
        std::promise<bool> locked;
        std::future<bool> isLocked = locked.get_future();
        m_thread = std::thread([holdMs, locked = std::move(locked)]() mutable {
            Database db;
            if (!db.open(ledgerFilePath(), AppSettings::databasePassword())) {
                locked.set_value(false);
                return;
            }
            Transaction tx(db);
            db.execute("insert into r (isp) values ('holder')");
            locked.set_value(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
            tx.commit();
        });
        m_locked = isLocked.get();
    }
    ~LockHolder() { m_thread.join(); }
    bool locked() const { return m_locked; }

private:
    std::thread m_thread;
    bool m_locked = false;
};

} // namespace

class TestLocking : public QObject
{
    Q_OBJECT

private slots:
    void waitsForAHealthyWriter();
    void lockHeldPastTheLimitIsReported();
    void fourWritersLoseNothing();
};

void TestLocking::waitsForAHealthyWriter()
{
    TestLedger ledger;
    Database &db = ledger.db();
    QVector<bool> waits;
    db.setWaitObserver([&waits](bool waiting) { waits << waiting; });
    const qint64 before = scalarInt(db, "select count(*) from main_t");
    QElapsedTimer clock;
    clock.start();
    {
        // Longer than the five seconds after which a write used to fail.
        LockHolder holder(6500);
        QVERIFY(holder.locked());
        addTestEntry(db, EntryKind::Expense, QDate(2024, 3, 4), yuan("12"));
    }
    QVERIFY(clock.elapsed() >= 6000);
    QCOMPARE(scalarInt(db, "select count(*) from main_t"), before + 1);
    QCOMPARE(scalarInt(db, "select count(*) from r where isp='holder'"), 1);
    // The program is told when to show the busy cursor and when to take it away again.
    QCOMPARE(waits, (QVector<bool>{true, false}));
}

void TestLocking::lockHeldPastTheLimitIsReported()
{
    TestLedger ledger;
    Database &db = ledger.db();
    db.setLockWaitLimit(1000);
    const qint64 before = scalarInt(db, "select count(*) from main_t");
    QString message;
    {
        LockHolder holder(3000);
        QVERIFY(holder.locked());
        try {
            addTestEntry(db, EntryKind::Expense, QDate(2024, 3, 4), yuan("12"));
        } catch (const DbError &e) {
            message = e.text();
        }
    }
    QVERIFY2(message.contains(QStringLiteral("被另一个程序占用")), qPrintable(message));
    QVERIFY2(!message.contains("insert", Qt::CaseInsensitive) && !message.contains("BEGIN"),
             qPrintable(message));
    QCOMPARE(scalarInt(db, "select count(*) from main_t"), before);
    // The next write, with the lock gone, goes through.
    addTestEntry(db, EntryKind::Expense, QDate(2024, 3, 4), yuan("12"));
    QCOMPARE(scalarInt(db, "select count(*) from main_t"), before + 1);
}

// Four writers of 100 rounds each (TALLIVO_WRITER_ROUNDS sets another count, e.g. 500).
void TestLocking::fourWritersLoseNothing()
{
    const int rounds = qEnvironmentVariableIntValue("TALLIVO_WRITER_ROUNDS") > 0
                           ? qEnvironmentVariableIntValue("TALLIVO_WRITER_ROUNDS")
                           : 100;
    QElapsedTimer clock;
    clock.start();
    TestLedger ledger;
    const qint64 before = scalarInt(ledger.db(), "select count(*) from main_t");
    QList<QProcess *> writers;
    for (int i = 0; i < 4; ++i) {
        auto *writer = new QProcess(this);
        writer->start(TALLIVO_LEDGERWRITER, {ledgerFilePath(), AppSettings::databasePassword(),
                                             QString::number(rounds), QString::number(i + 1)});
        writers << writer;
    }
    QSet<qint64> kept;
    for (QProcess *writer : writers) {
        QVERIFY(writer->waitForFinished(240000));
        const QStringList lines =
            QString::fromUtf8(writer->readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        QVERIFY2(writer->exitCode() == 0 && lines.value(lines.size() - 1) == "done",
                 qPrintable(lines.value(lines.size() - 1)));
        for (const QString &line : lines) {
            const QStringList words = line.split(' ');
            if (words[0] == "entry")
                kept.insert(words[1].toLongLong());
            else if (words[0] == "deleting")
                kept.remove(words[1].toLongLong());
        }
        delete writer;
    }
    qInfo("4 writers x %d rounds: %lld entries kept, none failed, %lld ms", rounds, qint64(kept.size()),
          clock.elapsed());
    QCOMPARE(kept.size(), 4 * (rounds - rounds / 13));
    QCOMPARE(scalarInt(ledger.db(), "select count(*) from main_t"), before + kept.size());
    for (qint64 id : kept)
        QCOMPARE(scalarInt(ledger.db(), "select count(*) from main_t where ID=?", {id}), 1);
}

QTEST_GUILESS_MAIN(TestLocking)
#include "tst_locking.moc"
