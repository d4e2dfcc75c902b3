/*
 * Tests the entry form TForm_Lr by working its named child controls, such as the combo boxes, the
 * amount field and the save button, and then reading back what it wrote to main_t and what it
 * emitted through entryRecorded. Each test function gets a fresh TestLedger, a clock fixed at
 * 2007-12-09 23:59:58 and a MessageLog that captures the messages the form shows, so tests can
 * check them without a dialog. init builds these three, and cleanup releases them in the reverse
 * order.
 */
#include "testwindows.h"

#include "core/clock.h"
#include "ledger/items.h"
#include "ui/entryform.h"
#include "ui/itemswindow.h"
#include "ui/messages.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

// The entry form, driven by its controls; the rows it writes are read back from main_t.
class TestEntryForm : public QObject
{
    Q_OBJECT

private:
    Database &db() { return m_ledger->db(); }
    Session &session() { return m_ledger->session(); }

    // Returns the first column of any single-value query as an int, counting main_t rows by
    // default. The tests also pass sums and single je values through it.
    int count(const QString &sql = QStringLiteral("select count(*) from main_t"))
    {
        return int(scalarInt(db(), sql));
    }

    // Returns the item texts in list order, or an empty list for an empty box. The tests compare
    // these lists whole.
    static QStringList texts(const QComboBox *box)
    {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out << box->itemText(i);
        return out;
    }

    // Recreated by init for every test function, so no rows or items carry over from one test to
    // the next.
    std::unique_ptr<TestLedger> m_ledger;
    std::unique_ptr<MessageLog> m_messages;

private slots:
    void init()
    {
        m_ledger = std::make_unique<TestLedger>();
        // Adds an expense item for account 2. The form's lists are checked against listItems for
        // account 1.
        addItem(db(), EntryKind::Expense, QStringLiteral("别人的"), 2);
        // Every form opened in these tests takes this date as today, which is why showsTheKind
        // expects TDTP1 on 2007-12-09.
        Clock::setFixed(QDateTime(QDate(2007, 12, 9), QTime(23, 59, 58)));
        m_messages = std::make_unique<MessageLog>();
    }

    void cleanup()
    {
        // Released in the reverse of the order init used, with the ledger going last.
        m_messages.reset();
        Clock::reset();
        m_ledger.reset();
    }

    // One row per kind, giving the window caption and the two label texts that kind must show.
    void showsTheKind_data()
    {
        QTest::addColumn<EntryKind>("kind");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("itemLabel");
        QTest::addColumn<QString>("amountLabel");
        QTest::newRow("income") << EntryKind::Income << QStringLiteral("收入登记")
                                << QStringLiteral("收入来源") << QStringLiteral("收入金额");
        QTest::newRow("expense") << EntryKind::Expense << QStringLiteral("支出登记")
                                 << QStringLiteral("支出途径") << QStringLiteral("支出金额");
    }

    // The kind given decides the caption and labels; the form opens on today's date and the
    // account's items of the kind, with their identifiers at the same places.
    void showsTheKind()
    {
        QFETCH(EntryKind, kind);
        QFETCH(QString, caption);
        QFETCH(QString, itemLabel);
        QFETCH(QString, amountLabel);
        TForm_Lr form(db(), session(), kind);
        form.show();
        QCOMPARE(form.windowTitle(), caption);
        QCOMPARE(control<QLabel>(&form, "Label2")->text(), itemLabel);
        QCOMPARE(control<QLabel>(&form, "Label3")->text(), amountLabel);
        QCOMPARE(control<QDateEdit>(&form, "TDTP1")->date(), QDate(2007, 12, 9));
        auto *names = control<QComboBox>(&form, "Comb1");
        auto *ids = control<QComboBox>(&form, "Comb2");
        QStringList expectedNames, expectedIds;
        // The expected lists come from listItems for account 1 in the same order, so position i in
        // Comb1 and Comb2 names the same item.
        for (const Item &item : listItems(db(), kind, 1)) {
            expectedNames << item.name;
            expectedIds << QString::number(item.newId);
        }
        QCOMPARE(texts(names), expectedNames);
        QCOMPARE(texts(ids), expectedIds);
        QCOMPARE(names->currentIndex(), 0);
        QCOMPARE(ids->currentIndex(), 0);
        // Comb2 holds the identifiers but stays hidden. It follows Comb1's current index.
        QVERIFY(!ids->isVisible());
    }

