/*
 * Shows a period's per-item income and expense totals in two grids side by side, each with a sum
 * label below it. Double-clicking a row opens that item's detail window. Each grid has its own
 * CategoryStatsModel, and ShareBarDelegate draws the bar column from the model's ShareRole.
 * ShowCategoryStats reads all the figures and hands them to showStats, which also stores the
 * filter that the detail window queries later. After every fill and every viewport resize the
 * columns are refitted, and the name column takes up the width left over.
 */
#include "ui/statstab.h"

#include "ui/categorydetail.h"
#include "ui/layoutrules.h"
#include "ui/messages.h"
#include "ui/moneycell.h"
#include "ui/periodpanel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QTableView>

CategoryStatsModel::CategoryStatsModel(EntryKind kind, QObject *parent)
    : QAbstractTableModel(parent), m_kind(kind)
{
}

void CategoryStatsModel::setRows(const QVector<CategoryRow> &rows)
{
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

int CategoryStatsModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: only the invisible root has rows and columns.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int CategoryStatsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString CategoryStatsModel::percentText(double share)
{
    QLocale locale(QLocale::C);
    locale.setNumberOptions(QLocale::DefaultNumberOptions); // C omits grouping unless told
    // Three decimals with grouping: a share of 1234.5 gives "1,234.500%", and 12.3456 gives
    // "12.346%".
    return locale.toString(share, 'f', 3) + QLatin1Char('%');
}

QVariant CategoryStatsModel::data(const QModelIndex &index, int role) const
{
    // An invalid or out-of-range index yields no data.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const CategoryRow &row = m_rows.at(index.row());
    // These two roles answer for every column, so the bar delegate and other readers can take them
    // from any cell of the row.
    if (role == ShareRole)
        return row.share;
    if (role == XmidRole)
        return row.xmid;
    const int column = index.column();
    if (role == Qt::DisplayRole) {
        switch (column) {
        case NumberColumn:
            // Numbers are 1-based positions in the current rows, not ids.
            return index.row() + 1;
        case NameColumn:
            return row.sname;
        case AmountColumn:
            return row.zje.toGroupedYuan();
        case PercentColumn:
            return percentText(row.share);
        default:
            return {}; // the bar carries no text
        }
    }
    // Every other role of the amount column is answered by moneyCellStyle.
    if (column == AmountColumn)
        return moneyCellStyle(role);
    if (role == Qt::TextAlignmentRole && column == PercentColumn)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant CategoryStatsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    const bool income = m_kind == EntryKind::Income;
    switch (section) {
    case NumberColumn:
        return QStringLiteral("编号");
    case NameColumn:
        return income ? QStringLiteral("收入项目名称") : QStringLiteral("支出项目名称");
    case AmountColumn:
        return income ? QStringLiteral("收入金额") : QStringLiteral("支出金额");
    case BarColumn:
        return QStringLiteral("图例");
    case PercentColumn:
        return QStringLiteral("占百分比(%)");
    default:
        return {};
    }
}

void ShareBarDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    // The base paint goes first, so the bar is drawn over the background and the selection
    // highlight.
    QStyledItemDelegate::paint(painter, option, index); // background and selection
    // Clamped to 0–100: a share above 100 fills the whole frame, and a negative share fills
    // nothing.
    const double share = qBound(0.0, index.data(CategoryStatsModel::ShareRole).toDouble(), 100.0);
    // The frame is inset 3 pixels at the top and left and 4 at the right and bottom; a cell too
    // small for that gets only the base paint.
    const QRect frame = option.rect.adjusted(3, 3, -4, -4);
    if (frame.width() <= 0 || frame.height() <= 0)
        return;
    painter->save();
    // Rounded to the nearest pixel: a 63-pixel frame at 50% fills int(31.5 + 0.5) = 32 pixels.
    const int filled = int(frame.width() * share / 100.0 + 0.5);
    if (filled > 0)
        painter->fillRect(QRect(frame.left(), frame.top(), filled, frame.height() + 1), QColor(0, 120, 215));
    painter->setPen(QColor(Qt::gray));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(frame);
    painter->restore();
}

