/*
 * Times five steps on one account of an encrypted ledger and prints each median beside its target,
 * together with the process's peak memory. The five steps are a bare sqlcipher_export of the whole
 * file, BackupUserData, the password check of the resulting set, a restore of an unchanged account
 * and a restore after one entry is deleted. The source ledger is only read: it is closed once the
 * backups are taken, and the restores go into a copy that is removed at the end along with the
 * backup folder. A false return means a step failed, and its message went to stderr.
 */
#include "backupbench.h"

#include "benchutil.h"

#include "ledger/backup.h"
#include "storage/database.h"
#include "storage/schema.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace {

// On Linux getrusage reports ru_maxrss in kilobytes, which is why the callers divide by 1024 for
// megabytes and compare with 200 * 1024.
long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Three decimals below 10 ms and one above: 4.56789 prints as "4.568", 123.456 as "123.5".
QString fmtMs(double ms)
{
    return QString::number(ms, 'f', ms < 10 ? 3 : 1);
}

// Decimal megabytes: 2,500,000 bytes give 2.5.
double mb(qint64 bytes)
{
    return double(bytes) / 1e6;
}

} // namespace

bool benchBackupRestore(const QString &ledgerPath, const QString &key, const QString &workFolder, int account,
                        int runs)
{
    Database db;
    QString error;
    if (!db.open(ledgerPath, key, &error, ledgerLayout())) {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(ledgerPath), qPrintable(error));
        return false;
    }
    QString name;
    qint64 entries = 0;
    {
        // One row holds the account's user name and the count of its entries in main_t; every
        // check and restore below must reproduce that count.
        Statement s(db, QStringLiteral("select uname, (select count(*) from main_t where oID=?) from log_T"
                                       " where ID=?"));
        s.bind(1, account).bind(2, account);
        if (!s.next()) {
            std::fprintf(stderr, "no account %d\n", account);
            return false;
        }
        name = s.text(0);
        entries = s.int64(1);
    }
    QDir work(workFolder);
    const QString backupRoot = work.filePath(QStringLiteral("backup-bench"));
    const QString exportPath = work.filePath(QStringLiteral("export-bench.db"));
    const QString restoreLedger = work.filePath(QStringLiteral("restore-bench.db"));
    // Leftovers of an earlier run are removed first, so that the sizes and restores start from
    // nothing.
    QDir(backupRoot).removeRecursively();
    QFile::remove(exportPath);
    QFile::remove(restoreLedger);

    std::printf("\nBackup and restore of account %d (%lld entries), median of %d runs after one warm-up\n",
                account, entries, runs);
    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly))
        std::printf("Load average now: %s", load.readLine().constData());
    std::fflush(stdout);

    // The whole file as sqlcipher_export writes it, with nothing left out and nothing else done.
    bool ok = true;
    const double exportMs = medianMs(runs, [&] {
        QFile::remove(exportPath);
        QFile(exportPath).open(QIODevice::WriteOnly); // the ledger's connection opens, never creates
        db.execute(QStringLiteral("attach database ? as bk key ?"), {exportPath, key});
        db.exec(QStringLiteral("select sqlcipher_export('bk')"));
        db.exec(QStringLiteral("detach database bk"));
    });
    const qint64 exportBytes = QFileInfo(exportPath).size();
    QFile::remove(exportPath);

    BackupRequest request;
    request.userId = account;
    request.userName = name;
    request.password = QStringLiteral("基准测试");
    request.loginPassword = QStringLiteral("888");
    request.when = QDateTime(QDate(2025, 12, 31), QTime(23, 59)); // each run replaces the same set
    QString setPath;
    // Each run writes the same set, and setPath keeps the path of the last one, whose size is
    // printed. A failed run clears ok, but the timing loop carries on.
    const double backupMs = medianMs(runs, [&] {
        const BackupResult r = BackupUserData(db, key, backupRoot, request);
        if (!r.ok) {
            std::fprintf(stderr, "backup failed: %s\n", qPrintable(r.error));
            ok = false;
        }
        setPath = r.path;
    });
    // The source connection is closed before the file is copied for the restores.
    db.close();
    if (!ok)
        return false;
    const qint64 setBytes = QFileInfo(setPath).size();

    // Restored into a copy, so the reusable ledger keeps its row order.
    if (!QFile::copy(ledgerPath, restoreLedger)) {
        std::fprintf(stderr, "cannot copy the ledger to %s\n", qPrintable(restoreLedger));
        return false;
    }
    Database copy;
    if (!copy.open(restoreLedger, key, &error, ledgerLayout())) {
        std::fprintf(stderr, "cannot open %s: %s\n", qPrintable(restoreLedger), qPrintable(error));
        return false;
    }
    const double checkMs = medianMs(runs, [&] {
        const BackupSetInfo info = readBackupSet(setPath, key, account);
        // A run counts as a success only if the set reads back as Readable with the account's
        // entry count. A failure here prints nothing and only clears ok.
        ok = ok && info.status == BackupSetInfo::Readable && info.entries == entries;
    });
    auto restore = [&] {
        const RestoreResult r = restoreBackupSet(copy, key, setPath, account);
        if (!r.ok || r.entries != entries) {
            std::fprintf(stderr, "restore failed: %s\n", qPrintable(r.error));
            ok = false;
        }
    };
    // The account as it was backed up: the entries are compared and stay.
    const double unchangedMs = medianMs(runs, restore);
    // The account's first entry deleted since the backup: every entry is replaced.
    QVector<double> replaced;
    // This makes runs + 1 rounds, and the first is discarded, matching the printed "after one
    // warm-up". Each round deletes the account's lowest-ID entry outside the timer, and the
    // restore brings the account back to its backed-up count. So every timed restore meets the
    // same changed account.
    for (int run = 0; run <= runs; ++run) {
        copy.execute(QStringLiteral("delete from main_t where ID=(select min(ID) from main_t where oID=?)"),
                     {account});
        QElapsedTimer timer;
        timer.start();
        restore();
        if (run > 0) // the first is the warm-up
            replaced.append(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(replaced.begin(), replaced.end());
    // This is the middle of the sorted times: with runs 5 it is index 2 of 0..4. With an even
    // count such as 4 it is index 2, the upper of the two middle values.
    const double restoreMs = replaced[replaced.size() / 2];
    copy.close();
    QFile::remove(restoreLedger);
    QDir(backupRoot).removeRecursively();
    if (!ok)
        return false;

    const long rssKb = peakRssKb();
    std::printf("%-48s %10s ms  (file %.1f MB)\n", "bare sqlcipher_export of the whole ledger",
                qPrintable(fmtMs(exportMs)), mb(exportBytes));
    std::printf("%-48s %10s ms  (set %.1f MB)\n", "backup (BackupUserData)", qPrintable(fmtMs(backupMs)),
                mb(setBytes));
    std::printf("%-48s %10s ms\n", "password check (readBackupSet)", qPrintable(fmtMs(checkMs)));
    std::printf("%-48s %10s ms\n", "restore, account unchanged since the backup",
                qPrintable(fmtMs(unchangedMs)));
    std::printf("%-48s %10s ms\n", "restore, first entry deleted: all replaced",
                qPrintable(fmtMs(restoreMs)));
    // For example, a 1,200 ms backup against an 800 ms export prints 1.50, which meets the 2x
    // target below.
    std::printf("%-48s %10.2f\n", "backup / bare export", backupMs / exportMs);
    std::printf("%-48s %10.1f MB\n", "peak RSS of the backup and restore process", double(rssKb) / 1024.0);

    // The text is padded to the width of "MISSED" so the bracketed column lines up.
    auto verdict = [](bool met) { return met ? "met   " : "MISSED"; };
    std::printf("\nTargets (backup and restore)\n");
    std::printf("  [%s] backup <= 3 s: %s ms\n", verdict(backupMs <= 3000), qPrintable(fmtMs(backupMs)));
    std::printf("  [%s] restore <= 3 s, every entry replaced: %s ms\n", verdict(restoreMs <= 3000),
                qPrintable(fmtMs(restoreMs)));
    std::printf("  [%s] restore <= 3 s, account unchanged: %s ms\n", verdict(unchangedMs <= 3000),
                qPrintable(fmtMs(unchangedMs)));
    std::printf("  [%s] backup <= 2x bare export: %.2fx\n", verdict(backupMs <= 2 * exportMs),
                backupMs / exportMs);
    std::printf("  [%s] peak RSS <= 200 MB: %.1f MB\n", verdict(rssKb <= 200 * 1024), double(rssKb) / 1024.0);
    std::fflush(stdout);
    return true;
}
