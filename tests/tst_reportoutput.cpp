// The printed and exported record report, compared whole with the output kept under
// tests/golden/report/: the text of the printed PDF (pdftotext -layout) and every part of the
// exported .xlsx file but its creation time. The kept output was written by the report as it
// read all lines of a period at once; however the report reads its lines, the printout and
// the file must stay the same. Set TALLIVO_WRITE_GOLDEN=1 to write the kept output anew, only
// after a change of the report's layout that is meant to show.
#include "core/clock.h"
#include "core/paths.h"
#include "core/settings.h"
#include "ledger/items.h"
#include "report/recordreport.h"
#include "testwindows.h"
#include "ui/busypanel.h"
#include "ui/reporttab.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRadioButton>
#include <QtTest>

#include <memory>
#include <random>

Q_DECLARE_METATYPE(PeriodFilter)

namespace {

QString goldenDir()
{
    return QStringLiteral(TALLIVO_SOURCE_DIR "/tests/golden/report/");
}

bool writingGolden()
{
    return qEnvironmentVariableIntValue("TALLIVO_WRITE_GOLDEN") == 1;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The first line where two texts differ, for a readable failure.
QString firstDifference(const QByteArray &actual, const QByteArray &expected)
{
    const QList<QByteArray> a = actual.split('\n');
    const QList<QByteArray> e = expected.split('\n');
    for (qsizetype i = 0; i < qMax(a.size(), e.size()); ++i) {
        const QByteArray left = a.value(i, "<none>");
        const QByteArray right = e.value(i, "<none>");
        if (left != right)
            return QStringLiteral("line %1:\n  got      %2\n  expected %3")
                .arg(i + 1)
                .arg(QString::fromUtf8(left), QString::fromUtf8(right));
    }
    return QStringLiteral("no difference");
}

QStringList zipMembers(const QString &archive)
{
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-Z1"), archive});
    if (!unzip.waitForFinished(60000) || unzip.exitCode() != 0)
        return {};
    QStringList members = QString::fromUtf8(unzip.readAllStandardOutput()).split(QLatin1Char('\n'));
    members.removeAll(QString());
    members.sort();
    return members;
}

} // namespace

class TestReportOutput final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void printedAndExportedAsKept_data();
    void printedAndExportedAsKept();

private:
    QString printedText(ReportTab &tab);
    QByteArray exportedContent(ReportTab &tab, QByteArray *cells);
    void compareWithKept(const QString &name, const QByteArray &actual);

    std::unique_ptr<TestLedger> m_ledger;
    std::unique_ptr<MessageLog> m_messages;
    std::unique_ptr<QWidget> m_mainWindow;
    BusyPanel *m_busy = nullptr;
};

// Fifteen months of expenses and income across two new years, drawn from a fixed seed: most
// days a few entries, one day with enough of them to fill more than a page, entries recorded
// out of date order, an item renamed afterwards, one whose item is gone and another account's.
void TestReportOutput::initTestCase()
{
    m_ledger = std::make_unique<TestLedger>();
    m_messages = std::make_unique<MessageLog>();
    m_mainWindow = std::make_unique<QWidget>();
    m_busy = new BusyPanel(m_mainWindow.get());
    Clock::setFixed(QDateTime(QDate(2009, 3, 4), QTime(5, 6, 7)));
    QVERIFY(installReportTemplates(GetAppDir() + QStringLiteral("db/report/")));
    AppSettings::setValue(QStringLiteral("desktop/printToPdfFile"),
                          GetAppDir() + QStringLiteral("printed.pdf"));
    AppSettings::setValue(QStringLiteral("desktop/openExportedFiles"), QStringLiteral("false"));

    Database &db = m_ledger->db();
    QVector<Item> expenses;
    for (const char *name : {"午餐", "房租", "交通", "日用品", "书籍"})
        expenses << addItem(db, EntryKind::Expense, QString::fromUtf8(name), 1);
    QVector<Item> incomes;
    for (const char *name : {"工资", "利息"})
        incomes << addItem(db, EntryKind::Income, QString::fromUtf8(name), 1);
    const QStringList remarks = {QString(),
                                 QString(),
                                 QStringLiteral("和朋友聚餐"),
                                 QStringLiteral("超市"),
                                 QStringLiteral("a remark long enough to run past the right edge of the "
                                                "printed page, which the report lets it do"),
                                 QStringLiteral("月度账单 第3次")};

    std::mt19937 rng(20080615);
    Transaction tx(db);
    const QDate first(2007, 11, 1);
    const QDate last(2009, 1, 31);
    QVector<QDate> days;
    for (QDate d = first; d <= last; d = d.addDays(1))
        days << d;
    // Recorded in a shuffled order, so that the order of recording differs from the dates'.
    std::shuffle(days.begin(), days.end(), rng);
    for (const QDate &day : days) {
        const int count = day == QDate(2008, 6, 15) ? 70 : int(rng() % 4);
        for (int i = 0; i < count; ++i) {
            const Item &item = expenses[rng() % expenses.size()];
            addTestEntry(db, item, day, Money::fromCents(qint64(1 + rng() % 250000)), 1,
                         remarks[rng() % remarks.size()]);
        }
        if (rng() % 9 == 0)
            addTestEntry(db, incomes[rng() % incomes.size()], day, Money::fromCents(qint64(rng() % 900000)),
                         1, remarks[rng() % remarks.size()]);
    }
    // An entry whose item is gone is left out; so is another account's.
    Item gone = expenses[0];
    gone.newId = 99999;
    addTestEntry(db, gone, QDate(2008, 6, 15), Money::fromCents(4242), 1, QStringLiteral("orphan"));
    const int other = m_ledger->addAccount(QStringLiteral("小王"), QStringLiteral("123"));
    addTestEntry(db, addItem(db, EntryKind::Expense, QStringLiteral("午餐"), other), QDate(2008, 6, 15),
                 Money::fromCents(777), other, QStringLiteral("other account"));
    tx.commit();
    renameItem(db, expenses[3].id, QStringLiteral("日用百货"));
}

