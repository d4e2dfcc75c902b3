/*
 * Checks the splash and about windows, each built directly with no other setup. Child widgets are
 * found by object name, and their fixed sizes, label texts and logo pixmap are compared. The
 * splash status is then changed through setStatus. The about window is shown, so that the
 * visibility of its tab bar and its current page can be checked.
 */
#include "core/version.h"
#include "ui/aboutwindow.h"
#include "ui/splash.h"

#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

// Both windows show the version mark of the running program, which every build carries.
class TestSplashAbout : public QObject
{
    Q_OBJECT

private slots:
    void splashShowsVersionAndStatus();
    void aboutShowsVersionOnPlainPage();
};

void TestSplashAbout::splashShowsVersionAndStatus()
{
    TForm_flash splash;
    QCOMPARE(splash.size(), QSize(328, 122));
    auto *version = splash.findChild<QLabel *>(QStringLiteral("Lab_ver"));
    auto *status = splash.findChild<QLabel *>(QStringLiteral("sLabelFX1"));
    auto *logo = splash.findChild<QLabel *>(QStringLiteral("Image1"));
    QVERIFY(version && status && logo);
    QCOMPARE(version->text(), QStringLiteral("Ver:3.0.0.2"));
    QCOMPARE(status->text(), QStringLiteral("系统加载中..."));
    QVERIFY(!logo->pixmap().isNull());

    splash.setStatus(QStringLiteral("连接数据库..."));
    QCOMPARE(status->text(), QStringLiteral("连接数据库..."));
    // After setStatus the status label still has a width of 282, so a new message does not resize
    // it.
    QCOMPARE(status->width(), 282);
}

void TestSplashAbout::aboutShowsVersionOnPlainPage()
{
    TForm_about about;
    QCOMPARE(about.windowTitle(), QStringLiteral("关于Tallivo"));
    QCOMPARE(about.size(), QSize(332, 297));
    auto *version = about.findChild<QLabel *>(QStringLiteral("Lab_ver"));
    QVERIFY(version);
    // The label is compared both with currentVersionText() and with the literal, which ties the
    // shown text to the build's version and pins that version to 3.0.0.2.
    QCOMPARE(version->text(), QStringLiteral("Ver:") + currentVersionText());
    QCOMPARE(version->text(), QStringLiteral("Ver:3.0.0.2"));

    auto *pages = about.findChild<QTabWidget *>(QStringLiteral("RzP1"));
    QVERIFY(pages);
    // A child's isVisible() is only true once its window is shown, so the window must be shown
    // before the tab bar check can mean anything.
    about.show();
    QVERIFY(!pages->tabBar()->isVisible());
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("TabSheet2"));
}

QTEST_MAIN(TestSplashAbout)
#include "tst_splashabout.moc"
