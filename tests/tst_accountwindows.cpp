// The account window and the password window, driven through their controls offscreen.

#include "ledger/accounts.h"
#include "ledger/backup.h"
#include "ledgercheck.h"
#include "testwindows.h"
#include "ui/accountswindow.h"
#include "ui/passwordwindow.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

namespace {

// The text of every line in list order, so whole lists can be compared in one step.
QStringList lineTexts(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

} // namespace

// Each test gets a fresh ledger holding the administrator plus 小王 (password "1") and 小李 (password
// "2"), and a MessageLog that answers and records every message window.
class TestAccountWindows final : public QObject
{
    Q_OBJECT

private:
    Database &db() { return m_ledger->db(); }
    QString backupRoot() const { return backupRootFolder(m_ledger->home()); }

    // The account window of the administrator, shown.
    std::unique_ptr<TForm_zhwh> accountsWindow()
    {
        // The window takes the current session, so whoever loginAs chose decides what it offers.
        // It must be exposed before simulated clicks can reach it, and if it never shows the run
        // ends.
        auto w = std::make_unique<TForm_zhwh>(db(), m_ledger->session(), backupRoot());
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get()))
            qFatal("the account window did not show");
        return w;
    }

    std::unique_ptr<TestLedger> m_ledger;
    std::unique_ptr<MessageLog> m_messages;
    // IDs of the two ordinary accounts made in init, in creation order.
    int m_wang = 0;
    int m_li = 0;

private slots:
    void init()
    {
        m_ledger = std::make_unique<TestLedger>();
        m_wang = m_ledger->addAccount(QStringLiteral("小王"), QStringLiteral("1"));
        m_li = m_ledger->addAccount(QStringLiteral("小李"), QStringLiteral("2"));
        // Made after the ledger, and reset before it in cleanup, so the message log's lifetime
        // nests inside the ledger's.
        m_messages = std::make_unique<MessageLog>();
    }
    void cleanup()
    {
        m_messages.reset();
        m_ledger.reset();
    }

    void accountListAndDefaultPassword();
    void newAccount();
    void newAccountNamesRefused_data();
    void newAccountNamesRefused();
    void deleteAccount();
    void onlyTheAdministrator();
    void passwordWindowStates();
    void passwordMismatch_data();
    void passwordMismatch();
    void passwordChanged();
};

// Ordinary accounts only, the hidden identifiers in step with the names; the default password
// stated as the settings hold it.
void TestAccountWindows::accountListAndDefaultPassword()
{
    auto w = accountsWindow();
    QCOMPARE(w->windowTitle(), QStringLiteral("用户帐户维护"));
    QCOMPARE(control<QLabel>(w.get(), "TeLabel1")->text(), QStringLiteral("目前已有的操作帐户"));
    QCOMPARE(control<QLabel>(w.get(), "tlbl1")->text(),
             QStringLiteral("* 新增的帐户默认密码为: 888  请登录后自行修改"));
    auto *names = control<QListWidget>(w.get(), "TeListBox1");
    auto *ids = control<QListWidget>(w.get(), "TeListBox2");
    // The administrator is absent, and the hidden ID list holds the same accounts in the same
    // order.
    QCOMPARE(lineTexts(names), (QStringList{"小王", "小李"}));
    QCOMPARE(lineTexts(ids), (QStringList{QString::number(m_wang), QString::number(m_li)}));
    QVERIFY(!ids->isVisible());
    QVERIFY(!control<QWidget>(w.get(), "TP1")->isVisible());

    // Choosing a line hides the new-account editor and moves the hidden list along.
    clickButton(w.get(), "btn_new");
    QVERIFY(control<QWidget>(w.get(), "TP1")->isVisible());
    clickRow(names, 1);
    QCOMPARE(ids->currentRow(), 1);
    QVERIFY(!control<QWidget>(w.get(), "TP1")->isVisible());
}

