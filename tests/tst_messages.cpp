/*
 * Tests the message helpers in two ways. With a message hook set, each helper must hand the hook
 * one record and return the hook's answer without opening a window. With no hook, the real modal
 * windows open. whileModal drives each window: a lambda gets the open window, reads it through
 * look() into a Seen record, then clicks, presses a key or closes it, and the helper's return
 * value is checked afterwards. The tests find the window's parts by the object names img1 to img4,
 * tefBOk, tefBcancel, lbl1 and pnl1.
 */
#include "testwindows.h"
#include "ui/messages.h"
#include "ui/messagewindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {
using Helper = int (*)(const QString &, const QString &);

// Opens a modal window through `open` and, once it is up, hands it to `act`, which must
// close it. A watchdog closes a window that `act` left open, so a fault fails the test
// instead of hanging it.
int whileModal(const std::function<int()> &open, const std::function<void(QWidget *)> &act)
{
    // Guards act so it runs only once, even if a tick is already queued when the poll stops.
    bool acted = false;
    QTimer poll;
    // A short interval lets act run almost as soon as the modal window is shown.
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The active modal widget stays null until open() has shown the window, so early ticks
        // return without doing anything.
        QWidget *window = QApplication::activeModalWidget();
        if (!window || acted)
            return;
        acted = true;
        // Stopped before act runs, so no later tick can hand act a second window while it is still
        // working on the first.
        poll.stop();
        act(window);
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // After 5 seconds the watchdog closes any modal window still open. open() then returns the
    // answer for a closed window, so the test fails on its comparisons instead of blocking
    // forever.
    QObject::connect(&watchdog, &QTimer::timeout, [] {
        if (QWidget *window = QApplication::activeModalWidget())
            window->close();
    });
    // Both timers start before open() because open() blocks in the window's modal loop, and they
    // only fire inside that loop. Both are locals, so they are gone before the next test opens a
    // window.
    poll.start();
    watchdog.start(5000);
    return open();
}

// What a message window showed, read while it was open.
struct Seen
{
    QString title;
    // Object names of those img1 to img4 labels that are visible. The kind tests expect exactly
    // one name here.
    QStringList visiblePictures;
    // Starts true and is cleared if any of the four picture labels is missing or has no pixmap, so
    // all four must be loaded even when hidden.
    bool picturesLoaded = true;
    bool okVisible = false;
    bool cancelVisible = false;
    // Stays -1 when no button with that name is found.
    int okX = -1;
    int cancelX = -1;
    int height = -1;
    int labelHeight = -1;
    // True when the label is at least as tall as heightForWidth asks at its current width, meaning
    // the wrapped text is not cut off.
    bool labelFits = false;
    int panelTop = -1;
    // The frame geometry, including the window frame, which the centring checks compare against.
    QRect geometry;
};

// Must be called while the window is still open. Sizes and visibility are read at that moment.
Seen look(QWidget *window)
{
    Seen seen;
    seen.title = window->windowTitle();
    for (int i = 1; i <= 4; ++i) {
        auto *picture = window->findChild<QLabel *>(QStringLiteral("img%1").arg(i));
        if (picture && picture->isVisible())
            seen.visiblePictures << picture->objectName();
        if (!picture || picture->pixmap().isNull())
            seen.picturesLoaded = false;
    }
    auto *ok = window->findChild<QPushButton *>(QStringLiteral("tefBOk"));
    auto *cancel = window->findChild<QPushButton *>(QStringLiteral("tefBcancel"));
    seen.okVisible = ok && ok->isVisible();
    seen.cancelVisible = cancel && cancel->isVisible();
    seen.okX = ok ? ok->x() : -1;
    seen.cancelX = cancel ? cancel->x() : -1;
    seen.height = window->height();
    if (auto *label = window->findChild<QLabel *>(QStringLiteral("lbl1"))) {
        seen.labelHeight = label->height();
        seen.labelFits = label->height() >= label->heightForWidth(label->width());
    }
    if (auto *panel = window->findChild<QWidget *>(QStringLiteral("pnl1")))
        seen.panelTop = panel->y();
    seen.geometry = window->frameGeometry();
    return seen;
}
} // namespace

