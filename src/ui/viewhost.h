#pragma once

#include <QString>

// What the windows opened from the main window need of it. The main window implements it;
// tests of a single window install a stand-in.
class ViewHost
{
public:
    virtual ~ViewHost() = default;
    // Recomputes every view of the period (daily totals, report, statistics, charts).
    virtual void RefreshView() = 0;
    // Compares this month's expenses with its threshold and raises the alert.
    virtual void CheckOverspend() = 0;
    // The year picker's year ("2007") and the month list's text ("5") as they stand now.
    virtual QString yearPickerText() const = 0;
    virtual QString monthListText() const = 0;
    // The main window's busy panel, painted at once.
    virtual void showBusy(const QString &caption) = 0;
    virtual void hideBusy() = 0;
};

ViewHost *viewHost();
void setViewHost(ViewHost *host);
