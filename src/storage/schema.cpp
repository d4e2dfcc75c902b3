#include "storage/schema.h"

#include "storage/database.h"

namespace {

const char *const kCreateTables[] = {
    "create table log_T (ID integer primary key autoincrement, uname text, upass text, qx integer default 1)",
    "create table srzc_t (ID integer primary key autoincrement, Sname text, typeID integer,"
    " loginid integer default 1, newID integer default 0)",
    "create table main_t (ID integer primary key autoincrement, type integer, xmID integer, xmname text,"
    " je integer, mdate text, bz text, y integer, m integer, d integer, oID integer)",
    "create table set_1 (yf integer, bjz integer, loginid integer default 1)",
    "create table bj (id integer primary key autoincrement, nf integer, yf integer, rq text,"
    " ysz integer, czz integer, oid integer)",
    "create table r (isp text)",
};

// Amounts are cents; dates are 'yyyy-MM-dd' texts (noteDate and rq carry ' HH:mm:ss').
const char *const kCreateDiary =
    "create table note_tab  (noteID integer primary key autoincrement, logid integer, noteT varchar(50),"
    " noteType blob, noteDate text)";

// Bill imports: each import, the entries it added (with the key that spots the same bill row
// again), the item rules and the column mappings the user confirmed.
const char *const kCreateImportTables[] = {
    "create table if not exists import_batch (id integer primary key autoincrement, oid integer,"
    " created text, source text, format text, added integer)",
    "create table if not exists import_row (entryId integer primary key, batchId integer, oid integer,"
    " mdate text, src text)",
    "create index if not exists ix_import_row_dates on import_row (oid, mdate, src)",
    "create index if not exists ix_import_row_batch on import_row (batchId)",
    "create table if not exists import_rule (id integer primary key autoincrement, oid integer,"
    " field integer, pattern text, typeID integer, itemId integer)",
    "create table if not exists import_mapping (oid integer, layout text, mapping text,"
    " primary key (oid, layout))",
};

struct IndexDef
{
    const char *table;
    const char *column; // a column whose presence the index needs
    const char *sql;
};

const IndexDef kIndexes[] = {
    // A year, month or day: its daily sums, the report's shape and pages, the chart buckets and,
    // with the item last, the per-item sums, all without reading a row of the table.
    {"main_t", "oID",
     "create index if not exists ix_main_period on main_t (oID, type, y, m, mdate, d, je, xmID)"},
    // Dates with their year and month, and the item: the daily sums, the report's shape and
    // pages and the per-item sums of a date range, from the one index.
    {"main_t", "oID",
     "create index if not exists ix_main_date_sums on main_t (oID, type, mdate, y, m, xmID, je)"},
    {"main_t", "xmID",
     "create index if not exists ix_main_item_dates on main_t (xmID, oID, type, mdate, je)"},
    {"srzc_t", "loginid", "create index if not exists ix_items_owner on srzc_t (loginid, typeID)"},
    {"srzc_t", "newID", "create index if not exists ix_items_newid on srzc_t (newID)"},
    {"set_1", "loginid", "create index if not exists ix_thresholds_owner on set_1 (loginid, yf)"},
    {"bj", "oid", "create index if not exists ix_alerts_owner on bj (oid, nf, yf)"},
    // Covers the diary tree and the day lookups: reading noteDate from the table would walk
    // each row's overflow pages past the RTF content stored before it.
    {"note_tab", "logid",
     "create index if not exists ix_diary_headings on note_tab (logid, noteDate, noteT)"},
};

bool hasColumn(Database &db, const QString &table, const QString &column)
{
    return db.columnNames(table).contains(column, Qt::CaseInsensitive);
}

} // namespace

QVector<RequiredTable> ledgerLayout()
{
    auto names = [](const char *list) { return QString::fromLatin1(list).split(QLatin1Char(' ')); };
    return {
        {QStringLiteral("log_T"), names("ID uname upass qx")},
        {QStringLiteral("srzc_t"), names("ID Sname typeID")},
        {QStringLiteral("main_t"), names("ID type xmID xmname je mdate bz y m d oID")},
        {QStringLiteral("set_1"), names("yf bjz")},
        {QStringLiteral("bj"), names("id nf yf rq ysz czz oid")},
        {QStringLiteral("r"), names("isp")},
        {QStringLiteral("note_tab"), names("noteID logid noteT noteType noteDate"), true},
        {QStringLiteral("import_batch"), names("id oid created source format added"), true},
        {QStringLiteral("import_row"), names("entryId batchId oid mdate src"), true},
        {QStringLiteral("import_rule"), names("id oid field pattern typeID itemId"), true},
        {QStringLiteral("import_mapping"), names("oid layout mapping"), true},
    };
}

