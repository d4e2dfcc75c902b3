/*
 * Shows one item's entries in a read-only table and exports them to a spreadsheet.
 * CategoryDetailModel keeps its own copy of the rows and serves them as date, name, amount and
 * remark. The dialog hides the name column, sizes the other columns to their content and fixes its
 * own size from that width. Export builds a SpreadsheetTable from the model's rows under the
 * window title and hands a lambda that builds it, with the busy panel, to exportSpreadsheet.
 */
#include "ui/categorydetail.h"

#include "core/dates.h"
#include "ledger/session.h"
#include "report/spreadsheetwriter.h"
#include "ui/busypanel.h"
#include "ui/layoutrules.h"
#include "ui/messages.h"
#include "ui/spreadsheetexport.h"

#include <QHeaderView>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

CategoryDetailModel::CategoryDetailModel(const QVector<CategoryDetailRow> &rows, QObject *parent)
    : QAbstractTableModel(parent), m_rows(rows)
{
}

int CategoryDetailModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int CategoryDetailModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant CategoryDetailModel::data(const QModelIndex &index, int role) const
{
    // A stale index past the end gives an empty variant, and so does any column past the remark.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const CategoryDetailRow &row = m_rows.at(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case DateColumn:
            return dateIso(row.mdate);
        case NameColumn:
            return row.sname;
        case AmountColumn:
            return row.je.toGroupedYuan();
        case RemarkColumn:
            return row.bz;
        default:
            return {};
        }
    }
    // Only the amount column is right-aligned so its digits line up.
    if (role == Qt::TextAlignmentRole && index.column() == AmountColumn)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant CategoryDetailModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case DateColumn:
        return QStringLiteral("日期");
    case NameColumn:
        return QStringLiteral("名称");
    case AmountColumn:
        return QStringLiteral("金额");
    case RemarkColumn:
        return QStringLiteral("备注");
    default:
        return {};
    }
}

TForm_fLmx::TForm_fLmx(const Session &session, const QVector<CategoryDetailRow> &rows, QWidget *parent)
    : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("Form_fLmx"));
    setWindowTitle(QStringLiteral("分类明细"));
    // Must run first, because it sets m_columnsWidth and creates m_busy, and both are used below.
    createWidgets(rows);
    // As wide as the columns need, and at least the design width.
    setFixedSize(qMax(520, m_columnsWidth), 400);
    // Centres the busy panel horizontally in the fixed width and keeps the y of 170: at width 520,
    // (520 - 200) / 2 gives x 160.
    m_busy->move((width() - m_busy->width()) / 2, m_busy->y());
}

void TForm_fLmx::createWidgets(const QVector<CategoryDetailRow> &rows)
{
    auto *toolbar = new QToolBar(this);
    m_exportButton = new QToolButton(toolbar);
    m_exportButton->setObjectName(QStringLiteral("btn_Add"));
    m_exportButton->setText(QStringLiteral("导出到excel"));
    m_exportButton->setToolTip(QStringLiteral("导出的excel"));
    m_closeButton = new QToolButton(toolbar);
    m_closeButton->setObjectName(QStringLiteral("btn3"));
    m_closeButton->setText(QStringLiteral("关闭"));
    m_closeButton->setToolTip(QStringLiteral("关闭"));
    toolbar->addWidget(m_exportButton);
    toolbar->addWidget(m_closeButton);
    connect(m_exportButton, &QToolButton::clicked, this, &TForm_fLmx::onExportClicked);
    connect(m_closeButton, &QToolButton::clicked, this, &TForm_fLmx::onCloseClicked);

    m_model = new CategoryDetailModel(rows, this);
    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("dbgrd1"));
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    // Hidden here and also left out of the export's captions.
    m_grid->setColumnHidden(CategoryDetailModel::NameColumn, true);
    // The amount column holds the largest amount of an entry; a long remark is elided, in
    // full as the tooltip.
    qint64 largest = 0;
    // Compares absolute cents so that a refund gets as much room as a payment of the same size:
    // -123456 and 99999 give 123456.
    for (const CategoryDetailRow &row : rows)
        largest = qMax(largest, qAbs(row.je.cents()));
    const QFontMetrics metrics(m_grid->font());
    // The three fitted widths, with 120, 100 and 246 passed for date, amount and remark, plus the
    // frame and a scroll bar, make the width the constructor compares with 520.
    m_columnsWidth = frameAndScrollBarWidth(m_grid) +
                     fitColumn(m_grid, CategoryDetailModel::DateColumn, m_grid->font(),
                               {withWidestDigits(QStringLiteral("0000-00-00"), metrics)}, 120) +
                     fitColumn(m_grid, CategoryDetailModel::AmountColumn, m_grid->font(),
                               {widestGroupedAmount(metrics, largest)}, 100) +
                     fitColumn(m_grid, CategoryDetailModel::RemarkColumn, m_grid->font(), {}, 246);
    // When the dialog is wider than the columns, the remark column takes what is left.
    m_grid->horizontalHeader()->setStretchLastSection(true);
    showFullTextTips(m_grid);

    // Shown over the grid while an export runs.
    m_busy = new BusyPanel(this);
    // Stays where it is placed, because the constructor centres it only once, after the width is
    // fixed.
    m_busy->setCentred(false);
    m_busy->setFrameShape(QFrame::Panel);
    m_busy->setAutoFillBackground(true);
    // Not added to the layout, so it floats over the grid at this absolute position.
    m_busy->setGeometry(160, 170, 200, 40);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar);
    layout->addWidget(m_grid, 1);
}

QString TForm_fLmx::exportFilePath() const
{
    // The caption holds the item's name, which may be any text.
    return ::exportFilePath(m_session.CurrentUserName + QLatin1Char('_') + windowTitle());
}

SpreadsheetTable TForm_fLmx::exportTable() const
{
    SpreadsheetTable table;
    // The caption serves as the sheet's header line and, through exportFilePath, as part of the
    // file name.
    table.headerLine = windowTitle();
    // The visible columns in grid order; the hidden name column stays out.
    table.captions = {QStringLiteral("日期"), QStringLiteral("金额"), QStringLiteral("备注")};
    table.columnWidthsPx = {120, 100, 246};
    // Index 1 counts among the three exported columns, the amount, and not the model's
    // AmountColumn.
    table.moneyColumns = {1};
    for (const CategoryDetailRow &row : m_model->rows())
        table.rows << QStringList{exportDateText(row.mdate), row.je.toFixed2(), row.bz};
    return table;
}

void TForm_fLmx::onExportClicked()
{
    // The lambda reads the model's rows only when exportSpreadsheet calls it.
    exportSpreadsheet(
        exportFilePath(), [this] { return exportTable(); }, m_busy, QStringLiteral("正在导出到excel..."));
}

void TForm_fLmx::onCloseClicked()
{
    reject();
}
