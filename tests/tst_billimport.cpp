/*
 * Tests the bill import path without any window. readBill turns raw bytes into a BillTable holding
 * the format, encoding, header line, records and a proposed column mapping. previewBill sorts each
 * record against the ledger as ready, skipped, refused or duplicate, following PreviewOptions.
 * importBill stores the rows it is given together with import batch and import row records, which
 * listImports, undoImport and later duplicate checks read back. Item rules, remembered mappings,
 * account deletion, backups and CSV export are checked against that same stored data. Each test
 * gets a fresh ledger with one expense item and one income item for account 1, used as fallbacks
 * for rows that no rule assigns.
 */
#include "testledger.h"

#include "core/billtext.h"
#include "core/settings.h"
#include "ledger/accounts.h"
#include "ledger/backup.h"
#include "ledger/billimport.h"
#include "ledger/items.h"
#include "storage/database.h"
#include "storage/schema.h"

#include <QtTest>
#include <memory>

// Bill files read, classified, imported once, undone and exported, without any window.
class TestBillImport : public QObject
{
    Q_OBJECT

private:
    Database &db() { return m_ledger->db(); }

    // Reads a sample bill from the tests/bills folder of the source tree. A missing sample stops
    // the whole run through qFatal instead of failing one check.
    static QByteArray sample(const QString &name)
    {
        QFile f(QStringLiteral(TALLIVO_SOURCE_DIR "/tests/bills/") + name);
        if (!f.open(QIODevice::ReadOnly))
            qFatal("missing sample %s", qPrintable(name));
        return f.readAll();
    }

    // Builds preview options from the reader's proposed column mapping, with the two items from
    // init as fallbacks. Callers change fields of the returned copy to test other cases.
    PreviewOptions options(const BillTable &table) const
    {
        PreviewOptions o;
        o.mapping = table.proposed;
        o.fallbackExpenseItem = m_expense.newId;
        o.fallbackIncomeItem = m_income.newId;
        return o;
    }

    // Reads and previews a sample for account 1. A read error is only logged, so the preview still
    // runs on whatever the table holds; bad files are checked on their own in badFiles.
    QVector<BillRow> preview(const QString &file)
    {
        const BillTable table = readBill(sample(file));
        if (!table.error.isEmpty())
            qWarning("%s: %s", qPrintable(file), qPrintable(table.error));
        return previewBill(db(), 1, table, options(table));
    }

    // Keeps the rows in the given state in file order, so index 0 is the first such row of the
    // file.
    static QVector<BillRow> inState(const QVector<BillRow> &rows, BillRowState state)
    {
        QVector<BillRow> found;
        for (const BillRow &row : rows) {
            if (row.state == state)
                found << row;
        }
        return found;
    }

    std::unique_ptr<TestLedger> m_ledger;
    Item m_expense;
    Item m_income;

private slots:
    void init()
    {
        m_ledger = std::make_unique<TestLedger>();
        // The last argument is the owning account, 1 here. deletedAccountForgetsItsImports makes
        // an item for another account the same way.
        m_expense = addItem(db(), EntryKind::Expense, QStringLiteral("导入支出"), 1);
        m_income = addItem(db(), EntryKind::Income, QStringLiteral("导入收入"), 1);
    }

    void cleanup() { m_ledger.reset(); }

    // A ledger that never imported has none of the import tables; reading works without them
    // and the first import makes them.
    void importTablesMadeWhenFirstNeeded()
    {
        // A new ledger has no import tables, yet listing imports, listing rules and undoing all
        // still work. Undo answers -1 for a batch that does not exist.
        QVERIFY(!hasImportTables(db()));
        QVERIFY(listImports(db(), 1).isEmpty());
        QVERIFY(listItemRules(db(), 1).isEmpty());
        QCOMPARE(undoImport(db(), 1, 1), -1);
        const QVector<BillRow> rows = preview(QStringLiteral("statement.qif"));
        QCOMPARE(countRows(rows).ready, 2);
        // Previewing creates no tables. Only the first import does, and it stores one import_row
        // for each added entry.
        QVERIFY(!hasImportTables(db()));
        QCOMPARE(importBill(db(), 1, rows, "statement.qif", BillFormat::Qif, QDateTime()).added, 2);
        QVERIFY(hasImportTables(db()));
        QCOMPARE(scalarInt(db(), "select count(*) from import_row"), 2);
    }

    void amounts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<bool>("ok");

