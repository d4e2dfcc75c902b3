/*
 * Writes a generated payment bill to the work folder and times the import code on a copy of the
 * bench ledger. It times reading and previewing the bill, importing it once, previewing it again
 * and undoing the import. The copy starts without import tables, so the import creates them, and
 * the copy and the bill are deleted at the end. The run succeeds only if the import added exactly
 * the rows the preview marked ready and the undo removed every one of them.
 */
#include "benchimport.h"

#include "core/dates.h"
#include "ledger/billimport.h"
#include "ledger/items.h"
#include "storage/database.h"
#include "storage/schema.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>

namespace {

// Rows the import adds; the bill holds 8,000 skipped rows beside them.
constexpr int BillRows = 100000;

// A payment-app bill over 2025, seeded so every run reads the same file.
QByteArray makeBill()
{
    // With a fixed seed, the amounts and income flags repeat from run to run.
    QRandomGenerator random(20250101);
    QByteArray out("\xEF\xBB\xBF");
    // Three preamble lines come before the header of eleven columns.
    out += QStringLiteral(
               "微信支付账单明细,,,,,,,,,,\n导出时间：[2026-01-01 10:00:00],,,,,,,,,,\n"
               "----------------------微信支付账单明细列表--------------------,,,,,,,,,,\n"
               "交易时间,交易类型,交易对方,商品,收/支,金额(元),支付方式,当前状态,交易单号,商户单号,备注\n")
               .toUtf8();
    const QStringList shops{QStringLiteral("咖啡店"), QStringLiteral("超市"), QStringLiteral("地铁"),
                            QStringLiteral("面馆"),   QStringLiteral("书店"), QStringLiteral("药房")};
    const QDate start(2025, 1, 1);
    for (int i = 0; i < BillRows; ++i) {
        // The days are spread evenly over the year: i = 50,000 falls on day 182 and i = 99,999 on
        // day 364, 31 December. i * 365 stays below 36.5 million, within int.
        const QDate day = start.addDays(i * 365 / BillRows);
        const bool income = random.bounded(100) < 10;
        // 100 to 50,099 cents, written as yuan with two decimals: 12,345 becomes ¥123.45.
        const qint64 cents = 100 + random.bounded(50000);
        auto line = [&](const QString &kind, const QString &status, int serial) {
            // The product cell is quoted and contains a comma. The order number is "42" followed
            // by the 8-digit serial, and the merchant number is "M" with the same serial.
            return QStringLiteral("%1 %2:%3:00,%4,%5,\"第%6件, 备注\",%7,¥%8.%9,零钱,%10,42%11,M%11,/\n")
                .arg(dateIso(day))
                .arg(8 + i % 12, 2, 10, QLatin1Char('0'))
                .arg(i % 60, 2, 10, QLatin1Char('0'))
                .arg(income ? QStringLiteral("转账") : QStringLiteral("商户消费"))
                .arg(shops[i % shops.size()])
                .arg(i)
                .arg(kind)
                .arg(cents / 100)
                .arg(cents % 100, 2, 10, QLatin1Char('0'))
                .arg(status)
                .arg(serial, 8, 10, QLatin1Char('0'))
                .toUtf8();
        };
        out += line(income ? QStringLiteral("收入") : QStringLiteral("支出"), QStringLiteral("支付成功"), i);
        // Beside every 25th row a neutral one and a refunded one, which the preview skips.
        if (i % 25 == 0) {
            out += line(QStringLiteral("/"), QStringLiteral("支付成功"), BillRows + i);
            out += line(QStringLiteral("支出"), QStringLiteral("已全额退款"), 2 * BillRows + i);
        }
    }
    return out;
}

double msSince(const QElapsedTimer &timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

QString verdict(double ms, double target)
{
    return ms <= target ? QStringLiteral("met") : QStringLiteral("MISSED");
}

} // namespace

bool runImportBench(const QString &ledgerPath, const QString &key, const QString &folder, int account,
                    int runs)
{
    const QString billPath = QDir(folder).filePath(QStringLiteral("bill-100k.csv"));
    {
        QFile bill(billPath);
        // The bill is written anew on each run and closed at the end of this block, before
        // anything reads it.
        if (!bill.open(QIODevice::WriteOnly) || bill.write(makeBill()) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(billPath));
            return false;
        }
    }
    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly))
        std::printf("Load average now: %s", load.readLine().constData());
    std::printf("Bill of %d rows to add and %d to skip, %.1f MB\n", BillRows, 2 * (BillRows / 25),
                double(QFileInfo(billPath).size()) / 1e6);

    // Imports go into a copy: the ledger itself stays as generated for the other benchmarks.
    const QString copyPath = QDir(folder).filePath(QStringLiteral("import-copy.db"));
    QFile::remove(copyPath);
    if (!QFile::copy(ledgerPath, copyPath)) {
        std::fprintf(stderr, "cannot copy the ledger to %s\n", qPrintable(copyPath));
        return false;
    }
    bool ok = false;
    {
        Database db;
        QString error;
        // The copy starts without import tables (the generated file may hold an older form of
        // them); the import makes them as it does in a user's ledger.
        if (!db.open(copyPath, key, &error)) {
            std::fprintf(stderr, "cannot open the copy: %s\n", qPrintable(error));
            QFile::remove(copyPath);
            return false;
        }
        for (const char *table : {"import_batch", "import_row", "import_rule", "import_mapping"})
            db.exec(QStringLiteral("drop table if exists %1").arg(QLatin1String(table)));
        ensureIndexes(db);
        // The first expense and income items become the fallback items. The rule sends
        // counterparty "超市" (i % 6 == 1, every sixth row) to the last expense item.
        const QVector<Item> expense = listItems(db, EntryKind::Expense, account);
        const QVector<Item> income = listItems(db, EntryKind::Income, account);
        if (expense.isEmpty() || income.isEmpty()) {
            std::fprintf(stderr, "account %d has no items\n", account);
            QFile::remove(copyPath);
            return false;
        }

        QVector<double> readMs, previewMs;
        BillTable table;
        QVector<BillRow> rows;
        PreviewOptions options;
        options.fallbackExpenseItem = expense.first().newId;
        options.fallbackIncomeItem = income.first().newId;
        options.rules = {
            {0, BillField::Counterparty, QStringLiteral("超市"), EntryKind::Expense, expense.last().newId}};
        // There is at least one round even when runs is 0. Each round rereads the file and
        // previews it with the mapping that the reader proposed for it.
        for (int run = 0; run < std::max(runs, 1); ++run) {
            QElapsedTimer timer;
            timer.start();
            table = readBillFile(billPath);
            readMs << msSince(timer);
            options.mapping = table.proposed;
            timer.start();
            rows = previewBill(db, account, table, options);
            previewMs << msSince(timer);
        }
        std::sort(readMs.begin(), readMs.end());
        std::sort(previewMs.begin(), previewMs.end());
        // The middle of the sorted times: with 5 rounds, index 2.
        const double readMedian = readMs[readMs.size() / 2];
        const double previewMedian = previewMs[previewMs.size() / 2];
        const BillCounts counts = countRows(rows);
        std::printf("Rows: %d to add, %d duplicate, %d skipped, %d refused\n", counts.ready, counts.duplicate,
                    counts.skipped, counts.refused);
        std::printf("%-40s %10.1f ms\n", "read + parse (median)", readMedian);
        std::printf("%-40s %10.1f ms\n", "preview (median)", previewMedian);
        std::printf("%-40s %10.1f ms   target <= 2000 ms: %s\n", "parse + preview",
                    readMedian + previewMedian, qPrintable(verdict(readMedian + previewMedian, 2000)));

        QElapsedTimer timer;
        timer.start();
        // Timed once only, because it changes the copy, and the later preview and undo work on
        // that change.
        const ImportResult result = importBill(db, account, rows, QStringLiteral("bill-100k.csv"),
                                               BillFormat::Csv, QDateTime::currentDateTime());
        const double importMs = msSince(timer);
        std::printf("%-40s %10.1f ms   target <= 5000 ms: %s (%d added)\n",
                    "import into the ledger (one run)", importMs, qPrintable(verdict(importMs, 5000)),
                    result.added);

        timer.start();
        // The same file is previewed again against the ledger that now holds its rows; the
        // duplicate count is printed.
        const QVector<BillRow> again = previewBill(db, account, table, options);
        std::printf("%-40s %10.1f ms   (%d duplicates)\n", "preview of the same file again", msSince(timer),
                    countRows(again).duplicate);
        timer.start();
        const int removed = undoImport(db, account, result.batchId);
        std::printf("%-40s %10.1f ms   (%d removed)\n", "undo of the import", msSince(timer), removed);
        // Both counts must agree: added equals the preview's ready rows, and removed equals added.
        ok = result.added == counts.ready && removed == result.added;
    }
    QFile::remove(copyPath);
    QFile::remove(billPath);
    return ok;
}
