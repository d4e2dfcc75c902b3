/*
 * Shows the daily income and expense totals in two read-only grids beside a column of hints, with
 * a period header above them and a summary line below. DailyTotalsModel holds the rows of one kind
 * and shows each as a running number, a date and an amount. DailyTab owns one model and one grid
 * for each kind. A refresh first calls beginRefresh, which hides the summary, and then showTotals,
 * either directly or through showPeriod, which reads both kinds from the database first.
 * Double-clicks reach the tab through an event filter on each grid's viewport and leave it as
 * dayActivated.
 */
#include "ui/dailytab.h"

#include "core/dates.h"
#include "ui/layoutrules.h"
#include "ui/moneycell.h"
#include "ui/periodpanel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>

DailyTotalsModel::DailyTotalsModel(EntryKind kind, QObject *parent)
    : QAbstractTableModel(parent), m_kind(kind)
{
}

void DailyTotalsModel::setRows(QVector<DayTotal> rows)
{
    // Resetting the whole model tells every attached view to drop its rows and indexes before the
    // new vector takes their place.
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int DailyTotalsModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: only the invisible root has children, so any valid parent index reports
    // no rows and no columns.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int DailyTotalsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant DailyTotalsModel::data(const QModelIndex &index, int role) const
{
    // Guards against an index that still points past the rows after they were replaced.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const DayTotal &row = m_rows.at(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case 0:
            // The number is the 1-based row position, not a stored value: row 0 shows 1.
            return index.row() + 1;
        case 1:
            return dateIso(row.date);
        default:
            return row.total.toGroupedYuan();
        }
    }
    // Roles other than display are styled only for the amount column, through moneyCellStyle; the
    // other columns return an empty QVariant so the view uses its defaults.
    return index.column() == 2 ? moneyCellStyle(role) : QVariant();
}

QVariant DailyTotalsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // Only the date and amount headings depend on the kind; the number heading is shared.
    const bool income = m_kind == EntryKind::Income;
    switch (section) {
    case 0:
        return QStringLiteral("编号");
    case 1:
        return income ? QStringLiteral("收入日期") : QStringLiteral("支出日期");
    default:
        return income ? QStringLiteral("收入金额") : QStringLiteral("支出金额");
    }
}

DailyTab::DailyTab(Database &db, QWidget *parent) : QWidget(parent), m_db(db)
{
    setObjectName(QStringLiteral("TabSheet1"));
    m_income = new DailyTotalsModel(EntryKind::Income, this);
    m_expense = new DailyTotalsModel(EntryKind::Expense, this);

    auto *hints = new QVBoxLayout;
    for (const char *hint : {"收支记录的是每天的总额", "鼠标双击某项收支可以查看/修改明细",
                             "如果要删除某项收支请先删除明细账目"}) {
        auto *label = new QLabel(QString::fromUtf8(hint), this);
        label->setStyleSheet(QStringLiteral("color: blue"));
        label->setWordWrap(true);
        // A wrapped label keeps the height its lines need, so the hints never run into each
        // other however low the window is made.
        label->setFixedWidth(130);
        label->setMinimumHeight(label->heightForWidth(130));
        hints->addWidget(label);
    }
    hints->addStretch();

    m_header = new QLabel(this);
    m_header->setObjectName(QStringLiteral("TePanel3"));
    m_header->setAlignment(Qt::AlignCenter);
    m_header->setFrameShape(QFrame::Panel);
    m_summary = new QLabel(this);
    m_summary->setObjectName(QStringLiteral("TePanel6"));
    m_summary->setFrameShape(QFrame::Panel);

    // Each grid starts with its still-empty model, so fitColumns first sizes it from the templates
    // alone.
    m_incomeGrid = makeGrid(QStringLiteral("NextDBGrid1"), m_income);
    m_expenseGrid = makeGrid(QStringLiteral("NextDBGrid2"), m_expense);
    auto *grids = new QHBoxLayout;
    grids->addWidget(m_incomeGrid);
    grids->addWidget(m_expenseGrid);
    auto *right = new QVBoxLayout;
    right->addWidget(m_header);
    right->addLayout(grids, 1);
    right->addWidget(m_summary);

    auto *row = new QHBoxLayout(this);
    row->addLayout(hints);
    row->addLayout(right, 1);
}

