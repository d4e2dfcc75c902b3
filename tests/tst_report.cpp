/*
 * Tests the record report built from the installed rep1/rep2 templates. Each test loads a
 * template, optionally overrides the Mtype10 and report_caption texts, and prepares the report
 * either from lines in memory or from an outline plus a line source. It then checks the page
 * count, or prints to a PDF and reads the text back with pdftotext, which must be on the PATH. The
 * clock is fixed for the whole run so that the printed time stamp can be matched. CountingSource
 * logs its reads, which lets the tests prove that layout reads nothing and that painting a page
 * reads only that page's lines.
 */
#include "core/clock.h"
#include "report/recordreport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// y and m are taken from the date, so the report's year and month grouping always agree with the
// line's date.
RecordLine line(const QDate &date, const QString &name, qint64 cents, const QString &remark = QString())
{
    return RecordLine{date, name, Money::fromCents(cents), remark, date.year(), date.month()};
}

// Newest first, as the report query gives them: two years, three months.
// January 2008: 1,234.55 over 2 (average 617.275, rounded up); December 2007: 10.02 over 3;
// November 2007: 100.00 over 1. All: 1,344.57 over 6, average 224.095.
RecordLines fixtureLines()
{
    // In cents: December is 1000+1+1 = 1002, average 334. The whole sum is 123450+5+1000+1+1+10000
    // = 134457, and 134457/6 = 22409.5 rounds to 22410. January's 123455/2 = 61727.5 rounds to
    // 61728.
    return {
        line(QDate(2008, 1, 15), QStringLiteral("工资"), 123450, QStringLiteral("一月工资")),
        line(QDate(2008, 1, 3), QStringLiteral("利息"), 5),
        line(QDate(2007, 12, 31), QStringLiteral("奖金"), 1000),
        line(QDate(2007, 12, 30), QStringLiteral("利息"), 1),
        line(QDate(2007, 12, 1), QStringLiteral("利息"), 1),
        line(QDate(2007, 11, 20), QStringLiteral("Bonus"), 10000, QStringLiteral("year end")),
    };
}

// Lines in memory that keep a log of every read.
class CountingSource final : public RecordLineSource
{
public:
    // With fails set, every read fails. Otherwise reads are answered from m_lines, which takes the
    // lines over by move.
    explicit CountingSource(RecordLines lines, bool fails = false) : m_lines(std::move(lines)), m_fails(fails)
    {
    }
    // The read is logged before anything else, so a failed read counts too. A failure clears the
    // output and returns false.
    bool read(qint64 first, int count, RecordLines *lines) const override
    {
        reads.append({first, count});
        if (m_fails) {
            lines->clear();
            return false;
        }
        return m_lines.read(first, count, lines);
    }
    // Pairs of (first, count). The member is mutable because the interface's read is const.
    mutable QVector<std::pair<qint64, int>> reads;

private:
    RecordLinesInMemory m_lines;
    bool m_fails;
};

// Many lines: up to three a day over two years.
RecordLines manyLines()
{
    // day % 3 gives 1, 2, 3 lines per day in turn: 243 full cycles of 6 lines plus 1 line for day
    // 729, so 1459 lines. Dates run back from 2009-12-31, newest first, and the remark holds each
    // line's index so that every line is distinct.
    RecordLines lines;
    for (int day = 0; day < 730; ++day) {
        for (int k = 0; k <= day % 3; ++k)
            lines.append(line(QDate(2009, 12, 31).addDays(-day), QStringLiteral("项目%1").arg(k),
                              100 * day + k, QStringLiteral("第%1行").arg(lines.size())));
    }
    return lines;
}

} // namespace

class TestReport final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void layoutAndTotals();
    void modeRule_data();
    void modeRule();
    void newYearOpensNewMonthGroup();
    void emptyPeriod();
    void longReportBreaksPages();
    void pagesReadOnlyTheirLines();
    void unreadableLinesFailThePrint();
    void unusableTemplateLeavesReportEmpty_data();
    void unusableTemplateLeavesReportEmpty();
    void objectsFoundWithoutRegardToCase();

