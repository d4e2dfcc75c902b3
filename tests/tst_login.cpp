// The login window: choosing an account, the password rules, and the end after four failures.

#include "ledger/session.h"
#include "testwindows.h"
#include "ui/loginwindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QtTest>

namespace {

struct LoginFixture
{
    // Declared before window, as is session, so both are built when window is made from them;
    // members initialize in declaration order, and reordering them would hand the window unbuilt
    // objects.
    TestLedger ledger;
    MessageLog messages;
    Session session; // what the login fills
    TForm_Login window{ledger.db(), session};
    // Both pointers come from findChild by object name and stay null if no child has that name;
    // the tests use them without checking.
    QListWidget *list = nullptr;
    QLineEdit *password = nullptr;

    LoginFixture()
    {
        // These rows go in before window.show(), and listsAccountsInDatabaseOrder expects them at
        // rows 1 and 2, after the ledger's own first account, which logs in as user 1 with 888.
        ledger.addAccount(QStringLiteral("张三"), QStringLiteral("Abc"));
        ledger.addAccount(QStringLiteral("李四"), QStringLiteral("李四的密码"));
        // A stored password that is not a valid stored form.
        ledger.db().execute(QStringLiteral("insert into log_T (uname, upass, qx) values ('坏', 'ZZ12', 1)"));
        window.show();
        list = window.findChild<QListWidget *>(QStringLiteral("Lv1"));
        password = window.findChild<QLineEdit *>(QStringLiteral("edt1"));
    }

    void choose(int row) { clickRow(list, row); }

    // attempt only types and presses the login button; choosing a row is left to the caller, so
    // calling it first tests the path with no account chosen.
    void attempt(const QString &text)
    {
        password->setText(text);
        clickButton(&window, "btn_Login");
    }
};

} // namespace

class TestLogin : public QObject
{
    Q_OBJECT

private slots:
    void listsAccountsInDatabaseOrder();
    void refusesWithoutAccountOrPassword();
    void choosingAnotherAccountEmptiesThePassword();
    void wrongPasswords_data();
    void wrongPasswords();
    void threeFailuresThenRight();
    void fourthFailureEnds();
    void damagedStoredPasswordIsReported();
};

void TestLogin::listsAccountsInDatabaseOrder()
{
    LoginFixture f;
    // Four rows: the ledger's first account, the two added accounts and the damaged row, with none
    // preselected.
    QCOMPARE(f.list->count(), 4);
    QCOMPARE(f.list->item(1)->text(), QStringLiteral("张三"));
    QCOMPARE(f.list->item(2)->text(), QStringLiteral("李四"));
    QVERIFY(f.list->selectedItems().isEmpty());
    QCOMPARE(f.window.findChild<QLabel *>(QStringLiteral("Label1"))->text(),
             QStringLiteral("(没有选择登录者)"));
}

void TestLogin::refusesWithoutAccountOrPassword()
{
    LoginFixture f;
    // No row is chosen yet, so the missing account is reported as an error before the typed text
    // matters.
    f.attempt(QStringLiteral("x"));
    QCOMPARE(f.messages.shown.size(), 1);
    QCOMPARE(f.messages.shown[0].kind, MessageKind::Error);
    QCOMPARE(f.messages.lastText(), QStringLiteral("\r\r没有选择登录者!"));
    f.choose(1);
    QCOMPARE(f.window.findChild<QLabel *>(QStringLiteral("Label1"))->text(), QStringLiteral("张三"));
    // Choosing an account empties the password field, so the x typed earlier is gone and Return
    // sends an empty password, giving the second message.
    QTest::keyClick(f.password, Qt::Key_Return);
    QCOMPARE(f.messages.lastText(), QStringLiteral("\r\r请输入密码!"));
    QCOMPARE(f.messages.shown.last().title, QStringLiteral("错误信息"));
    QVERIFY(!f.session.LoggedIn);
}

