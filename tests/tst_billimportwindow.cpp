/*
 * A Qt Test suite for the bill import window TForm_drzd. Each test opens the window over a fresh
 * TestLedger, sets its named child controls, clicks its buttons, and then checks its labels, the
 * preview grid, the last message text and rows counted in the database with SQL. init seeds three
 * items and fixes the clock before every test, and cleanup undoes both afterwards. The small
 * helpers turn file names into paths, load a file, pick combo entries by text and read one preview
 * column.
 */
#include "testwindows.h"

#include "core/clock.h"
#include "ledger/billimport.h"
#include "ledger/items.h"
#include "ui/billimportwindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <memory>

// The import window driven through its controls; what it stored is read back with SQL.
class TestBillImportWindow : public QObject
{
    Q_OBJECT

private:
    static QString sample(const char *name)
    {
        // The source directory comes from a compile-time macro joined by literal concatenation, so
        // sample("alipay.csv") becomes that directory plus "/tests/bills/alipay.csv".
        return QStringLiteral(TALLIVO_SOURCE_DIR "/tests/bills/") + name;
    }

    Database &db() { return m_ledger->db(); }

    // Every call builds a new window on the same database and session. Assigning the returned
    // pointer over an older one destroys that older window.
    std::unique_ptr<TForm_drzd> openWindow()
    {
        auto window = std::make_unique<TForm_drzd>(db(), m_ledger->session());
        window->show();
        return window;
    }

    // The path is written into the file field before the click, so the load works on that path.
    static void load(TForm_drzd *window, const QString &path)
    {
        control<QLineEdit>(window, "ed_file")->setText(path);
        clickButton(window, "btn_load");
    }

    static void choose(QComboBox *box, const QString &text)
    {
        // findText gives -1 for a missing entry. QVERIFY2 then records a failure naming the text
        // and returns from this helper only.
        const int at = box->findText(text);
        QVERIFY2(at >= 0, qPrintable(text));
        box->setCurrentIndex(at);
    }

    // Reads the display text of one preview column, row by row from the top, through the grid's
    // model.
    static QStringList column(TForm_drzd *window, int col)
    {
        QStringList texts;
        const QAbstractItemModel *model = control<QTableView>(window, "grid_preview")->model();
        for (int r = 0; r < model->rowCount(); ++r)
            texts << model->index(r, col).data().toString();
        return texts;
    }

    std::unique_ptr<TestLedger> m_ledger;
    std::unique_ptr<MessageLog> m_messages;

private slots:
    void init()
    {
        // Every test starts from an empty ledger with two expense items and one income item, so
        // the combos offer exactly these names.
        m_ledger = std::make_unique<TestLedger>();
        m_messages = std::make_unique<MessageLog>();
        addItem(db(), EntryKind::Expense, QStringLiteral("日常"), 1);
        addItem(db(), EntryKind::Expense, QStringLiteral("餐饮"), 1);
        addItem(db(), EntryKind::Income, QStringLiteral("红包"), 1);
        // A fixed time keeps the stamp shown in the import list predictable.
        Clock::setFixed(QDateTime(QDate(2026, 12, 20), QTime(21, 0)));
    }

    void cleanup()
    {
        // Restores the clock before dropping the message log and then the ledger.
        Clock::reset();
        m_messages.reset();
        m_ledger.reset();
    }

