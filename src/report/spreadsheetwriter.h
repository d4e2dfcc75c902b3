#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

// One table for a spreadsheet file: a header line, the column captions, the rows.
struct SpreadsheetTable
{
    QString headerLine;
    QStringList captions;
    QVector<int> columnWidthsPx; // optional, per column
    QVector<int> moneyColumns;   // columns whose cells are plain amounts ("1234.50"), written
                                 // as numbers shown "￥#,##0.00"; other texts stay text
    QVector<QStringList> rows;
    // Further rows after `rows`, drawn one by one until it returns false, so that a long table
    // is written without being held whole.
    std::function<bool(QStringList *row)> nextRow;
};

// Writes an .xlsx file: sheet "Sheet 1", the header line in the first row, the captions in
// bold in the second, then the rows; page footer "Page &P of &N". The file is written under
// a temporary name in the target's folder and renamed over the target only when complete, so
// a failure leaves no partial file. False with *error set when it cannot be written.
bool writeSpreadsheet(const QString &path, const SpreadsheetTable &table, QString *error = nullptr);

// "2007-5-3 ": the date form of exported cells, with its trailing blank.
QString exportDateText(const QDate &date);