void TestReportOutput::cleanupTestCase()
{
    m_mainWindow.reset();
    Clock::reset();
    m_messages.reset();
    m_ledger.reset();
}

QString TestReportOutput::printedText(ReportTab &tab)
{
    const QString pdf = GetAppDir() + QStringLiteral("printed.pdf");
    QFile::remove(pdf);
    m_messages->answers = {1};
    clickButton(&tab, "Btn_print");
    if (!QFileInfo::exists(pdf))
        return QStringLiteral("<nothing printed>");
    return pdfText(pdf);
}

// Every member of the exported file with the SHA-256 of its bytes, but the creation time; and
// the cells as tab-separated lines.
QByteArray TestReportOutput::exportedContent(ReportTab &tab, QByteArray *cells)
{
    QFile::remove(tab.exportFilePath());
    clickButton(&tab, "btn_eExcel");
    QByteArray members;
    for (const QString &member : zipMembers(tab.exportFilePath())) {
        if (member == QLatin1String("docProps/core.xml"))
            continue;
        // unzip reads a member name as a pattern, where brackets enclose a set of characters.
        QString pattern = member;
        pattern.replace(QLatin1Char('['), QStringLiteral("\\["))
            .replace(QLatin1Char(']'), QStringLiteral("\\]"));
        const QByteArray bytes = unzipped(tab.exportFilePath(), pattern);
        if (bytes.isEmpty())
            return "<cannot read " + member.toUtf8() + ">";
        members += member.toUtf8() + ' ' +
                   QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex() + '\n';
    }
    cells->clear();
    for (const QStringList &row : sheetCells(tab.exportFilePath()))
        *cells += row.join(QLatin1Char('\t')).toUtf8() + '\n';
    return members;
}

void TestReportOutput::compareWithKept(const QString &name, const QByteArray &actual)
{
    const QString path = goldenDir() + name;
    if (writingGolden()) {
        QVERIFY(QDir().mkpath(goldenDir()));
        QVERIFY2(writeFile(path, actual), qPrintable(path));
        return;
    }
    const QByteArray expected = readFile(path);
    QVERIFY2(!expected.isEmpty(), qPrintable(QStringLiteral("no kept output ") + path));
    QVERIFY2(actual == expected, qPrintable(name + QStringLiteral(": ") + firstDifference(actual, expected)));
}

void TestReportOutput::printedAndExportedAsKept_data()
{
    QTest::addColumn<PeriodFilter>("filter");
    QTest::addColumn<bool>("income");
    QTest::addColumn<int>("minimumPages");

    QTest::newRow("range-expense") << PeriodFilter::forRange(QDate(2007, 11, 1), QDate(2009, 1, 31), 1)
                                   << false << 12;
    QTest::newRow("range-income") << PeriodFilter::forRange(QDate(2007, 11, 1), QDate(2009, 1, 31), 1) << true
                                  << 1;
    QTest::newRow("year-expense") << PeriodFilter::forYear(2008, 1) << false << 10;
    QTest::newRow("month-expense") << PeriodFilter::forMonth(2008, 6, 1) << false << 3;
    QTest::newRow("day-expense") << PeriodFilter::forDay(2008, 6, 15, 1) << false << 2;
    QTest::newRow("empty-month") << PeriodFilter::forMonth(2006, 6, 1) << false << 1;
}

void TestReportOutput::printedAndExportedAsKept()
{
    QFETCH(PeriodFilter, filter);
    QFETCH(bool, income);
    QFETCH(int, minimumPages);
    const QString name = QString::fromLatin1(QTest::currentDataTag());

    ReportTab tab(m_ledger->db(), m_busy);
    if (income)
        tab.findChild<QRadioButton *>(QStringLiteral("tefxRadioButton2"))->setChecked(true);
    tab.LoadRecordReport(
        filter, PeriodText(filter.mode, filter.year, filter.month, filter.day, filter.start, filter.end));
    QVERIFY2(tab.report().pageCount() >= minimumPages, qPrintable(QString::number(tab.report().pageCount())));

    const QString text = printedText(tab);
    QVERIFY2(text.contains(QStringLiteral("Page %1").arg(tab.report().pageCount())),
             qPrintable(text.left(2000)));
    compareWithKept(name + QStringLiteral(".pdf.txt"), text.toUtf8());

    QByteArray cells;
    const QByteArray members = exportedContent(tab, &cells);
    QVERIFY2(members.contains("xl/worksheets/sheet1.xml "), members.constData());
    compareWithKept(name + QStringLiteral(".xlsx.cells.tsv"), cells);
    compareWithKept(name + QStringLiteral(".xlsx.sha256"), members);
    QVERIFY(m_messages->shown.size() >= 1);
    for (const MessageRecord &shown : std::as_const(m_messages->shown))
        QCOMPARE(shown.kind, MessageKind::Question); // only the print question, no warning
    m_messages->shown.clear();
}

QTEST_MAIN(TestReportOutput)
#include "tst_reportoutput.moc"