// The name is stored trimmed, the account gets the default password and appears at once in
// the list and in the login list.
void TestAccountWindows::newAccount()
{
    auto w = accountsWindow();
    clickButton(w.get(), "btn_new");
    control<QLineEdit>(w.get(), "TeEdit1")->setText(QStringLiteral("  小 张 "));
    // TeButton1 confirms the editor; exactly one success message is expected.
    clickButton(w.get(), "TeButton1");

    QCOMPARE(m_messages->shown.size(), 1);
    QCOMPARE(m_messages->shown[0].kind, MessageKind::Success);
    QCOMPARE(m_messages->lastText(), QStringLiteral("\r\r添加帐户成功!"));
    QVERIFY(!control<QWidget>(w.get(), "TP1")->isVisible());
    // The name is stored trimmed with its inner blank, under an ID above those made in init.
    const qint64 id = scalarInt(db(), "select ID from log_T where uname=?", {QStringLiteral("小 张")});
    QVERIFY(id > m_li);
    QCOMPARE(lineTexts(control<QListWidget>(w.get(), "TeListBox1")), (QStringList{"小王", "小李", "小 张"}));
    QCOMPARE(control<QListWidget>(w.get(), "TeListBox2")->item(2)->text(), QString::number(id));
    QCOMPARE(scalarInt(db(), "select count(*) from set_1 where loginid=?", {id}), 12);
    // The new account gets as many items as the administrator has.
    QCOMPARE(scalarInt(db(), "select count(*) from srzc_t where loginid=?", {id}),
             scalarInt(db(), "select count(*) from srzc_t where loginid=1"));
    bool listed = false;
    // The login list decodes the new account's stored form as 888 and gives it nonzero rights.
    for (const AccountRecord &a : LoadUsers(db())) {
        if (a.id == id) {
            listed = true;
            QCOMPARE(a.password, QStringLiteral("888"));
            QVERIFY(a.rights != 0);
        }
    }
    QVERIFY(listed);
}

void TestAccountWindows::newAccountNamesRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("warning");
    QTest::newRow("nothing") << QString() << QStringLiteral("\r\r帐户名称不能为空!");
    QTest::newRow("blanks") << QStringLiteral("   ") << QStringLiteral("\r\r帐户名称不能为空!");
    // The folder-name warning is taken from accountNameProblem itself, and all three unusable
    // names are expected to give that same text.
    const QString folder = accountNameProblem(QStringLiteral(".."));
    QTest::newRow("dot dot") << QStringLiteral("..") << folder;
    QTest::newRow("slash") << QStringLiteral("a/b") << folder;
    QTest::newRow("backslash") << QStringLiteral("a\\b") << folder;
}

void TestAccountWindows::newAccountNamesRefused()
{
    QFETCH(QString, name);
    QFETCH(QString, warning);
    QVERIFY(warning.startsWith(QStringLiteral("\r\r")));
    auto w = accountsWindow();
    clickButton(w.get(), "btn_new");
    control<QLineEdit>(w.get(), "TeEdit1")->setText(name);
    clickButton(w.get(), "TeButton1");
    QCOMPARE(m_messages->shown.size(), 1);
    QCOMPARE(m_messages->shown[0].kind, MessageKind::Warning);
    QCOMPARE(m_messages->lastText(), warning);
    // Three rows means the administrator plus the two accounts from init, so nothing was added;
    // the editor stays open for another try.
    QCOMPARE(scalarInt(db(), "select count(*) from log_T"), 3);
    QCOMPARE(control<QListWidget>(w.get(), "TeListBox1")->count(), 2);
    QVERIFY(control<QWidget>(w.get(), "TP1")->isVisible());
}

