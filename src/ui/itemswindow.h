#pragma once

#include "ledger/entrykind.h"

#include <QDialog>

class Database;
class QPushButton;
class QTableWidget;
struct Session;

// The item window "收支名称维护": the current account's expense items (left) and income
// items (right), renamed in place, added through TForm_newxm and deleted while unused.
class TForm_xmwh final : public QDialog
{
    Q_OBJECT
public:
    // Roles of a name cell: the row's srzc_t.ID and its newID (the hidden columns).
    enum Role { IdRole = Qt::UserRole + 1, NewIdRole };

    TForm_xmwh(Database &db, const Session &session, QWidget *parent = nullptr);

    // Shows the window application-modal until it closes. Unlike QDialog's own loop, this one
    // survives the window hiding itself while TForm_newxm is open.
    int exec() override;

public slots:
    // Re-reads both lists; runs every time the window is shown.
    void reloadLists();
    void onAddExpenseClicked();
    void onDeleteExpenseClicked();
    void onAddIncomeClicked();
    void onDeleteIncomeClicked();
    // A name typed into a cell: refused (false, the cell keeps its name) when empty, else stored.
    bool renameExpenseItem(int row, const QString &text);
    bool renameIncomeItem(int row, const QString &text);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QTableWidget *createGrid(const QString &objectName, const QString &caption,
                             bool (TForm_xmwh::*accept)(int, const QString &));
    void fillGrid(QTableWidget *grid, EntryKind kind);
    void addItemOfKind(EntryKind kind, const QString &caption);
    void deleteCurrentItem(QTableWidget *grid, EntryKind kind);
    bool renameRow(QTableWidget *grid, int row, const QString &text);

    Database &m_db;
    const Session &m_session;
    QTableWidget *m_expenseGrid; // NextDBGrid1
    QTableWidget *m_incomeGrid;  // NextDBGrid2
};
