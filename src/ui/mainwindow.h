#pragma once

#include "ledger/period.h"
#include "ui/viewhost.h"

#include <QMainWindow>

class AlertPopup;
class ChartsTab;
class DailyTab;
class PeriodPanel;
class QAction;
class QLabel;
class QMenu;
class QTabWidget;
class QTimer;
class ReportTab;
class StatsTab;

// The main window: toolbar with the "系统设置" menu, the period panel, five tabs and the
// status bar. It owns the period state and RefreshView; each tab renders its own part.
class TForm_main final : public QMainWindow, public ViewHost
{
    Q_OBJECT
public:
    explicit TForm_main(QWidget *parent = nullptr);
    ~TForm_main() override;

    // The first showing: login (the window stays transparent until it succeeds), then the
    // first view. False when the login failed or was cancelled: the program ends.
    bool startSession();
    // Everything after a successful login: the first view, rights, status, the check.
    void beginSession();

    // ViewHost
    void RefreshView() override;
    void CheckOverspend() override;
    QString yearPickerText() const override;
    QString monthListText() const override;
    void showBusy(const QString &caption) override;
    void hideBusy() override;

    const PeriodFilter &periodFilter() const { return m_periodFilter; }
    int PeriodMode() const { return m_periodFilter.mode; }
    QString PeriodText() const { return m_periodText; }
    QString RecordKindText() const { return m_recordKindText; }

    // After a successful restore: the month view of the controls, refreshed and checked.
    void afterRestore();

    // Hooks of the diary and the backups; they come with those features.
    void BuildDiaryTree() {}
    void ConfirmSaveDiary() {}
    void PruneBackups() {}

    AlertPopup *alertPopup() const { return m_alertW; }

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void createToolbar();
    void createMenu();
    void createPages();
    void createStatusBar();
    void applyRights();

    void showPeriod(int mode);
    void openDay(int kind, const QString &dateText);
    void N5Click();
    void tick();
    void RzPageControl1Change(int index);

    PeriodFilter m_periodFilter;
    QString m_periodText;
    QString m_recordKindText;
    bool m_sessionStarted = false;

    PeriodPanel *m_periodPanel = nullptr;
    QTabWidget *m_pages = nullptr;
    DailyTab *m_dailyTab = nullptr;
    StatsTab *m_statsTab = nullptr;
    ReportTab *m_reportTab = nullptr;
    ChartsTab *m_chartsTab = nullptr;
    QWidget *m_diaryTab = nullptr;
    QMenu *m_menu = nullptr;
    QLabel *m_busy = nullptr;
    QLabel *m_statusUser = nullptr;
    QLabel *m_statusClock = nullptr;
    QTimer *m_clock = nullptr;
    AlertPopup *m_alertW = nullptr;
};
