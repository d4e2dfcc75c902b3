// A writer killed with SIGKILL at any point leaves a ledger that passes integrity_check and keeps
// everything it had committed. The suite runs a few trials; more with
//   TALLIVO_CRASH_TRIALS=200 build/tests/tst_crash
// (TALLIVO_CRASH_SEED repeats a run; the seed is printed).

#include "core/settings.h"
#include "ledger/startup.h"
#include "storage/database.h"
#include "testledger.h"

#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QtTest>

#include <thread>

namespace {

// What the writer reported as committed before it was killed.
struct Committed
{
    QSet<qint64> entries;
    QSet<qint64> deleted;
    QSet<qint64> items;
    QHash<int, qint64> thresholds; // month -> the last committed cents
    QSet<QPair<int, int>> alerts;  // year, month
    QString error;
    int lines = 0;
};

Committed readReport(const QByteArray &output)
{
    Committed c;
    // A line cut off by the kill has no line break yet and tells nothing.
    const qsizetype complete = output.lastIndexOf('\n') + 1;
    for (const QByteArray &raw : output.left(complete).split('\n')) {
        const QStringList w = QString::fromUtf8(raw).split(' ');
        if (w[0] == "entry") {
            c.entries.insert(w[1].toLongLong());
        } else if (w[0] == "deleting") {
            c.entries.remove(w[1].toLongLong()); // either way, until the delete is reported
        } else if (w[0] == "deleted") {
            c.deleted.insert(w[1].toLongLong());
        } else if (w[0] == "item") {
            c.items.insert(w[1].toLongLong());
        } else if (w[0] == "threshold") {
            c.thresholds[w[1].toInt()] = w[2].toLongLong();
        } else if (w[0] == "alert") {
            c.alerts.insert({w[1].toInt(), w[2].toInt()});
        } else if (w[0] == "error") {
            c.error = QString::fromUtf8(raw);
        } else {
            continue;
        }
        ++c.lines;
    }
    return c;
}

qint64 count(Database &db, const QString &sql, const QVariantList &values)
{
    Statement s(db, sql);
    s.bindAll(values);
    return s.next() ? s.int64(0) : -1;
}

} // namespace

class TestCrash : public QObject
{
    Q_OBJECT

private slots:
    void killedWriterLosesNothing();
};

void TestCrash::killedWriterLosesNothing()
{
    const int trials = qEnvironmentVariableIsSet("TALLIVO_CRASH_TRIALS")
                           ? qEnvironmentVariableIntValue("TALLIVO_CRASH_TRIALS")
                           : 4;
    const quint32 seed = qEnvironmentVariableIsSet("TALLIVO_CRASH_SEED")
                             ? quint32(qEnvironmentVariableIntValue("TALLIVO_CRASH_SEED"))
                             : QRandomGenerator::global()->generate();
    qInfo("seed %u, %d trials", seed, trials);
    QRandomGenerator random(seed);

    TestLedger ledger;
    ledger.db().close(); // every trial opens the ledger afresh, as the next start would
    const QString path = ledgerFilePath();
    qint64 checked = 0;
    int killedWhileWriting = 0;
    for (int trial = 0; trial < trials; ++trial) {
        QProcess writer;
        writer.start(TALLIVO_LEDGERWRITER,
                     {path, AppSettings::databasePassword(), "0", QString::number(random.generate())});
        QVERIFY(writer.waitForStarted());
        // Every fifth kill comes early, while the writer opens the ledger (and rolls back what the
        // last kill left); the others anywhere in the next few dozen commits.
        if (trial % 5 != 4)
            QVERIFY(writer.waitForReadyRead(30000));
        std::this_thread::sleep_for(std::chrono::milliseconds(random.bounded(trial % 5 != 4 ? 600 : 150)));
        writer.kill();
        QVERIFY(writer.waitForFinished(10000));
        QCOMPARE(writer.exitStatus(), QProcess::CrashExit);
        const Committed c = readReport(writer.readAllStandardOutput());
        QVERIFY2(c.error.isEmpty(), qPrintable(c.error));
        if (QFile::exists(path + "-journal"))
            ++killedWhileWriting;

        Database db;
        QString error;
        QVERIFY2(db.open(path, AppSettings::databasePassword(), &error), qPrintable(error));
        Statement integrity(db, "PRAGMA integrity_check");
        QVERIFY(integrity.next());
        QCOMPARE(integrity.text(0), QStringLiteral("ok"));
        for (qint64 id : c.entries)
            QVERIFY2(count(db, "select count(*) from main_t where ID=?", {id}) == 1,
                     qPrintable(QStringLiteral("trial %1: entry %2 lost").arg(trial).arg(id)));
        for (qint64 id : c.deleted)
            QCOMPARE(count(db, "select count(*) from main_t where ID=?", {id}), 0);
        for (qint64 id : c.items)
            QCOMPARE(count(db, "select count(*) from srzc_t where ID=? and newID=ID", {id}), 1);
        for (auto it = c.thresholds.cbegin(); it != c.thresholds.cend(); ++it)
            QVERIFY(count(db, "select bjz from set_1 where loginid=1 and yf=?", {it.key()}) >= it.value());
        for (const QPair<int, int> &month : c.alerts)
            QCOMPARE(count(db, "select count(*) from bj where oid=1 and nf=? and yf=?",
                           {month.first, month.second}),
                     1);
        checked += c.lines;
    }
    qInfo("%d trials, %lld committed writes checked, %d kills left a journal to roll back", trials, checked,
          killedWhileWriting);
    QVERIFY(checked > 0);
}

QTEST_GUILESS_MAIN(TestCrash)
#include "tst_crash.moc"
