/*
 * Drives the item-maintenance window and the new-item dialog through their named controls, against
 * a test ledger that is built before each test and dropped after it. Each test opens a window for
 * the session's account and acts through buttons, cells and keys. It then checks both the grids
 * and what listItems reads back from the database, so the window and the stored items are held
 * against each other. Modal dialogs are answered by whenModal handlers installed before the click
 * that opens them. The message log records each message shown and supplies the answers given to
 * questions.
 */
#include "testwindows.h"

#include "ledger/entries.h"
#include "ledger/items.h"
#include "ui/entryform.h"
#include "ui/itemswindow.h"
#include "ui/messages.h"
#include "ui/newitemwindow.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QTableWidget>
#include <QtTest>
#include <memory>

// The item window and the new-item window, driven by their controls.
class TestItemsWindow : public QObject
{
    Q_OBJECT

private:
    Database &db() { return m_ledger->db(); }

    // Names of the stored items of one kind for one account, in the order listItems returns them,
    // so a grid's column can be compared with the database line by line.
    QStringList names(EntryKind kind, int userId)
    {
        QStringList out;
        for (const Item &item : listItems(db(), kind, userId))
            out << item.name;
        return out;
    }

    // Texts of column 0, the column that holds the item names in both grids.
    static QStringList gridNames(const QTableWidget *grid) { return columnTexts(grid, 0); }

    // Both fields are made anew in init and reset in cleanup, so no test sees another test's
    // items, accounts or messages.
    std::unique_ptr<TestLedger> m_ledger;
    std::unique_ptr<MessageLog> m_messages;

private slots:
    void init()
    {
        m_ledger = std::make_unique<TestLedger>();
        // The new account must get id 2. The lists under test belong to account 1, which already
        // exists in the test ledger.
        QCOMPARE(m_ledger->addAccount(QStringLiteral("小王"), QString()), 2);
        // Account 2 has items of the same names; they must never show for account 1.
        addItem(db(), EntryKind::Income, QStringLiteral("工资"), 2);
        addItem(db(), EntryKind::Expense, QStringLiteral("餐饮"), 2);
        m_messages = std::make_unique<MessageLog>();
    }

    void cleanup()
    {
        m_messages.reset();
        m_ledger.reset();
    }

    // Income for account 1 has 5 rows. 工资 appears once even though account 2 owns an item of the
    // same name, so the grid filters by account and not by name.
    void listsShowOnlyTheAccountsItems()
    {
        TForm_xmwh w(db(), m_ledger->session());
        w.show();
        auto *expense = w.findChild<QTableWidget *>(QStringLiteral("NextDBGrid1"));
        auto *income = w.findChild<QTableWidget *>(QStringLiteral("NextDBGrid2"));
        QVERIFY(expense && income);
        QCOMPARE(w.windowTitle(), QStringLiteral("收支名称维护"));
        QCOMPARE(expense->horizontalHeaderItem(0)->text(), QStringLiteral("支出项目名称"));
        QCOMPARE(income->horizontalHeaderItem(0)->text(), QStringLiteral("收入项目名称"));
        QCOMPARE(expense->toolTip(), QStringLiteral("单击某项可修改"));
        QCOMPARE(gridNames(expense), names(EntryKind::Expense, 1));
        QCOMPARE(gridNames(income), names(EntryKind::Income, 1));
        QCOMPARE(income->rowCount(), 5);
        QCOMPARE(gridNames(income).count(QStringLiteral("工资")), 1);
    }

    // While the new item is named the item window is hidden; afterwards it lists the item.
    void addIncomeItem()
    {
        TForm_xmwh w(db(), m_ledger->session());
        w.show();
        QString caption;
        bool hidden = false;
        whenModal(&w, [&](QWidget *modal) {
            auto *dialog = qobject_cast<TForm_newxm *>(modal);
            QVERIFY(dialog);
            caption = dialog->windowTitle();
            // Read while the dialog is open, this shows whether the item window was hidden during
            // the add.
            hidden = !w.isVisible();
            dialog->findChild<QLineEdit *>(QStringLiteral("edt1"))->setText(QStringLiteral("  稿费 "));
            clickButton(dialog, "btn_addzc");
        });
        clickButton(&w, "btn_Addsr");

        QCOMPARE(caption, QStringLiteral("新增收入项目"));
        QVERIFY(hidden);
        QVERIFY(w.isVisible());
        const Item added = listItems(db(), EntryKind::Income, 1).last();
        QCOMPARE(added.name, QStringLiteral("稿费"));
        // A freshly added item carries its own id as its newId.
        QCOMPARE(added.newId, added.id);
        QCOMPARE(gridNames(w.findChild<QTableWidget *>(QStringLiteral("NextDBGrid2"))).last(),
                 QStringLiteral("稿费"));
        // The expense items of account 1 are untouched by an income add.
        QCOMPARE(listItems(db(), EntryKind::Expense, 1).size(), 11);
    }