StatsTab::StatsTab(Database &db, const Session &session, QWidget *parent)
    : QWidget(parent), m_db(db), m_session(session)
{
    setObjectName(QStringLiteral("TabSheet2"));
    // The tab owns the models, and createSide hands them to the grids, so they must exist before
    // the sides are built.
    m_incomeModel = new CategoryStatsModel(EntryKind::Income, this);
    m_expenseModel = new CategoryStatsModel(EntryKind::Expense, this);

    m_header = new QLabel(this);
    m_header->setObjectName(QStringLiteral("TePanel2"));
    m_header->setAlignment(Qt::AlignCenter);
    m_header->setFrameShape(QFrame::Panel);

    auto *sides = new QHBoxLayout;
    sides->addWidget(createSide(EntryKind::Income), 1);
    sides->addWidget(createSide(EntryKind::Expense), 1);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_header);
    layout->addLayout(sides, 1);

    // The totals read zero until the first showStats.
    m_incomeTotal->setText(QStringLiteral("收入总额:") + Money().toYuan());
    m_expenseTotal->setText(QStringLiteral("支出总额:") + Money().toYuan());
}

QWidget *StatsTab::createSide(EntryKind kind)
{
    const bool income = kind == EntryKind::Income;
    auto *side = new QWidget(this);
    auto *grid = new QTableView(side);
    grid->setObjectName(income ? QStringLiteral("NextDBGrid3") : QStringLiteral("NextDBGrid4"));
    grid->setModel(income ? m_incomeModel : m_expenseModel);
    // The grid owns the delegate, which is set for the bar column only.
    grid->setItemDelegateForColumn(CategoryStatsModel::BarColumn, new ShareBarDelegate(grid));
    grid->setToolTip(QStringLiteral("鼠标双击某项可以查看分类明细"));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(22);
    // The figures keep their widths; the name column takes the room they leave, at least its
    // caption's width (a long name is elided, in full as the tooltip).
    grid->setColumnWidth(CategoryStatsModel::BarColumn, 70);
    // The tab filters each grid's viewport so eventFilter can stretch the name column again after
    // a resize.
    grid->viewport()->installEventFilter(this);
    showFullTextTips(grid);
    // Fitted once while still empty, so the grid gets its minimum width before any data arrives.
    fitColumns(grid);
    if (income)
        connect(grid, &QTableView::doubleClicked, this, &StatsTab::openIncomeDetail);
    else
        connect(grid, &QTableView::doubleClicked, this, &StatsTab::openExpenseDetail);

    auto *total = new QLabel(side);
    total->setObjectName(income ? QStringLiteral("TePanel4") : QStringLiteral("TePanel5"));
    total->setFrameShape(QFrame::Panel);
    (income ? m_incomeGrid : m_expenseGrid) = grid;
    (income ? m_incomeTotal : m_expenseTotal) = total;

    auto *layout = new QVBoxLayout(side);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grid, 1);
    layout->addWidget(total);
    return side;
}

void StatsTab::showPeriod(const PeriodView &view)
{
    showHeader(view);
    ShowCategoryStats(view.filter);
}

void StatsTab::showHeader(const PeriodView &view)
{
    m_header->setText(view.text + QStringLiteral("收支记录"));
}

void StatsTab::ShowCategoryStats(const PeriodFilter &filter)
{
    // Everything is read before anything is shown, so a failure leaves the tab as it was.
    const CategoryTotals totals = categoryTotals(m_db, filter);
    // Both kinds are read with their own total taken from the same totals.
    const QVector<CategoryRow> income = categoryStats(m_db, filter, EntryKind::Income, totals.income);
    const QVector<CategoryRow> expense = categoryStats(m_db, filter, EntryKind::Expense, totals.expense);
    showStats(filter, totals, income, expense);
}

void StatsTab::showStats(const PeriodFilter &filter, const CategoryTotals &totals,
                         const QVector<CategoryRow> &income, const QVector<CategoryRow> &expense)
{
    // The filter is stored together with the figures, so the detail window always queries the
    // period now shown.
    m_filter = filter;
    m_incomeTotal->setText(QStringLiteral("收入总额:") + totals.income.toYuan());
    m_expenseTotal->setText(QStringLiteral("支出总额:") + totals.expense.toYuan());
    m_incomeModel->setRows(income);
    m_expenseModel->setRows(expense);
    // Refitting after the reset is needed because the column widths depend on the rows just set.
    fitColumns(m_incomeGrid);
    fitColumns(m_expenseGrid);
}

