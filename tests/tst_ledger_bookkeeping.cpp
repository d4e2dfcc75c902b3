/*
 * Tests the ledger's item and entry functions directly against a fresh TestLedger database, with
 * no window involved. init builds the ledger and adds a second account before each test function,
 * and cleanup drops it, so every test starts from the same seeded rows with accounts 1 and 2. The
 * entry helper adds a 100-cent entry, so the tests check counts and names rather than sums. The
 * cases cover amount parsing, items listed per account and kind, names surviving storage and
 * renames, the delete guard on items in use, the day-name refresh and day deletes.
 */
#include "testledger.h"

#include "ledger/entries.h"
#include "ledger/items.h"

#include <QtTest>
#include <memory>

// Items and entries as the bookkeeping windows use them, without any window.
class TestLedgerBookkeeping : public QObject
{
    Q_OBJECT

private:
    // Forwards to m_ledger, so it is valid only between init and cleanup.
    Database &db() { return m_ledger->db(); }

    // Each entry made here is for 100 cents; only kind, item (xmId), date and account vary.
    qint64 entry(EntryKind kind, int xmId, const QDate &date, int userId)
    {
        return addTestEntry(db(), kind, xmId, date, Money::fromCents(100), userId);
    }

    // Built anew in init for each test function, so no test sees rows left by another.
    std::unique_ptr<TestLedger> m_ledger;

private slots:
    void init()
    {
        m_ledger = std::make_unique<TestLedger>();
        // The ledger starts with account 1, and the new account must get ID 2, which the tests use
        // as the other account.
        QCOMPARE(m_ledger->addAccount(QStringLiteral("小王"), QString()), 2);
    }

    void cleanup() { m_ledger.reset(); }

    void entryFormAmount_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("cents"); // -1: refused

