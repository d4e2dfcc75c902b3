#pragma once

#include "ledger/categorystats.h"
#include "report/spreadsheetwriter.h"

#include <QAbstractTableModel>
#include <QDialog>

class BusyPanel;
class QTableView;
class QToolButton;
struct Session;

// The entries of one item: date, name (hidden), amount, remark.
class CategoryDetailModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column { DateColumn, NameColumn, AmountColumn, RemarkColumn, ColumnCount };

    explicit CategoryDetailModel(const QVector<CategoryDetailRow> &rows, QObject *parent = nullptr);
    const QVector<CategoryDetailRow> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QVector<CategoryDetailRow> m_rows;
};

// The category detail window: an item's entries in the period, exportable to a spreadsheet.
// The caller sets the caption (item name + " 明细"), which also names the exported file.
class TForm_fLmx final : public QDialog
{
    Q_OBJECT
public:
    // The account's name goes into the export file's name.
    TForm_fLmx(const Session &session, const QVector<CategoryDetailRow> &rows, QWidget *parent = nullptr);

    // export/<account>_<caption>.xlsx in the data root, made safe as one file name.
    QString exportFilePath() const;

public slots:
    // "导出到excel": writes the visible columns under the caption as header line.
    void onExportClicked();
    // "关闭"
    void onCloseClicked();

private:
    void createWidgets(const QVector<CategoryDetailRow> &rows);
    SpreadsheetTable exportTable() const;

    const Session &m_session;
    QToolButton *m_exportButton = nullptr;
    QToolButton *m_closeButton = nullptr;
    QTableView *m_grid = nullptr;
    int m_columnsWidth = 0; // the visible columns with the frame and a scroll bar
    CategoryDetailModel *m_model = nullptr;
    BusyPanel *m_busy = nullptr;
};
