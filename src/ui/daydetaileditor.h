#pragma once

#include "ledger/entries.h"

#include <QDate>
#include <QDialog>
#include <QStringList>
#include <QVector>

class QTableWidget;
class DayGridDelegate;

// The day detail editor: the entries of one day and kind of the current account, edited in
// place. Every change is stored at once and sets Login().DataChanged; the opener refreshes
// the main window when the flag is set after the editor closes.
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

    explicit TForm_LrEdit(QWidget *parent = nullptr);

    // kind 1 income, 2 expense; dateText "yyyy-MM-dd". Sets the caption and loads the day.
    void setup(int kind, const QString &dateText);
    // What a double-click on a day of the main window does: creates the editor, sets it up,
    // shows it modally and destroys it. The caller refreshes when Login().DataChanged is set.
    static void open(int kind, const QString &dateText, QWidget *parent);
    using QDialog::open;

    int kind() const { return m_kind; }
    QDate date() const { return m_date; }
    bool hasPendingRow() const { return m_pending; }

public slots:
    // Loads the item lists and the day, storing each entry's current item name.
    void FormShow();
    void LoadItems();
    void btn_AddClick();
    void btn_delClick();
    void btn_delAllClick();
    void btn3Click();
    // An item picked for a row: position in the item list. A pending row is stored now.
    void nxdb_nameSelect(int row, int position);
    // A typed amount or remark; false when refused (the cell keeps its value).
    bool nxtdbgrd1EditAccept(int row, int column, const QString &text);

private:
    friend class DayGridDelegate;
    void loadDay();
    void showRow(int row);
    // The row's position in the item list, -1 for a row without an item.
    int itemPosition(int row) const;
    // What an editor starts with: the plain amount and the remark.
    QString editText(int row, int column) const;

    int m_kind = 0;
    QString m_dateText;
    QDate m_date;
    QStringList m_names;   // the pick list of the name column
    QVector<int> m_ids;    // the item identifiers at the same positions
    QVector<Entry> m_rows; // the grid's rows; a pending row has id 0 and is always the last
    bool m_pending = false;
    QTableWidget *m_grid;
};
