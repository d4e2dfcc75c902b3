#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

class Database;

// Backup sets: <backup root>/<account name>/yyyyMMddhhmm.bk(userSet) or .bk(loginPass). A set
// is an encrypted database of the ledger's layout, under the ledger's key, that holds one
// account's entries and items, no alert log, the other tables as they were, and the set's own
// password in the stored form in r.isp.

// <data root>backup
QString backupRootFolder(const QString &dataRoot);

// The folder of an account's sets; nullopt when the name cannot stand as a folder name.
std::optional<QString> accountBackupFolder(const QString &backupRoot, const QString &accountName);

// Whether a file name is that of a backup set. Letter case does not count, as it did not in the
// old program's file lists.
bool isBackupSetName(const QString &fileName);

// "yyyyMMddhhmm.bk(loginPass)" when the set's password is the login password, else
// "yyyyMMddhhmm.bk(userSet)".
QString backupSetFileName(const QDateTime &when, bool loginPassword);

// The names of the backup sets in a folder, oldest first (compared without regard to case).
QStringList listBackupSets(const QString &folder);

// Creates the account's backup folder when missing and keeps its five newest sets. Other files
// stay; a set that cannot be deleted is skipped.
void PruneBackups(const QString &backupRoot, const QString &accountName);

struct BackupRequest
{
    int userId = 0;
    QString userName;      // names the folder
    QString password;      // the set's password; the login password when the user left it empty
    QString loginPassword; // decides the suffix
    QDateTime when;        // names the set
};

struct BackupResult
{
    bool ok = false;
    QString path;  // the set written
    QString error; // why none was, for the user
};

// Writes a backup set of the account and then prunes its folder. The set is one consistent
// snapshot of the ledger (read in one transaction while other writers wait), made under a
// temporary name in the account's folder, checked, flushed to disk and only then renamed to its
// final name; a set of the same minute and suffix is replaced in one step. On failure no file is
// left under a final name, the ledger is detached from the set, and the error says why.
// `databaseKey` is the ledger's key, under which the set is encrypted too. A ledger found damaged
// in this run is refused with the damage message (ledgerDamageMessage). Folders are made 0700.
BackupResult BackupUserData(Database &db, const QString &databaseKey, const QString &backupRoot,
                            const BackupRequest &request);

// What a file offered for restore turned out to be.
struct BackupSetInfo
{
    enum Status { Readable, NotASet, Damaged, PasswordUnreadable, OtherAccount };
    Status status = NotASet;
    QString password; // the set's password, deciphered (Readable only)
    QString message;  // the warning to show when not Readable
    int entries = 0;  // rows the set holds for the account
    int items = 0;
};

// Opens a backup set on its own (never changing it) and checks it: a database under the
// ledger's key with the entry, item and r tables, intact (quick_check), holding no rows of any
// account but `userId`, with a password that can be deciphered.
BackupSetInfo readBackupSet(const QString &path, const QString &databaseKey, int userId);

struct RestoreResult
{
    bool ok = false;
    QString error;   // the warning when nothing was restored
    int entries = 0; // the account's entries and items now
    int items = 0;
};

// Checks the set as readBackupSet does, then makes the account's entries and items those of the
// set, in one transaction on the ledger: on any failure, or a kill at any point, the account stays
// exactly as it was. Only rows of `userId` are taken; a set holding other accounts' rows is
// refused. Entries end up in the set's order of recording: those the ledger holds alike from the
// first on stay where they are, the rest are replaced. Items keep their newID (so entries find
// them) under new IDs.
RestoreResult restoreBackupSet(Database &db, const QString &databaseKey, const QString &path, int userId);
