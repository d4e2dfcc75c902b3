#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <optional>

// The text pieces of bank and payment bills: how their bytes decode, how CSV splits into
// records, and how their amounts and dates read. Pure text work, no database.

enum class BillEncoding { Utf8, Utf8Bom, Gbk };

// "UTF-8", "UTF-8 (BOM)", "GBK": the names the import window shows.
QString billEncodingName(BillEncoding encoding);

struct DecodedBill
{
    QString text;
    BillEncoding encoding = BillEncoding::Utf8;
    QString error; // empty file, binary bytes; empty when the text is usable
};

// A byte order mark means UTF-8; bytes that are valid UTF-8 are read as UTF-8; anything
// else is read as GBK (what Chinese Windows programs and older bank exports write).
// A NUL byte or many control bytes mark a binary file, which is refused.
DecodedBill decodeBillBytes(const QByteArray &bytes);

// One record of a CSV text: its cells (surrounding blanks removed) and the line it begins on.
// The cells are kept one after another in one text, which takes a third of the room of a list
// of strings in a bill of half a million rows.
struct CsvRecord
{
    int line = 0; // 1-based

    static CsvRecord fromCells(int line, const QStringList &cells);
    qsizetype size() const { return m_ends.size(); }
    QStringView cellView(qsizetype index) const;
    // The cell's text; empty for a cell the record does not have.
    QString cell(qsizetype index) const { return cellView(index).toString(); }
    QStringList cells() const;
    // All cells and where each ends: what tells two records apart.
    const QString &text() const { return m_text; }
    const QVector<int> &ends() const { return m_ends; }

private:
    QString m_text;
    QVector<int> m_ends;
};

// Splits CSV text into records. Quoted cells may hold commas, doubled quotes and line breaks;
// a quote left open at the end closes there. `stop`, when given, is asked every few thousand
// records whether to stop early (a cancelled load); the records read so far are returned.
QVector<CsvRecord> splitCsv(const QString &text, const std::function<bool(qsizetype done)> &stop = {});

// A bill amount in signed cents: "¥1,234.50", "￥12", "1234.5", "-12.00", "+3", "(12.00)",
// "12.00元". Refused with a reason: empty text, letters, misplaced grouping commas, more
// than two non-zero decimals, or more than 13 integer digits.
struct BillAmount
{
    std::optional<qint64> cents;
    QString reason;
};
BillAmount parseBillAmount(const QString &text);

// The date of a bill cell: "2026-12-01 08:30:00", "2026/12/1", "2026.12.1", "2026年12月1日",
// "20261201" and "20261201083000[+8:CST]" (an OFX date). An invalid date when it does not
// parse or lies outside the years 1900 to 9999.
QDate parseBillDate(const QString &text);

// A QIF date: month first ("12/01/2026", "12/1'26", "12-1-26"; a two-digit year is 20xx
// after an apostrophe or below 70, else 19xx), or a year first ("2026-12-01").
QDate parseQifDate(const QString &text);

// Quotes a cell for CSV when it holds a comma, a quote or a line break.
QString csvCell(const QString &text);
