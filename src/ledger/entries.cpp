/*
 * Reads and writes one account's ledger entries in main_t. An entry is added with its date also
 * split into y, m and d, and read back by day, kind and account. Entries are edited one column at
 * a time, and deleted singly, by day or by account. Every write runs in its own Transaction whose
 * commit comes only after the statement returns, so a thrown error skips the commit. The functions
 * that take a date pass it through requireStorableDate before any statement runs.
 */
#include "ledger/entries.h"

#include "core/dates.h"
#include "storage/database.h"

std::optional<Money> entryFormAmount(const QString &text)
{
    const std::optional<Money> amount = Money::parse(text);
    // Both text that Money::parse rejects and a parsed amount of zero or less give nullopt, e.g. 0
    // or -150 cents.
    if (!amount || amount->cents() <= 0)
        return std::nullopt;
    return amount;
}

qint64 addEntry(Database &db, const Entry &e)
{
    requireStorableDate(e.date);
    Transaction tx(db);
    // A null xmname is bound as SQL NULL, not as an empty string. The y, m and d columns repeat
    // mdate's parts so that period filters can match y=?, m=? and d=?.
    db.execute(QStringLiteral("insert into main_t (type, xmID, xmname, je, mdate, bz, y, m, d, oID)"
                              " values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {int(e.kind), e.xmId, e.xmname.isNull() ? QVariant() : QVariant(e.xmname), e.je.cents(),
                dateIso(e.date), e.bz, e.date.year(), e.date.month(), e.date.day(), e.userId});
    // The ID is read before commit, while this transaction's insert is still the connection's last
    // one.
    const qint64 id = db.lastInsertId();
    tx.commit();
    return id;
}

QVector<Entry> dayEntries(Database &db, const QDate &date, EntryKind kind, int userId)
{
    requireStorableDate(date);
    QVector<Entry> rows;
    Statement s(db, QStringLiteral("select ID, type, xmID, xmname, je, mdate, bz, oID from main_t"
                                   " where mdate=? and type=? and oID=? order by ID"));
    // The day is matched on mdate's ISO text, so mdate must be written by dateIso, as addEntry
    // does.
    s.bind(1, dateIso(date)).bind(2, int(kind)).bind(3, userId);
    while (s.next()) {
        Entry e;
        e.id = s.int64(0);
        // Columns are read by their position in the select list, from 0 for ID to 7 for oID, so
        // reordering the select means renumbering every read.
        e.kind = EntryKind(s.int64(1));
        e.xmId = int(s.int64(2));
        e.xmname = s.text(3);
        e.je = Money::fromCents(s.int64(4));
        e.date = s.date(5);
        e.bz = s.text(6);
        e.userId = int(s.int64(7));
        rows << e;
    }
    return rows;
}

int refreshDayItemNames(Database &db, const QDate &date, EntryKind kind, int userId)
{
    requireStorableDate(date);
    // An account's items of one kind hold unique newID values, so the subquery has one row.
    static const QString sql = QStringLiteral(
        "update main_t set xmname=(select Sname from srzc_t where srzc_t.newID=main_t.xmID"
        " and srzc_t.typeID=main_t.type and srzc_t.loginid=main_t.oID)"
        " where mdate=? and type=? and oID=? and exists (select 1 from srzc_t where srzc_t.newID=main_t.xmID"
        " and srzc_t.typeID=main_t.type and srzc_t.loginid=main_t.oID)");
    Transaction tx(db);
    // The exists clause keeps an entry whose item is not found from getting NULL from the scalar
    // subquery, so n counts only entries whose item matched.
    const int n = db.execute(sql, {dateIso(date), int(kind), userId});
    tx.commit();
    return n;
}

namespace {
// The row count from execute is dropped, so the single-entry edits and deleteEntry give no sign
// whether the ID existed.
void updateOne(Database &db, const QString &sql, const QVariantList &values)
{
    Transaction tx(db);
    db.execute(sql, values);
    tx.commit();
}
} // namespace

void setEntryItem(Database &db, qint64 entryId, int xmId, const QString &xmname)
{
    updateOne(db, QStringLiteral("update main_t set xmID=?, xmname=? where ID=?"), {xmId, xmname, entryId});
}

void setEntryAmount(Database &db, qint64 entryId, Money amount)
{
    updateOne(db, QStringLiteral("update main_t set je=? where ID=?"), {amount.cents(), entryId});
}

void setEntryRemark(Database &db, qint64 entryId, const QString &remark)
{
    updateOne(db, QStringLiteral("update main_t set bz=? where ID=?"), {remark, entryId});
}

void deleteEntry(Database &db, qint64 entryId)
{
    updateOne(db, QStringLiteral("delete from main_t where ID=?"), {entryId});
}

int deleteDayEntries(Database &db, const QDate &date, EntryKind kind, int userId)
{
    requireStorableDate(date);
    Transaction tx(db);
    const int n = db.execute(QStringLiteral("delete from main_t where mdate=? and type=? and oID=?"),
                             {dateIso(date), int(kind), userId});
    tx.commit();
    return n;
}

int clearEntries(Database &db, int userId)
{
    Transaction tx(db);
    // Matching on oID alone removes both kinds and every date of the account in one statement.
    const int n = db.execute(QStringLiteral("delete from main_t where oID=?"), {userId});
    tx.commit();
    return n;
}
