/*
 * Drives AlertPopup through its life: popup() slides it in and emits shown once it rests, then a
 * hold timer withdraws it and emits withdrawn. init gives every test a fresh popup with a 200 ms
 * hold and a 30 ms slide, and cleanup destroys it so no timer outlives its test. The tests watch
 * both signals with QSignalSpy and time the rest with QElapsedTimer. They fake the pointer with
 * enter and leave events sent straight to the popup, and click the close glyph and the options
 * link, which they find by object name.
 */
#include "ui/alertpopup.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {
// Hold set on each popup; the time checks below let the rest end up to 5 ms early.
constexpr int kHold = 200;
// Slide set on each popup, kept short so the tests spend little time on the animation.
constexpr int kSlide = 30;
// Time for a timer to fire and a slide to finish on a loaded machine, not a behaviour.
constexpr int kPatience = 3000;

// Sends an enter event at local point (10, 10) with the matching global point, so the popup sees
// the pointer arrive without the real cursor moving.
void hover(QWidget *widget)
{
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), widget->mapToGlobal(QPointF(10, 10)));
    QCoreApplication::sendEvent(widget, &enter);
}

void unhover(QWidget *widget)
{
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &leave);
}

// QSignalSpy::wait returns after the next emission, so this loops until count emissions are
// recorded in total. It fails as soon as one wait passes kPatience ms with nothing new, and
// returns at once if enough emissions are already recorded.
bool awaitSignal(QSignalSpy &spy, int count = 1)
{
    while (spy.count() < count)
        if (!spy.wait(kPatience))
            return false;
    return true;
}
} // namespace

class TestAlertPopup : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void restsAtBottomRightThenWithdrawsAfterHold();
    void holdsWhileHovered_data();
    void holdsWhileHovered();
    void closeGlyphWithdrawsAtOnce();
    void optionsLinkWithdrawsAndSignals();
    void secondAlertReplacesTextAndStartsAgain();

private:
    // Owned per test and reset in cleanup, so no test sees another test's popup or timers.
    std::unique_ptr<AlertPopup> m_popup;
};

void TestAlertPopup::init()
{
    m_popup = std::make_unique<AlertPopup>();
    m_popup->setHoldMilliseconds(kHold);
    m_popup->setSlideMilliseconds(kSlide);
}

void TestAlertPopup::cleanup()
{
    m_popup.reset();
}