        QTest::newRow("empty") << QString() << qint64(-1);
        QTest::newRow("blanks") << QStringLiteral("   ") << qint64(-1);
        QTest::newRow("letters") << QStringLiteral("abc") << qint64(-1);
        // Zero is refused even with decimals, as are negatives, so only amounts of at least one
        // cent pass.
        QTest::newRow("zero") << QStringLiteral("0") << qint64(-1);
        QTest::newRow("zero with decimals") << QStringLiteral("0.00") << qint64(-1);
        QTest::newRow("negative") << QStringLiteral("-3") << qint64(-1);
        QTest::newRow("exponent") << QStringLiteral("1e400") << qint64(-1);
        QTest::newRow("three decimals") << QStringLiteral("12.345") << qint64(-1);
        QTest::newRow("comma") << QStringLiteral("12,5") << qint64(-1);
        // Fourteen whole digits are refused, while thirteen whole digits with two decimals pass:
        // 1234567890123.45 gives 123456789012345 cents.
        QTest::newRow("fourteen digits") << QStringLiteral("12345678901234") << qint64(-1);
        QTest::newRow("one cent") << QStringLiteral("0.01") << qint64(1);
        QTest::newRow("one decimal") << QStringLiteral("12.5") << qint64(1250);
        QTest::newRow("point first") << QStringLiteral(".5") << qint64(50);
        // Full-width digits are read as digits: "１２" gives 1200 cents.
        QTest::newRow("full-width digits") << QStringLiteral("１２") << qint64(1200);
        QTest::newRow("surrounding blanks") << QStringLiteral(" 7 ") << qint64(700);
        QTest::newRow("thirteen digits") << QStringLiteral("1234567890123.45") << qint64(123456789012345);
    }

    void entryFormAmount()
    {
        QFETCH(QString, text);
        QFETCH(qint64, cents);
        const std::optional<Money> amount = ::entryFormAmount(text);
        // A row expects a value exactly when cents is not negative; -1 marks a refused text.
        QCOMPARE(amount.has_value(), cents >= 0);
        if (amount)
            QCOMPARE(amount->cents(), cents);
    }

    // newID equals ID; two items may share a name and stay different; other accounts' items
    // never show, even under the same name.
    void itemsOfOneAccount()
    {
        const Item a = addItem(db(), EntryKind::Income, QStringLiteral("红包"), 1);
        const Item b = addItem(db(), EntryKind::Income, QStringLiteral("红包"), 1);
        addItem(db(), EntryKind::Income, QStringLiteral("红包"), 2);
        addItem(db(), EntryKind::Expense, QStringLiteral("红包"), 1);
        QCOMPARE(a.newId, a.id);
        // For b, newID is read from the stored row rather than from the returned struct.
        QCOMPARE(scalarInt(db(), QStringLiteral("select newID from srzc_t where ID=?"), {b.id}), b.id);
        QVERIFY(a.newId != b.newId);

        const QVector<Item> income = listItems(db(), EntryKind::Income, 1);
        // Account 1 starts with five income items, and the two added here follow them in the order
        // they were added, at indexes 5 and 6.
        QCOMPARE(income.size(), 5 + 2);
        QCOMPARE(income[5].id, a.id);
        QCOMPARE(income[6].id, b.id);
        for (const Item &item : income) {
            QCOMPARE(item.userId, 1);
            QCOMPARE(item.kind, EntryKind::Income);
        }
        // The only income item of account 2 is the one added above; the expense item of account 1
        // with the same name shows in neither list.
        QCOMPARE(listItems(db(), EntryKind::Income, 2).size(), 1);
        QCOMPARE(listItems(db(), EntryKind::Expense, 2).size(), 0);
    }

    void namesRoundTrip_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("quotes") << QStringLiteral("O'Brien \"酒\"");
        QTest::newRow("percent and underscore") << QStringLiteral("100%_折扣");
        QTest::newRow("line breaks") << QStringLiteral("早\r\n午\n晚");
        QTest::newRow("blanks only") << QStringLiteral("   ");
        QTest::newRow("200 characters") << QString(200, QChar(0x996D));
        // SQL-looking text must come back unchanged, and the row count at the end shows that no
        // rows were removed.
        QTest::newRow("sql text") << QStringLiteral("x'); delete from srzc_t; --");
    }

    void namesRoundTrip()
    {
        QFETCH(QString, name);
        const Item added = addItem(db(), EntryKind::Expense, name, 1);
        // last() works because the new item follows the seeded expense items of account 1.
        QCOMPARE(listItems(db(), EntryKind::Expense, 1).last().name, name);
        renameItem(db(), added.id, name + name);
        QCOMPARE(listItems(db(), EntryKind::Expense, 1).last().name, name + name);
        // 16 seeded items plus the one added here: neither the add nor the rename adds or removes
        // rows, whatever the name holds.
        QCOMPARE(scalarInt(db(), QStringLiteral("select count(*) from srzc_t")), 16 + 1);
    }

    // newID is unique over all accounts, so an entry of any account keeps the item.
    void itemWithEntriesIsKept()
    {
        const Item item = addItem(db(), EntryKind::Expense, QStringLiteral("书"), 1);
        // itemHasEntries looks up by newId, the value entries store as their item.
        QVERIFY(!itemHasEntries(db(), item.newId));
        const qint64 e = entry(EntryKind::Expense, item.newId, QDate(1999, 1, 31), 2);
        QVERIFY(itemHasEntries(db(), item.newId));
        deleteEntry(db(), e);
        QVERIFY(!itemHasEntries(db(), item.newId));
        // The item is deleted only after its last entry is gone, and its row is then checked by
        // ID.
        deleteItem(db(), item.id);
        QCOMPARE(scalarInt(db(), QStringLiteral("select count(*) from srzc_t where ID=?"), {item.id}), 0);
    }

    // Only the day, kind and account asked for get names; an entry whose item is not one of
    // the account's items of that kind keeps what it had.
    void dayNamesFollowRenames()
    {
        const Item food = addItem(db(), EntryKind::Expense, QStringLiteral("饭"), 1);
        const Item pay = addItem(db(), EntryKind::Income, QStringLiteral("薪"), 1);
        const Item other = addItem(db(), EntryKind::Expense, QStringLiteral("他的"), 2);
        const QDate day(2007, 5, 3);
        const qint64 mine = entry(EntryKind::Expense, food.newId, day, 1);
        const qint64 income = entry(EntryKind::Income, pay.newId, day, 1);
        const qint64 nextDay = entry(EntryKind::Expense, food.newId, day.addDays(1), 1);
        const qint64 theirs = entry(EntryKind::Expense, other.newId, day, 2);
        const qint64 stray = entry(EntryKind::Expense, other.newId, day, 1); // an item of another account

        // The call returns 1, because only mine matches the day, the kind, account 1 and an
        // expense item of account 1; stray belongs to account 1, but its item belongs to account
        // 2.
        QCOMPARE(refreshDayItemNames(db(), day, EntryKind::Expense, 1), 1);
        QCOMPARE(storedItemName(db(), mine), QStringLiteral("饭"));
        // Entries the refresh skipped read back "NULL" from storedItemName.
        QCOMPARE(storedItemName(db(), income), QStringLiteral("NULL"));
        QCOMPARE(storedItemName(db(), nextDay), QStringLiteral("NULL"));
        QCOMPARE(storedItemName(db(), theirs), QStringLiteral("NULL"));
        QCOMPARE(storedItemName(db(), stray), QStringLiteral("NULL"));

        // The stored name follows the rename only through the second refresh, after which
        // dayEntries reports the new name as xmname too.
        renameItem(db(), food.id, QStringLiteral("早饭"));
        refreshDayItemNames(db(), day, EntryKind::Expense, 1);
        QCOMPARE(storedItemName(db(), mine), QStringLiteral("早饭"));
        QCOMPARE(dayEntries(db(), day, EntryKind::Expense, 1).first().xmname, QStringLiteral("早饭"));
    }

    void deleteDayTakesOnlyThatDayKindAndAccount()
    {
        const QDate day(2007, 12, 9);
        // Of the five entries, two match the day, Expense and account 1; the rest differ in kind,
        // in date (one day earlier) or in account.
        entry(EntryKind::Expense, 1, day, 1);
        entry(EntryKind::Expense, 1, day, 1);
        entry(EntryKind::Income, 1, day, 1);
        entry(EntryKind::Expense, 1, day.addDays(-1), 1);
        entry(EntryKind::Expense, 1, day, 2);
        // The call returns the number removed, and main_t keeps the other three.
        QCOMPARE(deleteDayEntries(db(), day, EntryKind::Expense, 1), 2);
        QCOMPARE(scalarInt(db(), QStringLiteral("select count(*) from main_t")), 3);
        QCOMPARE(dayEntries(db(), day, EntryKind::Expense, 1).size(), 0);
        QCOMPARE(dayEntries(db(), day, EntryKind::Income, 1).size(), 1);
        QCOMPARE(dayEntries(db(), day, EntryKind::Expense, 2).size(), 1);
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestLedgerBookkeeping)
#include "tst_ledger_bookkeeping.moc"
