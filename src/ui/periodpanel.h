#pragma once

#include "ledger/period.h"

#include <QWidget>

class QComboBox;
class QDateEdit;
class QPushButton;

// What the tabs show after a refresh. The grids, sums, statistics and report follow the stored
// filter; the period words and the charts follow the period controls as they stand.
struct PeriodView
{
    PeriodFilter filter; // the stored filter, with the account
    QString text;        // the period words, such as "2007年5月份的"
    int year = 0;        // the year and month of the controls
    int month = 0;
};

// The period controls above the tabs (spnl1): year, month and day pickers, the date range
// and the four show buttons. Moving a control only rebuilds button captions (and the day
// list); a show button asks the main window to take the controls as the new period.
class PeriodPanel final : public QWidget
{
    Q_OBJECT
public:
    explicit PeriodPanel(QWidget *parent = nullptr);

    // The controls as they stand now.
    int year() const;
    int month() const;
    int day() const;
    QDate rangeStart() const;
    QDate rangeEnd() const;
    QString yearText() const;  // DTP1 as "yyyy"
    QString monthText() const; // TCB1's text, "1" to "12"

    // The filter a show button of `mode` would build from the controls.
    PeriodFilter filterFor(PeriodFilter::Mode mode, int userId) const;
    // The view of the stored filter, with the words, year and month of the controls.
    PeriodView viewOf(const PeriodFilter &stored) const;

    // The state after login: the current month, the range of the last 30 days.
    void initialise(const QDateTime &now);

    void setButtonsEnabled(bool enabled);
    void rebuildDayCaptions();

signals:
    void showRequested(PeriodFilter::Mode mode);

private:
    void onYearChanged();
    void onMonthChosen();
    void onDayChosen();
    void onRangeChanged();
    void fillDays(int year, int month);

    QDateEdit *m_yearPicker = nullptr;
    QComboBox *m_monthList = nullptr;
    QComboBox *m_dayList = nullptr;
    QDateEdit *m_rangeStart = nullptr;
    QDateEdit *m_rangeEnd = nullptr;
    QPushButton *m_show[4] = {};
};