    // Reading shows what was detected and every row; the items chosen decide what is refused.
    void previewFollowsChoices()
    {
        auto window = openWindow();
        load(window.get(), sample("alipay.csv"));
        QCOMPARE(control<QLabel>(window.get(), "lbl_format")->text(),
                 QStringLiteral("CSV, UTF-8, 表头在第12行, 5条记录"));
        QCOMPARE(control<QProgressBar>(window.get(), "pb_load")->value(), 100);
        QCOMPARE(control<QComboBox>(window.get(), "cb_colKind")->currentText(), QStringLiteral("6. 收/支"));
        // Before any item is chosen, the three rows that would be imported are refused and two
        // rows are skipped for their status.
        QCOMPARE(column(window.get(), 1), QStringList({"拒绝", "拒绝", "拒绝", "跳过", "跳过"}));

        // Choosing an expense and an income item turns the three refused rows into imports, giving
        // 3 + 0 + 2 + 0 = 5 rows in the counts label.
        choose(control<QComboBox>(window.get(), "cb_expenseItem"), QStringLiteral("日常"));
        choose(control<QComboBox>(window.get(), "cb_incomeItem"), QStringLiteral("红包"));
        QCOMPARE(column(window.get(), 1), QStringList({"导入", "导入", "导入", "跳过", "跳过"}));
        QCOMPARE(column(window.get(), 4),
                 QStringList({"￥12.30", "￥50.00", "￥88.00", "￥1,000.00", "￥45.00"}));
        // From the fourth row on, column 7 names the field and value that caused the skip.
        QCOMPARE(column(window.get(), 7).mid(3), QStringList({"不计收支: 不计收支", "交易状态: 交易关闭"}));
        QCOMPARE(control<QLabel>(window.get(), "lbl_counts")->text(),
                 QStringLiteral("将导入3条, 重复0条, 跳过2条, 拒绝0条"));

        // Taking the skipped rows in, and reading the kind from the amount's sign instead.
        control<QCheckBox>(window.get(), "chk_skipStatus")->setChecked(false);
        // With status skipping off, the last skipped row becomes an import.
        QCOMPARE(column(window.get(), 1).last(), QStringLiteral("导入"));
        // With no kind column, the kind comes from the amount's sign, and in this sample every row
        // then shows income.
        choose(control<QComboBox>(window.get(), "cb_colKind"), QStringLiteral("(无)"));
        QCOMPARE(column(window.get(), 2), QStringList({"收入", "收入", "收入", "收入", "收入"}));
    }

    // A rule confirmed in the window is stored and used at once and next time.
    void rulesFromTheWindow()
    {
        auto window = openWindow();
        load(window.get(), sample("alipay.csv"));
        choose(control<QComboBox>(window.get(), "cb_expenseItem"), QStringLiteral("日常"));
        // The rule maps rows whose category matches the pattern to the dining item. Other rows
        // keep the default expense item, as column 5 shows.
        choose(control<QComboBox>(window.get(), "cb_ruleField"), QStringLiteral("分类"));
        control<QLineEdit>(window.get(), "ed_rulePattern")->setText(QStringLiteral("餐饮美食"));
        choose(control<QComboBox>(window.get(), "cb_ruleItem"), QStringLiteral("支出: 餐饮"));
        clickButton(window.get(), "btn_addRule");
        QCOMPARE(column(window.get(), 5).mid(0, 2), QStringList({"餐饮", "日常"}));
        QCOMPARE(control<QListWidget>(window.get(), "lst_rules")->count(), 1);
        // The rule is stored for owner 1, so it outlives this window.
        QCOMPARE(scalarInt(db(), "select count(*) from import_rule where oid=1 and pattern='餐饮美食'"), 1);

        // An empty text is refused with a warning.
        clickButton(window.get(), "btn_addRule");
        // The second click finds no text and produces this warning instead of a second rule.
        QCOMPARE(m_messages->lastText(), QStringLiteral("\r\r请填写文字并选择项目!"));

        // Replacing the window destroys the first one. The new window applies the stored rule as
        // soon as it loads.
        window = openWindow();
        load(window.get(), sample("alipay.csv"));
        QCOMPARE(column(window.get(), 5).value(0), QStringLiteral("餐饮"));
        QListWidget *rules = control<QListWidget>(window.get(), "lst_rules");
        rules->setCurrentRow(0);
        clickButton(window.get(), "btn_delRule");
        QCOMPARE(rules->count(), 0);
        // Without the rule, and with no expense item chosen in this window, the first row falls
        // back to refused.
        QCOMPARE(column(window.get(), 1).value(0), QStringLiteral("拒绝"));
    }