private:
    QString templatePath(const QString &name) const
    {
        return m_dir.filePath(QStringLiteral("report/") + name);
    }
    QString writeFile(const QString &name, const QByteArray &bytes);
    QString renderText(const RecordReport &report);
    RecordReport preparedReport(const QString &templateName, int mode, const RecordLines &lines);

    QTemporaryDir m_dir;
    int m_renders = 0;
};

void TestReport::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // This time appears in every page footer and is matched in layoutAndTotals.
    Clock::setFixed(QDateTime(QDate(2009, 3, 4), QTime(5, 6, 7)));
    QVERIFY(installReportTemplates(m_dir.filePath(QStringLiteral("report"))));
    for (const QString name : {QStringLiteral("rep1.xml"), QStringLiteral("rep2.xml")})
        QVERIFY(QFileInfo(templatePath(name)).isWritable());
}

void TestReport::cleanupTestCase()
{
    // Releases the fixed time so it does not apply after this test case.
    Clock::reset();
}

QString TestReport::writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(m_dir.filePath(name));
    // Returns an empty path if the file cannot be opened or is written only in part.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return file.fileName();
}

// Prints the report to a PDF and reads its text back, pages separated by form feeds.
QString TestReport::renderText(const RecordReport &report)
{
    // The counter gives every render its own file, so an earlier PDF is never overwritten.
    const QString pdf = m_dir.filePath(QStringLiteral("render%1.pdf").arg(++m_renders));
    {
        // The writer lives in its own scope, so it is destroyed and the PDF closed before
        // pdftotext reads it.
        QPdfWriter writer(pdf);
        writer.setResolution(600);
        if (!report.printTo(&writer))
            return QStringLiteral("<printTo failed>");
    }
    QProcess process;
    // -layout keeps a row's columns on one text line, which the whitespace regexes in the tests
    // rely on. "-" sends the text to standard output.
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    // On failure a marker text is returned, so the checks that follow fail with the tool's error
    // message in view.
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return QStringLiteral("<pdftotext failed: %1>")
            .arg(QString::fromLocal8Bit(process.readAllStandardError()));
    // The PDF writer maps a glyph back to the first code point the font gives it, and the
    // Chinese font shares glyphs between ideographs and Kangxi radicals (日 reads back as ⽇).
    QString text = QString::fromUtf8(process.readAllStandardOutput());
    for (QChar &c : text) {
        // The range 0x2E80 to 0x2FDF covers the CJK radical blocks. NFKC maps a Kangxi radical to
        // its unified ideograph.
        if (c.unicode() >= 0x2E80 && c.unicode() <= 0x2FDF)
            c = QString(c).normalized(QString::NormalizationForm_KC).front();
    }
    return text;
}

RecordReport TestReport::preparedReport(const QString &templateName, int mode, const RecordLines &lines)
{
    RecordReport report;
    // The overrides are applied only if the template loaded, but prepare still runs, so a failed
    // load yields the empty report.
    if (report.load(templatePath(templateName))) {
        report.setObjectText(QStringLiteral("Mtype10"), QString::number(mode));
        report.setObjectText(QStringLiteral("report_caption"), QStringLiteral("2007年收入记录"));
    }
    report.prepare(lines);
    return report;
}

