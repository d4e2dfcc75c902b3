/*
 * Drives the day detail editor TForm_LrEdit over one day's entries of a fresh ledger and reads
 * main_t back after each step. init records two expense entries and one income entry of account 1
 * on 2007-05-03, one more expense entry on the next day and one entry of account 2, so every test
 * starts from five entries; the counts checked below (5, 6, 4, 3) start from that. The tests act
 * through the editor's buttons, found by object name, through its grid nxtdbgrd1, and through
 * direct calls such as chooseItem and acceptTypedValue. Questions go to a MessageLog whose answers
 * list scripts the replies: 1 confirms and 2 declines.
 */
#include "testwindows.h"

#include "ledger/items.h"
#include "ui/daydetaileditor.h"
#include "ui/messages.h"

#include <QComboBox>
#include <QHeaderView>
#include <QPointer>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>
#include <memory>

// The day detail editor over the entries of 2007-05-03, read back from main_t after each step.
class TestDayDetailEditor : public QObject
{
    Q_OBJECT

private:
    Database &db() { return m_ledger->db(); }

    // Counts every row of main_t, of any kind, account or day.
    int entryCount() { return int(scalarInt(db(), QStringLiteral("select count(*) from main_t"))); }

    // Entries as the entry form records them: no name copy, a remark.
    qint64 record(const Item &item, const QDate &date, qint64 cents, int userId = 1)
    {
        // Stores the item's newId and kind with a fixed remark but no item name.
        return addTestEntry(db(), item.kind, item.newId, date, Money::fromCents(cents), userId,
                            QStringLiteral("备注"));
    }

    static QTableWidget *grid(QWidget *w)
    {
        // The grid is found by object name, the same way the editor's buttons are.
        return w->findChild<QTableWidget *>(QStringLiteral("nxtdbgrd1"));
    }

    // The one day every editor in these tests opens.
    const QDate m_day{2007, 5, 3};
    std::unique_ptr<TestLedger> m_ledger;
    // Records each message shown and answers it from its answers list.
    std::unique_ptr<MessageLog> m_messages;
    // Account 1's expense items in the order listItems returns them. Indexes 0 and 1 back m_first
    // and m_second, and index 4 is picked later, so at least five items are needed.
    QVector<Item> m_expense;
    qint64 m_first = 0;  // 餐饮 123.45
    qint64 m_second = 0; // 交通 1234.50
    qint64 m_income = 0; // an income entry of the same day

private slots:
    void init()
    {
        m_ledger = std::make_unique<TestLedger>();
        // An expense item of account 2 with the same name as account 1's first item; its entry
        // must never reach account 1's editor.
        const Item theirs = addItem(db(), EntryKind::Expense, QStringLiteral("餐饮"), 2);
        m_expense = listItems(db(), EntryKind::Expense, 1);
        // 12345 cents is 123.45.
        m_first = record(m_expense[0], m_day, 12345);
        m_second = record(m_expense[1], m_day, 123450);
        m_income = record(listItems(db(), EntryKind::Income, 1).first(), m_day, 500);
        // The next day's entry must stay out of the 2007-05-03 editor.
        record(m_expense[0], m_day.addDays(1), 700);
        record(theirs, m_day, 900, 2);
        m_messages = std::make_unique<MessageLog>();
    }

    void cleanup()
    {
        m_messages.reset();
        m_ledger.reset();
    }

    // Entries recorded by the entry form carry no name copy; opening the day stores the
    // item's current name, also after a rename, without counting as a change.
    void openingStoresCurrentNames()
    {
        // The rename comes after recording, so opening must store the new name.
        renameItem(db(), m_expense[1].id, QStringLiteral("出行"));
        TForm_LrEdit editor(db(), m_ledger->session(), EntryKind::Expense, QStringLiteral("2007-05-03"));
        QCOMPARE(editor.windowTitle(), QStringLiteral("2007-05-03 支出详细记录"));
        QTableWidget *table = grid(&editor);
        // The name column shows current names, including the one just renamed.
        QCOMPARE(columnTexts(table, TForm_LrEdit::nxdb_name),
                 (QStringList{QStringLiteral("餐饮"), QStringLiteral("出行")}));
        QCOMPARE(columnTexts(table, TForm_LrEdit::nxdb_dj1),
                 (QStringList{QStringLiteral("￥123.45"), QStringLiteral("￥1,234.50")}));
        QCOMPARE(columnTexts(table, TForm_LrEdit::nxdbtxtclmn2),
                 (QStringList{QStringLiteral("2007-05-03"), QStringLiteral("2007-05-03")}));
        QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("项目名称"));
        QCOMPARE(table->horizontalHeaderItem(1)->text(), QStringLiteral("金额"));
        QCOMPARE(table->horizontalHeaderItem(2)->text(), QStringLiteral("备注"));
        QVERIFY(table->isColumnHidden(TForm_LrEdit::nxdb_typeID));
        QVERIFY(!table->isColumnHidden(TForm_LrEdit::nxdbtxtclmn1));
        QCOMPARE(storedItemName(db(), m_first), QStringLiteral("餐饮"));
        QCOMPARE(storedItemName(db(), m_second), QStringLiteral("出行"));
        // The income entry is not opened by the expense editor, so its name stays as recorded.
        QCOMPARE(storedItemName(db(), m_income), QStringLiteral("NULL"));

