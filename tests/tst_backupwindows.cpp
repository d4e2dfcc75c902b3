// The backup password window, the restore window and the main window's backup, restore,
// password and pruning steps, driven through their controls offscreen.

#include "core/clock.h"
#include "core/settings.h"
#include "ledger/accounts.h"
#include "ledger/alerts.h"
#include "ledger/backup.h"
#include "ledgercheck.h"
#include "report/recordreport.h"
#include "testwindows.h"
#include "ui/backuppasswordwindow.h"
#include "ui/mainwindow.h"
#include "ui/restorewindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>
#include <memory>

namespace {

// Fixed time for the clock in every test. Backup set names take it only down to the minute, so its
// seconds never appear in the expected names.
const QDateTime Now(QDate(2007, 5, 3), QTime(14, 5, 9));

// Collects the text of each list line in display order, so a whole listing can be compared with
// one QStringList.
QStringList lineTexts(const QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Writes raw bytes over any file at path. A file that cannot be opened stops the whole run through
// qFatal, because every later step of the test would rest on it.
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    f.write(bytes);
}

} // namespace

class TestBackupWindows final : public QObject
{
    Q_OBJECT

private:
    // Shortcuts into the per-test ledger. They are valid only between init and cleanup, while
    // m_ledger holds a ledger.
    Database &db() { return m_ledger->db(); }
    Session &session() { return m_ledger->session(); }
    // The backup root sits under the ledger's home, and each account's sets live in a folder named
    // after the account. folder() gives that folder for the account made in init.
    QString root() const { return backupRootFolder(m_ledger->home()); }
    QString folder() const { return root() + QStringLiteral("/小王"); }

    // Makes a real backup set for the test account without any window and returns the set's path.
    // The session's current login password is recorded as the login password. A failed backup
    // aborts the run, so callers can rely on the set existing.
    QString backup(const QString &password, const QDateTime &when = Now)
    {
        BackupRequest r;
        r.userId = m_wang;
        r.userName = QStringLiteral("小王");
        r.password = password;
        r.loginPassword = session().CurrentUserPassword;
        r.when = when;
        const BackupResult result = BackupUserData(db(), AppSettings::databasePassword(), root(), r);
        if (!result.ok)
            qFatal("backup failed: %s", qPrintable(result.error));
        return result.path;
    }

    // Opens a restore window on the test ledger and waits until it is exposed, so later clicks
    // reach shown controls. Opening it is also what creates the account's backup folder, as
    // restoreWindowLists checks.
    std::unique_ptr<TForm_hf> restoreWindow()
    {
        auto w = std::make_unique<TForm_hf>(db(), session(), root(), nullptr);
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get()))
            qFatal("the restore window did not show");
        return w;
    }

    // The restore window with the set of line `row` chosen and `password` typed, restore clicked.
    void restoreThrough(TForm_hf *w, int row, const QString &password)
    {
        // Choosing a line is what enables the restore button, so the click on btn_hf below only
        // works after it.
        clickRow(control<QListWidget>(w, "fllstFileL1"), row);
        auto *edit = control<QLineEdit>(w, "sEdit1");
        edit->setText(password); // typed text with Chinese characters
        clickButton(w, "btn_hf");
    }

    // init gives each test a fresh ledger and message log. cleanup drops the log first, then the
    // ledger, then the fixed clock.
    std::unique_ptr<TestLedger> m_ledger;
    std::unique_ptr<MessageLog> m_messages;
    int m_wang = 0;

