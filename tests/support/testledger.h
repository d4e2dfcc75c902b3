#pragma once

#include "core/money.h"
#include "ledger/items.h"
#include "ledger/session.h"
#include "storage/datamodule.h"

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>

// A fresh data root for one test: TALLIVO_HOME points at a temporary folder.
class TempHome final
{
public:
    TempHome();
    ~TempHome();
    QString path() const { return m_dir.path() + QStringLiteral("/"); }

private:
    QTemporaryDir m_dir;
    QByteArray m_previous;
};

// A first-run ledger in a temporary data root, connected as start-up connects it, with a
// session of the administrator (account 1, password "888"). Windows under test get db() and
// session() in their constructors.
class TestLedger final
{
public:
    TestLedger();
    ~TestLedger();
    Database &db() { return m_dm.con_DB; }
    TDM1 &dataModule() { return m_dm; }
    Session &session() { return m_session; }
    QString home() const { return m_home.path(); }
    // Adds an ordinary account with its twelve threshold rows; returns its ID.
    int addAccount(const QString &name, const QString &password, int rights = 1);
    // Fills the session as a successful login of that account does.
    void loginAs(int userId);

private:
    TempHome m_home;
    TDM1 m_dm;
    Session m_session;
};

// An amount written as the user types it ("12.5", "-3"); a test constant that does not
// parse ends the run.
Money yuan(const char *text);

// Records an entry of the item identifier xmId (an item's newID) without a copy of the
// item's name, as the entry form records it. Returns the entry's ID.
qint64 addTestEntry(Database &db, EntryKind kind, int xmId, const QDate &date, Money amount, int userId = 1,
                    const QString &remark = QString());
// Records an entry of `item` that carries a copy of the item's name, as the day editor keeps it.
qint64 addTestEntry(Database &db, const Item &item, const QDate &date, Money amount, int userId = 1,
                    const QString &remark = QString());
// Records an entry of the administrator's first item of `kind`, without name copy or remark.
qint64 addTestEntry(Database &db, EntryKind kind, const QDate &date, Money amount, int userId = 1);

// The first column of the first row as an integer; -1 when there is no row.
qint64 scalarInt(Database &db, const QString &sql, const QVariantList &values = {});
// The copy of its item's name that an entry carries; "NULL" when it carries none.
QString storedItemName(Database &db, qint64 entryId);

// One member of a zip archive (an .xlsx file); empty when unzip cannot give it.
QByteArray unzipped(const QString &archive, const QString &member);
// The text of a PDF file as `pdftotext -layout` gives it, Kangxi radicals read as the
// ideographs they stand for; "<pdftotext failed>" when it cannot be read.
QString pdfText(const QString &pdf);
// The first sheet of an .xlsx file as rows of cell texts: shared strings resolved, numbers as
// written, missing cells empty.
QVector<QStringList> sheetCells(const QString &file);
// Fills many pages of the ledger: 3000 expense entries of 2024 with remarks, on the
// administrator's first expense item, in one transaction.
void fillManyPages(Database &db);
// Flips one bit of a file, as a failing disk would. `where` is a fraction of the file when
// below 1, a byte offset from its start when above, and from its end when negative. False when
// the file could not be changed.
bool flipBit(const QString &path, double where);

// The SHA-256 of a file's bytes, "missing" when it cannot be read: tells whether a file changed.
QByteArray fileHash(const QString &path);

// The program at `binary` run without a user on the data root `home`: offscreen, its messages
// written to standard error instead of shown, `extra` added to the environment. It is killed
// when it has not ended after a minute.
struct ScriptedRun
{
    bool finished = false;
    int exitCode = -1;
    QString messages; // what it wrote to standard error
};
ScriptedRun runScripted(const QString &binary, const QString &home, const QStringList &extra = {});

// The files below `root` whose names match one of `nameFilters` (all when none), as sorted
// paths relative to it.
QStringList filesBelow(const QString &root, const QStringList &nameFilters = {});
