/*
 * Tests the spreadsheet export. exportDateText formats dates, and writeSpreadsheet turns a
 * SpreadsheetTable into an .xlsx file whose zip parts are read back with unzipped and searched as
 * text. sampleTable supplies a header line, four captions, column widths, one money column and two
 * rows: one with characters XML must escape, one with an empty remark. Other tests check that a
 * second write replaces the first file with owner-only permissions, and that an unwritable target
 * fails with an error text and leaves the folder as it was.
 */
#include "report/spreadsheetwriter.h"
#include "testledger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One part of an .xlsx file, as text; empty when it is not there.
QString zipPart(const QString &file, const QString &part)
{
    // Decoding as UTF-8 lets the non-ASCII texts inside the parts be matched with plain QString
    // searches.
    return QString::fromUtf8(unzipped(file, part));
}

SpreadsheetTable sampleTable()
{
    SpreadsheetTable table;
    table.headerLine = QStringLiteral("2007年5月份的支出记录");
    table.captions = {QStringLiteral("日期"), QStringLiteral("名称"), QStringLiteral("金额"),
                      QStringLiteral("备注")};
    // There is one width in pixels per caption; the test only checks that column 1 gets some
    // numeric width.
    table.columnWidthsPx = {120, 100, 60, 180};
    // Column index 2 holds the amounts, so its texts become numeric cells (1234.50 is stored as
    // 1234.5) instead of shared strings.
    table.moneyColumns = {2};
    // The first row carries &, < and > to show XML escaping; the second row's empty remark must
    // produce no D4 cell.
    table.rows = {
        {exportDateText(QDate(2007, 5, 3)), QStringLiteral("餐费"), QStringLiteral("1234.50"),
         QStringLiteral("午饭 & <茶>")},
        {exportDateText(QDate(2007, 5, 12)), QStringLiteral("交通"), QStringLiteral("0.05"), QString()},
    };
    return table;
}

} // namespace

class TestSpreadsheet final : public QObject
{
    Q_OBJECT

private slots:
    void exportDateHasNoLeadingZerosAndATrailingBlank_data();
    void exportDateHasNoLeadingZerosAndATrailingBlank();
    void writesHeaderCaptionsAndRows();
    void replacesAnExistingFile();
    void unwritableTarget_data();
    void unwritableTarget();
};

void TestSpreadsheet::exportDateHasNoLeadingZerosAndATrailingBlank_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("text");
    // Month and day lose their leading zeros and a blank follows the day, so 3 May 2007 gives
    // "2007-5-3 ".
    QTest::newRow("single digits") << QDate(2007, 5, 3) << "2007-5-3 ";
    QTest::newRow("double digits") << QDate(2008, 12, 31) << "2008-12-31 ";
    QTest::newRow("leap day") << QDate(2008, 2, 29) << "2008-2-29 ";
}

void TestSpreadsheet::exportDateHasNoLeadingZerosAndATrailingBlank()
{
    QFETCH(QDate, date);
    QFETCH(QString, text);
    QCOMPARE(exportDateText(date), text);
}

