/*
 * Builds the period strip above the tabs and keeps its show-button captions in step with the
 * pickers. The year picker and the month and day lists feed the first three buttons, and the two
 * range dates feed the fourth. Each change handler rewrites only the captions that involve its
 * control, and a month choice also refills the day list. A show button emits showRequested with
 * its mode, after which the main window reads the controls through filterFor and viewOf.
 * initialise must run first, since the day list stays empty until then.
 */
#include "ui/periodpanel.h"

#include "core/dates.h"
#include "ui/layoutrules.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>

namespace {
QDateEdit *makeDateEdit(const QString &name, const QString &format, QWidget *parent)
{
    auto *edit = new QDateEdit(parent);
    edit->setObjectName(name);
    edit->setDisplayFormat(format);
    // A picker showing only the year gets no calendar pop-up; the full-date pickers do.
    const bool yearOnly = format == QLatin1String("yyyy");
    if (yearOnly)
        edit->setMinimumDate(QDate(2000, 12, 29)); // the year picker starts with 2001
    else
        edit->setMinimumDate(QDate(1900, 1, 1));
    edit->setCalendarPopup(!yearOnly);
    return edit;
}
} // namespace

PeriodPanel::PeriodPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("spnl1"));
    setFixedHeight(97);

    // Controls.
    m_yearPicker = makeDateEdit(QStringLiteral("DTP1"), QStringLiteral("yyyy"), this);
    m_monthList = new QComboBox(this);
    m_monthList->setObjectName(QStringLiteral("TCB1"));
    // Item i holds month i+1, so month() derives the number from the index and monthText() reads
    // the same number as text.
    for (int m = 1; m <= 12; ++m)
        m_monthList->addItem(QString::number(m));
    m_dayList = new QComboBox(this);
    m_dayList->setObjectName(QStringLiteral("TCb2"));
    m_rangeStart = makeDateEdit(QStringLiteral("DTP4"), QStringLiteral("yyyy-MM-dd"), this);
    m_rangeEnd = makeDateEdit(QStringLiteral("DTP5"), QStringLiteral("yyyy-MM-dd"), this);
    // Buttons 0 to 2 show the year, month and day, and button 3 shows the range; the modes array
    // below follows the same order.
    for (int i = 0; i < 4; ++i) {
        m_show[i] = new QPushButton(this);
        m_show[i]->setObjectName(QStringLiteral("btn_show%1").arg(i + 1));
    }
    // The captions grow with the chosen dates; each button keeps room for its longest one.
    const QFontMetrics metrics(m_show[0]->font());
    const char *const widest[4] = {"显示0000年的收支记录", "显示0000年00月的收支记录",
                                   "显示0000年00月00日的收支记录",
                                   "显示从 0000-00-00 到 0000-00-00 的收支记录"};
    for (int i = 0; i < 4; ++i)
        reserveCaptionWidth(m_show[i], withWidestDigits(QString::fromUtf8(widest[i]), metrics));

    // Layout: pickers and their buttons on the left, the range group on the right.
    auto *pickers = new QHBoxLayout;
    pickers->addWidget(m_yearPicker);
    pickers->addWidget(new QLabel(QStringLiteral("年"), this));
    pickers->addWidget(m_monthList);
    pickers->addWidget(new QLabel(QStringLiteral("月"), this));
    pickers->addWidget(m_dayList);
    pickers->addWidget(new QLabel(QStringLiteral("日"), this));
    pickers->addStretch();
    auto *buttons = new QHBoxLayout;
    // Only the first three buttons sit under the pickers; the range button goes inside the group
    // box.
    for (int i = 0; i < 3; ++i)
        buttons->addWidget(m_show[i]);
    auto *left = new QVBoxLayout;
    left->addLayout(pickers);
    left->addLayout(buttons);

    auto *range = new QGroupBox(QStringLiteral("分时间段统计"), this);
    auto *rangeRow = new QHBoxLayout;
    rangeRow->addWidget(new QLabel(QStringLiteral("从"), range));
    rangeRow->addWidget(m_rangeStart);
    rangeRow->addWidget(new QLabel(QStringLiteral("到"), range));
    rangeRow->addWidget(m_rangeEnd);
    auto *rangeBox = new QVBoxLayout(range);
    rangeBox->addLayout(rangeRow);
    rangeBox->addWidget(m_show[3]);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    // Stretch factor 1 gives the left side all spare width, while the range group keeps its own
    // size.
    row->addLayout(left, 1);
    row->addWidget(range);

    // Events: only what the user does counts; setting a control from code stays silent.
    connect(m_yearPicker, &QDateEdit::dateChanged, this, &PeriodPanel::onYearChanged);
    // activated fires only on a user choice, so the setCurrentIndex calls in initialise stay
    // silent. The date edits report every change through dateChanged and so need signal blockers
    // there instead.
    connect(m_monthList, &QComboBox::activated, this, &PeriodPanel::onMonthChosen);
    connect(m_dayList, &QComboBox::activated, this, &PeriodPanel::onDayChosen);
    connect(m_rangeStart, &QDateEdit::dateChanged, this, &PeriodPanel::onRangeChanged);
    connect(m_rangeEnd, &QDateEdit::dateChanged, this, &PeriodPanel::onRangeChanged);
    const PeriodFilter::Mode modes[4] = {PeriodFilter::Mode::Year, PeriodFilter::Mode::Month,
                                         PeriodFilter::Mode::Day, PeriodFilter::Mode::Range};
    // The mode is captured by value, so each button emits its own mode.
    for (int i = 0; i < 4; ++i)
        connect(m_show[i], &QPushButton::clicked, this,
                [this, mode = modes[i]] { emit showRequested(mode); });
}