private slots:
    void init()
    {
        // The clock is fixed before any data is made, so entry and backup times are the same in
        // every run.
        Clock::setFixed(Now);
        m_ledger = std::make_unique<TestLedger>();
        // The account is created with one password and then moved to another. The session's login
        // password, which an empty backup password falls back to, is therefore the changed one.
        m_wang = createAccount(db(), QStringLiteral("小王"), QStringLiteral("888")).id;
        changePassword(db(), m_wang, QStringLiteral("wang"));
        m_ledger->loginAs(m_wang);
        // Adds five expense entries of ten yuan, on days 1 to 5 of the month, all under the first
        // expense item listed for the account. These are the five entries and the fifty yuan that
        // the backup and restore tests count.
        for (int day = 1; day <= 5; ++day)
            addTestEntry(db(), EntryKind::Expense, listItems(db(), EntryKind::Expense, m_wang).first().newId,
                         QDate(2007, 5, day), yuan("10"), m_wang);
        // Records every message box shown from here on and hands out any replies queued in
        // answers.
        m_messages = std::make_unique<MessageLog>();
    }
    void cleanup()
    {
        m_messages.reset();
        m_ledger.reset();
        // Undoes the fixed time, so the clock does not stay frozen after the test.
        Clock::reset();
    }

    void backupPasswordWindow_data();
    void backupPasswordWindow();
    void restoreWindowLists();
    void longNameKeepsWindowSize();
    void restoreRefusals_data();
    void restoreRefusals();
    void restoreCancelledByQuestion();
    void restoreThroughWindow();
    void backupFromMenu_data();
    void backupFromMenu();
    void restoreFromMenuResetsView();
    void newPasswordIsBackupDefaultAtOnce();
    void loginPrunesBackups();
};

void TestBackupWindows::backupPasswordWindow_data()
{
    // typed goes into the password field as it is. password is what the window should report once
    // it is accepted.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("button"); // empty: closed by the title bar
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("password");
    // An empty or blank entry is accepted and reported as the login password set in init. A typed
    // password loses its outer blanks but keeps the inner one.
    QTest::newRow("empty is the login password") << ""
                                                 << "sButton1" << true << "wang";
    QTest::newRow("blanks are the login password") << "   "
                                                   << "sButton1" << true << "wang";
    QTest::newRow("own password trimmed") << " 自设 密码 "
                                          << "sButton1" << true << "自设 密码";
    // Cancel and closing are not accepted, so password is not checked for them.
    QTest::newRow("cancelled") << "x"
                               << "sButton2" << false << "";
    QTest::newRow("closed") << "x"
                            << "" << false << "";
}

void TestBackupWindows::backupPasswordWindow()
{
    QFETCH(QString, typed);
    QFETCH(QString, button);
    QFETCH(bool, accepted);
    QFETCH(QString, password);
    // The window reads the session, which is where the login-password default comes from.
    TForm_bkpass w(session());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.windowTitle(), QStringLiteral("输入密码"));
    QCOMPARE(control<QLabel>(&w, "Label2")->text(),
             QStringLiteral("如果密码为空,那么备份密码默认为您的登录密码"));
    QCOMPARE(control<QLineEdit>(&w, "Edit1")->echoMode(), QLineEdit::Password);
    control<QLineEdit>(&w, "Edit1")->setText(typed);
    // An empty button name stands for closing by the title bar, which must leave the dialog not
    // accepted, just as Cancel does.
    if (button.isEmpty())
        w.close();
    else
        clickButton(&w, button.toLatin1().constData());
    QCOMPARE(w.result() == QDialog::Accepted, accepted);
    if (accepted)
        QCOMPARE(w.password(), password);
}