// Each figure column holds its widest possible value: the largest amount of an entry, a share
// of 100%, a row number of four digits; the grid is never narrower than these and the name
// column's caption. A larger sum or share shown widens its column further, and the grid then
// scrolls sideways.
void StatsTab::fitColumns(QTableView *grid)
{
    // The cast holds because createSide gives every grid a CategoryStatsModel.
    const auto *model = static_cast<const CategoryStatsModel *>(grid->model());
    qint64 largest = 0;
    double largestShare = 0;
    for (const CategoryRow &row : model->rows()) {
        // Absolute values, so a negative sum or share is sized like its positive counterpart.
        largest = qMax(largest, qAbs(row.zje.cents()));
        largestShare = qMax(largestShare, qAbs(row.share));
    }
    const QFont font = grid->font();
    const QFontMetrics metrics(font);
    QFont bold = font;
    bold.setBold(true);
    const QFontMetrics boldMetrics(bold);
    const auto percent = [&](double share) {
        // The share is negated so the sample includes a minus sign and never underestimates the
        // width.
        return withWidestDigits(CategoryStatsModel::percentText(-share), metrics);
    };
    // The minimum sums the frame and scroll bar, the name caption's size hint, the bar column's
    // 70, and the widths fitColumn returns for the worst-case samples. The calls below then refit
    // each figure column to the rows now shown.
    grid->setMinimumWidth(
        frameAndScrollBarWidth(grid) +
        grid->horizontalHeader()->sectionSizeHint(CategoryStatsModel::NameColumn) +
        grid->columnWidth(CategoryStatsModel::BarColumn) +
        fitColumn(grid, CategoryStatsModel::NumberColumn, font,
                  {withWidestDigits(QStringLiteral("0000"), metrics)}) +
        fitColumn(grid, CategoryStatsModel::AmountColumn, bold, {widestGroupedAmount(boldMetrics)}) +
        fitColumn(grid, CategoryStatsModel::PercentColumn, font, {percent(100)}));
    // The sample has as many widest digits as the row count: 12 rows measure two digits. The
    // four-digit width just set is passed as the further argument.
    fitColumn(grid, CategoryStatsModel::NumberColumn, font,
              {withWidestDigits(QString::number(model->rowCount()), metrics)},
              grid->columnWidth(CategoryStatsModel::NumberColumn));
    fitColumn(grid, CategoryStatsModel::AmountColumn, bold, {widestGroupedAmount(boldMetrics, largest)});
    // The sample is at least 100%, so this column never measures less than "-100.000%".
    fitColumn(grid, CategoryStatsModel::PercentColumn, font, {percent(qMax(100.0, largestShare))});
    // This runs last because it depends on the widths of all the other columns.
    stretchNameColumn(grid);
}

void StatsTab::stretchNameColumn(QTableView *grid)
{
    // The name column takes the viewport's remaining width but never less than its caption's hint:
    // a viewport of 500 with others of 320 gives 180, unless the caption needs more.
    int others = 0;
    for (int column = 0; column < CategoryStatsModel::ColumnCount; ++column) {
        if (column != CategoryStatsModel::NameColumn)
            others += grid->columnWidth(column);
    }
    grid->setColumnWidth(CategoryStatsModel::NameColumn,
                         qMax(grid->horizontalHeader()->sectionSizeHint(CategoryStatsModel::NameColumn),
                              grid->viewport()->width() - others));
}

bool StatsTab::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Resize) {
        for (QTableView *grid : {m_incomeGrid, m_expenseGrid}) {
            if (grid && watched == grid->viewport())
                stretchNameColumn(grid);
        }
    }
    // The event is always passed on, so the viewport still handles its resize.
    return QWidget::eventFilter(watched, event);
}

void StatsTab::openIncomeDetail()
{
    openDetail(EntryKind::Income);
}

void StatsTab::openExpenseDetail()
{
    openDetail(EntryKind::Expense);
}

// The index that doubleClicked carries is ignored; the item is taken from the grid's current row.
void StatsTab::openDetail(EntryKind kind)
{
    const CategoryStatsModel *model = kind == EntryKind::Income ? m_incomeModel : m_expenseModel;
    const QTableView *grid = kind == EntryKind::Income ? m_incomeGrid : m_expenseGrid;
    if (model->rowCount() == 0)
        return;
    // A filled grid always has a current item; before any click that is the first row.
    const int current = grid->currentIndex().row();
    // Any out-of-range current row falls back to the first row.
    const CategoryRow item = model->rows().at(current >= 0 && current < model->rowCount() ? current : 0);

    QVector<CategoryDetailRow> rows;
    // When the read does not succeed, no window opens.
    if (!guarded([&] { rows = categoryDetail(m_db, m_filter, kind, item.xmid); }))
        return;
    // The window gets rows that are already read and is run modally over the tab's top-level
    // window.
    TForm_fLmx form(m_session, rows, window());
    form.setWindowTitle(item.sname + QStringLiteral(" 明细"));
    form.exec();
}