class TestMessages : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void hookGetsKindTextAndTitle_data();
    void hookGetsKindTextAndTitle();
    void systemBoxAndUnhandledErrorThroughHook();

    void windowShowsKind_data();
    void windowShowsKind();
    void answers_data();
    void answers();
    void escapeDoesNothingWithoutCancel();
    void height_data();
    void height();
    void centresOverParent();

    void systemMessageBox_data();
    void systemMessageBox();
    void unhandledErrorWindow();
};

void TestMessages::init()
{
    // An empty hook makes the helpers open real windows. Clearing the parent makes windows centre
    // on the screen unless a test sets a parent itself.
    setMessageHook({});
    setMessageParent(nullptr);
}

// Each row gives the helper, the caller's title (empty means the helper's default), the kind and
// title the hook must receive, and the answer the hook returns. The helper must pass that answer
// back unchanged: the warning row makes the hook return 2 and expects 2.
void TestMessages::hookGetsKindTextAndTitle_data()
{
    QTest::addColumn<Helper>("helper");
    QTest::addColumn<QString>("title");
    QTest::addColumn<MessageKind>("kind");
    QTest::addColumn<QString>("shownTitle");
    QTest::addColumn<int>("answer");

    QTest::newRow("error") << Helper(ShowError) << QString() << MessageKind::Error << "错误信息" << 1;
    QTest::newRow("success") << Helper(ShowSuccess) << QString() << MessageKind::Success << "成功信息" << 1;
    QTest::newRow("question yes") << Helper(AskQuestion) << QString() << MessageKind::Question << "系统询问"
                                  << 1;
    QTest::newRow("question no") << Helper(AskQuestion) << QString() << MessageKind::Question << "系统询问"
                                 << 2;
    QTest::newRow("warning") << Helper(ShowWarning) << QString() << MessageKind::Warning << "系统警告" << 2;
    QTest::newRow("own title") << Helper(ShowError) << QStringLiteral("不能修改") << MessageKind::Error
                               << "不能修改" << 1;
}

void TestMessages::hookGetsKindTextAndTitle()
{
    QFETCH(Helper, helper);
    QFETCH(QString, title);
    QFETCH(MessageKind, kind);
    QFETCH(QString, shownTitle);
    QFETCH(int, answer);

    QList<MessageRecord> records;
    bool windowOpen = false;
    // Records each call and notes whether a modal window is open while the hook runs. windowOpen
    // must stay false, showing the hook stands in place of the window.
    setMessageHook([&](const MessageRecord &record) {
        records << record;
        windowOpen = QApplication::activeModalWidget() != nullptr;
        return answer;
    });
    // The two leading carriage returns must reach the hook unchanged, since records[0].text is
    // compared with the whole string.
    const QString text = QStringLiteral("\r\r两次密码输入不一致!");

    QCOMPARE(helper(text, title), answer);
    QCOMPARE(records.size(), 1);
    QCOMPARE(records[0].kind, kind);
    QCOMPARE(records[0].text, text);
    QCOMPARE(records[0].title, shownTitle);
    QVERIFY(!windowOpen);
}

void TestMessages::systemBoxAndUnhandledErrorThroughHook()
{
    QList<MessageRecord> records;
    setMessageHook([&](const MessageRecord &record) {
        records << record;
        return 2;
    });

    // SystemMessageBox goes through the same hook, returning its 2 and recording the icon and the
    // Cancel flag.
    QCOMPARE(SystemMessageBox(QStringLiteral("日记已修改，是否保存?"), QStringLiteral("询问信息"),
                              SystemIcon::Question, true),
             2);
    ShowUnhandledError(QStringLiteral("database is locked"));

    QCOMPARE(records.size(), 2);
    QCOMPARE(records[0].kind, MessageKind::SystemBox);
    QCOMPARE(records[0].title, QStringLiteral("询问信息"));
    QCOMPARE(records[0].icon, SystemIcon::Question);
    QVERIFY(records[0].withCancel);
    QCOMPARE(records[1].kind, MessageKind::Error);
    QCOMPARE(records[1].text, QStringLiteral("database is locked"));
    // An unhandled error is recorded as kind Error under the fixed title Tallivo.
    QCOMPARE(records[1].title, QStringLiteral("Tallivo"));
}