void TestReport::layoutAndTotals()
{
    // rep2 with mode 1 (year) gives the summary row that is checked below.
    const RecordReport report = preparedReport(QStringLiteral("rep2.xml"), 1, fixtureLines());
    QCOMPARE(report.pageCount(), 1);
    QCOMPARE(report.paperSizeMm(), QSizeF(210, 297));
    const QString text = renderText(report);

    QVERIFY2(text.contains(QStringLiteral("2007年收入记录")), qPrintable(text));
    // The design caption "Report" must have been replaced by report_caption.
    QVERIFY(!text.contains(QStringLiteral("Report")));
    QVERIFY(text.contains(QRegularExpression(QStringLiteral("日期\\s+名称\\s+金额\\s+备注"))));
    // Year headers newest first, each alone on its line.
    const QRegularExpression year2008(QStringLiteral("^\\s*2008\\s*$"), QRegularExpression::MultilineOption);
    const QRegularExpression year2007(QStringLiteral("^\\s*2007\\s*$"), QRegularExpression::MultilineOption);
    QVERIFY2(year2008.match(text).hasMatch() && year2007.match(text).hasMatch(), qPrintable(text));
    QVERIFY(year2008.match(text).capturedStart() < year2007.match(text).capturedStart());
    for (const int month : {1, 12, 11}) {
        const QRegularExpression header(QStringLiteral("^\\s*%1\\s*$").arg(month),
                                        QRegularExpression::MultilineOption);
        QVERIFY2(header.match(text).hasMatch(), qPrintable(QString::number(month)));
    }
    // Detail lines: date, name, grouped money, remark.
    QVERIFY(
        text.contains(QRegularExpression(QStringLiteral("2008-01-15\\s+工资\\s+￥1,234.50\\s+一月工资"))));
    QVERIFY(text.contains(QRegularExpression(QStringLiteral("2007-11-20\\s+Bonus\\s+￥100.00\\s+year end"))));
    // Month footers: count, exact sum, average rounded half away from zero.
    QVERIFY(text.contains(
        QRegularExpression(QStringLiteral("共有\\s+2\\s+￥1,234.55\\s+平均每项收入\\s+￥617.28"))));
    QVERIFY(
        text.contains(QRegularExpression(QStringLiteral("共有\\s+3\\s+￥10.02\\s+平均每项收入\\s+￥3.34"))));
    QVERIFY(text.contains(
        QRegularExpression(QStringLiteral("共有\\s+1\\s+￥100.00\\s+平均每项收入\\s+￥100.00"))));
    // 224.095 is shown as 224.10 by the same rounding.
    QVERIFY(text.contains(
        QRegularExpression(QStringLiteral("合计共有\\s+6\\s+￥1,344.57\\s+平均每项收入\\s+￥224.10"))));
    // Month footers come after their month's entries, the summary after everything.
    QVERIFY(text.indexOf(QStringLiteral("2008-01-03")) < text.indexOf(QStringLiteral("￥1,234.55")));
    QVERIFY(text.indexOf(QStringLiteral("￥1,234.55")) < text.indexOf(QStringLiteral("2007-12-31")));
    QVERIFY(text.indexOf(QStringLiteral("2007-11-20")) < text.indexOf(QStringLiteral("合计共有")));
    // The fixed clock from initTestCase and the page number share the footer line.
    QVERIFY(text.contains(QRegularExpression(QStringLiteral("2009-03-04 05:06:07\\s+Page 1"))));
}

void TestReport::modeRule_data()
{
    QTest::addColumn<QString>("templateName");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("absent");

    const QString total = QStringLiteral("￥1,344.57");
    // In each row, "present" words must appear in the printed text and "absent" words must not.
    // Modes 1, 2, 3 and 6 are year, month, day and range, as the row names show.
    QTest::newRow("income year") << "rep2.xml" << 1 << QStringList{"合计共有", total, "平均每项收入"}
                                 << QStringList{"总收入", "本日", "平均收入"};
    QTest::newRow("income month") << "rep2.xml" << 2 << QStringList{"共有", "平均每项收入"}
                                  << QStringList{"合计共有", total, "总收入", "本日"};
    QTest::newRow("income day") << "rep2.xml" << 3 << QStringList{"本日共有", "本日总收入", "平均每项收入"}
                                << QStringList{"合计共有", total, "平均收入"};
    QTest::newRow("income range") << "rep2.xml" << 6
                                  << QStringList{"总收入", "平均收入", "合计共有", "合计收入", total}
                                  << QStringList{"本日", "平均每项收入"};
    QTest::newRow("expense year") << "rep1.xml" << 1 << QStringList{"合计共有", total, "平均每项支出"}
                                  << QStringList{"收入", "总支出", "本日"};
    QTest::newRow("expense day") << "rep1.xml" << 3 << QStringList{"本日共有", "本日总支出", "平均每项支出"}
                                 << QStringList{"收入", "合计共有", total};
    QTest::newRow("expense range") << "rep1.xml" << 6
                                   << QStringList{"总支出", "平均支出", "合计共有", "合计支出", total}
                                   << QStringList{"收入", "本日", "平均每项支出"};
    // A number without a rule keeps the design: summary shown, design labels.
    QTest::newRow("unknown mode") << "rep2.xml" << 4 << QStringList{"合计共有", total, "平均每项收入"}
                                  << QStringList{"总收入", "本日"};
}

