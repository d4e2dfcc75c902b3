/*
 * Builds a fixed-size about dialog out of children placed at fixed pixel positions, with no
 * layouts. The constructor calls createHeader, which puts the logo and the running executable's
 * version along the top, and then createPages. That builds a tab widget whose tab bar is hidden
 * and whose single page holds a picture, the name, a gradient separator and a short description.
 * Every size is derived from kWidth and kHeight, so changing those moves the right and bottom
 * edges of the header and the page together.
 */
#include "ui/aboutwindow.h"

#include "core/version.h"
#include "ui/pictures.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>

namespace {
// The page control is derived from these: 332 − 12 by 297 − 84, which gives 320×213.
constexpr int kWidth = 332;
constexpr int kHeight = 297;
} // namespace

// The size hint gives a thin, fixed frame on Windows, and the other hints ask for a title bar with
// only a close button.
TForm_about::TForm_about(QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("TForm_about"));
    setWindowTitle(QStringLiteral("关于Tallivo"));
    setFixedSize(kWidth, kHeight);

    createHeader();
    createPages();
}

void TForm_about::createHeader()
{
    auto *logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("Image1"));
    // The box matches the 225×65 size the SVG is rendered at, so the logo is not scaled a second
    // time.
    logo->setGeometry(6, 6, 225, 65);
    logo->setPixmap(svgPicture(QStringLiteral(":/icons/tallivo-logo.svg"), QSize(225, 65)));

    auto *version = new QLabel(this);
    version->setObjectName(QStringLiteral("Lab_ver"));
    version->setFont(QFont(QStringLiteral("Arial Black"), 8));
    QPalette palette = version->palette();
    palette.setColor(QPalette::WindowText, QColor(59, 90, 130));
    version->setPalette(palette);
    // Starts at x 234, just right of the logo's edge at 231, and is 332 − 238 = 94 wide; its
    // bottom at 70 lines up with the logo's.
    version->setGeometry(234, 52, kWidth - 238, 18);
    version->setText(QStringLiteral("Ver:") + GetFileVersionText(QCoreApplication::applicationFilePath()));
}

// A page control whose tabs are hidden, so its one page shows as a plain panel.
void TForm_about::createPages()
{
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("RzP1"));
    m_pages->tabBar()->hide();
    // Starts at y 78, below the header, whose logo ends at 71.
    m_pages->setGeometry(6, 78, kWidth - 12, kHeight - 84);

    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("TabSheet2"));
    m_pages->addTab(page, QString());
    // Read after setGeometry so that the width is 320 and not the widget's default; 320 − 8 = 312.
    const int pageWidth = m_pages->width() - 8;

    auto *picture = new QLabel(page);
    picture->setObjectName(QStringLiteral("Image2"));
    picture->setGeometry(8, 8, 100, 100);
    picture->setPixmap(svgPicture(QStringLiteral(":/icons/about-picture.svg"), QSize(100, 100)));

    auto *name = new QLabel(QStringLiteral("Tallivo 家庭记账本\n\n收入、支出，一笔一笔记清楚。"), page);
    name->setObjectName(QStringLiteral("lbl_name"));
    name->setWordWrap(true);
    // Sits right of the 100-pixel picture and is 312 − 126 = 186 wide.
    name->setGeometry(118, 22, pageWidth - 126, 76);

    // Is 312 − 16 = 296 wide, spanning x 8 to 304 beneath the picture.
    QFrame *separator = createGradientSeparator(page, pageWidth - 16);
    separator->move(8, 114);

    auto *lines = new QLabel(page);
    lines->setObjectName(QStringLiteral("lbl_about"));
    lines->setWordWrap(true);
    lines->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lines->setText(QStringLiteral("几个人共用一台电脑，各自登录、各记各的帐。\n"
                                  "按年、月、日或日期范围查看收支与分类统计，\n"
                                  "报表可打印导出，月支出超出计划时及时提醒，\n"
                                  "另有日记与数据备份。"));
    lines->setGeometry(8, 120, pageWidth - 16, 84);

    m_pages->setCurrentWidget(page);
}