    // The row carries the date's parts, the identifier at Comb1's position and no name copy;
    // afterwards amount and remark are empty, item and date unchanged, and the form has told
    // of the entry.
    void savesOneRow()
    {
        TForm_Lr form(db(), session(), EntryKind::Expense);
        QSignalSpy recorded(&form, &TForm_Lr::entryRecorded);
        control<QDateEdit>(&form, "TDTP1")->setDate(QDate(2007, 12, 9));
        // Selecting index 3 in Comb1 must move Comb2 to the identifier of the item at that same
        // position.
        control<QComboBox>(&form, "Comb1")->setCurrentIndex(3);
        const Item item = listItems(db(), EntryKind::Expense, 1).at(3);
        QCOMPARE(control<QComboBox>(&form, "Comb2")->currentText(), QString::number(item.newId));
        // The text "0.1" is stored as 10 whole cents, as the check on je below shows.
        control<QLineEdit>(&form, "Te_Je")->setText(QStringLiteral("0.1"));
        // A newline, single quotes and a percent sign must all reach bz exactly as typed.
        const QString remark = QStringLiteral("午饭\n和同事 'x' 100%");
        control<QPlainTextEdit>(&form, "TeMemo1")->setPlainText(remark);
        clickButton(&form, "btn_save");

        QVERIFY(m_messages->shown.isEmpty());
        Statement s(db(),
                    QStringLiteral("select type, xmID, xmname, je, mdate, bz, y, m, d, oID from main_t"));
        QVERIFY(s.next());
        // For this expense row, type is 2, the name column xmname is left null, and oID is 1.
        QCOMPARE(s.int64(0), 2);
        QCOMPARE(s.int64(1), item.newId);
        QVERIFY(s.isNull(2));
        QCOMPARE(s.int64(3), 10);
        QCOMPARE(s.text(4), QStringLiteral("2007-12-09"));
        QCOMPARE(s.text(5), remark);
        QCOMPARE(s.int64(6), 2007);
        QCOMPARE(s.int64(7), 12);
        QCOMPARE(s.int64(8), 9);
        QCOMPARE(s.int64(9), 1);
        QVERIFY(!s.next());

        QCOMPARE(control<QLineEdit>(&form, "Te_Je")->text(), QString());
        QCOMPARE(control<QPlainTextEdit>(&form, "TeMemo1")->toPlainText(), QString());
        QCOMPARE(control<QComboBox>(&form, "Comb1")->currentIndex(), 3);
        QCOMPARE(control<QDateEdit>(&form, "TDTP1")->date(), QDate(2007, 12, 9));
        QCOMPARE(recorded.count(), 1);
        // The signal carries an Entry whose id equals the newest main_t ID, so listeners can find
        // the row that was just written.
        const Entry told = recorded.at(0).at(0).value<Entry>();
        QCOMPARE(told.kind, EntryKind::Expense);
        QCOMPARE(told.date, QDate(2007, 12, 9));
        QCOMPARE(told.je, Money::fromCents(10));
        QCOMPARE(told.id, scalarInt(db(), QStringLiteral("select max(ID) from main_t")));

        // A second entry needs only an amount; the cents add up exactly.
        control<QLineEdit>(&form, "Te_Je")->setText(QStringLiteral("0.2"));
        // The second save of 20 cents plus the first row's 10 gives a sum of exactly 30 cents,
        // with no floating-point drift.
        clickButton(&form, "btn_save");
        QCOMPARE(
            count(QStringLiteral("select sum(je) from main_t where xmID=") + QString::number(item.newId)),
            30);
        QCOMPARE(recorded.count(), 2);
    }

    void refusesWithoutItem()
    {
        // Account 3 has no items, so Comb1 opens empty and saving must be refused.
        session().CurrentUserId = 3; // an account without items
        TForm_Lr form(db(), session(), EntryKind::Expense);
        QSignalSpy recorded(&form, &TForm_Lr::entryRecorded);
        QCOMPARE(control<QComboBox>(&form, "Comb1")->count(), 0);
        control<QLineEdit>(&form, "Te_Je")->setText(QStringLiteral("5"));
        clickButton(&form, "btn_save");
        QCOMPARE(m_messages->shown.size(), 1);
        QCOMPARE(m_messages->shown[0].kind, MessageKind::Error);
        // The error text starts with two carriage returns. No row is written and no signal is
        // emitted.
        QCOMPARE(m_messages->shown[0].text, QStringLiteral("\r\r没有选择记账项目!"));
        QCOMPARE(count(), 0);
        QVERIFY(recorded.isEmpty());
    }

