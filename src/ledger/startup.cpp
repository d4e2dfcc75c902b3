/*
 * Finds the ledger file under the application folder, creates a first-run ledger under a temporary
 * name and renames it into place, and opens an existing ledger followed by an upgrade pass.
 */
#include "ledger/startup.h"

#include "core/paths.h"
#include "core/privatefiles.h"
#include "core/settings.h"
#include "ledger/accounts.h"
#include "ledger/guard.h"
#include "storage/database.h"
#include "storage/schema.h"

#include <QDir>
#include <QFile>

QString ledgerFilePath()
{
    return GetAppDir() + QStringLiteral("db/data_1");
}

bool isFirstRun()
{
    // A first run is decided only by the absence of the db folder, not by the ledger file itself.
    return !QDir(GetAppDir()).exists(QStringLiteral("db"));
}

bool createFirstRunLedger(QString *error)
{
    AppSettings::ensureFile();
    for (const QString &folder :
         {GetAppDir(), GetAppDir() + QStringLiteral("db"), GetAppDir() + QStringLiteral("db/report")}) {
        if (!ensurePrivateFolder(folder, error))
            return false;
    }
    const QString path = ledgerFilePath();
    const QString partial = path + QStringLiteral(".new");
    // A leftover .new file is removed first so that create starts on an empty path.
    QFile::remove(partial);
    {
        // The inner scope ends db's lifetime before the file is renamed or removed.
        Database db;
        if (!db.create(partial, AppSettings::databasePassword(), error))
            return false;
        const auto fail = [error](const QString &text) {
            if (error)
                *error = text;
        };
        if (!runGuarded(
                [&] {
                    createLedgerSchema(db);
                    createFirstRunContent(db, AppSettings::adminName(),
                                          AppSettings::defaultAccountPassword());
                },
                fail)) {
            // Closed before the removal so that the half-built file is no longer in use when it is
            // deleted.
            db.close();
            QFile::remove(partial);
            return false;
        }
    }
    // The ledger appears under its name only when complete.
    if (!QFile::rename(partial, path)) {
        if (error)
            *error = QStringLiteral("无法写入 %1").arg(path);
        QFile::remove(partial);
        return false;
    }
    return true;
}

bool ConnectDatabase(Database &db, const QString &path, QString *upgradeError)
{
    db.close();
    QString error;
    if (!db.open(path, AppSettings::databasePassword(), &error, ledgerLayout())) {
        db.close();
        return false;
    }
    // An upgrade failure is only reported through upgradeError; the open connection is still
    // returned as success.
    runGuarded([&] { upgradeLedger(db, upgradeError); },
               [upgradeError](const QString &text) {
                   if (upgradeError)
                       *upgradeError = text;
               });
    return true;
}