    void cancelledAddWritesNothing()
    {
        TForm_xmwh w(db(), m_ledger->session());
        w.show();
        QString caption;
        whenModal(&w, [&](QWidget *modal) {
            caption = modal->windowTitle();
            modal->findChild<QLineEdit *>(QStringLiteral("edt1"))->setText(QStringLiteral("不要"));
            // btn1 closes the dialog without storing anything.
            clickButton(modal, "btn1");
        });
        clickButton(&w, "btn_addzc");
        QCOMPARE(caption, QStringLiteral("新增支出项目"));
        QVERIFY(w.isVisible());
        // 5 income and 11 expense items of account 1 plus the two items init gives account 2 make
        // 18 rows in srzc_t.
        QCOMPARE(scalarInt(db(), QStringLiteral("select count(*) from srzc_t")), 16 + 2);
        QCOMPARE(gridNames(w.findChild<QTableWidget *>(QStringLiteral("NextDBGrid1"))),
                 names(EntryKind::Expense, 1));
        // A cancel shows no message at all.
        QVERIFY(m_messages->shown.isEmpty());
    }

    void newItemRefusesBlankName()
    {
        TForm_newxm dialog(db(), m_ledger->session(), EntryKind::Expense);
        dialog.show();
        auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("edt1"));
        // A name made only of spaces counts as blank. The dialog shows one error box, stays open
        // and writes nothing.
        QTest::keyClicks(edit, QStringLiteral("   "));
        clickButton(&dialog, "btn_addzc");
        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(m_messages->shown[0].kind, MessageKind::SystemBox);
        QCOMPARE(m_messages->shown[0].text, QStringLiteral("请输入项目名称！"));
        QCOMPARE(m_messages->shown[0].title, QStringLiteral("错误"));
        QCOMPARE(m_messages->shown[0].icon, SystemIcon::Error);
        QVERIFY(dialog.isVisible());
        QCOMPARE(scalarInt(db(), QStringLiteral("select count(*) from srzc_t")), 16 + 2);

