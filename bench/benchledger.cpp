/*
 * Generates the synthetic ledger the benchmarks share. It holds accounts with 15 to 30 income and
 * expense items each, and a given number of entries spread at random over a span of years and
 * drawn to resemble real records. Everything derives from the spec's seed, and the file name
 * encodes the spec and the generator version. The file is built under a ".part" name and renamed
 * only after the last transaction has committed.
 */
#include "benchledger.h"

#include "core/dates.h"
#include "ledger/accounts.h"
#include "ledger/items.h"
#include "storage/database.h"
#include "storage/schema.h"

#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>

namespace {

// Bump when the generated data change, so that files of an older generator are not reused.
constexpr int GeneratorVersion = 1;

// Rows per transaction: big enough that commits (with synchronous=FULL) cost nothing.
constexpr qint64 RowsPerTransaction = 50000;

// Items beyond the first-run template, drawn in order; income names first.
const char *const kExtraIncome[] = {"利息", "租金收入", "稿费", "报销", "礼金收入", "分红"};
const char *const kExtraExpense[] = {"早餐", "午餐",   "晚餐",     "水果",     "零食", "服装",   "日用品",
                                     "书籍", "旅游",   "运动健身", "宠物",     "加油", "停车费", "汽车保养",
                                     "保险", "物业费", "理发",     "数码产品", "家电", "药品",   "快递",
                                     "网费", "话费",   "孩子学费", "兴趣班"};
const char *const kTemplateIncome[] = {"工资", "奖金", "投资收益", "兼职收入", "其他收入"};
const char *const kTemplateExpense[] = {"餐饮", "交通", "购物", "居住",     "水电煤气", "通讯",
                                        "医疗", "教育", "娱乐", "人情往来", "其他支出"};

const char *const kRemarks[] = {"和朋友聚餐",   "超市采购",   "网上购物", "给孩子买文具", "出差垫付，待报销",
                                "月度账单",     "打车回家",   "周末郊游", "生日礼物",     "药店买药",
                                "季度奖金",     "年终结算",   "房租",     "水电费缴纳",   "话费充值",
                                "同事婚礼随礼", "修理自行车", "买菜",     "加班餐",       "电影票两张"};

// kind is the typeID stored in srzc_t: 1 for income, 2 for expense. newId is the ID that entries
// refer to.
struct BenchItem
{
    int newId = 0;
    int kind = 0;
    QString name;
};

// How many items each account has: between 15 and 30, different per account.
int itemCountFor(int account)
{
    // The counts cycle with period 8: account 9 gets 20 like account 1, and account 3 gets 30.
    static const int counts[] = {20, 15, 30, 24, 18, 27, 16, 22};
    return counts[(account - 1) % 8];
}

QVector<BenchItem> addAccountItems(Database &db, int account)
{
    // Account 1 already has the first-run template items; the others start from the same names.
    const int wanted = itemCountFor(account);
    QVector<std::pair<int, QString>> names; // kind, name
    if (account != 1) {
        for (const char *n : kTemplateIncome)
            names.append({1, QString::fromUtf8(n)});
        for (const char *n : kTemplateExpense)
            names.append({2, QString::fromUtf8(n)});
    }
    // For account 1, the 16 template items (5 income, 11 expense) count as already present; every
    // other account inserts those 16 names itself.
    const int already = account == 1 ? int(std::size(kTemplateIncome) + std::size(kTemplateExpense)) : 0;
    int extraIncome = 0;
    int extraExpense = 0;
    // Extras fill the list up to the wanted count, taking an income name when the list length is a
    // multiple of 4 and income names remain. Account 3, wanting 30, adds extras at lengths 16 to
    // 29: income at 16, 20, 24 and 28, and expense at the rest.
    while (already + names.size() < wanted) {
        // About one income item in four among the extras.
        if ((names.size() % 4 == 0) && extraIncome < int(std::size(kExtraIncome)))
            names.append({1, QString::fromUtf8(kExtraIncome[extraIncome++])});
        else
            names.append({2, QString::fromUtf8(kExtraExpense[extraExpense++])});
    }
    // Accounts wanting fewer than 16 lose template names from the end. Account 2, wanting 15,
    // drops the last template expense name.
    while (already + names.size() > wanted)
        names.removeLast();

    Statement insert(db, QStringLiteral("insert into srzc_t (Sname, typeID, loginid) values (?, ?, ?)"));
    for (const auto &[kind, name] : names) {
        insert.reset();
        insert.bind(1, name).bind(2, kind).bind(3, account).exec();
    }
    // Fresh rows get their own ID as newID, which the read-back below and the entries use.
    db.exec(QStringLiteral("update srzc_t set newID=ID where newID=0 or newID is null"));

    QVector<BenchItem> items;
    // Read back in ID order, including account 1's template items, so the drawer sees every item
    // of the account.
    Statement s(db, QStringLiteral("select newID, typeID, Sname from srzc_t where loginid=? order by ID"));
    s.bind(1, account);
    while (s.next())
        items.append({int(s.int64(0)), int(s.int64(1)), s.text(2)});
    return items;
}

void addAccounts(Database &db, int accounts, QVector<QVector<BenchItem>> *items)
{
    // One transaction covers all accounts and their items. Account 1 comes from
    // createFirstRunContent, and accounts 2 onward get explicit IDs, so items[a] belongs to
    // account a + 1.
    Transaction tx(db);
    createFirstRunContent(db, QStringLiteral("管理员"), QStringLiteral("888"));
    items->append(addAccountItems(db, 1));
    for (int account = 2; account <= accounts; ++account) {
        db.execute(
            QStringLiteral("insert into log_T (ID, uname, upass, qx) values (?, ?, ?, 1)"),
            {account, QStringLiteral("用户%1").arg(account), storedUserPassword(QStringLiteral("123"))});
        addThresholdRows(db, account);
        items->append(addAccountItems(db, account));
    }
    tx.commit();
}

// Draws entries the way people record them: most days a handful of small expenses,
// now and then a large one; income rarer and larger; a remark on about a third.
class EntryDrawer final
{
public:
    EntryDrawer(quint64 seed, const QVector<BenchItem> &items) : m_rng(seed)
    {
        for (const BenchItem &item : items)
            (item.kind == 1 ? m_income : m_expense).append(item);
    }