// The account's sets oldest first and nothing else; restore waits for a choice, which shows
// the set's full path.
void TestBackupWindows::restoreWindowLists()
{
    // The account folder does not exist yet. The first window, in its own block, must create it
    // and list nothing, and it is destroyed before any files are written.
    QVERIFY(!QFileInfo::exists(folder()));
    {
        auto w = restoreWindow();
        QVERIFY(QFileInfo(folder()).isDir());
        QCOMPARE(control<QListWidget>(w.get(), "fllstFileL1")->count(), 0);
        QVERIFY(!control<QPushButton>(w.get(), "btn_hf")->isEnabled());
    }
    // Writes two sets, a file that is not a set, and a set with an upper-case suffix. The listing
    // accepts the suffix in either case, leaves notes.txt out, and orders the sets by the time at
    // the start of each name. The upper-case set, whose time falls between the others, therefore
    // sits in the middle.
    for (const char *name :
         {"200705031405.bk(userSet)", "200601010000.bk(loginPass)", "notes.txt", "200701010000.BK(USERSET)"})
        writeBytes(folder() + "/" + name, "x");
    auto w = restoreWindow();
    QCOMPARE(w->windowTitle(), QStringLiteral("恢复数据库"));
    auto *sets = control<QListWidget>(w.get(), "fllstFileL1");
    QCOMPARE(lineTexts(sets), (QStringList{"200601010000.bk(loginPass)", "200701010000.BK(USERSET)",
                                           "200705031405.bk(userSet)"}));
    QCOMPARE(control<QLabel>(w.get(), "lblHf")->text(), QStringLiteral("请选择一个文件"));
    QVERIFY(!control<QPushButton>(w.get(), "btn_hf")->isEnabled());
    QCOMPARE(control<QLineEdit>(w.get(), "sEdit1")->echoMode(), QLineEdit::Password);

    clickRow(sets, 2);
    QVERIFY(control<QPushButton>(w.get(), "btn_hf")->isEnabled());
    QCOMPARE(control<QLabel>(w.get(), "lblHf")->text(),
             QDir::toNativeSeparators(folder() + "/200705031405.bk(userSet)"));
}

// A path of the longest account name wraps inside the window instead of widening it.
void TestBackupWindows::longNameKeepsWindowSize()
{
    // Eighty-five copies of one character, checked first against the account name rules, so the
    // window is tested with a name an account can really have.
    const QString name(85, QChar(0x4E2D));
    QVERIFY(accountNameProblem(name).isEmpty());
    // Setting the session's user name is what makes the window list the folder created below.
    session().CurrentUserName = name;
    QDir().mkpath(root() + "/" + name);
    writeBytes(root() + "/" + name + "/200705031405.bk(userSet)", "x");
    auto w = restoreWindow();
    // Size before a set is chosen; choosing one puts the long path into the label.
    const QSize size = w->size();
    clickRow(control<QListWidget>(w.get(), "fllstFileL1"), 0);
    // Lets the layout react to the new label text before sizes are compared.
    QApplication::processEvents();
    auto *path = control<QLabel>(w.get(), "lblHf");
    QVERIFY(path->text().endsWith(QStringLiteral("200705031405.bk(userSet)")));
    QCOMPARE(w->size(), size);
    // The label lies wholly inside the window and is at least as tall as its text needs at its
    // width, so the path wraps instead of being cut off.
    QVERIFY(w->rect().contains(QRect(path->mapTo(w.get(), QPoint(0, 0)), path->size())));
    QVERIFY(path->height() >= path->heightForWidth(path->width()));
}

void TestBackupWindows::restoreRefusals_data()
{
    // "set" makes a real backup with a fixed password. Any other value is written as the bytes of
    // a file that has a set's name, and the empty value gives a zero-byte file.
    QTest::addColumn<QString>("file"); // "set" or the bytes of a foreign file
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("warning");
    // Blanks alone count as no password, while the right password with a trailing blank counts as
    // wrong. Blanks are ignored only when deciding whether anything was typed.
    QTest::newRow("no password") << "set"
                                 << "  "
                                 << "\r\r没有输入备份集密码!";
    QTest::newRow("wrong password") << "set"
                                    << "other"
                                    << "\r\r备份集密码输入错误!";
    QTest::newRow("extra blank") << "set"
                                 << "备份 "
                                 << "\r\r备份集密码输入错误!";
    QTest::newRow("other case") << "set"
                                << "BEIFEN"
                                << "\r\r备份集密码输入错误!";
    // A listed file that is not a backup set, whether text or empty, is refused with a message
    // saying the current data is unchanged.
    QTest::newRow("text file") << "not a database"
                               << "备份"
                               << "\r\r所选文件不是Tallivo的备份集,不能恢复!\r当前数据没有任何改动。";
    QTest::newRow("zero bytes") << ""
                                << "备份"
                                << "\r\r所选文件不是Tallivo的备份集,不能恢复!\r当前数据没有任何改动。";
}