        TForm_LrEdit income(db(), m_ledger->session(), EntryKind::Income, QStringLiteral("2007-05-03"));
        QCOMPARE(income.windowTitle(), QStringLiteral("2007-05-03 收入详细记录"));
        // Only m_income is an income entry of account 1 on that day.
        QCOMPARE(grid(&income)->rowCount(), 1);
    }

    // A new row takes no amount before it has an item; picking one stores the entry.
    void pendingRowIsStoredWhenAnItemIsPicked()
    {
        TForm_LrEdit editor(db(), m_ledger->session(), EntryKind::Expense, QStringLiteral("2007-05-03"));
        QSignalSpy changes(&editor, &TForm_LrEdit::dayChanged);
        // Two clicks give only one new row (2 + 1 = 3), so Add does nothing while a row is
        // pending.
        clickButton(&editor, "btn_Add");
        clickButton(&editor, "btn_Add");
        QTableWidget *table = grid(&editor);
        QCOMPARE(table->rowCount(), 3);
        QVERIFY(editor.hasPendingRow());
        // Row 2 is the pending row; without an item, both its amount and its remark are refused.
        QVERIFY(!editor.acceptTypedValue(2, TForm_LrEdit::nxdb_dj1, QStringLiteral("5")));
        QVERIFY(!editor.acceptTypedValue(2, TForm_LrEdit::nxdbtxtclmn1, QStringLiteral("x")));
        QCOMPARE(entryCount(), 5);
        QVERIFY(changes.isEmpty());

        // Picks m_expense[4] for row 2, which writes the entry at once.
        editor.chooseItem(2, 4);
        QVERIFY(!editor.hasPendingRow());
        QVERIFY(!changes.isEmpty());
        Statement s(db(), QStringLiteral("select type, xmID, xmname, je, mdate, y, m, d, oID, bz from main_t"
                                         " order by ID desc limit 1"));
        QVERIFY(s.next());
        // Type 2 is expense. The amount starts at 0, the date is also split into y, m and d, oID
        // is the account, and the remark is empty.
        QCOMPARE(s.int64(0), 2);
        QCOMPARE(s.int64(1), m_expense[4].newId);
        QCOMPARE(s.text(2), m_expense[4].name);
        QCOMPARE(s.int64(3), 0);
        QCOMPARE(s.text(4), QStringLiteral("2007-05-03"));
        QCOMPARE(s.int64(5), 2007);
        QCOMPARE(s.int64(6), 5);
        QCOMPARE(s.int64(7), 3);
        QCOMPARE(s.int64(8), 1);
        QCOMPARE(s.text(9), QString());
        QCOMPARE(entryCount(), 6);

        // Now that the row has an item, 5 is taken and stored as 500 cents.
        QVERIFY(editor.acceptTypedValue(2, TForm_LrEdit::nxdb_dj1, QStringLiteral("5")));
        QCOMPARE(scalarInt(db(), QStringLiteral("select je from main_t order by ID desc limit 1")), 500);
        QCOMPARE(table->item(2, TForm_LrEdit::nxdb_dj1)->text(), QStringLiteral("￥5.00"));
    }

    // The same through the grid's editors: the drop-down of names, then the amount cell.
    void pendingRowThroughTheEditors()
    {
        TForm_LrEdit editor(db(), m_ledger->session(), EntryKind::Expense, QStringLiteral("2007-05-03"));
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QTableWidget *table = grid(&editor);
        clickButton(&editor, "btn_Add");
        typeIntoCell(table, 2, TForm_LrEdit::nxdb_dj1, QStringLiteral("9"));
        // Typing before an item is picked leaves the cell empty and writes nothing.
        QCOMPARE(table->item(2, TForm_LrEdit::nxdb_dj1)->text(), QString());
        QCOMPARE(entryCount(), 5);

        table->editItem(table->item(2, TForm_LrEdit::nxdb_name));
        // The name editor is a combo box created inside the grid's viewport.
        QPointer<QComboBox> names = table->viewport()->findChild<QComboBox *>();
        QVERIFY(names);
        QCOMPARE(names->count(), m_expense.size());
        QCOMPARE(names->maxVisibleItems(), 8);
        // No name is preselected; the first Down key picks the first one.
        QCOMPARE(names->currentIndex(), -1);
        QTest::keyClick(names, Qt::Key_Down); // picks the first name
        // The QPointer turns null once the combo box is deleted; QTRY_VERIFY waits for the editor
        // to close after the pick.
        QTRY_VERIFY(names.isNull());
        QCOMPARE(table->item(2, TForm_LrEdit::nxdb_name)->text(), m_expense[0].name);
        QCOMPARE(entryCount(), 6);

        typeIntoCell(table, 2, TForm_LrEdit::nxdb_dj1, QStringLiteral("9"));
        // 9 is stored as 900 cents.
        QCOMPARE(scalarInt(db(), QStringLiteral("select je from main_t order by ID desc limit 1")), 900);
    }

    void closingDropsThePendingRow()
    {
        TForm_LrEdit editor(db(), m_ledger->session(), EntryKind::Expense, QStringLiteral("2007-05-03"));
        QSignalSpy changes(&editor, &TForm_LrEdit::dayChanged);
        editor.show();
        clickButton(&editor, "btn_Add");
        // btn3 closes the editor, and the pending row is dropped without being stored.
        clickButton(&editor, "btn3");
        QVERIFY(!editor.isVisible());
        QCOMPARE(entryCount(), 5);
        QVERIFY(changes.isEmpty());
    }

    void amountEdit_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("taken"); // refused: the cell goes back
        QTest::addColumn<qint64>("cents");
        QTest::newRow("decimal") << QStringLiteral("12.5") << true << qint64(1250);
        // Zero and negative amounts are accepted in this editor.
        QTest::newRow("zero is taken here") << QStringLiteral("0") << true << qint64(0);
        QTest::newRow("negative is taken here") << QStringLiteral("-3") << true << qint64(-300);
        // Full-width digits are read like ASCII: 12 yuan is 1200 cents.
        QTest::newRow("full-width") << QStringLiteral("１２") << true << qint64(1200);
        // Every refused input leaves m_second at its original 123450 cents.
        QTest::newRow("not a number") << QStringLiteral("abc") << false << qint64(123450);
        QTest::newRow("exponent") << QStringLiteral("1e400") << false << qint64(123450);
        QTest::newRow("three decimals") << QStringLiteral("1.005") << false << qint64(123450);
        QTest::newRow("empty") << QString() << false << qint64(123450);
    }

    void amountEdit()
    {
        QFETCH(QString, typed);
        QFETCH(bool, taken);
        QFETCH(qint64, cents);
        TForm_LrEdit editor(db(), m_ledger->session(), EntryKind::Expense, QStringLiteral("2007-05-03"));
        QSignalSpy changes(&editor, &TForm_LrEdit::dayChanged);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QTableWidget *table = grid(&editor);
        typeIntoCell(table, 1, TForm_LrEdit::nxdb_dj1, typed);
        // Row 1 holds m_second.
        QCOMPARE(scalarInt(db(), QStringLiteral("select je from main_t where ID=?"), {m_second}), cents);
        // The cell shows the stored value, so refused text is replaced by the old amount.
        QCOMPARE(table->item(1, TForm_LrEdit::nxdb_dj1)->text(), Money::fromCents(cents).toGroupedYuan());
        QCOMPARE(!changes.isEmpty(), taken);
        // Editing one row leaves the other entry untouched.
        QCOMPARE(scalarInt(db(), QStringLiteral("select je from main_t where ID=?"), {m_first}), 12345);
    }

    void remarkEdit()
    {
        TForm_LrEdit editor(db(), m_ledger->session(), EntryKind::Expense, QStringLiteral("2007-05-03"));
        QSignalSpy changes(&editor, &TForm_LrEdit::dayChanged);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        // The quote and the percent sign must be stored exactly as typed.
        typeIntoCell(grid(&editor), 0, TForm_LrEdit::nxdbtxtclmn1, QStringLiteral("it's 50%"));
        Statement s(db(), QStringLiteral("select bz from main_t where ID=?"));
        s.bind(1, m_first);
        QVERIFY(s.next());
        QCOMPARE(s.text(0), QStringLiteral("it's 50%"));
        QVERIFY(!changes.isEmpty());
    }

    void deleteOneEntry()
    {
        TForm_LrEdit editor(db(), m_ledger->session(), EntryKind::Expense, QStringLiteral("2007-05-03"));
        QSignalSpy changes(&editor, &TForm_LrEdit::dayChanged);
        QTableWidget *table = grid(&editor);
        // Row 1 is the second item's entry, m_second.
        table->setCurrentCell(1, 0);
        // The first answer, 2, declines, so nothing is deleted.
        m_messages->answers = {2};
        clickButton(&editor, "btn_del");
        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(m_messages->shown[0].kind, MessageKind::Question);
        // The question names the item of the current row.
        QCOMPARE(m_messages->shown[0].text, QStringLiteral("\r\r真的要删除 交通 吗?"));
        QCOMPARE(entryCount(), 5);
        QVERIFY(changes.isEmpty());

        m_messages->answers = {1};
        clickButton(&editor, "btn_del");
        QCOMPARE(scalarInt(db(), QStringLiteral("select count(*) from main_t where ID=?"), {m_second}), 0);
        QCOMPARE(entryCount(), 4);
        // Only the first item's row is left in the grid.
        QCOMPARE(columnTexts(table, TForm_LrEdit::nxdb_name), QStringList{QStringLiteral("餐饮")});
        QVERIFY(!changes.isEmpty());
    }

    void deletePendingRowStoresNothing()
    {
        TForm_LrEdit editor(db(), m_ledger->session(), EntryKind::Expense, QStringLiteral("2007-05-03"));
        clickButton(&editor, "btn_Add");
        clickButton(&editor, "btn_del");
        QCOMPARE(m_messages->shown.size(), 1);
        // The pending row has no name, so the question has two spaces around an empty name. No
        // answer is scripted, yet the row is removed and no entry is written.
        QCOMPARE(m_messages->shown[0].text, QStringLiteral("\r\r真的要删除  吗?"));
        QCOMPARE(grid(&editor)->rowCount(), 2);
        QVERIFY(!editor.hasPendingRow());
        QCOMPARE(entryCount(), 5);
    }

    // Only the day's entries of this kind and account go; cancelling keeps everything.
    void deleteTheDay()
    {
        TForm_LrEdit editor(db(), m_ledger->session(), EntryKind::Expense, QStringLiteral("2007-05-03"));
        QSignalSpy changes(&editor, &TForm_LrEdit::dayChanged);
        m_messages->answers = {2};
        clickButton(&editor, "btn_delAll");
        QCOMPARE(m_messages->shown.size(), 1);
        // The question names the day with the window title.
        QCOMPARE(m_messages->shown[0].text, QStringLiteral("\r\r真的要删除 2007-05-03 支出详细记录 吗?"));
        QCOMPARE(entryCount(), 5);
        QCOMPARE(grid(&editor)->rowCount(), 2);
        QVERIFY(changes.isEmpty());

        m_messages->answers = {1};
        clickButton(&editor, "btn_delAll");
        QCOMPARE(grid(&editor)->rowCount(), 0);
        // 5 - 2 = 3: only the two expense entries of account 1 on that day are deleted.
        QCOMPARE(entryCount(), 3);
        // The survivors are the same-day income entry, account 2's entry and the next day's entry.
        QCOMPARE(scalarInt(db(), QStringLiteral("select count(*) from main_t where ID=?"), {m_income}), 1);
        QCOMPARE(scalarInt(db(), QStringLiteral("select count(*) from main_t where oID=2")), 1);
        QCOMPARE(scalarInt(db(), QStringLiteral("select count(*) from main_t where mdate='2007-05-04'")), 1);
        QVERIFY(!changes.isEmpty());
    }

    void opensModally()
    {
        QString caption;
        int rows = -1;
        // whenModal runs the lambda once the editor is shown modally; pressing btn3 closes it, so
        // exec returns.
        whenModal(this, [&](QWidget *modal) {
            auto *editor = qobject_cast<TForm_LrEdit *>(modal);
            QVERIFY(editor);
            caption = editor->windowTitle();
            rows = grid(editor)->rowCount();
            clickButton(editor, "btn3");
        });
        TForm_LrEdit editor(db(), m_ledger->session(), EntryKind::Income, QStringLiteral("2007-05-03"));
        editor.exec();
        QCOMPARE(caption, QStringLiteral("2007-05-03 收入详细记录"));
        // The income editor shows the single income entry of account 1.
        QCOMPARE(rows, 1);
    }
};

QTEST_MAIN(TestDayDetailEditor)
#include "tst_daydetaileditor.moc"