void TestReport::modeRule()
{
    QFETCH(QString, templateName);
    QFETCH(int, mode);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);

    RecordReport report = preparedReport(templateName, mode, fixtureLines());
    QCOMPARE(report.objectText(QStringLiteral("Mtype10")), std::optional<QString>(QString::number(mode)));
    QString text = renderText(report);
    // The title holds 收入, which the expense rows list as absent.
    text.remove(QStringLiteral("2007年收入记录")); // the title holds words the labels are checked for
    for (const QString &word : present)
        QVERIFY2(text.contains(word), qPrintable(word + QStringLiteral(" missing in\n") + text));
    for (const QString &word : absent)
        QVERIFY2(!text.contains(word), qPrintable(word + QStringLiteral(" found in\n") + text));
}

// Both lines fall in March but in different years, so the month group must also break on the year:
// there are two footers counting 1, and the range summary gives 1.00+3.00 = 4.00, average 2.00.
void TestReport::newYearOpensNewMonthGroup()
{
    const RecordLines lines = {line(QDate(2008, 3, 2), QStringLiteral("a"), 100),
                               line(QDate(2007, 3, 5), QStringLiteral("b"), 300)};
    const QString text = renderText(preparedReport(QStringLiteral("rep2.xml"), 6, lines));
    // The lookbehind skips the summary's 合计共有, so only month footers are counted.
    QCOMPARE(text.count(QRegularExpression(QStringLiteral("(?<!合计)共有\\s+1\\s"))), 2);
    QVERIFY(text.contains(
        QRegularExpression(QStringLiteral("合计共有\\s+2\\s+合计收入\\s+￥4.00\\s+平均收入\\s+￥2.00"))));
}

void TestReport::emptyPeriod()
{
    // With no lines, the year mode still gives one page with the title, the column headers and a
    // zero summary, whose average is 0.00 rather than a division by zero. No month footer is
    // printed.
    const RecordReport year = preparedReport(QStringLiteral("rep2.xml"), 1, {});
    QCOMPARE(year.pageCount(), 1);
    const QString text = renderText(year);
    QVERIFY2(text.contains(QStringLiteral("2007年收入记录")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("备注")));
    QVERIFY(text.contains(
        QRegularExpression(QStringLiteral("合计共有\\s+0\\s+￥0.00\\s+平均每项收入\\s+￥0.00"))));
    QVERIFY(!text.contains(QRegularExpression(QStringLiteral("(?<!合计)共有"))));

    // Month mode hides the summary, so with no lines no 共有 appears at all.
    const QString month = renderText(preparedReport(QStringLiteral("rep2.xml"), 2, {}));
    QVERIFY(month.contains(QStringLiteral("备注")));
    QVERIFY(!month.contains(QStringLiteral("共有")));
}

void TestReport::longReportBreaksPages()
{
    RecordLines lines;
    // Amounts run from 1.00 to 2.99: 20000 + (0+…+199) = 39900 cents, i.e. 399.00. The average
    // 1.995 rounds to 2.00.
    for (int i = 0; i < 200; ++i)
        lines.append(line(QDate(2008, 12, 31).addDays(-i), QStringLiteral("项目"), 100 + i));
    const RecordReport report = preparedReport(QStringLiteral("rep2.xml"), 1, lines);
    QVERIFY(report.pageCount() > 2);
    // pdftotext ends each page with a form feed. SkipEmptyParts drops the empty piece after the
    // last one.
    const QStringList pages = renderText(report).split(QLatin1Char('\f'), Qt::SkipEmptyParts);
    QCOMPARE(pages.size(), report.pageCount());
    for (int i = 0; i < pages.size(); ++i) {
        QVERIFY2(pages[i].contains(QStringLiteral("Page %1").arg(i + 1)), qPrintable(pages[i]));
        // The column headers repeat on every page.
        QVERIFY(pages[i].contains(QStringLiteral("金额")));
    }
    // The title only on the first page; every entry printed exactly once.
    QCOMPARE(pages.join(QString()).count(QStringLiteral("2007年收入记录")), 1);
    QVERIFY(pages.first().contains(QStringLiteral("2007年收入记录")));
    QCOMPARE(pages.join(QString()).count(QStringLiteral("项目")), 200);
    QVERIFY(pages.last().contains(
        QRegularExpression(QStringLiteral("合计共有\\s+200\\s+￥399.00\\s+平均每项收入\\s+￥2.00"))));
}

