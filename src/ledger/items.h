#pragma once

#include <QString>
#include <QVector>

#include "ledger/entrykind.h"

class Database;

// An income or expense item of one account. Entries refer to it by newId.
struct Item
{
    int id = 0;
    QString name;
    EntryKind kind = EntryKind::Income;
    int userId = 0;
    int newId = 0;
};

// The account's items of one kind, in database order.
QVector<Item> listItems(Database &db, EntryKind kind, int userId);

// Adds an item; its newID is its own ID. Returns the new item.
Item addItem(Database &db, EntryKind kind, const QString &name, int userId);

// Stores a new name; entries follow through newID.
void renameItem(Database &db, int itemId, const QString &name);

// Whether any entry (of any account) refers to the item identifier.
bool itemHasEntries(Database &db, int newId);

// Deletes the item row; the caller has checked that it has no entries.
void deleteItem(Database &db, int itemId);
