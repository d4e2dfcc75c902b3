#include "testsupport.h"

#include "core/settings.h"
#include "ledger/accounts.h"
#include "ledger/session.h"
#include "ledger/startup.h"

TempHome::TempHome() : m_previous(qgetenv("TALLIVO_HOME"))
{
    qputenv("TALLIVO_HOME", m_dir.path().toUtf8());
}

TempHome::~TempHome()
{
    if (m_previous.isEmpty())
        qunsetenv("TALLIVO_HOME");
    else
        qputenv("TALLIVO_HOME", m_previous);
}

TestLedger::TestLedger()
{
    DM1 = &m_dm;
    AppSettings::ensureFile();
    AppSettings::setValue(QStringLiteral("desktop/openExportedFiles"), QStringLiteral("false"));
    QString error;
    if (!createFirstRunLedger(&error))
        qFatal("cannot create the test ledger: %s", qPrintable(error));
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
    if (DM1 == &m_dm)
        DM1 = nullptr;
    resetLogin();
}

int TestLedger::addAccount(const QString &name, const QString &password, int rights)
{
    db().execute(QStringLiteral("insert into log_T (uname, upass, qx) values (?, ?, ?)"),
                 {name, storedUserPassword(password), rights});
    const int id = int(db().lastInsertId());
    addThresholdRows(db(), id);
    return id;
}

void TestLedger::loginAs(int userId)
{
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