// The layout needs only the outline; painting a page reads its own lines once, and a repaint
// reads nothing. The pages are those of the same lines laid out in memory.
void TestReport::pagesReadOnlyTheirLines()
{
    const RecordLines lines = manyLines();
    const RecordReport inMemory = preparedReport(QStringLiteral("rep1.xml"), 6, lines);
    // A shared pointer, because the report keeps the source to read pages later.
    auto source = std::make_shared<CountingSource>(lines);
    RecordReport report;
    QVERIFY(report.load(templatePath(QStringLiteral("rep1.xml"))));
    report.setObjectText(QStringLiteral("Mtype10"), QStringLiteral("6"));
    report.setObjectText(QStringLiteral("report_caption"), QStringLiteral("2007年收入记录"));
    // Layout here uses only the outline, so the page count must match the in-memory report while
    // nothing is read.
    report.prepare(RecordOutline::of(lines), source);
    QCOMPARE(report.pageCount(), inMemory.pageCount());
    QVERIFY(report.pageCount() > 20);
    QVERIFY(source->reads.isEmpty());

    // 794 by 1123 pixels is A4 at 96 dots per inch.
    QImage image(794, 1123, QImage::Format_ARGB32_Premultiplied);
    const auto paint = [&image](const RecordReport &r, int page) {
        image.fill(Qt::white);
        QPainter painter(&image);
        const bool ok = r.paintPage(page, painter, QRectF(image.rect()));
        painter.end();
        // The image is reused between paints, so a copy is returned. A failed paint gives a null
        // image.
        return ok ? image.copy() : QImage();
    };
    // Checks the first page, a middle page and the last page.
    for (const int page : {0, 17, report.pageCount() - 1}) {
        source->reads.clear();
        const QImage painted = paint(report, page);
        const auto [first, last] = report.pageLines(page);
        QCOMPARE(source->reads.size(), 1);
        // pageLines is inclusive, so the single read must start at first and take last - first + 1
        // lines.
        QCOMPARE(source->reads[0], (std::pair<qint64, int>{first, int(last - first + 1)}));
        QVERIFY2(last - first < 60, qPrintable(QStringLiteral("%1..%2").arg(first).arg(last)));
        // The paint must be pixel for pixel the same as the report laid out from lines in memory.
        QCOMPARE(painted, paint(inMemory, page));
        QCOMPARE(paint(report, page), painted);
        QCOMPARE(source->reads.size(), 1); // painted again from the lines already read
    }
    // Every line is on some page, in order, each once.
    qint64 next = 0;
    // first <= next forbids a gap before a page; a page may start on the line the previous one
    // ended with. The last page must end on the final line.
    for (int page = 0; page < report.pageCount(); ++page) {
        const auto [first, last] = report.pageLines(page);
        QVERIFY(first <= next && next <= last + 1);
        next = last + 1;
    }
    QCOMPARE(next, lines.size());
}

void TestReport::unreadableLinesFailThePrint()
{
    const RecordLines lines = manyLines();
    RecordReport report;
    QVERIFY(report.load(templatePath(QStringLiteral("rep1.xml"))));
    // Layout from the outline needs no reads, so it succeeds even though every read fails.
    report.prepare(RecordOutline::of(lines), std::make_shared<CountingSource>(lines, true));
    QVERIFY(report.pageCount() > 1);
    QPdfWriter writer(m_dir.filePath(QStringLiteral("unreadable.pdf")));
    // Printing must read lines, so the failing source makes printTo return false.
    QVERIFY(!report.printTo(&writer));
}

