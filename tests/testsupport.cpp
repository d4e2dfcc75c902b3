/*
 * Test helpers built on the application's global state: the ledger installs its data module as DM1
 * and fills the shared login state, so code that reads those globals sees the test ledger. Beside
 * it sit entry and query shortcuts, a message hook, widget steps through Qt Test, a watch for
 * modal windows, and readers for zip members and file trees. A TestLedger must outlive every
 * window that uses DM1 or Login(), and its destructor hands both back.
 */
#include "testsupport.h"

#include "core/settings.h"
#include "ledger/accounts.h"
#include "ledger/entries.h"
#include "ledger/session.h"
#include "ledger/startup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QProcess>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

// Keeps the variable's old value and points it at the temporary folder, which m_dir creates before
// this body runs.
TempHome::TempHome() : m_previous(qgetenv("TALLIVO_HOME"))
{
    qputenv("TALLIVO_HOME", m_dir.path().toUtf8());
}

TempHome::~TempHome()
{
    // An old value that was empty and one that was unset both end with the variable removed.
    if (m_previous.isEmpty())
        qunsetenv("TALLIVO_HOME");
    else
        qputenv("TALLIVO_HOME", m_previous);
}

TestLedger::TestLedger()
{
    // DM1 is set first, so anything in the setup that goes through the global reaches this
    // ledger's data module.
    DM1 = &m_dm;
    AppSettings::ensureFile();
    AppSettings::setValue(QStringLiteral("desktop/openExportedFiles"), QStringLiteral("false"));
    QString error;
    if (!createFirstRunLedger(&error))
        qFatal("cannot create the test ledger: %s", qPrintable(error));
    // ConnectDatabase takes no arguments, so the ledger path goes into the login state before it;
    // the path is put back after resetLogin, so the state loginAs fills still names this ledger.
    Login().ConnectionString = ledgerFilePath();
    if (!ConnectDatabase())
        qFatal("cannot open the test ledger");
    resetLogin();
    Login().ConnectionString = ledgerFilePath();
    loginAs(1);
}

TestLedger::~TestLedger()
{
    m_dm.con_DB.close();
    m_dm.con_bkDB.close();
    // DM1 is cleared only while it still points here, so a ledger that took the global later keeps
    // it; the login state is then reset.
    if (DM1 == &m_dm)
        DM1 = nullptr;
    resetLogin();
}

int TestLedger::addAccount(const QString &name, const QString &password, int rights)
{
    // The password is stored in the form storedUserPassword gives; lastInsertId reads the new
    // row's ID, and that account's threshold rows are added.
    db().execute(QStringLiteral("insert into log_T (uname, upass, qx) values (?, ?, ?)"),
                 {name, storedUserPassword(password), rights});
    const int id = int(db().lastInsertId());
    addThresholdRows(db(), id);
    return id;
}

void TestLedger::loginAs(int userId)
{
    // A matching account writes its fields into the shared login state; fields not set here keep
    // their earlier values, and an ID with no account leaves the state unchanged.
    for (const AccountRecord &a : LoadUsers(db())) {
        if (a.id == userId) {
            LoginState &l = Login();
            l.CurrentUserId = a.id;
            l.CurrentUserName = a.name;
            l.CurrentUserPassword = a.password;
            l.CurrentUserRights = a.rights;
            l.LoggedIn = true;
        }
    }
}

MessageLog::MessageLog()
{
    setMessageHook([this](const MessageRecord &r) {
        shown << r;
        return answers.isEmpty() ? 1 : answers.takeFirst();
    });
}

MessageLog::~MessageLog()
{
    setMessageHook({});
}

Money yuan(const char *text)
{
    // A constant that Money::parse rejects ends the run instead of becoming some amount.
    const std::optional<Money> amount = Money::parse(QString::fromUtf8(text));
    if (!amount)
        qFatal("not an amount: %s", text);
    return *amount;
}