void TestAlertPopup::restsAtBottomRightThenWithdrawsAfterHold()
{
    QSignalSpy shown(m_popup.get(), &AlertPopup::shown);
    QSignalSpy withdrawn(m_popup.get(), &AlertPopup::withdrawn);
    QCOMPARE(m_popup->caption(), QStringLiteral("警报"));
    m_popup->setCaption(QStringLiteral("Tallivo-超支警报"));
    // The lines are separated by \r here; the label check below expects three lines split on \n.
    m_popup->setText(QStringLiteral("本月计划支出:￥1000.00\r实际已支出:￥1250.50\r已超支:￥250.50"));

    m_popup->popup();
    QVERIFY(awaitSignal(shown));
    // Started when shown arrives, so it measures the rest from the moment the slide ends.
    QElapsedTimer resting;
    resting.start();

    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(m_popup->size(), QSize(260, 112));
    // The popup's corner sits exactly on the corner of the primary screen's available area, the
    // part not taken by panels or docks.
    QCOMPARE(m_popup->geometry().bottomRight(), area.bottomRight());
    QVERIFY(m_popup->isVisible());
    QVERIFY(m_popup->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    auto *body = m_popup->findChild<QLabel *>(QStringLiteral("textLabel"));
    QVERIFY(body);
    QCOMPARE(body->text().split(QLatin1Char('\n')).size(), 3);
    QCOMPARE(m_popup->findChild<QLabel *>(QStringLiteral("captionLabel"))->text(),
             QStringLiteral("Tallivo-超支警报"));
    QCOMPARE(withdrawn.count(), 0);

    QVERIFY(awaitSignal(withdrawn));
    QVERIFY(resting.elapsed() >= kHold - 5);
    QVERIFY(!m_popup->isVisible());
    QCOMPARE(shown.count(), 1);
}

void TestAlertPopup::holdsWhileHovered_data()
{
    QTest::addColumn<bool>("beforeRest");
    QTest::newRow("pointer arrives after it rests") << false;
    QTest::newRow("pointer arrives while it slides in") << true;
}

void TestAlertPopup::holdsWhileHovered()
{
    QFETCH(bool, beforeRest);
    // A 150 ms slide leaves time for the enter event to land while the popup is still moving in.
    m_popup->setSlideMilliseconds(beforeRest ? 150 : kSlide);
    QSignalSpy shown(m_popup.get(), &AlertPopup::shown);
    QSignalSpy withdrawn(m_popup.get(), &AlertPopup::withdrawn);

    m_popup->popup();
    if (beforeRest)
        hover(m_popup.get());
    QVERIFY(awaitSignal(shown));
    if (!beforeRest)
        hover(m_popup.get());

    // Three holds (600 ms) pass with no withdrawal while the pointer stays over the popup.
    QVERIFY(!withdrawn.wait(kHold * 3));
    QVERIFY(m_popup->isVisible());

    unhover(m_popup.get());
    QElapsedTimer away;
    away.start();
    QVERIFY(awaitSignal(withdrawn));
    // The full hold runs again from the leave, not just the part that was left over.
    QVERIFY(away.elapsed() >= kHold - 5);
}

void TestAlertPopup::closeGlyphWithdrawsAtOnce()
{
    // With a one-minute hold, only the click can withdraw the popup within the wait.
    m_popup->setHoldMilliseconds(60000);
    QSignalSpy shown(m_popup.get(), &AlertPopup::shown);
    QSignalSpy withdrawn(m_popup.get(), &AlertPopup::withdrawn);
    m_popup->popup();
    QVERIFY(awaitSignal(shown));

    auto *close = m_popup->findChild<QAbstractButton *>(QStringLiteral("closeGlyph"));
    QVERIFY(close);
    QTest::mouseClick(close, Qt::LeftButton);
    QVERIFY(awaitSignal(withdrawn));
    QVERIFY(!m_popup->isVisible());
}

void TestAlertPopup::optionsLinkWithdrawsAndSignals()
{
    m_popup->setHoldMilliseconds(60000);
    QSignalSpy shown(m_popup.get(), &AlertPopup::shown);
    QSignalSpy withdrawn(m_popup.get(), &AlertPopup::withdrawn);
    QSignalSpy options(m_popup.get(), &AlertPopup::optionsClicked);
    m_popup->popup();
    QVERIFY(awaitSignal(shown));

    auto *link = m_popup->findChild<QAbstractButton *>(QStringLiteral("optionsLink"));
    QVERIFY(link);
    QCOMPARE(link->text(), QStringLiteral("查看详细"));
    QTest::mouseClick(link, Qt::LeftButton);
    // Checked right after the click with no waiting, so the click emits optionsClicked
    // synchronously.
    QCOMPARE(options.count(), 1);
    QVERIFY(awaitSignal(withdrawn));
}

void TestAlertPopup::secondAlertReplacesTextAndStartsAgain()
{
    m_popup->setHoldMilliseconds(400);
    QSignalSpy shown(m_popup.get(), &AlertPopup::shown);
    QSignalSpy withdrawn(m_popup.get(), &AlertPopup::withdrawn);
    m_popup->setText(QStringLiteral("已超支:￥250.50"));
    m_popup->popup();
    QVERIFY(awaitSignal(shown));

    QElapsedTimer again;
    // A second alert arrives 250 ms into a 400 ms rest. The popup is the timer's context, so the
    // lambda does not run if the popup is gone first.
    QTimer::singleShot(250, m_popup.get(), [&] {
        m_popup->setText(QStringLiteral("已超支:￥270.50"));
        m_popup->popup();
        again.start();
    });
    QVERIFY(awaitSignal(shown, 2));
    QCOMPARE(m_popup->findChild<QLabel *>(QStringLiteral("textLabel"))->text(),
             QStringLiteral("已超支:￥270.50"));
    QCOMPARE(m_popup->text(), QStringLiteral("已超支:￥270.50"));

    QVERIFY(awaitSignal(withdrawn));
    // Withdrawal comes at least 400 ms after the second popup(), and only once, so the first hold
    // was dropped instead of firing.
    QVERIFY(again.elapsed() >= 400 - 5);
    QCOMPARE(withdrawn.count(), 1);
}

QTEST_MAIN(TestAlertPopup)
#include "tst_alertpopup.moc"
