/*
 * Builds the main window: a toolbar whose settings button opens a menu, a period panel over five
 * tab pages, and a status bar with the user and a ticking clock. startSession() shows the login
 * dialog first and reveals the window only after a successful login. Any change of period or data
 * goes through RefreshView(), which hands the request to a PeriodLoader; refreshRead() then fills
 * the pages and runs the callbacks queued for that refresh. m_changes, together with the copy
 * taken at each request, decides whether m_dataChanged can be cleared. Closing asks for
 * confirmation only once beginSession() has run.
 */
#include "ui/mainwindow.h"

#include "core/clock.h"
#include "core/dates.h"
#include "core/paths.h"
#include "core/settings.h"
#include "core/version.h"
#include "ledger/backup.h"
#include "ledger/billimport.h"
#include "ledger/entries.h"
#include "ledger/periodloader.h"
#include "ledger/session.h"
#include "ui/aboutwindow.h"
#include "ui/accountswindow.h"
#include "ui/alertbrowser.h"
#include "ui/alertpopup.h"
#include "ui/backuppasswordwindow.h"
#include "ui/billimportwindow.h"
#include "ui/busypanel.h"
#include "ui/chartstab.h"
#include "ui/dailytab.h"
#include "ui/daydetaileditor.h"
#include "ui/diarytab.h"
#include "ui/entryform.h"
#include "ui/itemswindow.h"
#include "ui/layoutrules.h"
#include "ui/loginwindow.h"
#include "ui/messages.h"
#include "ui/overspend.h"
#include "ui/passwordwindow.h"
#include "ui/periodpanel.h"
#include "ui/reporttab.h"
#include "ui/restorewindow.h"
#include "ui/spreadsheetexport.h"
#include "ui/statstab.h"
#include "ui/thresholdswindow.h"
#include "ui/updatewindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// These numbers must follow the order of the addTab calls in createPages().
enum PageIndex { PageDaily = 0, PageStats = 1, PageReport = 2, PageCharts = 3, PageDiary = 4 };

} // namespace

TForm_main::TForm_main(Database &db, Session &session, QWidget *parent)
    : QMainWindow(parent), m_db(db), m_session(session)
{
    setObjectName(QStringLiteral("TForm_main"));
    setWindowTitle(QStringLiteral("Tallivo"));
    resize(792, 566);
    QFont font(QStringLiteral("Arial Black"));
    font.setPixelSize(12);
    setFont(font);

    createToolbar();
    createMenu();
    createPages();
    createStatusBar();
    // Smaller than the design size, or than its parts need, nothing shows whole any more.
    setMinimumSize(minimumSizeHint().expandedTo(QSize(792, 566)));

    m_loader = new PeriodLoader(m_db, this);
    m_loader->setObjectName(QStringLiteral("periodLoader"));
    connect(m_loader, &PeriodLoader::loaded, this, &TForm_main::refreshRead);

    // Created without a parent, so it is not deleted with the window; the destructor deletes it
    // itself.
    m_alertPopup = new AlertPopup(nullptr);
    m_alertPopup->setObjectName(QStringLiteral("AlertW"));
    connect(m_alertPopup, &AlertPopup::optionsClicked, this, [this] {
        m_alertPopup->withdraw();
        openAlerts();
    });

    setMessageParent(this);
}

TForm_main::~TForm_main()
{
    // A refresh still being read is dropped; what it holds of the application goes back.
    delete m_loader;
    m_loader = nullptr;
    // A refresh still in flight has set the override cursor and not restored it; each set needs
    // exactly one restore.
    if (m_refreshing)
        QApplication::restoreOverrideCursor();
    // Pairs with the begin() call in showPeriod() whose callback will now never run.
    if (m_busyShown)
        m_busy->end();
    delete m_alertPopup;
    // Undoes the setMessageParent(this) made in the constructor.
    setMessageParent(nullptr);
}

