#pragma once

#include <QString>
#include <QVector>

class Database;

// An income (kind 1) or expense (kind 2) item of one account. Entries refer to it by newId.
struct Item
{
    int id = 0;
    QString name;
    int kind = 0;
    int userId = 0;
    int newId = 0;
};

// The account's items of one kind, in database order.
QVector<Item> listItems(Database &db, int kind, int userId);

// Adds an item; its newID is its own ID. Returns the new item.
Item addItem(Database &db, int kind, const QString &name, int userId);

// Stores a new name; entries follow through newID.
void renameItem(Database &db, int itemId, const QString &name);

// Whether any entry (of any account) refers to the item identifier.
bool itemHasEntries(Database &db, int newId);

// Deletes the item row; the caller has checked that it has no entries.
void deleteItem(Database &db, int itemId);
