#pragma once

#include "ledger/entrykind.h"
#include "ledger/period.h"
#include "ledger/recordlines.h"
#include "report/recordreport.h"
#include "report/spreadsheetwriter.h"

#include <QWidget>

#include <optional>

class BusyPanel;
class Database;
class QPushButton;
class QRadioButton;
class ReportPreview;
struct PeriodView;

// The tab "分析统计报表": the record report of the period with preview, print and export.
class ReportTab final : public QWidget
{
    Q_OBJECT
public:
    // `busy` shows while the export is written; it may be null.
    ReportTab(Database &db, BusyPanel *busy, QWidget *parent = nullptr);
    // The report of the stored filter under the period words, read here.
    void showPeriod(const PeriodView &view);
    // The same with the shapes of both reports already read (the main refresh reads them off
    // the window's thread): the kind buttons then switch without reading anything.
    void showPeriod(const PeriodView &view, const RecordOutline &income, const RecordOutline &expense);
    // Loads the chosen template, lays it out over the shape of the period's entries and shows
    // it; the lines are read as pages are painted. Prepares the spreadsheet export of the same
    // entries. A DbError of the query reaches the caller.
    void LoadRecordReport(const PeriodFilter &filter, const QString &periodText);
    // "支出记录" or "收入记录", set by the last LoadRecordReport.
    QString recordKindText() const { return m_recordKindText; }

    const RecordReport &report() const { return m_report; }
    // The export's header line and target, as the last LoadRecordReport prepared them.
    QString exportHeader() const { return m_exportHeader; }
    QString exportFilePath() const { return m_exportPath; }

public slots:
    void onPrintClicked();
    void onExportClicked();

private:
    void createWidgets();
    void layOut();
    void connectSignals();
    void kindChosen();
    void present();
    void prepareExport(const QString &title, const QString &periodText);
    SpreadsheetTable exportTable() const;

    Database &m_db;
    BusyPanel *m_busy;
    QRadioButton *m_expenseButton = nullptr;
    QRadioButton *m_incomeButton = nullptr;
    QPushButton *m_printButton = nullptr;
    QPushButton *m_excelButton = nullptr;
    QPushButton *m_wordButton = nullptr;
    QPushButton *m_pdfButton = nullptr;
    ReportPreview *m_preview = nullptr;

    RecordReport m_report;
    bool m_loaded = false; // LoadRecordReport ran: the radio buttons may re-run it
    PeriodFilter m_filter;
    EntryKind m_kind = EntryKind::Expense; // of the report shown
    // The shapes of the period's income and expense reports, as far as they were read.
    enum { IncomeShape, ExpenseShape };
    std::optional<RecordOutline> m_outlines[2];
    QString m_periodText;
    QString m_recordKindText = QStringLiteral("支出记录");
    QString m_exportHeader;
    QString m_exportPath;
};