        // Amounts come back in cents. Yuan signs, grouping commas, the currency word, a minus sign
        // or parentheses are all accepted.
        QTest::newRow("yuan sign and grouping") << QStringLiteral("¥1,234.50") << qint64(123450) << true;
        QTest::newRow("full-width yuan sign") << QStringLiteral("￥12") << qint64(1200) << true;
        QTest::newRow("one decimal") << QStringLiteral("1234.5") << qint64(123450) << true;
        QTest::newRow("minus") << QStringLiteral("-12.00") << qint64(-1200) << true;
        QTest::newRow("parentheses") << QStringLiteral("(12.00)") << qint64(-1200) << true;
        QTest::newRow("sign after yuan sign") << QStringLiteral("¥-3.10") << qint64(-310) << true;
        QTest::newRow("yuan word") << QStringLiteral("12.00元") << qint64(1200) << true;
        // A third decimal is allowed only when it is zero: 1.230 gives 123 cents, while 1.234 is
        // refused.
        QTest::newRow("trailing zero decimals") << QStringLiteral("1.230") << qint64(123) << true;
        // Thirteen integer digits is the limit: 9999999999999.99 gives 999999999999999 cents, and
        // fourteen digits are refused.
        QTest::newRow("thirteen digits")
            << QStringLiteral("9999999999999.99") << qint64(999999999999999) << true;
        QTest::newRow("fourteen digits") << QStringLiteral("99999999999999.00") << qint64(0) << false;
        QTest::newRow("three decimals") << QStringLiteral("1.234") << qint64(0) << false;
        // Commas must group digits by three, and exponent notation is not read.
        QTest::newRow("misplaced comma") << QStringLiteral("1,23.00") << qint64(0) << false;
        QTest::newRow("letters") << QStringLiteral("abc") << qint64(0) << false;
        QTest::newRow("empty") << QString() << qint64(0) << false;
        QTest::newRow("exponent") << QStringLiteral("1e5") << qint64(0) << false;
    }

    void amounts()
    {
        QFETCH(QString, text);
        QFETCH(qint64, cents);
        QFETCH(bool, ok);
        const BillAmount amount = parseBillAmount(text);
        // Either the cents are present or a refusal reason is set, never neither.
        QCOMPARE(amount.cents.has_value(), ok);
        if (ok)
            QCOMPARE(*amount.cents, cents);
        else
            QVERIFY(!amount.reason.isEmpty());
    }

    void dates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");

        // General dates must put the year first. A time part or an OFX zone suffix after the date
        // is dropped.
        QTest::newRow("date and time") << QStringLiteral("2026-12-01 08:30:00") << QDate(2026, 12, 1);
        QTest::newRow("slashes, no zeros") << QStringLiteral("2026/12/1") << QDate(2026, 12, 1);
        QTest::newRow("compact") << QStringLiteral("20261201") << QDate(2026, 12, 1);
        QTest::newRow("ofx with zone") << QStringLiteral("20261201083000.000[+8:CST]") << QDate(2026, 12, 1);
        QTest::newRow("chinese") << QStringLiteral("2026年12月1日") << QDate(2026, 12, 1);
        // Impossible days or months, years before 1900, words and day-first forms all give a null
        // QDate.
        QTest::newRow("no such day") << QStringLiteral("2026-02-30") << QDate();
        QTest::newRow("month 13") << QStringLiteral("2026-13-01") << QDate();
        QTest::newRow("before 1900") << QStringLiteral("1899-12-31") << QDate();
        QTest::newRow("words") << QStringLiteral("yesterday") << QDate();
        QTest::newRow("day first") << QStringLiteral("01/12/2026") << QDate();
    }

    void dates()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        QCOMPARE(parseBillDate(text), date);
    }

    void qifDates()
    {
        // QIF dates put the month first. An apostrophe marks a two-digit year read as 20xx, a
        // plain two-digit 99 becomes 1999, and a year-first date is also accepted.
        QCOMPARE(parseQifDate(QStringLiteral("12/01/2026")), QDate(2026, 12, 1));
        QCOMPARE(parseQifDate(QStringLiteral("12/1'26")), QDate(2026, 12, 1));
        QCOMPARE(parseQifDate(QStringLiteral("1/2/99")), QDate(1999, 1, 2));
        QCOMPARE(parseQifDate(QStringLiteral("2026-12-01")), QDate(2026, 12, 1));
        QVERIFY(!parseQifDate(QStringLiteral("13/45/2026")).isValid());
    }

    void encodings()
    {
        // The encoding is found from the bytes alone: GBK, UTF-8 with a byte order mark, or plain
        // UTF-8.
        QCOMPARE(readBill(sample(QStringLiteral("bank-gbk.csv"))).encoding, BillEncoding::Gbk);
        QCOMPARE(readBill(sample(QStringLiteral("wechat.csv"))).encoding, BillEncoding::Utf8Bom);
        QCOMPARE(readBill(sample(QStringLiteral("alipay.csv"))).encoding, BillEncoding::Utf8);
        // The GBK file's words read back: the header and a counterparty.
        const BillTable bank = readBill(sample(QStringLiteral("bank-gbk.csv")));
        QCOMPARE(bank.header.value(0), QStringLiteral("记账日期"));
        // cell(4) is the fifth column of the first record after the header; reading these words
        // back shows the GBK text was decoded.
        QCOMPARE(bank.records.value(0).cell(4), QStringLiteral("某某科技有限公司"));
    }

    void badFiles_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");

        QTest::newRow("empty") << QByteArray() << QStringLiteral("文件是空的");
        // A byte order mark followed only by a line break still counts as an empty file.
        QTest::newRow("only a byte order mark")
            << QByteArray("\xEF\xBB\xBF\r\n") << QStringLiteral("文件是空的");
        // The length argument keeps the embedded zero bytes. Without it the array would end at the
        // first zero byte.
        QTest::newRow("binary") << QByteArray("PK\x03\x04\x00\x00garbage", 14)
                                << QStringLiteral("不是文本文件");
        // Two columns with neither a date nor an amount header do not make a table.
        QTest::newRow("no header") << QByteArray("a,b\n1,2\n")
                                   << QStringLiteral("找不到表头行(需要日期和金额两列)");
        QTest::newRow("qif without records")
            << QByteArray("!Type:Bank\n") << QStringLiteral("QIF文件中没有交易");
        QTest::newRow("ofx without records")
            << QByteArray("OFXHEADER:100\n<OFX></OFX>") << QStringLiteral("OFX文件中没有交易");
    }

    void badFiles()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        const BillTable table = readBill(bytes);
        // Every bad file gives its reason and no records.
        QCOMPARE(table.error, error);
        QVERIFY(table.records.isEmpty());
    }

    void csvQuotes()
    {
        // One string covers quoted commas, doubled quotes, a quoted line break, CRLF endings, and
        // a last field whose quote never closes.
        const QVector<CsvRecord> records =
            splitCsv(QStringLiteral("a,\"b, c\",\"say \"\"hi\"\"\"\r\n\"two\nlines\",x\nlast,\"open"));
        QCOMPARE(records.size(), 3);
        QCOMPARE(records[0].cells(), QStringList({"a", "b, c", "say \"hi\""}));
        QCOMPARE(records[1].cells(), QStringList({"two\nlines", "x"}));
        QCOMPARE(records[1].line, 2);
        QCOMPARE(records[2].line, 4);
        // The unclosed quote at the end of the text still yields its contents as a cell.
        QCOMPARE(records[2].cells(), QStringList({"last", "open"}));
    }

    // Each shape of bill: what is detected, and the rows as they will be stored.
    void shapes_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<BillFormat>("format");
        // headerLine is the line of the header row, and it is 0 for QIF and OFX, which have no
        // header row. firstKind holds the kind as an int; the item check in shapes shows that 1 is
        // income.
        QTest::addColumn<int>("headerLine");
        QTest::addColumn<int>("ready");
        QTest::addColumn<int>("skipped");
        QTest::addColumn<int>("refused");
        QTest::addColumn<QDate>("firstDate");
        QTest::addColumn<int>("firstKind");
        QTest::addColumn<qint64>("firstCents");
        QTest::addColumn<QString>("firstRemark");

        QTest::newRow("bank, GBK, signed amounts")
            << "bank-gbk.csv" << BillFormat::Csv << 5 << 4 << 0 << 0 << QDate(2026, 12, 1) << 1
            << qint64(1234567) << QStringLiteral("某某科技有限公司 工资 十一月工资");
        // The two refused rows of this sample are the ones that separateAmountColumns examines.
        QTest::newRow("bank, separate income and expense columns")
            << "bank-split.csv" << BillFormat::Csv << 1 << 2 << 0 << 2 << QDate(2026, 12, 1) << 1
            << qint64(800000) << QStringLiteral("某某公司 工资");
        QTest::newRow("alipay-style")
            << "alipay.csv" << BillFormat::Csv << 12 << 3 << 2 << 0 << QDate(2026, 12, 1) << 2 << qint64(1230)
            << QStringLiteral("早餐店 包子, 豆浆");
        QTest::newRow("wechat-style")
            << "wechat.csv" << BillFormat::Csv << 9 << 2 << 2 << 0 << QDate(2026, 12, 6) << 2 << qint64(2800)
            << QStringLiteral("咖啡店 拿铁");
        QTest::newRow("qif") << "statement.qif" << BillFormat::Qif << 0 << 2 << 0 << 1 << QDate(2026, 12, 1)
                             << 2 << qint64(2500) << QStringLiteral("Gas station Fuel");
        QTest::newRow("ofx 1.x sgml")
            << "statement-v1.ofx" << BillFormat::Ofx << 0 << 2 << 0 << 0 << QDate(2026, 12, 1) << 2
            << qint64(4210) << QStringLiteral("Book & Paper Notebooks");
        QTest::newRow("ofx 2.x xml") << "statement-v2.ofx" << BillFormat::Ofx << 0 << 2 << 0 << 0
                                     << QDate(2026, 12, 3) << 2 << qint64(990)
                                     << QStringLiteral("地铁 单程票");
    }

    void shapes()
    {
        QFETCH(QString, file);
        QFETCH(BillFormat, format);
        QFETCH(int, headerLine);
        QFETCH(int, ready);
        QFETCH(int, skipped);
        QFETCH(int, refused);
        QFETCH(QDate, firstDate);
        QFETCH(int, firstKind);
        QFETCH(qint64, firstCents);
        QFETCH(QString, firstRemark);

        const BillTable table = readBill(sample(file));
        QCOMPARE(table.error, QString());
        QCOMPARE(table.format, format);
        QCOMPARE(table.headerLine, headerLine);
        const QVector<BillRow> rows = previewBill(db(), 1, table, options(table));
        const BillCounts counts = countRows(rows);
        QCOMPARE(counts.ready, ready);
        QCOMPARE(counts.skipped, skipped);
        QCOMPARE(counts.refused, refused);
        // A fresh ledger holds nothing that a row could duplicate.
        QCOMPARE(counts.duplicate, 0);
        // value(0) gives an empty row when nothing is ready, so the checks below fail instead of
        // crashing.
        const BillRow first = inState(rows, BillRowState::Ready).value(0);
        QCOMPARE(first.date, firstDate);
        QCOMPARE(int(first.kind), firstKind);
        QCOMPARE(first.amount.cents(), firstCents);
        QCOMPARE(first.remark, firstRemark);
        // No rules are set, so every ready row gets the fallback item of its kind.
        QCOMPARE(first.itemId, firstKind == 1 ? m_income.newId : m_expense.newId);
    }

    // Status and neutral rows are skipped with their reason, and taken in when asked.
    void skippedRows()
    {
        const BillTable table = readBill(sample(QStringLiteral("wechat.csv")));
        QVector<BillRow> rows = previewBill(db(), 1, table, options(table));
        // By default two rows are skipped, and each reason names the column and the value that
        // caused the skip.
        const QVector<BillRow> skipped = inState(rows, BillRowState::Skipped);
        QCOMPARE(skipped.size(), 2);
        QCOMPARE(skipped[0].reason, QStringLiteral("不计收支: /"));
        QCOMPARE(skipped[1].reason, QStringLiteral("交易状态: 已全额退款"));

        PreviewOptions all = options(table);
        // With both skips turned off, the two skipped rows become ready as well: 2 + 2 = 4.
        all.skipNeutral = false;
        all.skipFailedStatus = false;
        rows = previewBill(db(), 1, table, all);
        QCOMPARE(countRows(rows).ready, 4);
        // Without a kind word the sign decides: "¥100.00" is income.
        QCOMPARE(rows[2].kind, EntryKind::Income);
    }

    void refusedRows()
    {
        const QVector<BillRow> rows = preview(QStringLiteral("bad.csv"));
        QStringList states;
        for (const BillRow &row : rows)
            states << billRowStateText(row.state) + QLatin1Char(':') + row.reason;
        // Ready rows carry an empty reason. Each refused row names its cause, and a short row
        // reports how many columns it has and how many it needs.
        QCOMPARE(states, QStringList({"导入:", "拒绝:日期无法识别: 2026-13-01",
                                      "拒绝:金额过大: 99999999999999.00", "拒绝:金额无法识别: abc",
                                      "拒绝:列数不足: 有1列, 需要3列", "拒绝:金额为零", "导入:"}));
        QCOMPARE(rows.last().remark, QStringLiteral("quoted, with comma"));
        // The last row keeps its quoted comma and the file line it came from.
        QCOMPARE(rows.last().line, 8);
    }

    // Separate income and expense columns give kind and amount; a row with both or neither is refused.
    void separateAmountColumns()
    {
        const BillTable table = readBill(sample(QStringLiteral("bank-split.csv")));
        // The proposed mapping stores a column index per field: amounts in column 2, expense
        // amounts in column 3, and the debit or credit mark in column 6.
        QCOMPARE(table.proposed[BillField::Amount], 2);
        QCOMPARE(table.proposed[BillField::ExpenseAmount], 3);
        QCOMPARE(table.proposed[BillField::Kind], 6);
        const QVector<BillRow> rows = previewBill(db(), 1, table, options(table));
        QCOMPARE(rows[1].kind, EntryKind::Expense);
        QCOMPARE(rows[1].amount.cents(), 12050);
        // Row 2 has both amounts and row 3 has neither, so both rows are refused.
        QCOMPARE(rows[2].reason, QStringLiteral("收入和支出金额都有"));
        QCOMPARE(rows[3].reason, QStringLiteral("金额为空"));

        // Without the expense column the 借/贷 column decides the kind.
        PreviewOptions o = options(table);
        // Setting a field to -1 unmaps it.
        o.mapping[BillField::ExpenseAmount] = -1;
        o.mapping[BillField::Amount] = 4; // the balance, to have an amount in every row
        const QVector<BillRow> byMark = previewBill(db(), 1, table, o);
        QCOMPARE(byMark[0].kind, EntryKind::Income);
        QCOMPARE(byMark[1].kind, EntryKind::Expense);
        // With an amount in every row nothing is refused, so all four rows are ready.
        QCOMPARE(countRows(byMark).ready, 4);
    }

    void rowsWithoutItemAreRefused()
    {
        const BillTable table = readBill(sample(QStringLiteral("alipay.csv")));
        PreviewOptions o = options(table);
        // 0 means no income item is chosen, so the one income row cannot be given an item.
        o.fallbackIncomeItem = 0;
        const QVector<BillRow> rows = previewBill(db(), 1, table, o);
        const QVector<BillRow> refused = inState(rows, BillRowState::Refused);
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused[0].reason, QStringLiteral("未选择收入项目"));
        // importBill counts that row as refused too.
        QCOMPARE(importBill(db(), 1, rows, "alipay.csv", BillFormat::Csv, QDateTime()).refused, 1);
    }

    // Rules of category before counterparty; a rule of the other kind or a gone item does nothing.
    void rulesAssignItems()
    {
        const Item food = addItem(db(), EntryKind::Expense, QStringLiteral("餐饮"), 1);
        const Item gifts = addItem(db(), EntryKind::Income, QStringLiteral("红包"), 1);
        const Item shop = addItem(db(), EntryKind::Expense, QStringLiteral("购物"), 1);
        // Rules are saved for account 1 with id 0. Each rule ties a field's text and an entry kind
        // to an item.
        saveItemRule(db(), 1,
                     {0, BillField::Category, QStringLiteral("餐饮美食"), EntryKind::Expense, food.newId});
        saveItemRule(db(), 1,
                     {0, BillField::Counterparty, QStringLiteral("李四"), EntryKind::Income, gifts.newId});
        saveItemRule(db(), 1,
                     {0, BillField::Counterparty, QStringLiteral("超市"), EntryKind::Income, gifts.newId});
        // Saving the same field, text and kind again replaces the rule.
        saveItemRule(db(), 1, {0, BillField::Counterparty, QStringLiteral("超市"), EntryKind::Expense, 999});
        // This has the same field, text and kind as the rule before it, so it replaces the rule
        // that points at a missing item. Four rules remain.
        saveItemRule(db(), 1,
                     {0, BillField::Counterparty, QStringLiteral("超市"), EntryKind::Expense, shop.newId});
        QCOMPARE(listItemRules(db(), 1).size(), 4);
        // Rules belong to a single account, and account 2 has none.
        QCOMPARE(listItemRules(db(), 2).size(), 0);

        const BillTable table = readBill(sample(QStringLiteral("alipay.csv")));
        PreviewOptions o = options(table);
        o.rules = listItemRules(db(), 1);
        const QVector<BillRow> ready = inState(previewBill(db(), 1, table, o), BillRowState::Ready);
        QCOMPARE(ready.size(), 3);
        // The three ready rows, in file order, each get the item of the rule that matched them.
        QCOMPARE(ready[0].itemName, QStringLiteral("餐饮"));
        QCOMPARE(ready[1].itemName, QStringLiteral("购物"));
        QCOMPARE(ready[2].itemName, QStringLiteral("红包"));

        // Deleting by the id of the first listed rule leaves three rules.
        deleteItemRule(db(), 1, o.rules.first().id);
        QCOMPARE(listItemRules(db(), 1).size(), 3);
    }

    void mappingRemembered()
    {
        const BillTable table = readBill(sample(QStringLiteral("wechat.csv")));
        // Nothing is remembered before the first save.
        QVERIFY(!rememberedMapping(db(), 1, table.header));
        ColumnMapping mine = table.proposed;
        mine[BillField::Category] = -1;
        mine[BillField::Remark] = 3;
        // The changed mapping is saved under this account and this exact header row.
        rememberMapping(db(), 1, table.header, mine);
        QCOMPARE(rememberedMapping(db(), 1, table.header), std::optional<ColumnMapping>(mine));
        // The mapping is found only for the same account and the same header. Another account, or
        // another file's header, gets nothing.
        QVERIFY(!rememberedMapping(db(), 2, table.header));
        QVERIFY(!rememberedMapping(db(), 1, readBill(sample(QStringLiteral("alipay.csv"))).header));
    }

    // The same file twice, and a file that overlaps it, add nothing the second time; two equal
    // rows in one file are two payments.
    void duplicatesSkipped()
    {
        QVector<BillRow> rows = preview(QStringLiteral("bank-gbk.csv"));
        const ImportResult first = importBill(db(), 1, rows, "bank-gbk.csv", BillFormat::Csv,
                                              QDateTime(QDate(2026, 12, 10), QTime(9, 0)));
        // The first import adds all four rows and opens a batch with a positive id.
        QCOMPARE(first.added, 4);
        QVERIFY(first.batchId > 0);
        // je=20000 and type=2 select the two equal rows of the file, and both of them are stored.
        QCOMPARE(
            scalarInt(db(),
                      "select count(*) from main_t where oID=1 and bz like '张三%' and je=20000 and type=2"),
            2);
        QCOMPARE(scalarInt(db(), "select count(*) from import_row where batchId=?", {first.batchId}), 4);
        // A preview made before that import does not add its rows a second time.
        const ImportResult stale = importBill(db(), 1, rows, "bank-gbk.csv", BillFormat::Csv, QDateTime());
        QCOMPARE(stale.added, 0);
        QCOMPARE(stale.duplicate, 4);

        rows = preview(QStringLiteral("bank-gbk.csv"));
        // A new preview already marks the four rows as duplicates, giving as reason that they were
        // imported before.
        QCOMPARE(countRows(rows).duplicate, 4);
        QCOMPARE(inState(rows, BillRowState::Duplicate).value(0).reason, QStringLiteral("已导入过"));
        const ImportResult again = importBill(db(), 1, rows, "bank-gbk.csv", BillFormat::Csv, QDateTime());
        QCOMPARE(again.added, 0);
        QCOMPARE(again.duplicate, 4);
        // When nothing is added, no batch is created: batchId is 0 and import_batch still holds
        // only one row.
        QCOMPARE(again.batchId, 0);
        QCOMPARE(scalarInt(db(), "select count(*) from import_batch"), 1);

        // An overlapping file: one old row and one new.
        QByteArray overlap = sample(QStringLiteral("bank-gbk.csv"));
        overlap.replace("-35.50,19964.50", "-35.50,19964.50"); // unchanged old row
        // One new line is appended to the old file, so the preview has one ready row and four
        // duplicates.
        overlap += QStringLiteral("2026-12-04,消费,-8.00,19556.50,面包店,\n").toLocal8Bit();
        const BillTable table = readBill(overlap);
        rows = previewBill(db(), 1, table, options(table));
        QCOMPARE(countRows(rows).ready, 1);
        QCOMPARE(countRows(rows).duplicate, 4);

        // Rows already imported into another account are not duplicates here.
        QCOMPARE(countRows(previewBill(db(), 2, table, options(table))).duplicate, 0);
        // Nor is a row whose entry was deleted since.
        db().execute("delete from main_t where oID=1 and bz like '便利店%'");
        // Deleting that entry makes its row importable again, so one new row plus one freed row
        // gives 2 ready.
        QCOMPARE(countRows(previewBill(db(), 1, table, options(table))).ready, 2);
    }

    // A failure in the middle leaves nothing of the import behind.
    void nothingHalfStored()
    {
        // A trigger aborts the insert of one particular row partway through the import.
        db().exec("create trigger refuse_second after insert on main_t when new.bz like '李四%'"
                  " begin select raise(abort, 'refused'); end");
        const qint64 before = scalarInt(db(), "select count(*) from main_t");
        const QVector<BillRow> rows = preview(QStringLiteral("alipay.csv"));
        // The failure reaches the caller as DbError. The counts below show that the entries stored
        // before it are gone too, along with any batch and row records.
        QVERIFY_THROWS_EXCEPTION(DbError,
                                 importBill(db(), 1, rows, "alipay.csv", BillFormat::Csv, QDateTime()));
        QCOMPARE(scalarInt(db(), "select count(*) from main_t"), before);
        QCOMPARE(scalarInt(db(), "select count(*) from import_row"), 0);
        QCOMPARE(scalarInt(db(), "select count(*) from import_batch"), 0);
    }

    void undoRemovesOnlyTheImport()
    {
        // A hand-made entry that matches one imported row in date, amount and remark. It does not
        // count as a duplicate, as the three added rows show, and undo must leave it in place.
        const qint64 own = addTestEntry(db(), EntryKind::Expense, m_expense.newId, QDate(2026, 12, 1),
                                        Money::fromCents(1230), 1, QStringLiteral("早餐店 包子, 豆浆"));
        const ImportResult a = importBill(db(), 1, preview(QStringLiteral("alipay.csv")), "alipay.csv",
                                          BillFormat::Csv, QDateTime(QDate(2026, 12, 10), QTime(9, 0)));
        const ImportResult w = importBill(db(), 1, preview(QStringLiteral("wechat.csv")), "wechat.csv",
                                          BillFormat::Csv, QDateTime(QDate(2026, 12, 11), QTime(9, 0)));
        QCOMPARE(a.added, 3);
        QCOMPARE(w.added, 2);

        QVector<ImportBatch> batches = listImports(db(), 1);
        QCOMPARE(batches.size(), 2);
        QCOMPARE(batches[0].id, w.batchId); // newest first
        QCOMPARE(batches[0].source, QStringLiteral("wechat.csv"));
        QCOMPARE(batches[0].created, QDateTime(QDate(2026, 12, 11), QTime(9, 0)));
        // remaining is how many of a batch's entries still exist: three at first, then two once
        // one is deleted outside the import.
        QCOMPARE(batches[1].remaining, 3);
        QCOMPARE(undoImport(db(), 2, a.batchId), -1); // not the other account's
        db().execute("delete from main_t where bz like '超市%'");
        QCOMPARE(listImports(db(), 1)[1].remaining, 2);

        // Undo removes the two entries that remain and returns that count. The hand-made entry and
        // the other batch's two entries stay, three in all.
        QCOMPARE(undoImport(db(), 1, a.batchId), 2);
        QCOMPARE(scalarInt(db(), "select count(*) from main_t where ID=?", {own}), 1);
        QCOMPARE(scalarInt(db(), "select count(*) from main_t where oID=1"), 3);
        // The batch's import_row records go too, which lets the same rows be imported again.
        QCOMPARE(scalarInt(db(), "select count(*) from import_row where batchId=?", {a.batchId}), 0);
        batches = listImports(db(), 1);
        QCOMPARE(batches.size(), 1);
        // Undone rows can be imported again.
        QCOMPARE(countRows(preview(QStringLiteral("alipay.csv"))).ready, 3);
    }

    // A deleted account takes its import records with it; another account's stay.
    void deletedAccountForgetsItsImports()
    {
        // A second account with its own expense item. No income item is given for it, so its
        // income rows are refused.
        const int gone = m_ledger->addAccount(QStringLiteral("小王"), QStringLiteral("1"));
        const Item goneItem = addItem(db(), EntryKind::Expense, QStringLiteral("小王的支出"), gone);
        const BillTable table = readBill(sample(QStringLiteral("wechat.csv")));
        PreviewOptions goneOptions = options(table);
        goneOptions.fallbackExpenseItem = goneItem.newId;
        goneOptions.fallbackIncomeItem = 0;
        QVERIFY(importBill(db(), gone, previewBill(db(), gone, table, goneOptions), "wechat.csv",
                           BillFormat::Csv, QDateTime())
                    .added > 0);
        QVERIFY(importBill(db(), 1, previewBill(db(), 1, table, options(table)), "wechat.csv",
                           BillFormat::Csv, QDateTime())
                    .added > 0);
        // Both accounts get a rule and a remembered mapping, so the rule and mapping tables hold
        // rows for each of them.
        for (int user : {gone, 1}) {
            const int item = user == gone ? goneItem.newId : m_expense.newId;
            saveItemRule(db(), user,
                         {0, BillField::Counterparty, QStringLiteral("超市"), EntryKind::Expense, item});
            rememberMapping(db(), user, table.header, table.proposed);
        }
        // Counts one account's rows across the four import tables by their oid column.
        const auto rowsOf = [this](int user) {
            qint64 rows = 0;
            for (const char *t : {"import_row", "import_batch", "import_rule", "import_mapping"})
                rows += scalarInt(db(), QStringLiteral("select count(*) from %1 where oid=?").arg(t), {user});
            return rows;
        };
        const qint64 kept = rowsOf(1);
        // The account about to be deleted has at least four rows across those tables.
        QVERIFY(rowsOf(gone) >= 4);

        // deleteAccount is given the ledger's backup folder and reports whether the account was
        // deleted.
        QVERIFY(deleteAccount(db(), gone, m_ledger->home() + QStringLiteral("backup")).deleted);
        QCOMPARE(rowsOf(gone), 0);
        QCOMPARE(rowsOf(1), kept);
        QCOMPARE(listImports(db(), 1).size(), 1);
    }

    // A backup set holds one account: the import records (every account's) stay behind.
    void backupLeavesImportRecords()
    {
        // Two rows are imported first, so the live ledger has import records that the set must not
        // carry.
        QCOMPARE(importBill(db(), 1, preview(QStringLiteral("wechat.csv")), "wechat.csv", BillFormat::Csv,
                            QDateTime())
                     .added,
                 2);
        BackupRequest request;
        request.userId = 1;
        request.userName = QStringLiteral("admin");
        request.password = QStringLiteral("pw");
        request.loginPassword = QStringLiteral("888");
        request.when = QDateTime(QDate(2026, 12, 20), QTime(10, 0));
        const BackupResult result =
            BackupUserData(db(), AppSettings::databasePassword(), m_ledger->home() + "backup", request);
        QVERIFY2(result.ok, qPrintable(result.error));
        // The set is opened as a database of its own with the database password.
        Database set;
        QVERIFY(set.open(result.path, AppSettings::databasePassword()));
        QCOMPARE(scalarInt(set, "select count(*) from main_t where bz like '咖啡店%'"), 1);
        // A set need not contain the import tables. Each table is looked up in sqlite_master, and
        // if it is present it must be empty.
        for (const char *table : {"import_batch", "import_row"}) {
            Statement s(set, QStringLiteral("select count(*) from sqlite_master where name=?"));
            s.bind(1, QLatin1String(table));
            QVERIFY(s.next());
            if (s.int64(0) == 1)
                QCOMPARE(scalarInt(set, QStringLiteral("select count(*) from %1").arg(QLatin1String(table))),
                         0);
        }
    }

    void exportCsv()
    {
        // A remark that starts with = is written out with a leading apostrophe, as the expected
        // text shows.
        addTestEntry(db(), EntryKind::Expense, m_expense.newId, QDate(2026, 12, 2), yuan("12.5"), 1,
                     QStringLiteral("=cmd|' /C calc'!A0"));
        // A remark with a comma and a line break is quoted in the export.
        addTestEntry(db(), EntryKind::Income, m_income.newId, QDate(2026, 12, 1), yuan("1000"), 1,
                     QStringLiteral("工资, 十二月\n第二行"));
        // Dated in the month before, so it is left out of the export.
        addTestEntry(db(), EntryKind::Expense, m_expense.newId, QDate(2026, 11, 30), yuan("1"), 1);
        // Its item column is written empty.
        addTestEntry(db(), EntryKind::Expense, 987654, QDate(2026, 12, 3), yuan("2"), 1); // item gone
        // Belongs to account 2 and is left out, so only three entries reach the file.
        addTestEntry(db(), EntryKind::Expense, m_expense.newId, QDate(2026, 12, 3), yuan("3"), 2);

        const QString path = m_ledger->home() + QStringLiteral("out.csv");
        int count = 0;
        QString error;
        QVERIFY(exportEntriesCsv(db(), PeriodFilter::forMonth(2026, 12, 1), path, &count, &error));
        QCOMPARE(count, 3);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // A UTF-8 byte order mark comes first. Then come a header and one CRLF-ended line per
        // entry, in date order, with amounts to two decimals.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        QCOMPARE(QString::fromUtf8(bytes.mid(3)),
                 QStringLiteral("日期,类型,项目,金额,备注\r\n"
                                "2026-12-01,收入,导入收入,1000.00,\"工资, 十二月\n第二行\"\r\n"
                                "2026-12-02,支出,导入支出,12.50,'=cmd|' /C calc'!A0\r\n"
                                "2026-12-03,支出,,2.00,\r\n"));
        // What the export writes reads back through the import.
        const BillTable back = readBill(bytes);
        QCOMPARE(back.error, QString());
        QCOMPARE(back.records.size(), 3);

        // A target folder that does not exist makes the export fail with a message.
        QVERIFY(!exportEntriesCsv(db(), PeriodFilter::forMonth(2026, 12, 1), m_ledger->home() + "none/x.csv",
                                  &count, &error));
        QVERIFY(!error.isEmpty());
    }

    // A long file is read in chunks with progress, and stopping leaves nothing.
    void fileProgressAndCancel()
    {
        // Sixty thousand lines make the file long enough to be read in several chunks.
        const QString path = m_ledger->home() + QStringLiteral("big.csv");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("交易时间,金额,说明\n");
        const QByteArray line("2026-12-01 10:00:00,-1.00,some text to make the line longer\n");
        for (int i = 0; i < 60000; ++i)
            f.write(line);
        f.close();

        QVector<int> seen;
        // The callback receives a percentage and returns true to keep going.
        const BillTable table = readBillFile(path, [&seen](int percent) {
            seen << percent;
            return true;
        });
        QCOMPARE(table.records.size(), 60000);
        QVERIFY(seen.size() > 2);
        // The percentages never go down, and the last one is 100.
        QVERIFY(std::is_sorted(seen.begin(), seen.end()));
        QCOMPARE(seen.last(), 100);

        // Stopped while reading, and while splitting the text.
        for (int stopAt : {10, 60}) {
            // Returning false once the percentage reaches 10, or 60, stops the read. In both cases
            // the table is marked cancelled and holds no records.
            const BillTable stopped = readBillFile(path, [stopAt](int percent) { return percent < stopAt; });
            QVERIFY(stopped.cancelled);
            QVERIFY(stopped.records.isEmpty());
        }
        // A missing file gives an error that starts with the cannot-open text.
        QCOMPARE(readBillFile(m_ledger->home() + "missing.csv").error.left(7),
                 QStringLiteral("无法打开文件:"));
    }
};

QTEST_GUILESS_MAIN(TestBillImport)
#include "tst_billimport.moc"