void TestLogin::choosingAnotherAccountEmptiesThePassword()
{
    LoginFixture f;
    f.choose(1);
    f.password->setText(QStringLiteral("abc"));
    f.choose(2);
    QVERIFY(f.password->text().isEmpty());
    QCOMPARE(f.window.findChild<QLabel *>(QStringLiteral("Label1"))->text(), QStringLiteral("李四"));
    // A click on empty space drops the choice and disables the password field.
    QTest::mouseClick(f.list->viewport(), Qt::LeftButton, {},
                      QPoint(f.list->viewport()->width() - 3, f.list->viewport()->height() - 3));
    // The click lands 3 pixels inside the viewport's lower-right corner, below the four rows,
    // where no item is.
    QVERIFY(!f.password->isEnabled());
    QCOMPARE(f.window.findChild<QLabel *>(QStringLiteral("Label1"))->text(),
             QStringLiteral("(没有选择登录者)"));
}

void TestLogin::wrongPasswords_data()
{
    QTest::addColumn<QString>("typed");
    // Each row is wrong for row 1's account, whose password is Abc: the case differs, a trailing
    // blank is kept, and 888 belongs to the first account.
    QTest::newRow("letter case") << "abc";
    QTest::newRow("trailing blank") << "Abc ";
    QTest::newRow("other account's") << "888";
}

void TestLogin::wrongPasswords()
{
    QFETCH(QString, typed);
    LoginFixture f;
    f.choose(1);
    f.attempt(typed);
    QCOMPARE(f.messages.shown.last().kind, MessageKind::Warning);
    QCOMPARE(f.messages.lastText(), QStringLiteral("\r\r密码错误,请重新录入!"));
    // One wrong password counts one failure and the dialog stays open.
    QCOMPARE(f.window.FailedAttempts, 1);
    QVERIFY(!f.session.LoggedIn);
}

void TestLogin::threeFailuresThenRight()
{
    LoginFixture f;
    f.choose(2);
    for (int i = 0; i < 3; ++i)
        f.attempt(QStringLiteral("wrong"));
    f.attempt(QStringLiteral("李四的密码"));
    // Three wrong tries give three warnings; the right password on the fourth try adds no message,
    // so the count stays 3.
    QCOMPARE(f.messages.shown.size(), 3);
    QVERIFY(f.session.LoggedIn);
    QCOMPARE(f.session.CurrentUserName, QStringLiteral("李四"));
    QCOMPARE(f.session.CurrentUserPassword, QStringLiteral("李四的密码"));
    // Id 3: the first account is 1 and the two added accounts follow it.
    QCOMPARE(f.session.CurrentUserId, 3);
    QCOMPARE(f.session.CurrentUserRights, 1);
    QCOMPARE(f.window.result(), int(QDialog::Accepted));
}

void TestLogin::fourthFailureEnds()
{
    LoginFixture f;
    f.choose(0);
    for (int i = 0; i < 4; ++i)
        f.attempt(QStringLiteral("wrong"));
    // The fourth wrong try ends it: four messages, the last an error instead of a warning, and the
    // dialog is rejected.
    QCOMPARE(f.messages.shown.size(), 4);
    QCOMPARE(f.messages.shown.last().kind, MessageKind::Error);
    QCOMPARE(f.messages.lastText(), QStringLiteral("\r\r对不起,您没有通过口令认证!"));
    QVERIFY(f.window.authenticationFailed());
    QCOMPARE(f.window.result(), int(QDialog::Rejected));
    QVERIFY(!f.session.LoggedIn);
}

void TestLogin::damagedStoredPasswordIsReported()
{
    LoginFixture f;
    f.choose(3);
    f.attempt(QStringLiteral("anything"));
    QCOMPARE(f.messages.shown.last().kind, MessageKind::Error);
    QVERIFY(f.messages.lastText().contains(QStringLiteral("坏")));
    // The damaged stored form gives an error naming the account, and that attempt is not counted
    // as a failure.
    QCOMPARE(f.window.FailedAttempts, 0);
    // After that error the window still works: the first account logs in with 888.
    f.choose(0);
    f.attempt(QStringLiteral("888"));
    QVERIFY(f.session.LoggedIn);
    QCOMPARE(f.session.CurrentUserId, 1);
}

QTEST_MAIN(TestLogin)
#include "tst_login.moc"
