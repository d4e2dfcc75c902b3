/*
 * The item maintenance window: two one-column grids, expense items on the left and income items on
 * the right, for the current account. Each name cell carries the item's ID and newID in IdRole and
 * NewIdRole. A typed name passes through NameEditDelegate to renameRow, which stores it before the
 * cell changes. Adding hides the window while TForm_newxm runs. Each program-driven show reloads
 * both grids through showEvent. Deleting first checks the item's entries, then asks, deletes and
 * reloads. exec runs its own event loop, so the window can hide and show again without ending
 * exec.
 */
#include "ui/itemswindow.h"

#include "ledger/items.h"
#include "ledger/session.h"
#include "ui/layoutrules.h"
#include "ui/messages.h"
#include "ui/newitemwindow.h"

#include <QEventLoop>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>
#include <functional>

namespace {

// Hands a typed name to the window before the cell takes it; a refused name leaves the cell as it was.
class NameEditDelegate final : public QStyledItemDelegate
{
public:
    using Accept = std::function<bool(int row, const QString &text)>;
    NameEditDelegate(Accept accept, QObject *parent)
        : QStyledItemDelegate(parent), m_accept(std::move(accept))
    {
    }

    // Called when the editor commits. The model gets the text only when m_accept returns true;
    // otherwise the cell keeps its old name. An editor that is not a QLineEdit stores nothing.
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override
    {
        const auto *edit = qobject_cast<QLineEdit *>(editor);
        if (edit && m_accept(index.row(), edit->text()))
            model->setData(index, edit->text(), Qt::EditRole);
    }

private:
    Accept m_accept;
};

QPushButton *makeButton(const QString &objectName, const QString &caption, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(objectName);
    button->setAutoDefault(false);
    return button;
}

// The group puts the grid above a right-aligned row of its add and delete buttons.
QGroupBox *makeGroup(QTableWidget *grid, QPushButton *add, QPushButton *del, QWidget *parent)
{
    auto *group = new QGroupBox(parent);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(add);
    buttons->addWidget(del);
    auto *layout = new QVBoxLayout(group);
    layout->addWidget(grid);
    layout->addLayout(buttons);
    return group;
}

} // namespace

TForm_xmwh::TForm_xmwh(Database &db, const Session &session, QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_db(db), m_session(session)
{
    setWindowTitle(QStringLiteral("收支名称维护"));

    // Each grid is bound to the rename method of its own kind, which its delegate calls.
    m_expenseGrid = createGrid(QStringLiteral("NextDBGrid1"), QStringLiteral("支出项目名称"),
                               &TForm_xmwh::renameExpenseItem);
    m_incomeGrid = createGrid(QStringLiteral("NextDBGrid2"), QStringLiteral("收入项目名称"),
                              &TForm_xmwh::renameIncomeItem);
    auto *addExpense = makeButton(QStringLiteral("btn_addzc"), QStringLiteral("新增"), this);
    auto *delExpense = makeButton(QStringLiteral("btn_delzc"), QStringLiteral("删除"), this);
    auto *addIncome = makeButton(QStringLiteral("btn_Addsr"), QStringLiteral("新增"), this);
    auto *delIncome = makeButton(QStringLiteral("btn_delsr"), QStringLiteral("删除"), this);

    auto *layout = new QHBoxLayout(this);
    layout->addWidget(makeGroup(m_expenseGrid, addExpense, delExpense, this));
    layout->addWidget(makeGroup(m_incomeGrid, addIncome, delIncome, this));
    // Smaller than the design size the grids show too few names.
    setMinimumSize(minimumSizeHint().expandedTo(QSize(560, 420)));
    // The window opens at its minimum size.
    resize(minimumSize());

    connect(addExpense, &QPushButton::clicked, this, &TForm_xmwh::onAddExpenseClicked);
    connect(delExpense, &QPushButton::clicked, this, &TForm_xmwh::onDeleteExpenseClicked);
    connect(addIncome, &QPushButton::clicked, this, &TForm_xmwh::onAddIncomeClicked);
    connect(delIncome, &QPushButton::clicked, this, &TForm_xmwh::onDeleteIncomeClicked);
}

QTableWidget *TForm_xmwh::createGrid(const QString &objectName, const QString &caption,
                                     bool (TForm_xmwh::*accept)(int, const QString &))
{
    // The grid starts with no rows and one column; fillGrid adds the rows.
    auto *grid = new QTableWidget(0, 1, this);
    grid->setObjectName(objectName);
    grid->setToolTip(QStringLiteral("单击某项可修改"));
    grid->setHorizontalHeaderLabels({caption});
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // Editing starts on a click on the selected cell, a double click, the edit key or any typed
    // key.
    grid->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::DoubleClicked |
                          QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    // Lists come in database order; a click on the header sorts by name, a second click reverses.
    connect(grid->horizontalHeader(), &QHeaderView::sectionClicked, grid, [grid](int column) {
        // The order is ascending when no indicator is shown or the current one is descending.
        // Example: first click ascending, second descending, third ascending again; fillGrid hides
        // the indicator, so the click after a reload sorts ascending.
        QHeaderView *header = grid->horizontalHeader();
        const bool ascending =
            !header->isSortIndicatorShown() || header->sortIndicatorOrder() == Qt::DescendingOrder;
        const Qt::SortOrder order = ascending ? Qt::AscendingOrder : Qt::DescendingOrder;
        header->setSortIndicator(column, order);
        header->setSortIndicatorShown(true);
        grid->sortItems(column, order);
    });
    // The delegate is owned by the grid and calls the member function given for this grid.
    grid->setItemDelegate(new NameEditDelegate(
        [this, accept](int row, const QString &text) { return (this->*accept)(row, text); }, grid));
    showFullTextTips(grid); // a long name is elided in its cell
    return grid;
}

int TForm_xmwh::exec()
{
    // Set before show(), so the rest of the application is blocked while the window is open.
    setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    // Only finished ends the loop; hide() alone does not emit it, so hiding for TForm_newxm keeps
    // exec waiting.
    connect(this, &QDialog::finished, &loop, &QEventLoop::quit);
    show();
    loop.exec(QEventLoop::DialogExec);
    // The code passed to done(), reject() or accept() when the window finished.
    return result();
}

void TForm_xmwh::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring a minimised window.
    // Only shows made by the program, from exec and after adding an item, reload the lists.
    if (!event->spontaneous())
        reloadLists();
}