    // Whatever text reaches the field (pasted, set by a program), only a positive amount of
    // at most two decimals is saved.
    void amountRule_data()
    {
        QTest::addColumn<QString>("text");
        // The value -1 marks rows whose text must be refused. Any other value is the je in cents
        // expected in the saved row.
        QTest::addColumn<qint64>("cents"); // -1: refused
        QTest::newRow("empty") << QString() << qint64(-1);
        QTest::newRow("letters") << QStringLiteral("abc") << qint64(-1);
        QTest::newRow("zero") << QStringLiteral("0") << qint64(-1);
        QTest::newRow("negative") << QStringLiteral("-3") << qint64(-1);
        // "1e400" is refused even though it could be read as a huge number.
        QTest::newRow("exponent") << QStringLiteral("1e400") << qint64(-1);
        QTest::newRow("three decimals") << QStringLiteral("12.345") << qint64(-1);
        QTest::newRow("comma") << QStringLiteral("12,5") << qint64(-1);
        QTest::newRow("one cent") << QStringLiteral("0.01") << qint64(1);
        // Full-width digits are accepted: "１２" is saved as 1200 cents.
        QTest::newRow("full-width") << QStringLiteral("１２") << qint64(1200);
    }

    void amountRule()
    {
        QFETCH(QString, text);
        QFETCH(qint64, cents);
        TForm_Lr form(db(), session(), EntryKind::Expense);
        QSignalSpy recorded(&form, &TForm_Lr::entryRecorded);
        form.show();
        auto *amount = control<QLineEdit>(&form, "Te_Je");
        amount->setText(text);
        // Focus is moved to the button first, so that the check below shows the form itself put
        // focus back on the amount field after refusing.
        control<QPushButton>(&form, "btn_save")->setFocus();
        clickButton(&form, "btn_save");
        if (cents < 0) {
            QCOMPARE(m_messages->shown.size(), 1);
            QCOMPARE(m_messages->shown[0].kind, MessageKind::Error);
            QCOMPARE(m_messages->shown[0].text, QStringLiteral("\r\r记账金额不能为0或负数!"));
            QCOMPARE(form.focusWidget(), amount);
            // A refused amount is left in the field as it was entered.
            QCOMPARE(amount->text(), text);
            QCOMPARE(count(), 0);
            QVERIFY(recorded.isEmpty());
        } else {
            QVERIFY(m_messages->shown.isEmpty());
            // With exactly one row saved, this reads its je value.
            QCOMPARE(count(QStringLiteral("select je from main_t")), cents);
        }
    }

    // Typing lets through digits and at most two decimals.
    void amountTyping_data()
    {
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letters") << "abc"
                                 << "";
        QTest::newRow("sign") << "-3"
                              << "3";
        QTest::newRow("third decimal") << "12.345"
                                       << "12.34";
        QTest::newRow("comma") << "12,5"
                               << "125";
        QTest::newRow("exponent") << "1e4"
                                  << "14";
        QTest::newRow("plain") << "0.01"
                               << "0.01";
    }

    void amountTyping()
    {
        QFETCH(QString, keys);
        QFETCH(QString, shown);
        TForm_Lr form(db(), session(), EntryKind::Expense);
        form.show();
        auto *amount = control<QLineEdit>(&form, "Te_Je");
        // Keys are typed one at a time through the field's input filter, unlike setText. For
        // example, "1e4" keeps only its digits and shows "14".
        QTest::keyClicks(amount, keys);
        QCOMPARE(amount->text(), shown);
    }

    // "->" opens the item window; its changes show and the first item is selected again.
    void itemWindowReloadsTheList()
    {
        TForm_Lr form(db(), session(), EntryKind::Expense);
        form.show();
        auto *names = control<QComboBox>(&form, "Comb1");
        // A non-zero index is chosen so the check afterwards can show that the reload resets the
        // selection to the first item.
        names->setCurrentIndex(4);
        // The callback runs on the modal window that btn1 opens. It renames expense item 0 and
        // closes the window, which returns control to the form.
        whenModal(&form, [](QWidget *modal) {
            auto *items = qobject_cast<TForm_xmwh *>(modal);
            QVERIFY(items);
            QVERIFY(items->renameExpenseItem(0, QStringLiteral("三餐")));
            items->close();
        });
        clickButton(&form, "btn1");
        QCOMPARE(names->currentIndex(), 0);
        QCOMPARE(names->currentText(), QStringLiteral("三餐"));
        QCOMPARE(control<QComboBox>(&form, "Comb2")->currentIndex(), 0);
        // After the reload, the list holds 11 items and its first entry shows the new name.
        QCOMPARE(names->count(), 11);
    }
};

// Supplies main, which creates the application object that these widget tests need.
QTEST_MAIN(TestEntryForm)
#include "tst_entryform.moc"