    // Import, the same file again, and undo with its question.
    void importAndUndo()
    {
        auto window = openWindow();
        // billsImported is expected to fire once for the import and once more for the undo,
        // reaching 2 by the end.
        QSignalSpy imported(window.get(), &TForm_drzd::billsImported);
        load(window.get(), sample("wechat.csv"));
        choose(control<QComboBox>(window.get(), "cb_expenseItem"), QStringLiteral("日常"));
        choose(control<QComboBox>(window.get(), "cb_incomeItem"), QStringLiteral("红包"));
        // The user's own mapping: the goods column as remark, no description.
        choose(control<QComboBox>(window.get(), "cb_colDescription"), QStringLiteral("(无)"));
        choose(control<QComboBox>(window.get(), "cb_colRemark"), QStringLiteral("4. 商品"));
        clickButton(window.get(), "btn_import");
        QCOMPARE(m_messages->lastText(),
                 QStringLiteral("\r\r导入完成: 添加2条, 重复0条, 跳过2条, 拒绝0条。"));
        QCOMPARE(imported.count(), 1);
        // The added row carries the goods text in its remark, as the chosen mapping asks. Amounts
        // are compared as the stored integers.
        QCOMPARE(scalarInt(db(), "select count(*) from main_t where oID=1 and mdate='2026-12-06' and je=2800"
                                 " and type=2 and bz='咖啡店 拿铁'"),
                 1);
        QCOMPARE(scalarInt(db(), "select count(*) from main_t where oID=1 and je=6660 and type=1"), 1);
        // Right after the import, the same file's rows show as duplicates in the preview.
        QCOMPARE(column(window.get(), 1).mid(0, 2), QStringList({"重复", "重复"}));
        QListWidget *imports = control<QListWidget>(window.get(), "lst_imports");
        QCOMPARE(imports->count(), 1);
        QCOMPARE(imports->item(0)->text(),
                 QStringLiteral("2026-12-20 21:00  wechat.csv (CSV)  添加2条, 现存2条"));

        // Importing again adds nothing and creates no second batch, so import_batch still has one
        // row.
        clickButton(window.get(), "btn_import");
        QCOMPARE(m_messages->lastText(), QStringLiteral("\r\r没有可以导入的记录!"));
        QCOMPARE(scalarInt(db(), "select count(*) from import_batch"), 1);

        // The mapping the user imported with comes back for the same header layout.
        auto again = openWindow();
        load(again.get(), sample("wechat.csv"));
        QCOMPARE(control<QComboBox>(again.get(), "cb_colRemark")->currentText(), QStringLiteral("4. 商品"));
        QCOMPARE(control<QComboBox>(again.get(), "cb_colDescription")->currentText(), QStringLiteral("(无)"));
        // The second window is closed before the undo, which uses the first window's list.
        again.reset();

        imports->setCurrentRow(0);
        // The queued answer 2 declines the question. The import rows stay, as the count of 2
        // shows.
        m_messages->answers = {2};
        clickButton(window.get(), "btn_undo");
        QCOMPARE(m_messages->lastText(),
                 QStringLiteral("\r\r确定要撤销这次导入吗?\r将删除它添加的2条记录。"));
        QCOMPARE(scalarInt(db(), "select count(*) from import_row"), 2);
        imports->setCurrentRow(0);
        // Answer 1 confirms, so the two added rows are deleted, the batch leaves the list and the
        // rows show as importable again.
        m_messages->answers = {1};
        clickButton(window.get(), "btn_undo");
        QCOMPARE(m_messages->lastText(), QStringLiteral("\r\r已撤销导入, 删除了2条记录。"));
        QCOMPARE(scalarInt(db(), "select count(*) from main_t where oID=1 and mdate>='2026-12-01'"), 0);
        QCOMPARE(imports->count(), 0);
        QCOMPARE(imported.count(), 2);
        QCOMPARE(column(window.get(), 1).mid(0, 2), QStringList({"导入", "导入"}));
    }