void TForm_main::createToolbar()
{
    auto *bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("stlbr1"));
    bar->setMovable(false);
    bar->setIconSize(QSize(32, 32));
    bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->setFixedHeight(45);
    addToolBar(bar);

    auto addButton = [&](const char *name, const char *caption, const char *hint, const char *icon) {
        auto *b = new QToolButton(bar);
        b->setObjectName(QLatin1String(name));
        b->setText(QString::fromUtf8(caption));
        b->setToolTip(QString::fromUtf8(hint));
        b->setIcon(QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(icon))));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setFixedHeight(38);
        bar->addWidget(b);
        return b;
    };
    auto *income = addButton("btn_SrLr", "收入记账", "收入明细记账", "tb-income");
    auto *expense = addButton("btn_ZcLr", "支出记账", "支出明细记账", "tb-expense");
    auto *settings = addButton("btn_delsubZh", "系统设置", "系统项目设置", "tb-settings");
    auto *diary = addButton("sSpeedButton1", "日记", "我的日记管理", "tb-diary");
    auto *about = addButton("TeSpeedButton1", "关于", "关于系统", "tb-about");
    bar->addSeparator()->setObjectName(QStringLiteral("btn9"));
    auto *quit = addButton("btn3", "退出系统", "退出系统", "tb-exit");

    // m_menu is created here, so createMenu(), which fills it, must run after createToolbar().
    m_menu = new QMenu(settings);
    m_menu->setObjectName(QStringLiteral("pm1"));
    settings->setMenu(m_menu);
    settings->setPopupMode(QToolButton::InstantPopup);

    connect(income, &QToolButton::clicked, this, [this] { openEntryForm(EntryKind::Income); });
    connect(expense, &QToolButton::clicked, this, [this] { openEntryForm(EntryKind::Expense); });
    connect(diary, &QToolButton::clicked, this, [this] { m_pages->setCurrentIndex(PageDiary); });
    connect(about, &QToolButton::clicked, this, [this] {
        TForm_about window(this);
        window.exec();
    });
    connect(quit, &QToolButton::clicked, this, &QWidget::close);
}

void TForm_main::createMenu()
{
    // The object names given here are how applyRights() finds the actions to hide, so renaming one
    // breaks that lookup.
    auto add = [this](const char *name, const char *caption) {
        QAction *a = m_menu->addAction(QString::fromUtf8(caption));
        a->setObjectName(QLatin1String(name));
        return a;
    };
    auto separator = [this](const char *name) { m_menu->addSeparator()->setObjectName(QLatin1String(name)); };

    QAction *items = add("tmCustomItem1", "收支项目名称维护   ");
    separator("N6");
    QAction *accounts = add("pop_zhwh", "新建/删除帐户");
    QAction *password = add("pop_editPass", "密码修改 ");
    separator("N7");
    QAction *thresholds = add("CustomItem2", "月支出报警设置");
    QAction *alerts = add("CustomItem4", "查看报警库");
    separator("N1");
    QAction *backup = add("N2", "数据备份");
    QAction *restore = add("N3", "数据恢复");
    separator("N10");
    QAction *importBills = add("N11", "导入账单...");
    QAction *exportCsv = add("N12", "导出本期账目(CSV)");
    separator("N4");
    QAction *clear = add("N5", "清空所有记账数据");
    separator("N8");
    QAction *update = add("N9", "检查更新...");

    connect(items, &QAction::triggered, this, &TForm_main::openItems);
    connect(thresholds, &QAction::triggered, this, &TForm_main::openThresholds);
    connect(alerts, &QAction::triggered, this, &TForm_main::openAlerts);
    connect(accounts, &QAction::triggered, this, &TForm_main::openAccounts);
    connect(password, &QAction::triggered, this, &TForm_main::openPasswordChange);
    connect(backup, &QAction::triggered, this, &TForm_main::backUpData);
    connect(restore, &QAction::triggered, this, &TForm_main::openRestore);
    connect(clear, &QAction::triggered, this, &TForm_main::clearAllEntries);
    connect(update, &QAction::triggered, this, &TForm_main::openUpdate);
    connect(importBills, &QAction::triggered, this, &TForm_main::openBillImport);
    connect(exportCsv, &QAction::triggered, this, &TForm_main::exportPeriodCsv);
}