    struct Drawn
    {
        const BenchItem *item;
        qint64 cents;
        QString remark;
    };

    Drawn draw()
    {
        // Income is about 8% of the draws, and never drawn when the account has no income items.
        const bool income = !m_income.isEmpty() && m_unit(m_rng) < 0.08;
        const QVector<BenchItem> &pool = income ? m_income : m_expense;
        // A few items are used far more than the rest (food, transport): a skewed pick.
        const double u = m_unit(m_rng);
        // index = floor(u² × n): with n = 20 and u = 0.5 it is 5, so half the draws land on the
        // first quarter of the pool.
        const int index = std::min(int(pool.size()) - 1, int(std::floor(u * u * pool.size())));
        // Log-normal amounts in cents: expenses around 40 yuan, income around 800 yuan.
        std::lognormal_distribution<double> amount(income ? std::log(80000.0) : std::log(4000.0),
                                                   income ? 1.2 : 1.0);
        const qint64 cents = std::clamp<qint64>(std::llround(amount(m_rng)), 1, 500000000);
        QString remark;
        // About a third of the entries get a remark, and a third of those add a count suffix from
        // 1 to 20.
        if (m_unit(m_rng) < 1.0 / 3.0) {
            remark = QString::fromUtf8(kRemarks[m_rng() % std::size(kRemarks)]);
            if (m_rng() % 3 == 0)
                remark += QStringLiteral(" 第%1次").arg(1 + m_rng() % 20);
        }
        return {&pool[index], cents, remark};
    }

    std::mt19937_64 &rng() { return m_rng; }

private:
    std::mt19937_64 m_rng;
    std::uniform_real_distribution<double> m_unit{0.0, 1.0};
    QVector<BenchItem> m_income;
    QVector<BenchItem> m_expense;
};

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

} // namespace

QString BenchLedgerSpec::fileName() const
{
    // For example, version 1 with 1,000,000 entries, 4 accounts, 2000 to 2025 and seed 7 gives
    // "ledger-v1-e1000000-a4-y2000-2025-s7.db".
    return QStringLiteral("ledger-v%1-e%2-a%3-y%4-%5-s%6.db")
        .arg(GeneratorVersion)
        .arg(entries)
        .arg(accounts)
        .arg(firstYear)
        .arg(lastYear)
        .arg(seed);
}

QString benchLedgerKey()
{
    return QStringLiteral("bench-ledger");
}

