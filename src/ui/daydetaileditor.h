#pragma once

#include "ledger/entries.h"

#include <QDate>
#include <QDialog>
#include <QStringList>
#include <QVector>

class Database;
class DayGridDelegate;
class QTableWidget;
struct Session;

// The day detail editor: the entries of one day and kind of the current account, edited in
// place. Every change is stored at once and announced with dayChanged(); the opener decides
// what follows once the editor has closed.
class TForm_LrEdit final : public QDialog
{
    Q_OBJECT
public:
    // Columns of nxtdbgrd1; 0 to 2 are shown and editable, the rest are hidden copies.
    enum Column {
        nxdb_name,    // 项目名称: xmname, picked from the account's item names
        nxdb_dj1,     // 金额: je
        nxdbtxtclmn1, // 备注: bz
        nxdb_ID,      // the item identifier beside the name (display only)
        nxdb_typeID,  // xmID
        nxdb_y,       // y
        nxdb_m,       // m
        nxdb_d,       // d
        nxdb_uid,     // oid
        nxdbtxtclmn2, // mdate
        nxdbtxtclmn3, // type
        ColumnCount
    };

    // dateText "yyyy-MM-dd". Sets the caption and loads the day.
    TForm_LrEdit(Database &db, const Session &session, EntryKind kind, const QString &dateText,
                 QWidget *parent = nullptr);

    EntryKind kind() const { return m_kind; }
    QDate date() const { return m_date; }
    bool hasPendingRow() const { return m_pending; }

signals:
    // An entry of the day was added, changed or deleted (storing the current item names on
    // opening does not count).
    void dayChanged();

public slots:
    // Loads the item lists and the day, storing each entry's current item name.
    void loadItemsAndDay();
    void LoadItems();
    void onAddClicked();
    void onDeleteClicked();
    void onDeleteAllClicked();
    void onCloseClicked();
    // An item picked for a row: position in the item list. A pending row is stored now.
    void chooseItem(int row, int position);
    // A typed amount or remark; false when refused (the cell keeps its value).
    bool acceptTypedValue(int row, int column, const QString &text);

private:
    friend class DayGridDelegate;
    void loadDay();
    void showRow(int row);
    // The row's position in the item list, -1 for a row without an item.
    int itemPosition(int row) const;
    // What an editor starts with: the plain amount and the remark.
    QString editText(int row, int column) const;

    Database &m_db;
    const Session &m_session;
    EntryKind m_kind;
    QString m_dateText;
    QDate m_date;
    QStringList m_names;   // the pick list of the name column
    QVector<int> m_ids;    // the item identifiers at the same positions
    QVector<Entry> m_rows; // the grid's rows; a pending row has id 0 and is always the last
    bool m_pending = false;
    QTableWidget *m_grid;
};