namespace {

void setSchemaVersion(Database &db, int version)
{
    Transaction tx(db);
    db.exec(QStringLiteral("PRAGMA user_version = %1").arg(version)); // our own constant
    tx.commit();
}

} // namespace

void createLedgerSchema(Database &db)
{
    Transaction tx(db);
    for (const char *sql : kCreateTables)
        db.exec(QString::fromLatin1(sql));
    db.exec(QString::fromLatin1(kCreateDiary));
    tx.commit();
    ensureIndexes(db);
    setSchemaVersion(db, LedgerSchemaVersion);
}

int schemaVersion(Database &db)
{
    Statement s(db, QStringLiteral("PRAGMA user_version"));
    return s.next() ? int(s.int64(0)) : 0;
}

bool upgradeLedger(Database &db, QString *error)
{
    if (schemaVersion(db) >= LedgerSchemaVersion)
        return true;
    // Version 1: stable item identifiers, per-account items and thresholds, the diary table,
    // the indexes of the views. Version 2: the views' indexes cover their sums (the date index
    // carries year, month and item, the period index the item), replacing the narrower ones.
    bool done = UpgradeItemIds(db);
    done = UpgradeOwners(db) && done;
    try {
        EnsureDiaryTable(db);
    } catch (const DbError &e) {
        if (error)
            *error = e.text();
        done = false;
    }
    done = ensureIndexes(db) && done;
    if (!done)
        return false;
    try {
        setSchemaVersion(db, LedgerSchemaVersion);
    } catch (const DbError &) {
        return false; // the steps are all there; the next connection checks them again
    }
    return true;
}

bool ensureIndexes(Database &db)
{
    try {
        Transaction tx(db);
        db.exec(QStringLiteral("drop index if exists ix_main_item"));   // replaced by ix_main_item_dates
        db.exec(QStringLiteral("drop index if exists ix_main_dates"));  // replaced by ix_main_date_sums
        db.exec(QStringLiteral("drop index if exists ix_main_ymd"));    // replaced by ix_main_period
        db.exec(QStringLiteral("drop index if exists ix_diary_owner")); // replaced by ix_diary_headings
        for (const IndexDef &ix : kIndexes) {
            if (hasColumn(db, QLatin1String(ix.table), QLatin1String(ix.column)))
                db.exec(QString::fromLatin1(ix.sql));
        }
        tx.commit();
        return true;
    } catch (const DbError &) {
        return false;
    }
}

bool UpgradeItemIds(Database &db)
{
    if (!db.isOpen())
        return false;
    try {
        if (hasColumn(db, QStringLiteral("srzc_t"), QStringLiteral("newID")))
            return true;
        Transaction tx(db);
        db.exec(QStringLiteral("alter table srzc_t add column newID integer default 0"));
        db.exec(QStringLiteral("update srzc_t set newID=ID"));
        tx.commit();
        return true;
    } catch (const DbError &) {
        return false;
    }
}

bool UpgradeOwners(Database &db)
{
    if (!db.isOpen())
        return false;
    try {
        Transaction tx(db);
        if (!hasColumn(db, QStringLiteral("srzc_t"), QStringLiteral("loginid"))) {
            db.exec(QStringLiteral("alter table srzc_t add column loginid integer default 1"));
            db.exec(QStringLiteral("update srzc_t set loginid=1"));
        }
        if (!hasColumn(db, QStringLiteral("set_1"), QStringLiteral("loginid"))) {
            db.exec(QStringLiteral("alter table set_1 add column loginid integer default 1"));
            db.exec(QStringLiteral("update set_1 set loginid=1"));
            QVector<qint64> others;
            Statement accounts(db, QStringLiteral("select ID from log_T"));
            while (accounts.next()) {
                if (accounts.int64(0) != 1)
                    others << accounts.int64(0);
            }
            Statement insert(db, QStringLiteral("insert into set_1 (yf, loginid) values (?, ?)"));
            for (qint64 id : others) {
                for (int month = 1; month <= 12; ++month) {
                    insert.reset();
                    insert.bind(1, month).bind(2, id).exec();
                }
            }
        }
        tx.commit();
        return true;
    } catch (const DbError &) {
        return false;
    }
}

void EnsureDiaryTable(Database &db)
{
    if (db.tableNames().contains(QStringLiteral("note_tab"), Qt::CaseInsensitive))
        return;
    db.exec(QString::fromLatin1(kCreateDiary));
}

bool hasImportTables(Database &db)
{
    Statement s(db, QStringLiteral("select count(*) from sqlite_master where type='table' and name in"
                                   " ('import_batch', 'import_row', 'import_rule', 'import_mapping')"));
    return s.next() && s.int64(0) == 4;
}

void EnsureImportTables(Database &db)
{
    if (hasImportTables(db))
        return;
    Transaction tx(db);
    for (const char *sql : kCreateImportTables)
        db.exec(QString::fromLatin1(sql));
    tx.commit();
}