// The question names the account; "取消" keeps it, "确定" removes it with its rows and its
// backup folder and leaves no line selected.
void TestAccountWindows::deleteAccount()
{
    addTestEntry(db(), EntryKind::Expense, QDate(2024, 5, 1), yuan("9"), m_wang);
    // Makes the account's backup folder, so the test can see it removed along with the account.
    PruneBackups(backupRoot(), QStringLiteral("小王"));
    QVERIFY(QFileInfo(backupRoot() + "/小王").isDir());
    auto w = accountsWindow();
    auto *names = control<QListWidget>(w.get(), "TeListBox1");
    auto *ids = control<QListWidget>(w.get(), "TeListBox2");
    clickRow(names, 0);

    // The scripted answer 2 is the one that keeps the account, and 1 below is the one that removes
    // it.
    m_messages->answers = {2};
    clickButton(w.get(), "btn_del");
    QCOMPARE(m_messages->shown.size(), 1);
    QCOMPARE(m_messages->shown[0].kind, MessageKind::Question);
    QCOMPARE(m_messages->lastText(), QStringLiteral("\r此帐户的所有收支记录都被删除!\r真的要删除 小王 吗?"));
    QCOMPARE(scalarInt(db(), "select count(*) from log_T where ID=?", {m_wang}), 1);
    QCOMPARE(names->count(), 2);

    m_messages->answers = {1};
    clickButton(w.get(), "btn_del");
    // The second click shows only the question again; no message follows a successful deletion.
    QCOMPARE(m_messages->shown.size(), 2);
    QCOMPARE(scalarInt(db(), "select count(*) from log_T where ID=?", {m_wang}), 0);
    QCOMPARE(scalarInt(db(), "select count(*) from main_t where oID=?", {m_wang}), 0);
    QCOMPARE(lineTexts(names), QStringList{"小李"});
    QCOMPARE(lineTexts(ids), QStringList{QString::number(m_li)});
    QVERIFY(names->selectedItems().isEmpty());
    QVERIFY(!QFileInfo::exists(backupRoot() + "/小王"));

    // With no line chosen nothing is deleted.
    clickButton(w.get(), "btn_del");
    // After the deletion no line is selected, so this third click only warns and 小李 stays.
    QCOMPARE(m_messages->shown.last().kind, MessageKind::Warning);
    QCOMPARE(scalarInt(db(), "select count(*) from log_T where ID=?", {m_li}), 1);
}

void TestAccountWindows::onlyTheAdministrator()
{
    // As the ordinary account 小王, the window lists no accounts and disables both buttons.
    m_ledger->loginAs(m_wang);
    auto w = accountsWindow();
    QCOMPARE(control<QListWidget>(w.get(), "TeListBox1")->count(), 0);
    QVERIFY(!control<QPushButton>(w.get(), "btn_new")->isEnabled());
    QVERIFY(!control<QPushButton>(w.get(), "btn_del")->isEnabled());
}

// Waiting for the current password (blanks at the ends ignored, case not), then the new one.
void TestAccountWindows::passwordWindowStates()
{
    m_ledger->loginAs(m_wang);
    // Sets the password that the first field is compared with, independently of the stored one.
    m_ledger->session().CurrentUserPassword = QStringLiteral("Abc");
    TForm_EditPass w(db(), m_ledger->session());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.windowTitle(), QStringLiteral("密码修改"));
    auto *current = control<QLineEdit>(&w, "edt1");
    auto *fresh = control<QLineEdit>(&w, "Edt2");
    auto *again = control<QLineEdit>(&w, "Edit1");
    auto *save = control<QPushButton>(&w, "BtOk");
    for (QLineEdit *edit : {current, fresh, again})
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
    QVERIFY(current->isEnabled() && !fresh->isEnabled() && !again->isEnabled() && !save->isEnabled());

    // Wrong case, so the window stays at the first step however the blanks fall.
    QTest::keyClicks(current, QStringLiteral("abc "));
    QVERIFY(current->isEnabled() && !fresh->isEnabled());
    current->clear();
    // Matches once trimmed, and only typing is needed to move on, no button. The field is cleared
    // and locked, the other fields open up, focus moves to the new password, and no message is
    // shown.
    QTest::keyClicks(current, QStringLiteral(" Abc "));
    QVERIFY(!current->isEnabled());
    QVERIFY(current->text().isEmpty());
    QVERIFY(fresh->isEnabled() && again->isEnabled() && save->isEnabled());
    QCOMPARE(QApplication::focusWidget(), fresh);
    QVERIFY(m_messages->shown.isEmpty());
}

