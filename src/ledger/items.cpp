/*
 * Keeps each account's income and expense items in srzc_t, where entries refer to an item by newID
 * rather than by ID.
 */
#include "ledger/items.h"

#include "storage/database.h"

QVector<Item> listItems(Database &db, EntryKind kind, int userId)
{
    QVector<Item> items;
    Statement s(db, QStringLiteral("select ID, Sname, typeID, loginid, newID from srzc_t"
                                   " where typeID=? and loginid=? order by ID"));
    s.bind(1, int(kind)).bind(2, userId);
    while (s.next())
        items.append({int(s.int64(0)), s.text(1), EntryKind(s.int64(2)), int(s.int64(3)), int(s.int64(4))});
    return items;
}

Item addItem(Database &db, EntryKind kind, const QString &name, int userId)
{
    Transaction tx(db);
    db.execute(QStringLiteral("insert into srzc_t (Sname, loginid, typeID) values (?, ?, ?)"),
               {name, userId, int(kind)});
    const int id = int(db.lastInsertId());
    // newID can be set only after the insert has assigned ID. Both statements share one
    // transaction, so no item is committed without its newID.
    db.execute(QStringLiteral("update srzc_t set newID=ID where ID=?"), {id});
    tx.commit();
    // The returned newId equals id, e.g. an insert given ID 42 returns {42, name, kind, userId,
    // 42}.
    return {id, name, kind, userId, id};
}

void renameItem(Database &db, int itemId, const QString &name)
{
    Transaction tx(db);
    db.execute(QStringLiteral("update srzc_t set Sname=? where ID=?"), {name, itemId});
    tx.commit();
}

bool itemHasEntries(Database &db, int newId)
{
    // xmID is matched across all accounts and kinds, and limit 1 stops at the first match.
    Statement s(db, QStringLiteral("select 1 from main_t where xmID=? limit 1"));
    s.bind(1, newId);
    return s.next();
}

void deleteItem(Database &db, int itemId)
{
    Transaction tx(db);
    db.execute(QStringLiteral("delete from srzc_t where ID=?"), {itemId});
    tx.commit();
}