    void newItemFromTheWindow()
    {
        auto window = openWindow();
        // The dialog handler is set up before the click that opens the dialog. It fills in a name
        // and adds it as an expense item.
        whenModal(window.get(), [](QWidget *dialog) {
            control<QLineEdit>(dialog, "edt1")->setText(QStringLiteral("宠物用品"));
            clickButton(dialog, "btn_addzc");
        });
        clickButton(window.get(), "btn_newExpenseItem");
        QCOMPARE(control<QComboBox>(window.get(), "cb_expenseItem")->currentText(),
                 QStringLiteral("宠物用品"));
        // The new item also appears in the rule item combo, under its kind prefix.
        QVERIFY(control<QComboBox>(window.get(), "cb_ruleItem")->findText(QStringLiteral("支出: 宠物用品")) >=
                0);
        QCOMPARE(
            scalarInt(db(), "select count(*) from srzc_t where loginid=1 and typeID=2 and Sname='宠物用品'"),
            1);
    }

    void unreadableFiles()
    {
        auto window = openWindow();
        const QString empty = m_ledger->home() + QStringLiteral("empty.csv");
        // The temporary QFile creates a zero-length file and closes it at the end of the
        // statement.
        QFile(empty).open(QIODevice::WriteOnly);
        load(window.get(), empty);
        QCOMPARE(m_messages->lastText(), QStringLiteral("\r\r无法读取账单文件: 文件是空的"));
        // A failed read leaves the preview grid empty.
        QCOMPARE(control<QTableView>(window.get(), "grid_preview")->model()->rowCount(), 0);
        // An empty path is refused with a request to choose a file.
        load(window.get(), QString());
        QCOMPARE(m_messages->lastText(), QStringLiteral("\r\r请选择账单文件!"));
    }

    // The stop button ends a long read; nothing of the file is shown.
    void stopALongRead()
    {
        const QString path = m_ledger->home() + QStringLiteral("long.csv");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("日期,金额\n");
        // 400000 lines make the read last long enough for the queued click to reach it.
        for (int i = 0; i < 400000; ++i)
            f.write("2026-12-01,-1.00\n");
        f.close();
        auto window = openWindow();
        // A zero-delay timer queues the stop click, so it only runs when the load processes events
        // while reading.
        QTimer::singleShot(0, window.get(), [&window] { clickButton(window.get(), "btn_cancelLoad"); });
        load(window.get(), path);
        QCOMPARE(control<QLabel>(window.get(), "lbl_format")->text(), QStringLiteral("已停止读取"));
        QCOMPARE(control<QTableView>(window.get(), "grid_preview")->model()->rowCount(), 0);
        // After stopping, the stop button is disabled again.
        QVERIFY(!control<QWidget>(window.get(), "btn_cancelLoad")->isEnabled());
    }

    // The stop button also ends a long preview; the grid is then empty and says so.
    void stopALongPreview()
    {
        const QString path = m_ledger->home() + QStringLiteral("rows.csv");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("日期,金额\n");
        for (int i = 0; i < 20000; ++i)
            f.write("2026-12-01,-1.00\n");
        f.close();
        auto window = openWindow();
        load(window.get(), path);
        // This file is read completely, so the stop below hits only the preview rebuild.
        QCOMPARE(control<QTableView>(window.get(), "grid_preview")->model()->rowCount(), 20000);
        QTimer::singleShot(0, window.get(), [&window] { clickButton(window.get(), "btn_cancelLoad"); });
        // Unchecking the box rebuilds the preview, and the queued stop click interrupts that
        // rebuild.
        control<QCheckBox>(window.get(), "chk_skipStatus")->setChecked(false);
        QCOMPARE(control<QLabel>(window.get(), "lbl_counts")->text(), QStringLiteral("已停止预览"));
        QCOMPARE(control<QTableView>(window.get(), "grid_preview")->model()->rowCount(), 0);
        // A later choice builds the preview again.
        control<QCheckBox>(window.get(), "chk_skipStatus")->setChecked(true);
        // Changing the choice again rebuilds all 20000 rows.
        QCOMPARE(control<QTableView>(window.get(), "grid_preview")->model()->rowCount(), 20000);
    }
};

// Creates the application object and runs each private slot as a test, with init before and
// cleanup after each one.
QTEST_MAIN(TestBillImportWindow)
#include "tst_billimportwindow.moc"