void TForm_main::createPages()
{
    auto *central = new QWidget(this);
    m_periodPanel = new PeriodPanel(central);
    m_pages = new QTabWidget(central);
    m_pages->setObjectName(QStringLiteral("RzPageControl1"));
    m_pages->setTabPosition(QTabWidget::South);

    // The busy panel: white, in the middle, painted before long work starts.
    m_busy = new BusyPanel(central);
    m_busy->setStyleSheet(QStringLiteral("background: white; border: 1px solid #3b5a82; padding: 12px;"));
    m_busy->resize(260, 60);

    m_dailyTab = new DailyTab(m_db, m_pages);
    m_statsTab = new StatsTab(m_db, m_session, m_pages);
    m_statsTab->setObjectName(QStringLiteral("TabSheet2"));
    m_reportTab = new ReportTab(m_db, m_busy, m_pages);
    m_reportTab->setObjectName(QStringLiteral("TabSheet3"));
    m_chartsTab = new ChartsTab(m_db, m_pages);
    m_chartsTab->setObjectName(QStringLiteral("TabSheet4"));
    m_diaryTab = new DiaryTab(m_db, m_session, m_pages);
    m_pages->addTab(m_dailyTab, QStringLiteral("收入支出浏览"));
    m_pages->addTab(m_statsTab, QStringLiteral("分类统计信息"));
    m_pages->addTab(m_reportTab, QStringLiteral("分析统计报表"));
    m_pages->addTab(m_chartsTab, QStringLiteral("图表分析"));
    m_pages->addTab(m_diaryTab, QStringLiteral("我的日记"));

    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_periodPanel);
    column->addWidget(m_pages, 1);
    setCentralWidget(central);
    // Puts the panel on top of its siblings so it paints over the pages.
    m_busy->raise();

    connect(m_pages, &QTabWidget::currentChanged, this, &TForm_main::pageChanged);
    connect(m_periodPanel, &PeriodPanel::showRequested, this, &TForm_main::showPeriod);
    connect(m_dailyTab, &DailyTab::dayActivated, this, &TForm_main::openDay);
}

void TForm_main::createStatusBar()
{
    QStatusBar *bar = statusBar();
    bar->setObjectName(QStringLiteral("sStatusBar1"));
    m_statusUser = new ElidedLabel(QString(), bar); // a long account name is elided
    m_statusUser->setObjectName(QStringLiteral("statusPanel0"));
    m_statusUser->setFixedWidth(200);
    m_statusUser->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred); // a panel of its own
    m_statusClock = new QLabel(bar);
    m_statusClock->setObjectName(QStringLiteral("statusPanel1"));
    m_statusClock->setFixedWidth(300);
    bar->addWidget(m_statusUser);
    bar->addWidget(m_statusClock);

    m_clock = new QTimer(this);
    m_clock->setObjectName(QStringLiteral("Timer1"));
    connect(m_clock, &QTimer::timeout, this, &TForm_main::tick);
    m_clock->start(1000);
    // Called once here so the clock shows straight away, without waiting for the first one-second
    // tick.
    tick();
}

void TForm_main::tick()
{
    m_statusClock->setText(
        QLocale::system().toString(Clock::now(), QStringLiteral("yyyy年MM月dd日,ddd HH:mm:ss")));
}

bool TForm_main::startSession()
{
    // The window stays out of sight until the login succeeds (a transparent window is not
    // transparent on every display server, so it is simply not shown yet).
    m_diaryTab->setDateToNow();
    // The period reader's connections get ready while the login window waits for the user.
    m_loader->prepare();
    {
        // The dialog lives in this scope, so it is gone before the main window is shown.
        TForm_Login login(m_db, m_session);
        login.exec();
    }
    // The caller gets false and the window has never been shown.
    if (!m_session.LoggedIn)
        return false;
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    beginSession();
    return true;
}

void TForm_main::beginSession()
{
    // Set first, so any close from here on asks for confirmation.
    m_sessionStarted = true;

    PruneBackups();
    m_periodPanel->initialise(Clock::now());
    m_periodFilter = m_periodPanel->filterFor(PeriodFilter::Mode::Month, m_session.CurrentUserId);
    // The rest follows once the first view is shown, whether or not it could be read.
    RefreshView([this](bool) {
        applyRights();
        m_pages->setCurrentIndex(PageDaily);
        m_statusUser->setText(QStringLiteral("当前登录者: ") + m_session.CurrentUserName);
        CheckOverspend();
        BuildDiaryTree();
    });
}

