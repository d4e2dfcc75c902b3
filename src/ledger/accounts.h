#pragma once

#include <QString>
#include <QVector>

class Database;

// One account as the login list holds it, with its password already deciphered.
struct AccountRecord
{
    int id = 0;
    QString name;
    QString password;      // the plain password; empty when the stored form is unreadable
    QString passwordError; // why the stored form could not be read (the account cannot log in)
    int rights = 0;
};

// Every account of log_T in database order.
QVector<AccountRecord> LoadUsers(Database &db);

// The stored form of a login password (the text trimmed first).
QString storedUserPassword(const QString &plain);

// Creates the first ledger of a new installation in an empty database: the administrator
// account 1 (rights 0) with its template items, its twelve threshold rows and the one r row.
void createFirstRunContent(Database &db, const QString &adminName, const QString &adminPassword);

// Appends the twelve threshold rows (months 1 to 12, no value) of an account.
void addThresholdRows(Database &db, int userId);

// An account as the account window lists it.
struct AccountName
{
    int id = 0;
    QString name;
};

// The ordinary accounts (rights not 0) in database order; the administrator is never listed.
QVector<AccountName> listOrdinaryAccounts(Database &db);

// Why `name` (blanks at its ends removed) cannot name a new account, as the warning to show;
// empty when it can. The name also names the account's backup folder, so it must stand as a
// single folder name: not empty, not "." or "..", no '/', '\\', NUL or control characters.
QString accountNameProblem(const QString &name);

struct NewAccount
{
    int id = 0; // 0 when refused
    QString name;
    QString error; // the warning when refused
};

// Creates an ordinary account in one transaction: its name (trimmed), the stored form of
// `defaultPassword`, its twelve threshold rows and a copy of account 1's items, whose newID
// values run from the largest item ID + 1 upwards in the order of the originals. Two accounts
// may share a name.
NewAccount createAccount(Database &db, const QString &name, const QString &defaultPassword);

struct DeletedAccount
{
    bool deleted = false;
    bool folderRemoved = false; // the account's backup folder went with it
    QString error;
};

// Deletes an ordinary account with its entries, items and thresholds in one transaction
// (its alert log and diary rows stay), then its backup folder under `backupRoot`, unless
// another account still has the same name and so shares that folder. The administrator
// (rights 0) is never deleted.
DeletedAccount deleteAccount(Database &db, int userId, const QString &backupRoot);

// Whether `typed` is the current password: blanks at its ends do not count, letter case does.
bool isCurrentPassword(const QString &typed, const QString &current);

// Whether a password survives its stored form unchanged (blanks at its ends removed first).
// A character that GBK cannot hold, or a control character at an end, would not: such a
// password could never be typed in again.
bool isStorablePassword(const QString &password);

// Why the new password typed twice cannot be taken, as the error to show; empty when it can.
QString newPasswordProblem(const QString &typed, const QString &retyped);

// Writes the stored form of `password` (trimmed) as the account's password.
void changePassword(Database &db, int userId, const QString &password);