void TestMessages::windowShowsKind_data()
{
    QTest::addColumn<Helper>("helper");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("shownTitle");
    QTest::addColumn<bool>("withCancel");
    QTest::addColumn<int>("okX");

    // okX is 295 when OK is the only button. When Cancel is shown, OK moves left to 210 and Cancel
    // takes 295.
    QTest::newRow("error") << Helper(ShowError) << QString() << "img1"
                           << "错误信息" << false << 295;
    QTest::newRow("success") << Helper(ShowSuccess) << QString() << "img2"
                             << "成功信息" << false << 295;
    QTest::newRow("question") << Helper(AskQuestion) << QString() << "img3"
                              << "系统询问" << true << 210;
    QTest::newRow("warning") << Helper(ShowWarning) << QString() << "img4"
                             << "系统警告" << false << 295;
    QTest::newRow("own title") << Helper(ShowError) << QStringLiteral("不能修改") << "img1"
                               << "不能修改" << false << 295;
}

void TestMessages::windowShowsKind()
{
    QFETCH(Helper, helper);
    QFETCH(QString, title);
    QFETCH(QString, picture);
    QFETCH(QString, shownTitle);
    QFETCH(bool, withCancel);
    QFETCH(int, okX);

    Seen seen;
    Qt::WindowFlags flags;
    qreal opacity = 0;
    whileModal([&] { return helper(QStringLiteral("\r\r真的要打印吗?"), title); },
               [&](QWidget *window) {
                   seen = look(window);
                   flags = window->windowFlags();
                   opacity = window->windowOpacity();
                   // Clicking OK ends the modal loop so whileModal can return.
                   clickButton(window, "tefBOk");
               });

    QCOMPARE(seen.title, shownTitle);
    QCOMPARE(seen.visiblePictures, QStringList{picture});
    QVERIFY(seen.picturesLoaded);
    QVERIFY(seen.okVisible);
    QCOMPARE(seen.okX, okX);
    QCOMPARE(seen.cancelVisible, withCancel);
    if (withCancel)
        QCOMPARE(seen.cancelX, 295);
    QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    // The window opacity must be 240/255, about 0.941, within 0.01.
    QVERIFY(qAbs(opacity - 240.0 / 255.0) < 0.01);
}

void TestMessages::answers_data()
{
    QTest::addColumn<Helper>("helper");
    QTest::addColumn<QString>("action"); // a button's objectName, a key, or "close"
    QTest::addColumn<int>("answer");

    // A question answers 1 for OK or Enter and 2 for Cancel, Escape or a closed window. Error and
    // warning windows answer 1 for OK or Enter and 2 when closed.
    QTest::newRow("question ok") << Helper(AskQuestion) << "tefBOk" << 1;
    QTest::newRow("question cancel") << Helper(AskQuestion) << "tefBcancel" << 2;
    QTest::newRow("question escape") << Helper(AskQuestion) << "escape" << 2;
    QTest::newRow("question enter") << Helper(AskQuestion) << "enter" << 1;
    QTest::newRow("question closed") << Helper(AskQuestion) << "close" << 2;
    QTest::newRow("error ok") << Helper(ShowError) << "tefBOk" << 1;
    QTest::newRow("error enter") << Helper(ShowError) << "enter" << 1;
    QTest::newRow("error closed") << Helper(ShowError) << "close" << 2;
    QTest::newRow("warning closed") << Helper(ShowWarning) << "close" << 2;
}

