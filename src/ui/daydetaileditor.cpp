/*
 * Edits the entries of one day and one kind for the current account in a QTableWidget and stores
 * each edit as soon as it is made. m_rows mirrors the grid row for row, and showRow writes an
 * Entry into its three visible cells (name, amount, remark) and into eight hidden copies.
 * DayGridDelegate sends edits back into the dialog: a picked name goes to chooseItem, and a typed
 * amount or remark goes to acceptTypedValue. Each of these stores through guarded, then emits
 * dayChanged and redraws the row. A new row lives only in memory, with id 0 and m_pending set,
 * until an item is chosen for it.
 */
#include "ui/daydetaileditor.h"

#include "core/dates.h"
#include "ledger/items.h"
#include "ledger/session.h"
#include "ui/layoutrules.h"
#include "ui/messages.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

// The name column picks from the item list; the amount and remark columns ask the window
// before a typed value is taken, and the window itself writes what the cell shows.
class DayGridDelegate final : public QStyledItemDelegate
{
public:
    DayGridDelegate(TForm_LrEdit *window, QObject *parent) : QStyledItemDelegate(parent), m_window(window) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override
    {
        // Only the name column gets a combo box; the amount and remark columns keep the default
        // line edit, which setEditorData and setModelData handle.
        if (index.column() != TForm_LrEdit::nxdb_name)
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto *combo = new ElidingComboBox(parent);
        // Combo positions match m_names, and therefore m_ids, so the chosen index can be passed
        // straight to chooseItem as a position.
        combo->addItems(m_window->m_names);
        combo->setMaxVisibleItems(8);
        // Picking a name ends the editing at once.
        connect(combo, &QComboBox::activated, this, [this, combo] {
            // createEditor is const, but commitData and closeEditor are non-const signals, hence
            // the cast.
            auto *self = const_cast<DayGridDelegate *>(this);
            emit self->commitData(combo);
            emit self->closeEditor(combo);
        });
        return combo;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        if (auto *combo = qobject_cast<QComboBox *>(editor))
            combo->setCurrentIndex(m_window->itemPosition(index.row()));
        else if (auto *edit = qobject_cast<QLineEdit *>(editor))
            edit->setText(m_window->editText(index.row(), index.column()));
    }

    void setModelData(QWidget *editor, QAbstractItemModel *, const QModelIndex &index) const override
    {
        const int row = index.row();
        if (const auto *combo = qobject_cast<QComboBox *>(editor)) {
            const int position = combo->currentIndex();
            // Position -1 means nothing was picked. Otherwise a pick is stored when it differs
            // from the row's item, or when the row has not been stored yet.
            if (position >= 0 && (position != m_window->itemPosition(row) || m_window->m_rows[row].id == 0))
                m_window->chooseItem(row, position);
        } else if (const auto *edit = qobject_cast<QLineEdit *>(editor)) {
            // The model is never written here. When the value is accepted, showRow rewrites the
            // cell; when it is refused, the cell keeps its old text.
            m_window->acceptTypedValue(row, index.column(), edit->text());
        }
    }

private:
    TForm_LrEdit *m_window;
};