// Each refusal says why and changes nothing; the window stays open for another try.
void TestBackupWindows::restoreRefusals()
{
    QFETCH(QString, file);
    QFETCH(QString, typed);
    QFETCH(QString, warning);
    if (file == "set") {
        backup(QStringLiteral("备份"));
    } else {
        QDir().mkpath(folder());
        writeBytes(folder() + "/200705031405.bk(userSet)", file.toUtf8());
    }
    // An entry added after the backup makes any restore show up in the digest.
    addTestEntry(db(), EntryKind::Income, QDate(2007, 5, 9), yuan("1"), m_wang);
    // Digest of the account's data plus all other data, so the test shows a refusal touches
    // neither.
    const QByteArray before = accountDigest(db(), m_wang) + otherDataDigest(db(), m_wang);

    auto w = restoreWindow();
    restoreThrough(w.get(), 0, typed);
    // Only one message, the warning: no confirmation question comes before a refusal.
    QCOMPARE(m_messages->shown.size(), 1);
    QCOMPARE(m_messages->shown[0].kind, MessageKind::Warning);
    QCOMPARE(m_messages->lastText(), warning);
    QCOMPARE(accountDigest(db(), m_wang) + otherDataDigest(db(), m_wang), before);
    // The window stays open so another set or password can be tried.
    QVERIFY(w->isVisible());
}

void TestBackupWindows::restoreCancelledByQuestion()
{
    backup(QStringLiteral("备份"));
    addTestEntry(db(), EntryKind::Income, QDate(2007, 5, 9), yuan("1"), m_wang);
    const QByteArray before = accountDigest(db(), m_wang);
    auto w = restoreWindow();
    // The reply queued for the confirmation question. With it, the restore leaves the data as it
    // was and the window open, as the checks below show.
    m_messages->answers = {2};
    restoreThrough(w.get(), 0, QStringLiteral("备份"));
    QCOMPARE(m_messages->shown.size(), 1);
    QCOMPARE(m_messages->shown[0].kind, MessageKind::Question);
    QCOMPARE(m_messages->lastText(), QStringLiteral("\r\r警告：当前数据将被覆盖,确定要恢复吗？"));
    QCOMPARE(accountDigest(db(), m_wang), before);
    QVERIFY(w->isVisible());
}

// The password as typed opens the set; after the question the account is the set's again.
void TestBackupWindows::restoreThroughWindow()
{
    // Outer blanks are trimmed before the backup and the inner one stays, so the set's password
    // has a blank inside it.
    const QString path = backup(QStringLiteral(" 备份 甲 ").trimmed());
    // The account as saved in the set. After the backup one entry is added and the lowest-ID entry
    // is removed, so the restore must undo both changes.
    const QByteArray atBackup = accountDigest(db(), m_wang);
    addTestEntry(db(), EntryKind::Income, QDate(2007, 5, 9), yuan("1"), m_wang);
    db().execute("delete from main_t where ID=(select min(ID) from main_t where oID=?)", {m_wang});
    // Other data is taken after these changes, because restoring one account must leave it alone.
    const QByteArray others = otherDataDigest(db(), m_wang);

    auto w = restoreWindow();
    // The password is typed with its inner blank, exactly as it was stored.
    restoreThrough(w.get(), 0, QStringLiteral("备份 甲"));
    // Two messages arrive, with no reply queued: the confirmation question, then the success
    // message.
    QCOMPARE(m_messages->shown.size(), 2);
    QCOMPARE(m_messages->shown[1].kind, MessageKind::Success);
    QCOMPARE(m_messages->lastText(), QStringLiteral("\r\r数据恢复成功!"));
    // The window finishes as accepted.
    QCOMPARE(w->result(), int(QDialog::Accepted));
    QCOMPARE(accountDigest(db(), m_wang), atBackup);
    QCOMPARE(otherDataDigest(db(), m_wang), others);
}