void TestMessages::answers()
{
    QFETCH(Helper, helper);
    QFETCH(QString, action);
    QFETCH(int, answer);

    const int result = whileModal([&] { return helper(QStringLiteral("\r\r请输入密码!"), QString()); },
                                  [&](QWidget *window) {
                                      if (action == QLatin1String("escape"))
                                          QTest::keyClick(window, Qt::Key_Escape);
                                      else if (action == QLatin1String("enter"))
                                          QTest::keyClick(window, Qt::Key_Return);
                                      else if (action == QLatin1String("close"))
                                          window->close();
                                      else
                                          clickButton(window, action.toLatin1().constData());
                                  });
    QCOMPARE(result, answer);
    // Once the answer is returned, no modal window may remain.
    QVERIFY(!QApplication::activeModalWidget());
}

// Escape does nothing on an error window, which has no Cancel. The window stays open until OK
// gives 1.
void TestMessages::escapeDoesNothingWithoutCancel()
{
    bool openAfterEscape = false;
    const int result = whileModal([] { return ShowError(QStringLiteral("\r\r请输入密码!")); },
                                  [&](QWidget *window) {
                                      QTest::keyClick(window, Qt::Key_Escape);
                                      // Visibility is read straight after the key press, before OK
                                      // closes the window.
                                      openAfterEscape = window->isVisible();
                                      clickButton(window, "tefBOk");
                                  });
    QVERIFY(openAfterEscape);
    QCOMPARE(result, 1);
}

void TestMessages::height_data()
{
    QTest::addColumn<QString>("message");
    // grows says whether the label needs more than 90 px, so the window must be taller than its
    // design height.
    QTest::addColumn<bool>("grows");

    QTest::newRow("one short line") << QStringLiteral("\r\r请输入密码!") << false;
    QTest::newRow("many lines") << QStringLiteral(
                                       "\r\r第一行\r第二行\r第三行\r第四行\r第五行\r第六行\r第七行")
                                << true;
    QTest::newRow("long wrapped text")
        << QStringLiteral("\r\r") +
               QStringLiteral("删除帐户会同时删除它的全部收支项目、收支记录、报警设置和日记，").repeated(4)
        << true;
}

void TestMessages::height()
{
    QFETCH(QString, message);
    QFETCH(bool, grows);

    Seen seen;
    whileModal([&] { return ShowWarning(message); },
               [&](QWidget *window) {
                   seen = look(window);
                   clickButton(window, "tefBOk");
               });

    QVERIFY(seen.labelFits);
    if (grows) {
        QVERIFY(seen.labelHeight > 90);
        // A grown window is the label height plus 97, so a 120 px label gives a 217 px window. An
        // unchanged window keeps TForm_demsg::DesignHeight.
        QCOMPARE(seen.height, seen.labelHeight + 97);
    } else {
        QVERIFY(seen.labelHeight <= 90);
        QCOMPARE(seen.height, TForm_demsg::DesignHeight);
    }
    // The pnl1 panel always sits at the bottom, PanelHeight above the window's lower edge.
    QCOMPARE(seen.panelTop, seen.height - TForm_demsg::PanelHeight);
    // The label height plus 54 px must not reach past the panel's top, so text never runs under
    // the buttons.
    QVERIFY(54 + seen.labelHeight <= seen.panelTop);
}

void TestMessages::centresOverParent()
{
    QWidget mainWindow;
    mainWindow.setGeometry(40, 60, 700, 500);
    mainWindow.show();
    // Waits until the main window is exposed, so its frame geometry is final before the message is
    // centred on it.
    QVERIFY(QTest::qWaitForWindowExposed(&mainWindow));
    setMessageParent(&mainWindow);

    Seen over;
    whileModal([] { return ShowSuccess(QStringLiteral("\r\r保存成功!")); },
               [&](QWidget *window) {
                   over = look(window);
                   clickButton(window, "tefBOk");
               });
    // With a parent, the message's centre must lie within 2 px (Manhattan distance) of the
    // parent's frame centre.
    QVERIFY((over.geometry.center() - mainWindow.frameGeometry().center()).manhattanLength() <= 2);

    // With no parent, the second window must centre on the primary screen's available area
    // instead.
    setMessageParent(nullptr);
    Seen alone;
    whileModal([] { return ShowSuccess(QStringLiteral("\r\r保存成功!")); },
               [&](QWidget *window) {
                   alone = look(window);
                   clickButton(window, "tefBOk");
               });
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    QVERIFY((alone.geometry.center() - screenCentre).manhattanLength() <= 2);
}

