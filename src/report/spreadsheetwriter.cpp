/*
 * Writes a SpreadsheetTable to an .xlsx file through libxlsxwriter, and formats export dates.
 * writeSpreadsheet reserves a hidden temporary name beside the target and lets writeCells fill one
 * worksheet there. It then closes the workbook and only after that renames the result over the
 * target. writeCells lays the table out as the header line, the bold captions, the fixed rows and
 * then any rows pulled from nextRow. One success flag runs through all of it, so the first failed
 * call stops every later write.
 */
#include "report/spreadsheetwriter.h"

#include "core/dates.h"
#include "core/privatefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

namespace {

// Stores the message only when the caller asked for one, and returns false so that each failure
// path is a single return.
bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

bool writeCells(lxw_workbook *book, const SpreadsheetTable &table)
{
    lxw_worksheet *sheet = workbook_add_worksheet(book, "Sheet 1");
    lxw_format *bold = workbook_add_format(book);
    lxw_format *money = workbook_add_format(book);
    if (!sheet || !bold || !money)
        return false;
    format_set_bold(bold);
    format_set_num_format(money, "\xEF\xBF\xA5#,##0.00"); // the full-width yuan sign
    // Every later step is chained on ok with &&, so after the first failing call no more cells are
    // written and writeCells returns false.
    bool ok = worksheet_set_footer(sheet, "&CPage &P of &N") == LXW_NO_ERROR;
    for (int c = 0; c < table.columnWidthsPx.size(); ++c)
        ok = ok && worksheet_set_column_pixels(sheet, lxw_col_t(c), lxw_col_t(c),
                                               uint32_t(table.columnWidthsPx[c]), nullptr) == LXW_NO_ERROR;
    if (!table.headerLine.isEmpty())
        ok = ok && worksheet_write_string(sheet, 0, 0, table.headerLine.toUtf8().constData(), nullptr) ==
                       LXW_NO_ERROR;
    for (int c = 0; c < table.captions.size(); ++c)
        ok = ok && worksheet_write_string(sheet, 1, lxw_col_t(c), table.captions[c].toUtf8().constData(),
                                          bold) == LXW_NO_ERROR;
    const auto writeRow = [&](lxw_row_t row, const QStringList &cells) {
        for (int c = 0; ok && c < cells.size(); ++c) {
            bool number = false;
            const double value = table.moneyColumns.contains(c) ? cells[c].toDouble(&number) : 0.0;
            if (number)
                ok = worksheet_write_number(sheet, row, lxw_col_t(c), value, money) == LXW_NO_ERROR;
            else if (!cells[c].isEmpty())
                ok = worksheet_write_string(sheet, row, lxw_col_t(c), cells[c].toUtf8().constData(),
                                            nullptr) == LXW_NO_ERROR;
        }
    };
    // Data starts at the third row even when the header line is empty, which leaves the first row
    // blank.
    lxw_row_t row = 2;
    for (int r = 0; ok && r < table.rows.size(); ++r)
        writeRow(row++, table.rows[r]);
    QStringList cells;
    // ok is tested before nextRow is called, so a failed write stops drawing rows from the source.
    while (ok && table.nextRow && table.nextRow(&cells))
        writeRow(row++, cells);
    return ok;
}

} // namespace

bool writeSpreadsheet(const QString &path, const SpreadsheetTable &table, QString *error)
{
    const QFileInfo target(path);
    if (target.isDir())
        return fail(error, QStringLiteral("%1 is a folder").arg(path));
    // The temporary file reserves a unique name beside the target; the writer then fills it.
    QTemporaryFile temporary(
        target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    // Opening creates the file and so reserves the name; it is closed again at once so that the
    // workbook can open it by name.
    if (!temporary.open())
        return fail(
            error,
            QStringLiteral("cannot write in %1: %2").arg(target.absolutePath(), temporary.errorString()));
    temporary.close();
    const QByteArray temporaryName = QFile::encodeName(temporary.fileName());

    lxw_workbook *book = workbook_new(temporaryName.constData());
    if (!book)
        return fail(error, QStringLiteral("cannot create the workbook"));
    bool cellsWritten = false;
    QString rowError;
    try {
        cellsWritten = writeCells(book, table);
    } catch (const std::exception &e) {
        // The rows could not be drawn (the ledger failed while they were read).
        rowError = QString::fromUtf8(e.what());
    }
    // The workbook is closed before any result is judged, so it is freed on every path, including
    // a row source that threw.
    const lxw_error closed = workbook_close(book); // also frees the workbook
    // Errors are reported in order of cause: a thrown row error first, then a failed cell write,
    // then a failed close.
    if (!rowError.isEmpty())
        return fail(error, rowError);
    if (!cellsWritten)
        return fail(error, QStringLiteral("cannot write the cells"));
    if (closed != LXW_NO_ERROR)
        return fail(error, QString::fromUtf8(lxw_strerror(closed)));

    // Exports hold the account's entries: they are the user's alone, like the ledger.
    restrictToOwner(temporary.fileName());
    // rename() replaces an existing target in one step; QFile::rename would refuse.
    if (std::rename(temporaryName.constData(), QFile::encodeName(target.absoluteFilePath()).constData()) != 0)
        return fail(
            error,
            QStringLiteral("cannot replace %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    // Auto-removal stays on for every failure return above, so the QTemporaryFile destructor
    // deletes the unfinished file. Only after a successful rename is the file kept.
    temporary.setAutoRemove(false);
    return true;
}

QString exportDateText(const QDate &date)
{
    return dateYmdPlain(date) + QLatin1Char(' ');
}