void TestBackupWindows::backupFromMenu_data()
{
    // typed set to <cancel> stands for pressing Cancel. name is the set's expected file name, and
    // it is empty when no set should be made.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    // An empty password gives a set tagged loginPass that holds the login password. A typed
    // password is trimmed and the set is tagged userSet.
    QTest::newRow("login password") << ""
                                    << "200705031405.bk(loginPass)"
                                    << "wang";
    QTest::newRow("own password") << " 我的 "
                                  << "200705031405.bk(userSet)"
                                  << "我的";
    QTest::newRow("cancelled") << "<cancel>"
                               << ""
                               << "";
}

// "数据备份": the password window, then the set and the success message; cancelled, nothing.
void TestBackupWindows::backupFromMenu()
{
    QFETCH(QString, typed);
    QFETCH(QString, name);
    QFETCH(QString, password);
    installReportTemplates(m_ledger->home() + "db/report");
    TForm_main main(db(), session());
    main.show();
    main.beginSession();
    QVERIFY(refreshed(&main));
    // This handler answers the password window that the backup action opens, so it is installed
    // before the action fires.
    whenModal(&main, [typed](QWidget *w) {
        QCOMPARE(w->windowTitle(), QStringLiteral("输入密码"));
        if (typed == QLatin1String("<cancel>")) {
            clickButton(w, "sButton2");
            return;
        }
        control<QLineEdit>(w, "Edit1")->setText(typed);
        clickButton(w, "sButton1");
    });
    control<QMenu>(&main, "pm1")->findChild<QAction *>(QStringLiteral("N2"))->trigger();

    // Cancelled: no message is shown and no set appears in the folder.
    if (name.isEmpty()) {
        QVERIFY(m_messages->shown.isEmpty());
        QVERIFY(listBackupSets(folder()).isEmpty());
        return;
    }
    QCOMPARE(m_messages->shown.size(), 1);
    QCOMPARE(m_messages->shown[0].kind, MessageKind::Success);
    QCOMPARE(m_messages->lastText(), QStringLiteral("\r\r数据备份成功!"));
    // The single set is named from the fixed clock time plus the password tag.
    QCOMPARE(listBackupSets(folder()), QStringList{name});
    // The session keeps the backup password that was used.
    QCOMPARE(session().BackupPassword, password);
    // Opening the set with the database password shows it holds that password and all five entries
    // from init.
    const BackupSetInfo set = readBackupSet(folder() + "/" + name, AppSettings::databasePassword(), m_wang);
    QCOMPARE(set.status, BackupSetInfo::Readable);
    QCOMPARE(set.password, password);
    QCOMPARE(set.entries, 5);
}

// "数据恢复" ends in the month view of the controls, refreshed, on the first tab, checked for
// overspending.
void TestBackupWindows::restoreFromMenuResetsView()
{
    installReportTemplates(m_ledger->home() + "db/report");
    // A threshold of thirty yuan for the account in month 5. init spent fifty, so a check after
    // the restore must log one overspend.
    saveThreshold(db(), m_wang, 5, yuan("30"));
    // The backup is made before clearing, so the set holds the five entries.
    backup(QStringLiteral("wang"));
    // Deletes all of the account's entries, so the grid starts empty and no overspend is logged.
    db().execute("delete from main_t where oID=?", {m_wang});
    TForm_main main(db(), session());
    main.show();
    main.beginSession();
    QVERIFY(refreshed(&main));
    auto *expenses = control<QTableView>(&main, "NextDBGrid2");
    QCOMPARE(expenses->model()->rowCount(), 0);
    QCOMPARE(scalarInt(db(), "select count(*) from bj where oid=?", {m_wang}), 0);
    // The view is moved off its defaults, to the year view and the third tab, so the restore has
    // something to reset.
    clickButton(&main, "btn_show1"); // the year view
    QVERIFY(refreshed(&main));
    control<QTabWidget>(&main, "RzPageControl1")->setCurrentIndex(2);
    QCOMPARE(main.PeriodMode(), PeriodFilter::Mode::Year);

    // The restore window is driven through the same steps as in the window tests.
    whenModal(&main, [this](QWidget *w) {
        QCOMPARE(w->windowTitle(), QStringLiteral("恢复数据库"));
        restoreThrough(static_cast<TForm_hf *>(w), 0, QStringLiteral("wang"));
    });
    control<QMenu>(&main, "pm1")->findChild<QAction *>(QStringLiteral("N3"))->trigger();
    QVERIFY(refreshed(&main));

    // Message 1 is the success message; message 0 is the confirmation question.
    QCOMPARE(m_messages->shown.value(1).text, QStringLiteral("\r\r数据恢复成功!"));
    QCOMPARE(main.PeriodMode(), PeriodFilter::Mode::Month);
    QCOMPARE(control<QTabWidget>(&main, "RzPageControl1")->currentIndex(), 0);
    QCOMPARE(expenses->model()->rowCount(), 5);
    // Fifty yuan spent in May against thirty: the check ran and logged the overspend.
    QCOMPARE(scalarInt(db(), "select count(*) from bj where oid=? and nf=2007 and yf=5", {m_wang}), 1);
}