// Builds a fixed sample expense of 1,234 cents on the account's first expense item, or returns
// nothing when the account has none.
std::optional<Entry> benchEntry(Database &db, int account)
{
    const QVector<Item> items = listItems(db, EntryKind::Expense, account);
    if (items.isEmpty())
        return std::nullopt;
    Entry e;
    e.kind = EntryKind::Expense;
    e.xmId = items.first().newId;
    e.xmname = items.first().name;
    e.je = Money::fromCents(1234);
    e.date = QDate(2025, 12, 31);
    e.bz = QStringLiteral("基准测试");
    e.userId = account;
    return e;
}

bool generateBenchLedger(const BenchLedgerSpec &params, const QString &path, QString *error)
{
    // Rejects a count of no accounts, negative entries and a reversed year span before touching
    // any file.
    if (params.accounts < 1 || params.entries < 0 || params.firstYear > params.lastYear)
        return fail(error, QStringLiteral("bad ledger parameters"));
    const QString partial = path + QStringLiteral(".part");
    QFile::remove(partial);
    QFile::remove(partial + QStringLiteral("-journal"));

    QElapsedTimer timer;
    timer.start();
    try {
        Database db;
        QString openError;
        if (!db.create(partial, benchLedgerKey(), &openError))
            return fail(error, openError);
        createLedgerSchema(db);
        QVector<QVector<BenchItem>> items;
        addAccounts(db, params.accounts, &items);

        // Spread each account's share over the days at random (a multinomial draw), then write
        // day by day with all accounts interleaved, as entries arrive in a shared ledger.
        const QDate first(params.firstYear, 1, 1);
        // The span is inclusive: 2000 to 2001 gives 731 days.
        const int days = int(first.daysTo(QDate(params.lastYear, 12, 31))) + 1;
        QVector<EntryDrawer> drawers;
        QVector<QVector<quint16>> perDay(params.accounts, QVector<quint16>(days));
        std::mt19937_64 dayRng(params.seed);
        for (int a = 0; a < params.accounts; ++a) {
            // Each account's drawer has its own seed, seed × 31 + a + 1, separate from dayRng, so
            // the entries it draws do not depend on the day picks.
            drawers.append(EntryDrawer(params.seed * 31 + quint64(a) + 1, items[a]));
            const qint64 quota =
                params.entries / params.accounts + (a < params.entries % params.accounts ? 1 : 0);
            std::uniform_int_distribution<int> pick(0, days - 1);
            for (qint64 i = 0; i < quota; ++i)
                ++perDay[a][pick(dayRng)];
        }

        Statement insert(db,
                         QStringLiteral("insert into main_t (type, xmID, xmname, je, mdate, bz, y, m, d, oID)"
                                        " values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        qint64 written = 0;
        // Held by pointer so it can be committed and replaced with a fresh transaction every
        // RowsPerTransaction rows.
        auto tx = std::make_unique<Transaction>(db);
        for (int day = 0; day < days; ++day) {
            const QDate date = first.addDays(day);
            const QString iso = dateIso(date);
            for (int a = 0; a < params.accounts; ++a) {
                // On each day every account writes its picks in turn, so the accounts' rows
                // interleave in ID order.
                for (int n = 0; n < perDay[a][day]; ++n) {
                    const EntryDrawer::Drawn e = drawers[a].draw();
                    insert.reset();
                    insert.bind(1, e.item->kind)
                        .bind(2, e.item->newId)
                        .bind(3, e.item->name)
                        .bind(4, e.cents)
                        .bind(5, iso)
                        .bind(6, e.remark.isEmpty() ? QVariant() : QVariant(e.remark))
                        .bind(7, date.year())
                        .bind(8, date.month())
                        .bind(9, date.day())
                        .bind(10, a + 1)
                        .exec();
                    if (++written % RowsPerTransaction == 0) {
                        tx->commit();
                        tx = std::make_unique<Transaction>(db);
                        std::printf("\r  %lld of %lld entries written", static_cast<long long>(written),
                                    static_cast<long long>(params.entries));
                        std::fflush(stdout);
                    }
                }
            }
        }
        tx->commit();
        tx.reset();
        db.close();
        std::printf("\r  %lld entries written in %.1f s\n", static_cast<long long>(written),
                    double(timer.elapsed()) / 1000.0);
    } catch (const DbError &e) {
        return fail(error, e.text());
    }
    // Any older file with that name is replaced only now.
    QFile::remove(path);
    if (!QFile::rename(partial, path))
        return fail(error, QStringLiteral("cannot rename %1").arg(partial));
    return true;
}
