/*
 * Runs the report tab: a choice between the expense and income reports, print and
 * spreadsheet-export buttons, and a preview of the prepared report. A new period arrives through
 * showPeriod or LoadRecordReport, which store the filter and period words and keep one outline per
 * kind. present then loads the chosen kind's template, fills its caption, prepares it with a line
 * source that reads the ledger as pages are painted, and readies the export header and file.
 * Switching kinds reuses a stored outline and reads the ledger only when that kind has none.
 * Printing and exporting use whatever present prepared last.
 */
#include "ui/reporttab.h"

#include "core/paths.h"
#include "core/privatefiles.h"
#include "core/settings.h"
#include "ledger/recordquery.h"
#include "report/spreadsheetwriter.h"
#include "ui/busypanel.h"
#include "ui/messages.h"
#include "ui/periodpanel.h"
#include "ui/reportpreview.h"
#include "ui/spreadsheetexport.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <memory>

namespace {

const QString ExpenseKindText = QStringLiteral("支出记录");
const QString IncomeKindText = QStringLiteral("收入记录");

} // namespace

ReportTab::ReportTab(Database &db, BusyPanel *busy, QWidget *parent) : QWidget(parent), m_db(db), m_busy(busy)
{
    createWidgets();
    layOut();
    connectSignals();
}