        // A quote and a percent sign must be stored verbatim, both as the item's name and in the
        // query that writes it.
        edit->setText(QStringLiteral("O'Brien 100%"));
        clickButton(&dialog, "btn_addzc");
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(names(EntryKind::Expense, 1).last(), QStringLiteral("O'Brien 100%"));
    }

    void escapeCancelsNewItem()
    {
        TForm_newxm dialog(db(), m_ledger->session(), EntryKind::Income);
        dialog.show();
        QTest::keyClicks(dialog.findChild<QLineEdit *>(QStringLiteral("edt1")), QStringLiteral("x"));
        // Escape rejects the dialog, so the typed x is never stored and income keeps its 5 items.
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(names(EntryKind::Income, 1).size(), 5);
    }

    void deleteItem_data()
    {
        QTest::addColumn<EntryKind>("kind");
        QTest::addColumn<QString>("grid");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QString>("refusal");
        // Row 1 of each grid is 奖金 for income and 交通 for expense. The expected texts differ in
        // their leading carriage returns from one kind to the other.
        QTest::newRow("income") << EntryKind::Income << "NextDBGrid2"
                                << "btn_delsr" << QStringLiteral("真的要删除 奖金 吗?")
                                << QStringLiteral("\r\r不能删除奖金\r此项目已有记账数据!");
        QTest::newRow("expense") << EntryKind::Expense << "NextDBGrid1"
                                 << "btn_delzc" << QStringLiteral("\r\r真的要删除 交通 吗?")
                                 << QStringLiteral("\r不能删除交通\r此项目已有记账数据!");
    }

    // An item used by one entry (of another account, on any date) stays; once the entry is
    // gone it may be deleted, and a cancelled question keeps it too.
    void deleteItem()
    {
        QFETCH(EntryKind, kind);
        QFETCH(QString, grid);
        QFETCH(QString, button);
        QFETCH(QString, question);
        QFETCH(QString, refusal);
        // Index 1 of listItems is the item shown at grid row 1, the row each delete below selects.
        const Item item = listItems(db(), kind, 1).at(1);
        // The blocking entry belongs to account 2 and is dated 1990, so the use check must span
        // every account and date. It refers to the item by newId.
        const qint64 entryId =
            addTestEntry(db(), kind, item.newId, QDate(1990, 2, 28), Money::fromCents(1), 2);

        TForm_xmwh w(db(), m_ledger->session());
        w.show();
        auto *table = w.findChild<QTableWidget *>(grid);
        table->setCurrentCell(1, 0);
        // clickButton takes a C string, so the object name from the data row is converted.
        clickButton(&w, button.toLatin1().constData());
        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(m_messages->shown[0].kind, MessageKind::Error);
        QCOMPARE(m_messages->shown[0].text, refusal);
        // The refusal leaves the item in place.
        QCOMPARE(names(kind, 1).at(1), item.name);

        deleteEntry(db(), entryId);
        m_messages->answers = {2};
        table->setCurrentCell(1, 0);
        clickButton(&w, button.toLatin1().constData());
        QCOMPARE(m_messages->shown.size(), 2);
        QCOMPARE(m_messages->shown[1].kind, MessageKind::Question);
        QCOMPARE(m_messages->shown[1].text, question);
        QCOMPARE(names(kind, 1).at(1), item.name);

        // The answer 1 lets the delete go through. The row count is taken first so the grid can be
        // shown to lose exactly one row.
        m_messages->answers = {1};
        const int rows = table->rowCount();
        table->setCurrentCell(1, 0);
        clickButton(&w, button.toLatin1().constData());
        QVERIFY(!names(kind, 1).contains(item.name));
        QCOMPARE(table->rowCount(), rows - 1);
        QVERIFY(!gridNames(table).contains(item.name));
    }

    void deleteOnEmptyListDoesNothing()
    {
        // Account 3 owns no items, so both grids are empty. Each delete button must then ask
        // nothing, show nothing and delete nothing.
        m_ledger->session().CurrentUserId = 3; // an account without items
        TForm_xmwh w(db(), m_ledger->session());
        w.show();
        clickButton(&w, "btn_delsr");
        clickButton(&w, "btn_delzc");
        QVERIFY(m_messages->shown.isEmpty());
        QCOMPARE(scalarInt(db(), QStringLiteral("select count(*) from srzc_t")), 16 + 2);
    }

    void renameInCell_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("new name") << QStringLiteral("早茶") << QStringLiteral("早茶");
        // An empty cell is refused and the old name 交通 stays, both in the database and in the
        // cell.
        QTest::newRow("empty is refused") << QString() << QStringLiteral("交通");
        // Unlike the new-item dialog, the cell stores blanks as typed, without trimming.
        QTest::newRow("blanks kept as typed") << QStringLiteral("  ") << QStringLiteral("  ");
        QTest::newRow("quotes and percent") << QStringLiteral("'%\"") << QStringLiteral("'%\"");
        QTest::newRow("200 characters") << QString(200, QLatin1Char('x')) << QString(200, QLatin1Char('x'));
    }

    void renameInCell()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        TForm_xmwh w(db(), m_ledger->session());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *grid = w.findChild<QTableWidget *>(QStringLiteral("NextDBGrid1"));
        typeIntoCell(grid, 1, 0, typed);
        QCOMPARE(names(EntryKind::Expense, 1).at(1), stored);
        QCOMPARE(grid->item(1, 0)->text(), stored);
        // Account 2's expense item keeps its name, so the rename reaches only account 1's item.
        QCOMPARE(names(EntryKind::Expense, 2), QStringList{QStringLiteral("餐饮")});
    }

    // The entry form lists the new name when it loads its items again.
    void renameShowsInEntryForm()
    {
        TForm_xmwh w(db(), m_ledger->session());
        w.show();
        // renameIncomeItem returns whether the rename succeeded. The entry form is built only
        // afterwards, so it loads the items with the new name.
        QVERIFY(w.renameIncomeItem(0, QStringLiteral("月薪")));
        TForm_Lr form(db(), m_ledger->session(), EntryKind::Income);
        auto *items = form.findChild<QComboBox *>(QStringLiteral("Comb1"));
        QCOMPARE(items->itemText(0), QStringLiteral("月薪"));
        // A rename changes a name, not the number of income items.
        QCOMPARE(items->count(), 5);
    }

    // The window's own modal loop outlives the window hiding itself during an add: the window
    // is still open and modal once control is back in that loop.
    void modalLoopSurvivesHiding()
    {
        bool stillModal = false;
        whenModal(this, [&](QWidget *modal) {
            QPointer<TForm_xmwh> w = qobject_cast<TForm_xmwh *>(modal);
            QVERIFY(w);
            // The nested handler cancels the new-item dialog, which ends the add without writing
            // anything.
            whenModal(w, [](QWidget *dialog) { clickButton(dialog, "btn1"); });
            clickButton(w, "btn_Addsr");
            // Back in the window's loop; the watch closes the window when this returns.
            QCoreApplication::processEvents();
            stillModal = w && w->isVisible() && QApplication::activeModalWidget() == w;
        });
        TForm_xmwh window(db(), m_ledger->session());
        // exec runs the window's own modal loop, the one the outer whenModal handler runs inside.
        // It returns only once that handler has finished.
        window.exec();
        QVERIFY(stillModal);
    }
};

QTEST_MAIN(TestItemsWindow)
#include "tst_itemswindow.moc"