void TForm_xmwh::reloadLists()
{
    // One guarded call covers both grids: when the income read fails, the expense grid is not
    // refilled.
    guarded([this] {
        fillGrid(m_incomeGrid, EntryKind::Income);
        fillGrid(m_expenseGrid, EntryKind::Expense);
    });
}

void TForm_xmwh::fillGrid(QTableWidget *grid, EntryKind kind)
{
    const QVector<Item> items = listItems(m_db, kind, m_session.CurrentUserId);
    // Dropping all rows first deletes the old cells, so no stale name survives into the new rows.
    grid->setRowCount(0);
    grid->setRowCount(int(items.size()));
    for (int row = 0; row < items.size(); ++row) {
        auto *cell = new QTableWidgetItem(items[row].name);
        // IdRole is used to rename and delete the item; NewIdRole is used to check for its
        // entries.
        cell->setData(IdRole, items[row].id);
        cell->setData(NewIdRole, items[row].newId);
        grid->setItem(row, 0, cell);
    }
    // The rows are back in database order, so no sort indicator is shown.
    grid->horizontalHeader()->setSortIndicatorShown(false);
    // A first row is made current so that delete has a target without a click.
    if (!items.isEmpty())
        grid->setCurrentCell(0, 0);
}

bool TForm_xmwh::renameExpenseItem(int row, const QString &text)
{
    return renameRow(m_expenseGrid, row, text);
}

bool TForm_xmwh::renameIncomeItem(int row, const QString &text)
{
    return renameRow(m_incomeGrid, row, text);
}

// Only an empty name is refused; a name of blanks is stored as typed.
bool TForm_xmwh::renameRow(QTableWidget *grid, int row, const QString &text)
{
    // A row with no cell, or an empty text, is refused before the database is touched.
    const QTableWidgetItem *cell = grid->item(row, 0);
    if (!cell || text.isEmpty())
        return false;
    // The result of guarded decides whether the cell takes the new name; a failed store keeps the
    // old one.
    return guarded([&] { renameItem(m_db, cell->data(IdRole).toInt(), text); });
}

void TForm_xmwh::onAddExpenseClicked()
{
    addItemOfKind(EntryKind::Expense, QStringLiteral("新增支出项目"));
}

void TForm_xmwh::onAddIncomeClicked()
{
    addItemOfKind(EntryKind::Income, QStringLiteral("新增收入项目"));
}

// The item window steps aside while the new item is named; showing it again re-reads the lists.
void TForm_xmwh::addItemOfKind(EntryKind kind, const QString &caption)
{
    // Hidden rather than closed, so exec's loop keeps running.
    hide();
    {
        // Parented to this window's parent, not to the hidden window.
        TForm_newxm dialog(m_db, m_session, kind, parentWidget());
        dialog.setWindowTitle(caption);
        dialog.exec();
    }
    show();
}

void TForm_xmwh::onDeleteExpenseClicked()
{
    deleteCurrentItem(m_expenseGrid, EntryKind::Expense);
}

void TForm_xmwh::onDeleteIncomeClicked()
{
    deleteCurrentItem(m_incomeGrid, EntryKind::Income);
}

// An item with entries (of any account: newID is unique) cannot be deleted.
void TForm_xmwh::deleteCurrentItem(QTableWidget *grid, EntryKind kind)
{
    // An empty grid has nothing to delete.
    if (grid->rowCount() == 0)
        return;
    // With no current row (-1) the first row is taken.
    const QTableWidgetItem *cell = grid->item(qMax(grid->currentRow(), 0), 0);
    const QString name = cell->text();
    const int id = cell->data(IdRole).toInt();
    const int newId = cell->data(NewIdRole).toInt();
    // The check, the question and the deletion all run inside one guarded call; each return leaves
    // only the lambda.
    guarded([&] {
        if (itemHasEntries(m_db, newId)) {
            const QString lead =
                kind == EntryKind::Income ? QStringLiteral("\r\r不能删除") : QStringLiteral("\r不能删除");
            ShowError(lead + name + QStringLiteral("\r") + QStringLiteral("此项目已有记账数据!"));
            return;
        }
        const QString lead = kind == EntryKind::Income ? QString() : QStringLiteral("\r\r");
        // A reply of 2 from AskQuestion keeps the item; any other reply deletes it.
        if (AskQuestion(lead + QStringLiteral("真的要删除 ") + name + QStringLiteral(" 吗?")) == 2)
            return;
        deleteItem(m_db, id);
        // Reloading refreshes both grids and makes the first row current again.
        reloadLists();
    });
}