void TestSpreadsheet::writesHeaderCaptionsAndRows()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("2007年5月份的.xlsx"));
    QString error;
    QVERIFY2(writeSpreadsheet(path, sampleTable(), &error), qPrintable(error));
    // Only the target may be listed, so any temporary file used while writing must be gone.
    QCOMPARE(filesBelow(dir.path()), QStringList{QStringLiteral("2007年5月份的.xlsx")});

    const QString workbook = zipPart(path, QStringLiteral("xl/workbook.xml"));
    QVERIFY2(workbook.contains(QStringLiteral("<sheet name=\"Sheet 1\"")), qPrintable(workbook));

    // Shared strings in the order first written: header, captions, then the row texts.
    const QString shared = zipPart(path, QStringLiteral("xl/sharedStrings.xml"));
    QStringList strings;
    // The capture is the text between <t> and </t>, with optional attributes on the opening tag.
    // Entities stay as written, so the remark is compared in its &amp; form.
    const QRegularExpression item(QStringLiteral("<t(?: [^>]*)?>([^<]*)</t>"));
    for (auto it = item.globalMatch(shared); it.hasNext();)
        strings << it.next().captured(1);
    // There are ten strings: the header, four captions, then date, name and remark of each row.
    // Amounts are numbers and the empty remark adds nothing.
    QCOMPARE(strings, (QStringList{"2007年5月份的支出记录", "日期", "名称", "金额", "备注", "2007-5-3 ",
                                   "餐费", "午饭 &amp; &lt;茶&gt;", "2007-5-12 ", "交通"}));

    const QString sheet = zipPart(path, QStringLiteral("xl/worksheets/sheet1.xml"));
    QVERIFY2(sheet.contains(QStringLiteral("<oddFooter>&amp;CPage &amp;P of &amp;N</oddFooter>")),
             qPrintable(sheet));
    // Header in A1; the amounts are numbers, row 3 and 4 of column C.
    QVERIFY(sheet.contains(QRegularExpression(QStringLiteral("<c r=\"A1\"[^>]*t=\"s\"><v>0</v></c>"))));
    QVERIFY(sheet.contains(QRegularExpression(QStringLiteral("<c r=\"C3\"[^>]*><v>1234.5</v></c>"))));
    QVERIFY(sheet.contains(QRegularExpression(QStringLiteral("<c r=\"C4\"[^>]*><v>0.05</v></c>"))));
    QVERIFY(!sheet.contains(QStringLiteral("r=\"D4\""))); // an empty remark writes no cell
    QVERIFY(sheet.contains(QRegularExpression(QStringLiteral("<col min=\"1\" max=\"1\" width=\"[0-9.]+\""))));

    // The caption cells carry a style whose font is bold; the header cell does not.
    const QRegularExpression captionCell(QStringLiteral("<c r=\"B2\" s=\"(\\d+)\""));
    const QRegularExpressionMatch caption = captionCell.match(sheet);
    QVERIFY2(caption.hasMatch(), qPrintable(sheet));
    const QString styles = zipPart(path, QStringLiteral("xl/styles.xml"));
    // The text between <cellXfs and </cellXfs> is split at each "<xf ". mid(1) drops the rest of
    // the opening tag, so xfs[i] is the cell format with index i.
    const QStringList xfs = styles.section(QStringLiteral("<cellXfs"), 1)
                                .section(QStringLiteral("</cellXfs>"), 0, 0)
                                .split(QStringLiteral("<xf "), Qt::SkipEmptyParts)
                                .mid(1);
    const int xfIndex = caption.captured(1).toInt();
    QVERIFY(xfIndex < xfs.size());
    const int fontIndex =
        QRegularExpression(QStringLiteral("fontId=\"(\\d+)\"")).match(xfs[xfIndex]).captured(1).toInt();
    // The same split for fonts, at each "<font>" with no attributes. mid(1) drops the leading text
    // so that fonts[i] matches fontId i.
    const QStringList fonts = styles.section(QStringLiteral("<fonts"), 1)
                                  .section(QStringLiteral("</fonts>"), 0, 0)
                                  .split(QStringLiteral("<font>"), Qt::SkipEmptyParts)
                                  .mid(1);
    QVERIFY(fontIndex < fonts.size());
    QVERIFY2(fonts[fontIndex].contains(QStringLiteral("<b/>")), qPrintable(styles));
    // Font 0 must not be bold, so cells left on the first font stay plain.
    QVERIFY(!fonts[0].contains(QStringLiteral("<b/>")));
    // The money format puts a yuan sign before a grouped number with two decimals.
    QVERIFY(styles.contains(QStringLiteral("formatCode=\"￥#,##0.00\"")));
}

void TestSpreadsheet::replacesAnExistingFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.xlsx"));
    QVERIFY(writeSpreadsheet(path, sampleTable()));
    SpreadsheetTable second = sampleTable();
    second.headerLine = QStringLiteral("2007年5月份的收入记录");
    // With no rows, the second file holds only the header and captions, so 餐费 could only come from
    // the first file.
    second.rows.clear();
    QVERIFY(writeSpreadsheet(path, second));
    const QString shared = zipPart(path, QStringLiteral("xl/sharedStrings.xml"));
    QVERIFY(shared.contains(QStringLiteral("收入记录")));
    QVERIFY(!shared.contains(QStringLiteral("支出记录")));
    QVERIFY(!shared.contains(QStringLiteral("餐费")));
    QCOMPARE(filesBelow(dir.path()), QStringList{QStringLiteral("out.xlsx")});
    // An export holds the account's entries: only its owner may read it.
    QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
             QFile::Permissions());
}

void TestSpreadsheet::unwritableTarget_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("target is a folder") << "taken.xlsx";
    // The missing-folder case checks that writeSpreadsheet does not create parent folders.
    QTest::newRow("folder missing") << "no-such-folder/out.xlsx";
    // No user, root included, can create a file below a regular file.
    QTest::newRow("folder is a file") << "plain/out.xlsx";
}

void TestSpreadsheet::unwritableTarget()
{
    QFETCH(QString, target);
    QTemporaryDir dir;
    // The folder named taken.xlsx exists for every row, so each failing write must also leave it
    // standing.
    QVERIFY(QDir().mkdir(dir.filePath(QStringLiteral("taken.xlsx"))));
    QFile plain(dir.filePath(QStringLiteral("plain")));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QString error;
    QVERIFY(!writeSpreadsheet(dir.filePath(target), sampleTable(), &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("taken.xlsx"))).isDir());
    // The taken.xlsx folder is absent from the list, so filesBelow lists files only; a leftover
    // partial or temporary file would show up here.
    QCOMPARE(filesBelow(dir.path()), QStringList{QStringLiteral("plain")});
}

QTEST_GUILESS_MAIN(TestSpreadsheet)
#include "tst_spreadsheet.moc"