void TestMessages::systemMessageBox_data()
{
    QTest::addColumn<bool>("withCancel");
    QTest::addColumn<QString>("press"); // "确定", "取消" or "escape"
    QTest::addColumn<int>("answer");

    // Each row gives whether Cancel is shown, the button text or key to press, and the expected
    // answer. Escape only has a Cancel to act on when one is shown.
    QTest::newRow("ok only") << false << "确定" << 1;
    QTest::newRow("ok of two") << true << "确定" << 1;
    QTest::newRow("cancel") << true << "取消" << 2;
    QTest::newRow("escape cancels") << true << "escape" << 2;
}

void TestMessages::systemMessageBox()
{
    QFETCH(bool, withCancel);
    QFETCH(QString, press);
    QFETCH(int, answer);

    QString caption, text, defaultText;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    const int result = whileModal(
        [&] {
            return SystemMessageBox(QStringLiteral("日记已修改\r是否保存?"), QStringLiteral("询问信息"),
                                    SystemIcon::Question, withCancel);
        },
        [&](QWidget *window) {
            // A window that is not a QMessageBox is closed, so the test fails on its comparisons
            // instead of waiting for the watchdog.
            auto *box = qobject_cast<QMessageBox *>(window);
            if (!box) {
                window->close();
                return;
            }
            caption = box->windowTitle();
            text = box->text();
            icon = box->icon();
            // Button texts are collected in whatever order the box gives; both lists are sorted
            // before they are compared.
            for (QAbstractButton *button : box->buttons())
                buttons << button->text();
            defaultText = box->defaultButton() ? box->defaultButton()->text() : QString();
            if (press == QLatin1String("escape")) {
                // Escape on a box with Cancel must answer 2, the same as clicking Cancel.
                QTest::keyClick(box, Qt::Key_Escape);
                return;
            }
            for (QAbstractButton *button : box->buttons())
                if (button->text() == press)
                    return button->click();
        });

    QCOMPARE(result, answer);
    QCOMPARE(caption, QStringLiteral("询问信息"));
    // The carriage return in the text is shown as a line feed.
    QCOMPARE(text, QStringLiteral("日记已修改\n是否保存?"));
    QCOMPARE(icon, QMessageBox::Question);
    buttons.sort();
    QStringList expected{QStringLiteral("确定")};
    if (withCancel)
        expected << QStringLiteral("取消");
    expected.sort();
    QCOMPARE(buttons, expected);
    // Cancel is the default button when it is present; otherwise OK is.
    QCOMPARE(defaultText, withCancel ? QStringLiteral("取消") : QStringLiteral("确定"));
}

void TestMessages::unhandledErrorWindow()
{
    QString caption, text;
    whileModal(
        [] {
            // ShowUnhandledError returns nothing, so the lambda returns 0 only to fit whileModal.
            ShowUnhandledError(QStringLiteral("disk I/O error"));
            return 0;
        },
        [&](QWidget *window) {
            caption = window->windowTitle();
            if (auto *box = qobject_cast<QMessageBox *>(window)) {
                text = box->text();
                // Clicking the box's first button closes it and ends the modal loop.
                box->buttons().value(0)->click();
            } else {
                window->close();
            }
        });
    QCOMPARE(caption, QStringLiteral("Tallivo"));
    QCOMPARE(text, QStringLiteral("disk I/O error"));
}

// QTEST_MAIN creates the full application object that the shown windows need.
QTEST_MAIN(TestMessages)
#include "tst_messages.moc"
