#pragma once

#include "ledger/dailytotals.h"

#include <QAbstractTableModel>
#include <QWidget>

class Database;
class QLabel;
class QTableView;
struct PeriodView;

// Daily totals of one kind: running number, date, amount.
class DailyTotalsModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    DailyTotalsModel(EntryKind kind, QObject *parent = nullptr);
    void setRows(QVector<DayTotal> rows);
    const QVector<DayTotal> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    EntryKind m_kind;
    QVector<DayTotal> m_rows;
};

// The tab "收入支出浏览": daily income and expense side by side, a header and a summary line.
class DailyTab final : public QWidget
{
    Q_OBJECT
public:
    DailyTab(Database &db, QWidget *parent = nullptr);

    // Reads the daily totals of the stored filter and shows them with the summary (not for a
    // day) and the header. A database failure propagates to the caller (the main refresh).
    void showPeriod(const PeriodView &view);
    // The first step of a refresh: the summary goes until the new totals are shown.
    void beginRefresh();
    // Shows daily totals read elsewhere (the main refresh reads them off the window's thread).
    void showTotals(const PeriodView &view, const QVector<DayTotal> &income,
                    const QVector<DayTotal> &expense);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

signals:
    // A day of the kind's grid was double-clicked; the date as "yyyy-MM-dd".
    void dayActivated(EntryKind kind, const QString &dateText);

private:
    QTableView *makeGrid(const QString &name, DailyTotalsModel *model);
    void fitColumns(QTableView *grid);
    Database &m_db;
    DailyTotalsModel *m_income;
    DailyTotalsModel *m_expense;
    QTableView *m_incomeGrid;
    QTableView *m_expenseGrid;
    QLabel *m_header;
    QLabel *m_summary;
};
