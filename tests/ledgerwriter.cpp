// A writer for the locking and crash tests: it writes through the ledger's own operations and
// prints one line after each commit, so that its parent knows what must survive:
//   ready (the ledger is open), entry <id>, deleting <id> then deleted <id>, item <id>, threshold <month>
//   <cents>, alert <year> <month>, done.
// A database failure prints "error <text>" and ends with status 2.
//
// Usage: tallivo_ledgerwriter <ledger file> <database password> <rounds, 0 = until killed> <seed>

#include "core/money.h"
#include "ledger/alerts.h"
#include "ledger/entries.h"
#include "ledger/items.h"
#include "storage/database.h"
#include "storage/schema.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRandomGenerator>

#include <cstdio>

namespace {

void say(const QString &line)
{
    std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5) {
        std::fputs("usage: tallivo_ledgerwriter <ledger> <password> <rounds> <seed>\n", stderr);
        return 1;
    }
    const qint64 rounds = args[3].toLongLong();
    QRandomGenerator random(args[4].toUInt());

    Database db;
    QString error;
    if (!db.open(args[1], args[2], &error, ledgerLayout())) {
        say(QStringLiteral("error ") + error);
        return 2;
    }
    say(QStringLiteral("ready"));
    const QVector<Item> expenseItems = listItems(db, EntryKind::Expense, 1);
    if (expenseItems.isEmpty()) {
        say(QStringLiteral("error no expense item"));
        return 2;
    }
    // Thresholds only grow, so the parent can tell an older value from the last committed one.
    qint64 thresholdCents = qint64(random.bounded(1000)) * 100;
    try {
        for (qint64 round = 0; rounds == 0 || round < rounds; ++round) {
            Entry entry;
            entry.kind = EntryKind::Expense;
            entry.xmId = expenseItems[random.bounded(int(expenseItems.size()))].newId;
            entry.je = Money::fromCents(1 + random.bounded(500000));
            entry.date = QDate(2024, 1 + random.bounded(12), 1 + random.bounded(28));
            entry.bz = QStringLiteral("第%1笔").arg(round);
            entry.userId = 1;
            const qint64 id = addEntry(db, entry);
            say(QStringLiteral("entry %1").arg(id));

            if (round % 13 == 12) {
                // Announced first: killed between the commit and the report, the entry may be gone.
                say(QStringLiteral("deleting %1").arg(id));
                deleteEntry(db, id);
                say(QStringLiteral("deleted %1").arg(id));
            }
            if (round % 5 == 4) {
                const Item item = addItem(db, EntryKind::Expense, QStringLiteral("项目%1").arg(round), 1);
                say(QStringLiteral("item %1").arg(item.id));
            }
            if (round % 7 == 6) {
                const int month = entry.date.month();
                thresholdCents += 100;
                saveThreshold(db, 1, month, Money::fromCents(thresholdCents));
                say(QStringLiteral("threshold %1 %2").arg(month).arg(thresholdCents));
            }
            if (round % 11 == 10) {
                const QDateTime when(entry.date, QTime(12, 0));
                const OverspendCheck check = checkOverspend(db, 1, when);
                if (check.logAction != OverspendCheck::None)
                    say(QStringLiteral("alert %1 %2").arg(when.date().year()).arg(when.date().month()));
            }
        }
    } catch (const DbError &e) {
        say(QStringLiteral("error ") + e.text().replace(QLatin1Char('\n'), QLatin1Char(' ')));
        return 2;
    }
    say(QStringLiteral("done"));
    return 0;
}
