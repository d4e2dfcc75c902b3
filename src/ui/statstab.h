#pragma once

#include "ledger/categorystats.h"
#include "ledger/period.h"

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <QWidget>

class Database;
class QLabel;
class QTableView;
struct PeriodView;
struct Session;

// The rows of one statistics grid: number, item name, sum, share bar, share in per cent.
class CategoryStatsModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { NumberColumn, NameColumn, AmountColumn, BarColumn, PercentColumn, ColumnCount };
    enum Role { ShareRole = Qt::UserRole + 1, XmidRole };

    // The captions name the kind.
    explicit CategoryStatsModel(EntryKind kind, QObject *parent = nullptr);

    void setRows(const QVector<CategoryRow> &rows);
    const QVector<CategoryRow> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // "#,##0.000%": three decimals, thousands separators, a literal percent sign.
    static QString percentText(double share);

private:
    EntryKind m_kind;
    QVector<CategoryRow> m_rows;
};

// Paints the share as a horizontal bar on a scale of 0 to 100: grey border, solid fill, no
// text; the empty frame is drawn also for a share of 0.
class ShareBarDelegate final : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};

// The tab "分类统计信息": per-item totals of the period with their shares, and the detail
// window of one item on double-click.
class StatsTab final : public QWidget
{
    Q_OBJECT
public:
    StatsTab(Database &db, const Session &session, QWidget *parent = nullptr);
    // The header (the same words as the daily view's) and the statistics of the stored filter.
    void showPeriod(const PeriodView &view);
    // Reads the totals and the per-item rows of the period; a database failure propagates to
    // the caller (the main refresh), and the grids keep what they showed before.
    void ShowCategoryStats(const PeriodFilter &filter);
    // The parts of showPeriod with the figures read elsewhere (the main refresh reads them off
    // the window's thread): the header, then the totals and rows.
    void showHeader(const PeriodView &view);
    void showStats(const PeriodFilter &filter, const CategoryTotals &totals,
                   const QVector<CategoryRow> &income, const QVector<CategoryRow> &expense);

    CategoryStatsModel *incomeModel() const { return m_incomeModel; }
    CategoryStatsModel *expenseModel() const { return m_expenseModel; }

public slots:
    // Open the detail of the grid's selected item; nothing happens on an empty grid.
    void openIncomeDetail();
    void openExpenseDetail();

private:
    QWidget *createSide(EntryKind kind);
    void fitColumns(QTableView *grid);
    void stretchNameColumn(QTableView *grid);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void openDetail(EntryKind kind);

    Database &m_db;
    const Session &m_session;
    QLabel *m_header = nullptr;
    QTableView *m_incomeGrid = nullptr;
    QTableView *m_expenseGrid = nullptr;
    QLabel *m_incomeTotal = nullptr;
    QLabel *m_expenseTotal = nullptr;
    CategoryStatsModel *m_incomeModel = nullptr;
    CategoryStatsModel *m_expenseModel = nullptr;
    PeriodFilter m_filter; // the period the grids show, for the detail window
};