qint64 addTestEntry(Database &db, int kind, int xmId, const QDate &date, Money amount, int userId,
                    const QString &remark)
{
    Entry e;
    e.kind = kind;
    e.xmId = xmId;
    e.je = amount;
    e.date = date;
    e.bz = remark;
    e.userId = userId;
    return addEntry(db, e);
}

qint64 addTestEntry(Database &db, const Item &item, const QDate &date, Money amount, int userId,
                    const QString &remark)
{
    Entry e;
    e.kind = item.kind;
    e.xmId = item.newId;
    // Only this overload copies the item's name into the entry; the ID overloads leave xmname
    // unset.
    e.xmname = item.name;
    e.je = amount;
    e.date = date;
    e.bz = remark;
    e.userId = userId;
    return addEntry(db, e);
}

qint64 addTestEntry(Database &db, int kind, const QDate &date, Money amount, int userId)
{
    // Uses the first item that listItems returns for the kind and account 1.
    return addTestEntry(db, kind, listItems(db, kind, 1).first().newId, date, amount, userId);
}

qint64 scalarInt(Database &db, const QString &sql, const QVariantList &values)
{
    Statement s(db, sql);
    s.bindAll(values);
    // -1 stands for no row, so a stored -1 reads the same.
    return s.next() ? s.int64(0) : -1;
}

QString storedItemName(Database &db, qint64 entryId)
{
    Statement s(db, QStringLiteral("select xmname from main_t where ID=?"));
    s.bind(1, entryId);
    // A NULL column and an entry ID with no row both give "NULL".
    return s.next() && !s.isNull(0) ? s.text(0) : QStringLiteral("NULL");
}

void clickButton(QWidget *window, const char *name)
{
    auto *button = window->findChild<QAbstractButton *>(QLatin1String(name));
    // A failed QVERIFY2 returns from here without clicking.
    QVERIFY2(button, name);
    QTest::mouseClick(button, Qt::LeftButton);
}

void clickRow(QListWidget *list, int row)
{
    const QRect rect = list->visualItemRect(list->item(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

void typeIntoCell(QTableWidget *grid, int row, int column, const QString &text)
{
    grid->setCurrentCell(row, column);
    grid->editItem(grid->item(row, column));
    // The editor is held by QPointer because committing with Return deletes it; QTRY_VERIFY waits
    // until that has happened.
    QPointer<QLineEdit> editor = grid->viewport()->findChild<QLineEdit *>();
    QVERIFY(editor);
    editor->setText(text);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_VERIFY(editor.isNull());
}

QStringList columnTexts(const QTableWidget *grid, int column)
{
    QStringList out;
    for (int row = 0; row < grid->rowCount(); ++row)
        out << grid->item(row, column)->text();
    return out;
}

namespace {

void watchForModal(QObject *context, const std::function<void(QWidget *)> &act, int triesLeft)
{
    QTimer::singleShot(10, context, [context, act, triesLeft] {
        // Polls every 10 ms up to 51 times, about half a second, and stops with context; act gets
        // the modal window, and whatever act leaves open stays open.
        if (QWidget *modal = QApplication::activeModalWidget())
            act(modal);
        else if (triesLeft > 0)
            watchForModal(context, act, triesLeft - 1);
    });
}

} // namespace

void whenModal(QObject *context, std::function<void(QWidget *)> act)
{
    watchForModal(context, act, 50);
}

QByteArray unzipped(const QString &archive, const QString &member)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, member});
    // unzip -p writes the member to standard output; a timeout after 30 seconds or a nonzero exit
    // gives an empty array.
    if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0)
        return {};
    return unzip.readAllStandardOutput();
}

QStringList filesBelow(const QString &root, const QStringList &nameFilters)
{
    QStringList found;
    // Hidden files and subfolders are included; paths are made relative to root and sorted, so the
    // result does not depend on the walk order.
    QDirIterator it(root, nameFilters, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(root).relativeFilePath(it.next());
    found.sort();
    return found;
}