QTableView *DailyTab::makeGrid(const QString &name, DailyTotalsModel *model)
{
    auto *grid = new QTableView(this);
    grid->setObjectName(name);
    grid->setModel(model);
    grid->setToolTip(QStringLiteral("双击修改查看明细"));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(22);
    grid->horizontalHeader()->setStretchLastSection(true);
    // The filter goes on the viewport because mouse events inside the cells are delivered there;
    // eventFilter compares the watched object against viewport().
    grid->viewport()->installEventFilter(this);
    fitColumns(grid);
    return grid;
}

// Each column holds its widest possible value: a row number of a long range, any date, the
// largest amount of an entry. The grid is never narrower than that, so the stretched amount
// column is never cut. A wider total (several large entries on one day) or more rows widen
// their column further, and the grid then scrolls sideways.
void DailyTab::fitColumns(QTableView *grid)
{
    // The static_cast holds because makeGrid gives every grid a DailyTotalsModel.
    const auto *model = static_cast<const DailyTotalsModel *>(grid->model());
    qint64 largest = 0;
    for (const DayTotal &row : model->rows())
        largest = qMax(largest, qAbs(row.total.cents()));
    const QFont font = grid->font();
    const QFontMetrics metrics(font);
    QFont bold = font;
    bold.setBold(true);
    const QFontMetrics boldMetrics(bold);
    // The minimum width comes from the templates only: a five-digit row number, a full date and
    // the widest amount that one entry can hold.
    grid->setMinimumWidth(
        frameAndScrollBarWidth(grid) +
        fitColumn(grid, 0, font, {withWidestDigits(QStringLiteral("00000"), metrics)}) +
        fitColumn(grid, 1, font, {withWidestDigits(QStringLiteral("0000-00-00"), metrics)}) +
        fitColumn(grid, 2, bold, {widestGroupedAmount(boldMetrics)}));
    // This refits the number column to the digits of the actual row count and passes the width
    // just set, so only a longer number widens it.
    fitColumn(grid, 0, font, {withWidestDigits(QString::number(model->rowCount()), metrics)},
              grid->columnWidth(0));
    // The amount column is then widened for the largest total actually shown, which can be greater
    // than the amount of any single entry.
    fitColumn(grid, 2, bold, {widestGroupedAmount(boldMetrics, largest)});
}

bool DailyTab::eventFilter(QObject *watched, QEvent *event)
{
    // A double-click anywhere in a grid opens its current day, as long as there is one.
    if (event->type() == QEvent::MouseButtonDblClick) {
        for (QTableView *grid : {m_incomeGrid, m_expenseGrid}) {
            if (grid->viewport() != watched)
                continue;
            auto *model = static_cast<DailyTotalsModel *>(grid->model());
            // With no rows there is no day to open, and returning false lets the grid handle the
            // double-click as usual.
            if (model->rows().isEmpty())
                return false;
            const QModelIndex current = grid->currentIndex();
            // When there is no current cell yet, for example right after a refresh, the first row
            // is opened.
            const int row = current.isValid() ? current.row() : 0;
            emit dayActivated(model == m_income ? EntryKind::Income : EntryKind::Expense,
                              dateIso(model->rows().at(row).date));
            // Returning true consumes the event, so the view does not act on the double-click as
            // well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void DailyTab::showPeriod(const PeriodView &view)
{
    beginRefresh();
    // Both kinds are read before anything is shown, so a failure in either read leaves both grids
    // unchanged.
    const QVector<DayTotal> income = dailyTotals(m_db, view.filter, EntryKind::Income);
    const QVector<DayTotal> expense = dailyTotals(m_db, view.filter, EntryKind::Expense);
    showTotals(view, income, expense);
}

void DailyTab::beginRefresh()
{
    m_summary->setVisible(false);
}

void DailyTab::showTotals(const PeriodView &view, const QVector<DayTotal> &income,
                          const QVector<DayTotal> &expense)
{
    m_income->setRows(income);
    m_expense->setRows(expense);
    // Refitting is needed after each change of rows, because the widths depend on the row count
    // and on the largest total.
    fitColumns(m_incomeGrid);
    fitColumns(m_expenseGrid);
    // For a single day no summary is shown, and the summary stays as beginRefresh left it.
    if (view.filter.mode != PeriodFilter::Mode::Day) {
        m_summary->setText(summarize(income, expense).text());
        m_summary->setVisible(true);
    }
    m_header->setText(view.text + QStringLiteral("收支记录"));
}