void TForm_main::applyRights()
{
    // A rights value of 0 keeps every action. Any other value hides account maintenance, the alert
    // settings and the alert store, found by their object names.
    if (m_session.CurrentUserRights == 0)
        return;
    for (const char *name : {"pop_zhwh", "CustomItem2", "CustomItem4"}) {
        if (QAction *a = m_menu->findChild<QAction *>(QLatin1String(name)))
            a->setVisible(false);
    }
}

void TForm_main::RefreshView()
{
    // A refresh with no callback to run when it is read.
    RefreshView({});
}

// The refresh asks for the period at once and shows it when it has been read, off this thread:
// the window keeps painting and taking input meanwhile. Its first step (the summary hidden,
// the period buttons disabled, the wait cursor) happens now; the views then take their parts
// in the order they always have, and the buttons and cursor come back last. A newer request
// replaces one still being read, so the views end showing the period asked for last.
void TForm_main::RefreshView(std::function<void(bool ok)> then)
{
    // Only the first of overlapping requests disables the buttons and sets the cursor, so there is
    // one cursor set for the single restore in refreshRead().
    if (!m_refreshing) {
        m_refreshing = true;
        m_periodPanel->setButtonsEnabled(false);
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    m_dailyTab->beginRefresh();
    // The words, the chart's year and month follow the period controls as they stand now.
    m_refreshView = m_periodPanel->viewOf(m_periodFilter);
    // A snapshot of the change count at request time; refreshRead() compares it with m_changes to
    // see whether anything changed during the read.
    m_changesShownByRefresh = m_changes;
    // Callbacks pile up across overlapping requests and all run together at the next
    // refreshRead().
    if (then)
        m_afterRefresh.push_back(std::move(then));
    m_loader->load({m_refreshView.filter, m_refreshView.year, m_refreshView.month});
}

bool TForm_main::isRefreshing() const
{
    return m_refreshing;
}

void TForm_main::refreshRead(const PeriodData &data)
{
    // This is the view of the latest request, because RefreshView() overwrites m_refreshView each
    // time.
    const PeriodView &view = m_refreshView;
    m_periodText = view.text;
    m_recordKindText = QStringLiteral("收支记录");
    // partsRead counts how far the read got. A page is filled only when the read got past its
    // part, so a read that stopped in the report part still updates the daily totals and leaves
    // the report, statistics and charts as they were.
    if (data.partsRead > PeriodData::DailyPart)
        m_dailyTab->showTotals(view, data.incomeDays, data.expenseDays);
    if (data.partsRead > PeriodData::ReportPart) {
        m_reportTab->showPeriod(view, data.incomeReport, data.expenseReport);
        // Replaces the default set above only when the report part was read.
        m_recordKindText = m_reportTab->recordKindText();
        m_statsTab->showHeader(view);
    }
    if (data.partsRead > PeriodData::StatisticsPart)
        m_statsTab->showStats(view.filter, data.totals, data.incomeItems, data.expenseItems);
    if (data.partsRead > PeriodData::ChartsPart)
        m_chartsTab->showBuckets(view, data.incomeBuckets, data.expenseBuckets);

    // Whatever the read ran into, the buttons and the cursor come back.
    m_refreshing = false;
    m_periodPanel->setButtonsEnabled(true);
    QApplication::restoreOverrideCursor();
    const bool ok = data.complete();
    if (ok) {
        // Entries changed while the period was being read are not shown yet.
        if (m_changes == m_changesShownByRefresh)
            m_dataChanged = false;
    } else {
        ShowUnhandledError(data.error);
    }
    // Moved into a local first, so a callback that starts a new refresh adds to an empty queue and
    // not to the one being run.
    const std::vector<std::function<void(bool)>> after = std::move(m_afterRefresh);
    m_afterRefresh.clear();
    for (const auto &then : after)
        then(ok);
    emit refreshFinished();
}

void TForm_main::showPeriod(PeriodFilter::Mode mode)
{
    // The charts page belongs to the year and month views.
    if (mode == PeriodFilter::Mode::Year || mode == PeriodFilter::Mode::Month) {
        m_pages->setTabVisible(PageCharts, true);
    } else if (m_pages->currentIndex() == PageCharts) {
        m_pages->setCurrentIndex(PageDaily);
        m_pages->setTabVisible(PageCharts, false);
    }
    // The busy panel stays up until the period is shown.
    if (!m_busyShown) {
        m_busyShown = true;
        m_busy->begin(QStringLiteral("正在整理数据..."));
    }
    m_periodFilter = m_periodPanel->filterFor(mode, m_session.CurrentUserId);
    RefreshView([this](bool) {
        if (m_busyShown) {
            m_busyShown = false;
            m_busy->end();
        }
    });
}

void TForm_main::openEntryForm(EntryKind kind)
{
    TForm_Lr form(m_db, m_session, kind, this);
    // The connection lasts only as long as the modal form.
    connect(&form, &TForm_Lr::entryRecorded, this, &TForm_main::entryRecorded);
    form.exec();
}

bool TForm_main::checksOverspendAfter(const Entry &entry) const
{
    // Compares the entry's year and month, written as numbers without leading zeros (month 3
    // becomes "3"), with the period panel's texts, so the check runs only for an expense in the
    // year and month the panel shows.
    return entry.kind == EntryKind::Expense &&
           QString::number(entry.date.year()) == m_periodPanel->yearText() &&
           QString::number(entry.date.month()) == m_periodPanel->monthText();
}

// The check comes first, then the refresh, whatever the entry's kind and date. The entry
// counts as changed after that refresh: the flag stays set when it ends.
void TForm_main::entryRecorded(const Entry &entry)
{
    if (checksOverspendAfter(entry))
        CheckOverspend();
    RefreshView();
    noteDataChanged();
}

void TForm_main::noteDataChanged()
{
    m_dataChanged = true;
    ++m_changes;
}

void TForm_main::openDay(EntryKind kind, const QString &dateText)
{
    {
        // The editor lives in this scope, so it is gone before the refresh. dayChanged raises
        // m_dataChanged, which decides whether to refresh below.
        TForm_LrEdit editor(m_db, m_session, kind, dateText, this);
        connect(&editor, &TForm_LrEdit::dayChanged, this, &TForm_main::noteDataChanged);
        editor.exec();
    }
    if (m_dataChanged)
        RefreshView();
}

void TForm_main::openItems()
{
    TForm_xmwh window(m_db, m_session, this);
    window.exec();
}

void TForm_main::openThresholds()
{
    TForm_bjset window(m_db, m_session, this);
    window.exec();
}

void TForm_main::openAlerts()
{
    TForm_bj window(m_db, m_session, this);
    window.exec();
}

void TForm_main::openAccounts()
{
    TForm_zhwh window(m_db, m_session, backupRootFolder(GetAppDir()), this);
    window.exec();
}

void TForm_main::openPasswordChange()
{
    TForm_EditPass window(m_db, m_session, this);
    connect(&window, &TForm_EditPass::passwordChanged, this,
            [this](const QString &password) { m_session.CurrentUserPassword = password; });
    window.exec();
}

void TForm_main::PruneBackups()
{
    ::PruneBackups(backupRootFolder(GetAppDir()), m_session.CurrentUserName);
}

void TForm_main::backUpData()
{
    TForm_bkpass window(m_session, this);
    if (window.exec() != QDialog::Accepted)
        return;
    // The password is kept in the session for later use as well as sent with this request.
    m_session.BackupPassword = window.password();
    BackupRequest request;
    request.userId = m_session.CurrentUserId;
    request.userName = m_session.CurrentUserName;
    request.password = m_session.BackupPassword;
    request.loginPassword = m_session.CurrentUserPassword;
    request.when = Clock::now();
    BackupResult result;
    {
        // The busy panel covers only the backup call; it goes away when the scope ends, before the
        // result message is shown.
        BusyScope busy(m_busy, QStringLiteral("正在备份数据..."));
        result =
            BackupUserData(m_db, AppSettings::databasePassword(), backupRootFolder(GetAppDir()), request);
    }
    if (result.ok)
        ShowSuccess(QStringLiteral("\r\r数据备份成功!"));
    else
        ShowError(result.error);
}

void TForm_main::openRestore()
{
    {
        TForm_hf window(m_db, m_session, backupRootFolder(GetAppDir()), m_busy, this);
        // The restore window lives in this scope; a cancelled restore returns before anything is
        // refreshed.
        if (window.exec() != QDialog::Accepted)
            return;
    }
    afterRestore();
}

void TForm_main::afterRestore()
{
    // After a restore the day captions are rebuilt and the view goes back to the current user's
    // month view.
    m_periodPanel->rebuildDayCaptions();
    m_periodFilter = m_periodPanel->filterFor(PeriodFilter::Mode::Month, m_session.CurrentUserId);
    RefreshView([this](bool) {
        m_pages->setCurrentIndex(PageDaily);
        CheckOverspend();
    });
}

// The update window works on the running program file and the server named in tallivo.ini.
// A replaced program ends at once, without the exit question: the user starts the new one.
void TForm_main::openUpdate()
{
    Updater::Config config;
    config.baseUrl = QUrl(AppSettings::updateBaseUrl());
    config.publicKey = AppSettings::updatePublicKey();
    config.programPath = QCoreApplication::applicationFilePath();
    config.localVersion = GetFileVersionText(config.programPath);
    // Falls back to the built-in version text when no version can be read from the program file.
    if (config.localVersion.isEmpty())
        config.localVersion = currentVersionText();
    config.tempFolder = GetAppDir() + QStringLiteral("temp");

    TFrmUpdateExe window(config, this);
    connect(&window, &TFrmUpdateExe::programReplaced, this, [] { QCoreApplication::exit(0); });
    window.exec();
}

void TForm_main::clearAllEntries()
{
    if (AskQuestion(QStringLiteral("\r\r确定要清空当前登陆者的所有记账数据吗?")) == 2)
        return;
    // When guarded() reports false, nothing is refreshed.
    if (!guarded([this] { clearEntries(m_db, m_session.CurrentUserId); }))
        return;
    RefreshView([this](bool ok) {
        // The daily page is shown only when the refresh read successfully.
        if (ok)
            m_pages->setCurrentIndex(PageDaily);
    });
}

// Each import or undo that changed entries is followed by the check, then the refresh.
void TForm_main::openBillImport()
{
    TForm_drzd window(m_db, m_session, this);
    connect(&window, &TForm_drzd::billsImported, this, [this] {
        CheckOverspend();
        RefreshView();
        noteDataChanged();
    });
    window.exec();
}

// The account's entries of the period on show, as CSV in export/, named after the period words.
void TForm_main::exportPeriodCsv()
{
    // m_periodText comes from the last refreshRead() and m_periodFilter from the last request, so
    // the file is named after the period on show.
    const QString path = exportFilePath(m_periodText + QStringLiteral("账目"), QStringLiteral(".csv"));
    QString error;
    // The target folder is created first; a failure stops the export with the reason in the
    // warning.
    if (!ensureFolder(QFileInfo(path).absolutePath(), &error)) {
        ShowWarning(QStringLiteral("\r\r导出失败: %1").arg(error));
        return;
    }
    int count = 0;
    bool written = false;
    // When guarded() reports false, no result message is shown.
    if (!guarded([&] { written = exportEntriesCsv(m_db, m_periodFilter, path, &count, &error); }))
        return;
    if (!written) {
        ShowWarning(QStringLiteral("\r\r导出失败: %1\r%2").arg(path, error));
        return;
    }
    ShowSuccess(QStringLiteral("\r\r已导出%1条记录到:\r%2").arg(count).arg(path));
}

void TForm_main::CheckOverspend()
{
    runOverspendCheck(m_db, m_session, m_alertPopup);
}

void TForm_main::BuildDiaryTree()
{
    m_diaryTab->BuildDiaryTree();
}

void TForm_main::ConfirmSaveDiary()
{
    m_diaryTab->ConfirmSaveDiary();
}

void TForm_main::pageChanged(int index)
{
    // The period controls do not apply to the diary page, so they are hidden while it is current.
    m_periodPanel->setVisible(index != PageDiary);
}

void TForm_main::closeEvent(QCloseEvent *event)
{
    // Before a login nothing is asked: a failed login simply ends the program.
    if (!m_sessionStarted) {
        event->accept();
        return;
    }
    if (AskQuestion(QStringLiteral("\r\r确定要退出Tallivo吗? ")) == 2) {
        event->ignore();
        return;
    }
    // Called only after the exit is confirmed, so a cancelled close leaves the diary as it is.
    ConfirmSaveDiary();
    event->accept();
}
