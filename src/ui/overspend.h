#pragma once

class AlertPopup;
class Database;
struct Session;

// CheckOverspend of the main window: compares this month's expenses of the logged-in account
// with the month's threshold and, on an overspend, pops the alert up and logs it. A failure
// is reported through the top-level handler; a pop-up already shown stays.
void runOverspendCheck(Database &db, const Session &session, AlertPopup *popup);