void TestAccountWindows::passwordMismatch_data()
{
    QTest::addColumn<QString>("fresh");
    QTest::addColumn<QString>("again");
    QTest::newRow("different") << "new1"
                               << "new2";
    QTest::newRow("blank") << "  "
                           << "  ";
    QTest::newRow("empty") << ""
                           << "";
}

void TestAccountWindows::passwordMismatch()
{
    QFETCH(QString, fresh);
    QFETCH(QString, again);
    m_ledger->loginAs(m_wang);
    // All stored passwords, used to show that a refused change writes nothing.
    const QByteArray stored = queryDigest(db(), "select upass from log_T order by ID");
    TForm_EditPass w(db(), m_ledger->session());
    QSignalSpy changed(&w, &TForm_EditPass::passwordChanged);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // "1" is 小王's password from init; typing it opens the new password fields.
    QTest::keyClicks(control<QLineEdit>(&w, "edt1"), QStringLiteral("1"));
    control<QLineEdit>(&w, "Edt2")->setText(fresh);
    control<QLineEdit>(&w, "Edit1")->setText(again);
    clickButton(&w, "BtOk");

    QCOMPARE(m_messages->shown.size(), 1);
    // A mismatch, including blank or empty entries, shows an error with its own title. The window
    // stays open with focus on the retype field, and no change is announced.
    QCOMPARE(m_messages->shown[0].kind, MessageKind::Error);
    QCOMPARE(m_messages->shown[0].text, QStringLiteral("\r\r两次密码输入不一致!"));
    QCOMPARE(m_messages->shown[0].title, QStringLiteral("不能修改"));
    QCOMPARE(queryDigest(db(), "select upass from log_T order by ID"), stored);
    QCOMPARE(changed.count(), 0);
    QVERIFY(w.isVisible());
    QCOMPARE(QApplication::focusWidget(), control<QLineEdit>(&w, "Edit1"));
}

// The trimmed new password is stored (as OpenSSL makes the form) and announced; the window
// closes accepted.
void TestAccountWindows::passwordChanged()
{
    m_ledger->loginAs(m_wang);
    TForm_EditPass w(db(), m_ledger->session());
    QSignalSpy changed(&w, &TForm_EditPass::passwordChanged);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QTest::keyClicks(control<QLineEdit>(&w, "edt1"), QStringLiteral("1"));
    // Blanks at both ends and one inside. Only the outer ones are dropped, both in the signal and
    // in the stored form.
    control<QLineEdit>(&w, "Edt2")->setText(QStringLiteral(" 新密码 x "));
    control<QLineEdit>(&w, "Edit1")->setText(QStringLiteral(" 新密码 x "));
    clickButton(&w, "BtOk");

    QVERIFY(m_messages->shown.isEmpty());
    // Success shows no message; the window is accepted and announces the trimmed password exactly
    // once.
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed[0][0].toString(), QStringLiteral("新密码 x"));
    Statement upass(db(), "select upass from log_T where ID=?");
    upass.bind(1, m_wang);
    QVERIFY(upass.next());
    // The stored form is what OpenSSL makes of the trimmed password's GBK bytes.
    QCOMPARE(upass.text(0), opensslStoredForm(iconvGbk(QStringLiteral("新密码 x")), "quintavo3817264", 32));
}

QTEST_MAIN(TestAccountWindows)
#include "tst_accountwindows.moc"