// After "密码修改" the session holds the new password: an empty backup password takes it.
void TestBackupWindows::newPasswordIsBackupDefaultAtOnce()
{
    installReportTemplates(m_ledger->home() + "db/report");
    TForm_main main(db(), session());
    main.show();
    main.beginSession();
    QVERIFY(refreshed(&main));
    QMenu *menu = control<QMenu>(&main, "pm1");
    // The old password is typed key by key, and the new one is put into both fields.
    whenModal(&main, [](QWidget *w) {
        QTest::keyClicks(control<QLineEdit>(w, "edt1"), QStringLiteral("wang"));
        control<QLineEdit>(w, "Edt2")->setText(QStringLiteral("新的"));
        control<QLineEdit>(w, "Edit1")->setText(QStringLiteral("新的"));
        clickButton(w, "BtOk");
    });
    menu->findChild<QAction *>(QStringLiteral("pop_editPass"))->trigger();
    // The session's login password changes as soon as the dialog is confirmed.
    QCOMPARE(session().CurrentUserPassword, QStringLiteral("新的"));

    // The backup window is confirmed with its field left empty, so the new login password must be
    // the one used.
    whenModal(&main, [](QWidget *w) { clickButton(w, "sButton1"); });
    menu->findChild<QAction *>(QStringLiteral("N2"))->trigger();
    // The set is tagged loginPass and holds the new password.
    QCOMPARE(listBackupSets(folder()), QStringList{"200705031405.bk(loginPass)"});
    QCOMPARE(readBackupSet(folder() + "/200705031405.bk(loginPass)", AppSettings::databasePassword(), m_wang)
                 .password,
             QStringLiteral("新的"));
}

// The first view after a login keeps the account's five newest sets; other files stay.
void TestBackupWindows::loginPrunesBackups()
{
    installReportTemplates(m_ledger->home() + "db/report");
    QDir().mkpath(folder());
    QStringList sets;
    // Eight sets, one per month of one year, with the month zero-padded to two digits: month 3
    // puts 03 in the month place.
    for (int month = 1; month <= 8; ++month)
        sets << QStringLiteral("2006%1010000.bk(userSet)").arg(month, 2, 10, QLatin1Char('0'));
    for (const QString &name : sets + QStringList{"keep.txt"})
        writeBytes(folder() + "/" + name, "x");
    TForm_main main(db(), session());
    main.show();
    main.beginSession();
    QVERIFY(refreshed(&main));
    // The three oldest sets are removed and the newest five remain; sets.mid(3) is months four to
    // eight.
    QCOMPARE(listBackupSets(folder()), sets.mid(3));
    // A file that is not a set is left in place.
    QVERIFY(QFileInfo::exists(folder() + "/keep.txt"));
}

QTEST_MAIN(TestBackupWindows)
#include "tst_backupwindows.moc"