int PeriodPanel::year() const
{
    return m_yearPicker->date().year();
}
int PeriodPanel::month() const
{
    return m_monthList->currentIndex() + 1;
}
int PeriodPanel::day() const
{
    // The day comes from the item's text, not its index; on an empty list the text is empty and
    // the result is 0.
    return m_dayList->currentText().toInt();
}
QDate PeriodPanel::rangeStart() const
{
    return m_rangeStart->date();
}
QDate PeriodPanel::rangeEnd() const
{
    return m_rangeEnd->date();
}
QString PeriodPanel::yearText() const
{
    return m_yearPicker->date().toString(QStringLiteral("yyyy"));
}
QString PeriodPanel::monthText() const
{
    return m_monthList->currentText();
}

PeriodFilter PeriodPanel::filterFor(PeriodFilter::Mode mode, int userId) const
{
    switch (mode) {
    case PeriodFilter::Mode::Year:
        return PeriodFilter::forYear(year(), userId);
    case PeriodFilter::Mode::Day:
        // Day and month filters take the month from the list's text, which for the items 1 to 12
        // equals month().
        return PeriodFilter::forDay(year(), monthText().toInt(), day(), userId);
    case PeriodFilter::Mode::Range:
        return PeriodFilter::forRange(rangeStart(), rangeEnd(), userId);
    // Mode::Month and any mode not listed above fall back to the month filter.
    default:
        return PeriodFilter::forMonth(year(), monthText().toInt(), userId);
    }
}

PeriodView PeriodPanel::viewOf(const PeriodFilter &stored) const
{
    PeriodView view;
    view.filter = stored;
    // The words come from the controls as they stand, not from stored. If the pickers moved after
    // the last show, the text can describe a different period than the filter.
    view.text = PeriodText(stored.mode, year(), monthText().toInt(), day(), rangeStart(), rangeEnd());
    view.year = year();
    view.month = month();
    return view;
}

void PeriodPanel::initialise(const QDateTime &now)
{
    const QDate today = now.date();
    {
        // The blockers keep the date edits from calling onYearChanged and onRangeChanged while the
        // state is half set.
        const QSignalBlocker b1(m_yearPicker), b4(m_rangeStart), b5(m_rangeEnd);
        m_yearPicker->setDate(today);
        m_monthList->setCurrentIndex(today.month() - 1);
        // Example: a login on 31 May gives a range from 1 May to 31 May.
        m_rangeStart->setDate(today.addDays(-30));
        m_rangeEnd->setDate(today);
    }
    fillDays(today.year(), today.month());
    // today.day() - 1 is a valid index because the list was just filled for today's month.
    m_dayList->setCurrentIndex(today.day() - 1);
    // Called directly because the blocked range edits sent no signal.
    onRangeChanged();
    rebuildDayCaptions();
}

void PeriodPanel::setButtonsEnabled(bool enabled)
{
    for (QPushButton *b : m_show)
        b->setEnabled(enabled);
}

void PeriodPanel::fillDays(int year, int month)
{
    m_dayList->clear();
    // The list holds one item per day, from 1 to DaysInMonth(year, month).
    for (int d = 1; d <= DaysInMonth(year, month); ++d)
        m_dayList->addItem(QString::number(d));
}

void PeriodPanel::rebuildDayCaptions()
{
    const QString y = yearText(), m = monthText();
    m_show[0]->setText(QStringLiteral("显示%1年的收支记录").arg(y));
    m_show[1]->setText(QStringLiteral("显示%1年%2月的收支记录").arg(y, m));
    m_show[2]->setText(QStringLiteral("显示%1年%2月%3日的收支记录").arg(y, m, m_dayList->currentText()));
}

void PeriodPanel::onYearChanged()
{
    rebuildDayCaptions(); // the day list is not refilled
}

void PeriodPanel::onMonthChosen()
{
    // Example: with day 31 chosen, picking month 2 writes a caption for 2月31日. The refilled list
    // then selects 2, and the caption keeps 31 until a day is chosen.
    const QString y = yearText(), m = monthText();
    m_show[1]->setText(QStringLiteral("显示%1年%2月的收支记录").arg(y, m));
    m_show[2]->setText(QStringLiteral("显示%1年%2月%3日的收支记录").arg(y, m, m_dayList->currentText()));
    // The new day list starts at its second entry, while the day button keeps the old day.
    fillDays(year(), month());
    // Index 1 needs at least two entries, which the list of any month has.
    m_dayList->setCurrentIndex(1);
}

void PeriodPanel::onDayChosen()
{
    m_show[2]->setText(
        QStringLiteral("显示%1年%2月%3日的收支记录").arg(yearText(), monthText(), m_dayList->currentText()));
}

void PeriodPanel::onRangeChanged()
{
    m_show[3]->setText(QStringLiteral("显示从 %1 到 %2 的收支记录")
                           .arg(dateYmdPlain(rangeStart()), dateYmdPlain(rangeEnd())));
}