void TestReport::unusableTemplateLeavesReportEmpty_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");

    QFile good(templatePath(QStringLiteral("rep2.xml")));
    QVERIFY(good.open(QIODevice::ReadOnly));
    const QByteArray income = good.readAll();
    // Each row below changes one thing in the good income template and expects the load to fail.
    QVERIFY(income.contains("[COUNT]"));

    QTest::newRow("missing file") << "nothing-here.xml" << QByteArray();
    QTest::newRow("empty path") << "" << QByteArray();
    // The length is given because the text starts with a NUL byte. Without it the array would be
    // empty and the row would test a missing file instead.
    QTest::newRow("not xml") << "bad1.xml" << QByteArray("\x00\xff garbage", 10);
    QTest::newRow("truncated") << "bad2.xml" << income.left(income.size() / 2);
    QTest::newRow("other root") << "bad3.xml" << QByteArray("<html><body/></html>");
    QTest::newRow("unknown expression") << "bad4.xml" << QByteArray(income).replace("[COUNT]", "[MAX(je)]");
    QTest::newRow("unclosed bracket") << "bad5.xml" << QByteArray(income).replace("[COUNT]", "[COUNT");
    QTest::newRow("unknown band") << "bad6.xml"
                                  << QByteArray(income).replace("kind=\"detail\"", "kind=\"masterData\"");
    // The row expects MONTHAVG to clash with a name already in the template, since names are
    // compared without regard to case.
    QTest::newRow("duplicate name") << "bad7.xml"
                                    << QByteArray(income).replace("name=\"monthSum\"", "name=\"MONTHAVG\"");
    QTest::newRow("bad number") << "bad8.xml"
                                << QByteArray(income).replace("height=\"297\"", "height=\"-1\"");
    QTest::newRow("bad colour") << "bad9.xml" << QByteArray(income).replace("#800000", "maroon");
}

void TestReport::unusableTemplateLeavesReportEmpty()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);

    // Empty content writes nothing, which leaves a path with no file, or an empty path.
    QString path = fileName.isEmpty() ? QString() : m_dir.filePath(fileName);
    if (!content.isEmpty())
        path = writeFile(fileName, content);

    RecordReport report;
    // A good report is loaded and prepared first, so the failed load must also discard it.
    QVERIFY(report.load(templatePath(QStringLiteral("rep1.xml"))));
    report.prepare(fixtureLines());
    QCOMPARE(report.pageCount(), 1);

    QVERIFY(!report.load(path));
    QVERIFY(!report.setObjectText(QStringLiteral("Mtype10"), QStringLiteral("1")));
    QVERIFY(!report.setObjectText(QStringLiteral("report_caption"), QStringLiteral("x")));
    QCOMPARE(report.pageCount(), 0);
    report.prepare(fixtureLines());
    QCOMPARE(report.pageCount(), 0);

    QPdfWriter writer(m_dir.filePath(QStringLiteral("empty.pdf")));
    // An empty report prints, with nothing to read, and printTo reports success.
    QVERIFY(report.printTo(&writer));
}

void TestReport::objectsFoundWithoutRegardToCase()
{
    RecordReport report;
    QVERIFY(report.load(templatePath(QStringLiteral("rep2.xml"))));
    QCOMPARE(report.objectText(QStringLiteral("MTYPE10")), std::optional<QString>(QStringLiteral("1")));
    QCOMPARE(report.objectText(QStringLiteral("Report_Caption")),
             std::optional<QString>(QStringLiteral("Report")));
    QVERIFY(report.setObjectText(QStringLiteral("mtype10"), QStringLiteral("2")));
    QVERIFY(report.setObjectText(QStringLiteral("REPORT_CAPTION"), QStringLiteral("[y] [Page#]")));
    // Mtype1 differs from Mtype10 only by the missing last character, and it must not match: names
    // are compared whole.
    QVERIFY(!report.setObjectText(QStringLiteral("Mtype1"), QStringLiteral("2")));
    QCOMPARE(report.objectText(QStringLiteral("Mtype10")), std::optional<QString>(QStringLiteral("2")));
    QCOMPARE(report.objectText(QStringLiteral("nothing")), std::nullopt);

    report.prepare(fixtureLines());
    const QString text = renderText(report);
    // Bracketed words in the caption are printed as they are, not evaluated as expressions.
    QVERIFY2(text.contains(QStringLiteral("[y] [Page#]")), qPrintable(text)); // the title is shown literally
    QVERIFY(!text.contains(QStringLiteral("合计共有")));                      // mode 2 was applied

    // A fresh load brings the design texts back.
    QVERIFY(report.load(templatePath(QStringLiteral("rep2.xml"))));
    QCOMPARE(report.objectText(QStringLiteral("report_caption")),
             std::optional<QString>(QStringLiteral("Report")));
}

// QTEST_MAIN, not the GUI-less form, because painting text on images and PDFs needs a GUI
// application.
QTEST_MAIN(TestReport)
#include "tst_report.moc"