namespace {

QToolButton *makeToolButton(const QString &objectName, const QString &caption, const QString &hint,
                            QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setText(caption);
    button->setToolTip(hint);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

} // namespace

TForm_LrEdit::TForm_LrEdit(Database &db, const Session &session, EntryKind kind, const QString &dateText,
                           QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_db(db), m_session(session), m_kind(kind), m_dateText(dateText),
      m_grid(new QTableWidget(0, ColumnCount, this))
{
    // The caption is the date followed by the kind, for example "2024-03-05 支出详细记录" for an expense
    // day.
    setWindowTitle(dateText + (kind == EntryKind::Income ? QStringLiteral(" 收入详细记录")
                                                         : QStringLiteral(" 支出详细记录")));
    auto *add =
        makeToolButton(QStringLiteral("btn_Add"), QStringLiteral("新增"), QStringLiteral("新增帐目"), this);
    auto *del =
        makeToolButton(QStringLiteral("btn_del"), QStringLiteral("删除"), QStringLiteral("删除帐目"), this);
    auto *delAll = makeToolButton(QStringLiteral("btn_delAll"), QStringLiteral("全部删除"), QString(), this);
    auto *close = makeToolButton(QStringLiteral("btn3"), QStringLiteral("关闭"), QString(), this);
    auto *toolBar = new QToolBar(this);
    toolBar->addWidget(add);
    toolBar->addWidget(del);
    toolBar->addSeparator();
    toolBar->addWidget(delAll);
    toolBar->addSeparator();
    toolBar->addWidget(close);

    m_grid->setObjectName(QStringLiteral("nxtdbgrd1"));
    m_grid->setToolTip(QStringLiteral("单击某项可修改"));
    m_grid->setHorizontalHeaderLabels(
        {QStringLiteral("项目名称"), QStringLiteral("金额"), QStringLiteral("备注"),
         QStringLiteral("nxdb_ID"), QStringLiteral("nxdb_typeID"), QStringLiteral("nxdb_y"),
         QStringLiteral("nxdb_m"), QStringLiteral("nxdb_d"), QStringLiteral("nxdb_uid"),
         QStringLiteral("nxdbtxtclmn2"), QStringLiteral("nxdbtxtclmn3")});
    // Every column from nxdb_ID onward holds hidden copies that are never shown.
    for (int column = nxdb_ID; column < ColumnCount; ++column)
        m_grid->setColumnHidden(column, true);
    // A long name or remark is elided, in full as the tooltip; the amount column holds the
    // largest amount of an entry.
    QFont bold = m_grid->font();
    bold.setBold(true);
    // The columns' combined width, with the frame and scroll bar, sets the dialog's fixed width,
    // but never less than 620.
    const int columnsWidth =
        frameAndScrollBarWidth(m_grid) + fitColumn(m_grid, nxdb_name, m_grid->font(), {}, 160) +
        fitColumn(m_grid, nxdb_dj1, bold, {widestGroupedAmount(QFontMetrics(bold))}, 120) +
        fitColumn(m_grid, nxdbtxtclmn1, m_grid->font(), {}, 200);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    showFullTextTips(m_grid);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::DoubleClicked |
                            QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    m_grid->setItemDelegate(new DayGridDelegate(this, m_grid));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(m_grid);
    setFixedSize(qMax(620, columnsWidth), 380);

    connect(add, &QToolButton::clicked, this, &TForm_LrEdit::onAddClicked);
    connect(del, &QToolButton::clicked, this, &TForm_LrEdit::onDeleteClicked);
    connect(delAll, &QToolButton::clicked, this, &TForm_LrEdit::onDeleteAllClicked);
    connect(close, &QToolButton::clicked, this, &TForm_LrEdit::onCloseClicked);

    loadItemsAndDay();
}

// Storing the current names does not count as a change of the data.
void TForm_LrEdit::loadItemsAndDay()
{
    // A date text that does not match yyyy-MM-dd gives an invalid QDate, which the loads below
    // then receive.
    m_date = QDate::fromString(m_dateText, QStringLiteral("yyyy-MM-dd"));
    guarded([this] {
        LoadItems();
        // Runs after LoadItems and before loadDay, so the entries read back already carry the item
        // names stored here.
        refreshDayItemNames(m_db, m_date, m_kind, m_session.CurrentUserId);
        loadDay();
    });
}

void TForm_LrEdit::LoadItems()
{
    m_names.clear();
    m_ids.clear();
    // The two lists are filled in step, so m_names[i] and m_ids[i] always describe the same item.
    for (const Item &item : listItems(m_db, m_kind, m_session.CurrentUserId)) {
        m_names << item.name;
        m_ids << item.newId;
    }
}

// Any pending row is dropped: it was never stored.
void TForm_LrEdit::loadDay()
{
    m_rows = dayEntries(m_db, m_date, m_kind, m_session.CurrentUserId);
    m_pending = false;
    // Emptying the grid first discards the old cell items, so showRow creates fresh cells instead
    // of updating cells left from the previous day.
    m_grid->setRowCount(0);
    m_grid->setRowCount(int(m_rows.size()));
    for (int row = 0; row < m_rows.size(); ++row)
        showRow(row);
    if (!m_rows.isEmpty())
        m_grid->setCurrentCell(0, nxdb_name);
}

// Cells are updated in place, so an editor that is being committed keeps its item.
void TForm_LrEdit::showRow(int row)
{
    const Entry &e = m_rows[row];
    // A row that has not been stored shows blanks in the amount and in all the numeric hidden
    // columns.
    const bool stored = e.id != 0;
    const int position = itemPosition(row);
    auto number = [stored](int value) { return stored ? QString::number(value) : QString(); };
    auto setCell = [this, row](int column, const QString &text) {
        QTableWidgetItem *cell = m_grid->item(row, column);
        if (!cell) {
            cell = new QTableWidgetItem;
            // The hidden columns after the remark are selectable but not editable, since they lack
            // Qt::ItemIsEditable.
            if (column > nxdbtxtclmn1)
                cell->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
            m_grid->setItem(row, column, cell);
        }
        cell->setText(text);
        return cell;
    };

    setCell(nxdb_name, e.xmname);
    QTableWidgetItem *amount = setCell(nxdb_dj1, stored ? e.je.toGroupedYuan() : QString());
    amount->setForeground(Qt::blue);
    QFont bold = amount->font();
    bold.setBold(true);
    amount->setFont(bold);
    amount->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setCell(nxdbtxtclmn1, e.bz);
    // nxdb_ID shows the item identifier found at the row's list position; it stays blank when the
    // row's item is not in the list.
    setCell(nxdb_ID, position >= 0 ? QString::number(m_ids[position]) : QString());
    setCell(nxdb_typeID, number(e.xmId));
    setCell(nxdb_y, number(e.date.year()));
    setCell(nxdb_m, number(e.date.month()));
    setCell(nxdb_d, number(e.date.day()));
    setCell(nxdb_uid, number(e.userId));
    setCell(nxdbtxtclmn2, stored ? dateIso(e.date) : QString());
    setCell(nxdbtxtclmn3, number(int(e.kind)));
}

int TForm_LrEdit::itemPosition(int row) const
{
    // A pending or out-of-range row has no position. indexOf also gives -1 for an item that is no
    // longer in the list.
    if (row < 0 || row >= m_rows.size() || m_rows[row].id == 0)
        return -1;
    return int(m_ids.indexOf(m_rows[row].xmId));
}

QString TForm_LrEdit::editText(int row, int column) const
{
    if (row < 0 || row >= m_rows.size())
        return QString();
    const Entry &e = m_rows[row];
    if (column == nxdb_dj1)
        return e.id != 0 ? e.je.toPlainText() : QString();
    return column == nxdbtxtclmn1 ? e.bz : QString();
}

// A pending row stays in the grid only, at its end, until it gets an item.
void TForm_LrEdit::onAddClicked()
{
    // At most one pending row exists; pressing the button again only moves the cursor back to that
    // row.
    if (!m_pending) {
        m_rows.append(Entry());
        m_pending = true;
        m_grid->setRowCount(int(m_rows.size()));
        showRow(int(m_rows.size()) - 1);
    }
    m_grid->setCurrentCell(int(m_rows.size()) - 1, nxdb_name);
}

void TForm_LrEdit::chooseItem(int row, int position)
{
    if (row < 0 || row >= m_rows.size() || position < 0 || position >= m_ids.size())
        return;
    Entry &e = m_rows[row];
    const bool stored = guarded([&] {
        if (e.id == 0) {
            // The new entry gets its day, kind and owner now; amount and remark follow.
            Entry added;
            added.kind = m_kind;
            added.xmId = m_ids[position];
            added.xmname = m_names[position];
            added.date = m_date;
            added.userId = m_session.CurrentUserId;
            // The row is replaced only after addEntry returns the new id, so a failed add leaves
            // it pending, with id 0.
            added.id = addEntry(m_db, added);
            e = added;
            m_pending = false;
        } else {
            // The database is written first and the copy in memory after, so a failure leaves the
            // row as it was.
            setEntryItem(m_db, e.id, m_ids[position], m_names[position]);
            e.xmId = m_ids[position];
            e.xmname = m_names[position];
        }
    });
    // On failure nothing is announced and the row is not redrawn.
    if (!stored)
        return;
    emit dayChanged();
    showRow(row);
}

// A value is taken only on a row that has an item; a zero or negative amount is taken too.
bool TForm_LrEdit::acceptTypedValue(int row, int column, const QString &text)
{
    // A pending row, or a row without a name, refuses typed values.
    if (row < 0 || row >= m_rows.size() || m_rows[row].id == 0 || m_rows[row].xmname.isEmpty())
        return false;
    Entry &e = m_rows[row];
    std::optional<Money> amount;
    if (column == nxdb_dj1) {
        // Text that does not parse as an amount is refused, and the cell keeps its value.
        amount = Money::parse(text);
        if (!amount)
            return false;
    } else if (column != nxdbtxtclmn1) {
        return false;
    }
    const bool stored = guarded([&] {
        if (amount) {
            setEntryAmount(m_db, e.id, *amount);
            e.je = *amount;
        } else {
            setEntryRemark(m_db, e.id, text);
            e.bz = text;
        }
    });
    if (!stored)
        return false;
    emit dayChanged();
    showRow(row);
    return true;
}

void TForm_LrEdit::onDeleteClicked()
{
    if (m_rows.isEmpty())
        return;
    // A current row of -1 is clamped to 0, so with no current cell the first row is the one
    // offered for deletion.
    const int row = qBound(0, m_grid->currentRow(), int(m_rows.size()) - 1);
    const Entry e = m_rows[row];
    if (AskQuestion(QStringLiteral("\r\r真的要删除 ") + e.xmname + QStringLiteral(" 吗?")) == 2)
        return;
    // A stored entry is deleted from the database first, and the row is kept if that fails. A
    // pending row is only dropped from memory.
    if (e.id != 0 && !guarded([&] { deleteEntry(m_db, e.id); }))
        return;
    if (e.id == 0)
        m_pending = false;
    m_rows.removeAt(row);
    // The row is removed from both m_rows and the grid, so they stay aligned row for row.
    m_grid->removeRow(row);
    emit dayChanged();
}

void TForm_LrEdit::onDeleteAllClicked()
{
    if (AskQuestion(QStringLiteral("\r\r真的要删除 ") + windowTitle() + QStringLiteral(" 吗?")) == 2)
        return;
    if (!guarded([this] {
            deleteDayEntries(m_db, m_date, m_kind, m_session.CurrentUserId);
            // Reloading inside the same guarded call refreshes the grid from the database and also
            // drops any pending row.
            loadDay();
        }))
        return;
    emit dayChanged();
}

void TForm_LrEdit::onCloseClicked()
{
    close();
}
