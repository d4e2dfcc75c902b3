#pragma once

class AlertPopup;
class QWidget;

// CheckOverspend of the main window: compares this month's expenses of the logged-in account
// with the month's threshold and, on an overspend, pops the alert up and logs it. A failure
// is reported through the top-level handler; a pop-up already shown stays.
// parentForBrowser is not used by the check itself: the browser opens from the pop-up's link.
void runOverspendCheck(AlertPopup *popup, QWidget *parentForBrowser);

// What the pop-up's link "查看详细" does: withdraws the pop-up and opens the alert browser.
void AlertWOptionsClick(AlertPopup *popup, QWidget *parentForBrowser);