void ReportTab::createWidgets()
{
    const auto button = [this](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    m_expenseButton = new QRadioButton(QStringLiteral("支出报表"), this);
    m_expenseButton->setObjectName(QStringLiteral("tefxRadioButton1"));
    // Expense starts checked, so the first report of a period is the expense one.
    m_expenseButton->setChecked(true);
    m_incomeButton = new QRadioButton(QStringLiteral("收入报表"), this);
    m_incomeButton->setObjectName(QStringLiteral("tefxRadioButton2"));
    m_printButton = button("Btn_print", QStringLiteral("打印"));
    m_excelButton = button("btn_eExcel", QStringLiteral("导出到excel"));
    // The word and PDF exports are not offered.
    m_wordButton = button("btn_eWord", QStringLiteral("导出到word"));
    m_wordButton->hide();
    m_pdfButton = button("btn_ePdf", QStringLiteral("导出到Pdf"));
    m_pdfButton->hide();
    m_preview = new ReportPreview(this);
    m_preview->setObjectName(QStringLiteral("frxPreview1"));
}

void ReportTab::layOut()
{
    auto *panel = new QVBoxLayout;
    panel->setContentsMargins(8, 8, 8, 8);
    for (QWidget *w : std::initializer_list<QWidget *>{m_expenseButton, m_incomeButton, m_printButton,
                                                       m_excelButton, m_wordButton, m_pdfButton})
        panel->addWidget(w);
    panel->addStretch(1);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(panel);
    layout->addWidget(m_preview, 1);
}

void ReportTab::connectSignals()
{
    connect(m_expenseButton, &QRadioButton::clicked, this, &ReportTab::kindChosen);
    connect(m_incomeButton, &QRadioButton::clicked, this, &ReportTab::kindChosen);
    connect(m_printButton, &QPushButton::clicked, this, &ReportTab::onPrintClicked);
    connect(m_excelButton, &QPushButton::clicked, this, &ReportTab::onExportClicked);
}

void ReportTab::kindChosen()
{
    // Before any period has arrived there is no filter to load, so a kind click does nothing.
    if (!m_loaded)
        return;
    // An outline already held for this kind is reused; otherwise only this kind is read from the
    // ledger.
    if (m_outlines[m_expenseButton->isChecked() ? ExpenseShape : IncomeShape])
        present();
    else
        guarded([this] { LoadRecordReport(m_filter, m_periodText); });
}

void ReportTab::showPeriod(const PeriodView &view)
{
    LoadRecordReport(view.filter, view.text);
}

void ReportTab::showPeriod(const PeriodView &view, const RecordOutline &income, const RecordOutline &expense)
{
    // Both outlines arrive ready, so switching kinds later needs no ledger read.
    m_loaded = true;
    m_filter = view.filter;
    m_periodText = view.text;
    m_outlines[IncomeShape] = income;
    m_outlines[ExpenseShape] = expense;
    present();
}

void ReportTab::LoadRecordReport(const PeriodFilter &filter, const QString &periodText)
{
    m_loaded = true;
    m_filter = filter;
    m_periodText = periodText;
    const bool expense = m_expenseButton->isChecked();
    // Both outlines are dropped so that a kind switch can never show an outline from an earlier
    // period.
    m_outlines[IncomeShape].reset();
    m_outlines[ExpenseShape].reset();
    m_outlines[expense ? ExpenseShape : IncomeShape] =
        LoadRecordOutline(m_db, filter, expense ? EntryKind::Expense : EntryKind::Income);
    present();
}

// Shows the report of the chosen kind from its shape; its lines are read as its pages are painted.
void ReportTab::present()
{
    const bool expense = m_expenseButton->isChecked();
    m_kind = expense ? EntryKind::Expense : EntryKind::Income;
    m_recordKindText = expense ? ExpenseKindText : IncomeKindText;
    const QString title = m_periodText + m_recordKindText;

    // A missing or unreadable template leaves the report empty, without a message.
    m_report.load(GetAppDir() +
                  (expense ? QStringLiteral("db/report/rep1.xml") : QStringLiteral("db/report/rep2.xml")));
    // The filter's mode goes into the template as its integer value.
    m_report.setObjectText(QStringLiteral("Mtype10"), QString::number(int(m_filter.mode)));
    m_report.setObjectText(QStringLiteral("report_caption"), title);
    // This dereference needs the checked kind's outline to be set; showPeriod, LoadRecordReport
    // and kindChosen each make sure of it before calling present.
    const RecordOutline &outline = *m_outlines[expense ? ExpenseShape : IncomeShape];
    m_report.prepare(outline, std::make_shared<LedgerRecordLines>(m_db, m_filter, m_kind, outline));
    m_preview->showReport(&m_report);

    prepareExport(title, m_periodText);
}

void ReportTab::prepareExport(const QString &title, const QString &periodText)
{
    const QString folder = GetAppDir() + QStringLiteral("export");
    QString error;
    if (!ensureFolder(folder, &error)) {
        // The export keeps the header and file of the last call that could prepare them.
        ShowUnhandledError(
            QStringLiteral("无法创建文件夹 %1\r%2").arg(QDir::toNativeSeparators(folder), error));
        return;
    }
    m_exportHeader = title;
    // The period words are the whole name.
    m_exportPath = ::exportFilePath(periodText);
}

void ReportTab::onPrintClicked()
{
    if (AskQuestion(QStringLiteral("\r\r真的要打印吗?")) == 2)
        return;
    std::unique_ptr<QPrinter> printer;
    // A non-empty PDF setting sends the output to that file instead of the default printer.
    const QString pdfFile = AppSettings::printToPdfFile();
    if (!pdfFile.isEmpty()) {
        printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(pdfFile);
    } else {
        const QPrinterInfo defaultPrinter = QPrinterInfo::defaultPrinter();
        if (defaultPrinter.isNull()) {
            ShowWarning(QStringLiteral("\r\r没有可用的默认打印机,无法打印。"));
            return;
        }
        printer = std::make_unique<QPrinter>(defaultPrinter, QPrinter::HighResolution);
    }
    printer->setDocName(m_periodText + m_recordKindText);
    // The report places everything itself: the whole sheet is its to paint on.
    printer->setFullPage(true);

    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool printed = m_report.printTo(printer.get());
    printer.reset(); // the PDF file is complete once its printer is gone
    if (!pdfFile.isEmpty())
        restrictToOwner(pdfFile);
    // The cursor is restored before any failure message, so the warning does not appear under a
    // wait cursor.
    QApplication::restoreOverrideCursor();
    if (!printed)
        ShowWarning(QStringLiteral("\r\r打印失败。"));
}

SpreadsheetTable ReportTab::exportTable() const
{
    SpreadsheetTable table;
    table.headerLine = m_exportHeader;
    table.captions = {QStringLiteral("日期"), QStringLiteral("名称"), QStringLiteral("金额"),
                      QStringLiteral("备注")};
    table.columnWidthsPx = {120, 100, 60, 180};
    table.moneyColumns = {2};
    // The lines go from the ledger to the file one by one, as the writer asks for them; none is
    // kept. A failure to read them ends the export with its reason.
    auto cursor = std::make_shared<std::optional<RecordLineCursor>>();
    // The filter and kind are copied, so a later period change does not alter an export already
    // running. The database is held by reference, and the cursor is shared so every copy of the
    // function continues the same read.
    table.nextRow = [cursor, &db = m_db, filter = m_filter, kind = m_kind](QStringList *row) {
        // The cursor opens on the first row request, not when the table is built.
        if (!*cursor)
            cursor->emplace(db, filter, kind);
        RecordLine line;
        if (!(*cursor)->next(&line))
            return false;
        *row = QStringList{exportDateText(line.mdate), line.sname, line.je.toFixed2(), line.bz};
        return true;
    };
    return table;
}

void ReportTab::onExportClicked()
{
    // The path is passed as it stands now, while the table is built only when exportSpreadsheet
    // calls the lambda.
    exportSpreadsheet(
        m_exportPath, [this] { return exportTable(); }, m_busy, QStringLiteral("正在整理数据..."));
}
