#pragma once

#include "ledger/entrykind.h"

#include "ledger/period.h"
#include "ui/periodpanel.h"

#include <functional>
#include <vector>

#include <QMainWindow>

class AlertPopup;
class BusyPanel;
class ChartsTab;
class DailyTab;
class DiaryTab;
class Database;
class ElidedLabel;
class PeriodLoader;
class PeriodPanel;
class QAction;
class QLabel;
class QMenu;
class QTabWidget;
class QTimer;
class ReportTab;
class StatsTab;
struct Entry;
struct PeriodData;
struct Session;

// The main window: toolbar with the "系统设置" menu, the period panel, five tabs and the
// status bar. It owns the period state and RefreshView; each tab renders its own part. Every
// other window is created here with the ledger and the session, and tells of its changes by
// signals that this window connects to the refresh and the overspend check.
class TForm_main final : public QMainWindow
{
    Q_OBJECT
public:
    // The session is empty until the login fills it.
    TForm_main(Database &db, Session &session, QWidget *parent = nullptr);
    ~TForm_main() override;

    // The first showing: login (the window stays out of sight until it succeeds), then the
    // first view. False when the login failed or was cancelled: the program ends.
    bool startSession();
    // Everything after a successful login: the first view, rights, status, the check.
    void beginSession();

    // Recomputes every view of the period: daily totals, report, statistics, charts. The
    // period is read off the window's thread; the views show it when it has been read, and
    // `then` runs after that (with false when the read failed; the failure was shown).
    void RefreshView();
    void RefreshView(std::function<void(bool ok)> then);
    // A refresh was asked for and its views are not shown yet.
    bool isRefreshing() const;
    // Compares this month's expenses with its threshold and raises the alert.
    void CheckOverspend();

    const PeriodFilter &periodFilter() const { return m_periodFilter; }
    PeriodFilter::Mode PeriodMode() const { return m_periodFilter.mode; }
    QString PeriodText() const { return m_periodText; }
    QString RecordKindText() const { return m_recordKindText; }
    // Entries changed since the last refresh.
    bool DataChanged() const { return m_dataChanged; }
    // A saved entry is followed by the overspend check when it is an expense of the year and
    // month that the period controls show (compared as the controls' texts).
    bool checksOverspendAfter(const Entry &entry) const;

    // After a successful restore: the month view of the controls, refreshed and checked.
    void afterRestore();

    // The diary tab's tree of the account's entries, built after the login.
    void BuildDiaryTree();
    // Offers unsaved diary changes for saving (on exit).
    void ConfirmSaveDiary();
    // Creates the account's backup folder when missing and keeps its five newest sets.
    void PruneBackups();

    AlertPopup *alertPopup() const { return m_alertPopup; }

signals:
    // The views show the period of the latest refresh.
    void refreshFinished();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createToolbar();
    void createMenu();
    void createPages();
    void createStatusBar();
    void applyRights();

    // Commands of the toolbar, the menu and the tabs.
    void openEntryForm(EntryKind kind);
    void openDay(EntryKind kind, const QString &dateText);
    void openItems();
    void openThresholds();
    void openAlerts();
    void openAccounts();
    void openPasswordChange();
    void backUpData();
    void openRestore();
    void clearAllEntries();
    void openUpdate();
    void openBillImport();
    void exportPeriodCsv();
    void showPeriod(PeriodFilter::Mode mode);
    void refreshRead(const PeriodData &data);
    void entryRecorded(const Entry &entry);
    void noteDataChanged();

    void tick();
    void pageChanged(int index);

    Database &m_db;
    Session &m_session;
    PeriodFilter m_periodFilter;
    QString m_periodText;
    QString m_recordKindText;
    bool m_dataChanged = false;
    quint64 m_changes = 0;               // counts the changes that set m_dataChanged
    quint64 m_changesShownByRefresh = 0; // the count when the latest refresh was asked for
    bool m_sessionStarted = false;
    bool m_refreshing = false;
    bool m_busyShown = false;
    PeriodView m_refreshView; // what the latest refresh shows
    std::vector<std::function<void(bool)>> m_afterRefresh;
    PeriodLoader *m_loader = nullptr;

    PeriodPanel *m_periodPanel = nullptr;
    QTabWidget *m_pages = nullptr;
    BusyPanel *m_busy = nullptr;
    DailyTab *m_dailyTab = nullptr;
    StatsTab *m_statsTab = nullptr;
    ReportTab *m_reportTab = nullptr;
    ChartsTab *m_chartsTab = nullptr;
    DiaryTab *m_diaryTab = nullptr;
    QMenu *m_menu = nullptr;
    ElidedLabel *m_statusUser = nullptr;
    QLabel *m_statusClock = nullptr;
    QTimer *m_clock = nullptr;
    AlertPopup *m_alertPopup = nullptr;
};
