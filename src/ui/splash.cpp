/*
 * Builds the frameless splash window: a logo, the version read from the running executable, and a
 * centred status line. The window is placed at the centre of the primary screen's available area.
 * setStatus and setVersionText repaint at once because start-up work follows before the event loop
 * can paint.
 */
#include "ui/splash.h"

#include "core/version.h"
#include "ui/pictures.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

namespace {
// Both small labels share this font and a dark blue text colour, set through the palette.
QLabel *createSmallLabel(QWidget *parent, const QString &name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setFont(QFont(QStringLiteral("Arial Black"), 8));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(59, 90, 130));
    label->setPalette(palette);
    return label;
}
} // namespace

TForm_flash::TForm_flash(QWidget *parent) : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("TForm_flash"));
    setFixedSize(328, 122);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    setCursor(Qt::WaitCursor);

    auto *logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("Image1"));
    logo->setGeometry(0, 0, 225, 65);
    logo->setPixmap(svgPicture(QStringLiteral(":/icons/tallivo-logo.svg"), QSize(225, 65)));

    m_version = createSmallLabel(this, QStringLiteral("Lab_ver"));
    m_version->setGeometry(228, 50, 98, 18);
    setVersionText(GetFileVersionText(QCoreApplication::applicationFilePath()));

    m_status = createSmallLabel(this, QStringLiteral("sLabelFX1"));
    m_status->setAlignment(Qt::AlignCenter);
    // Centred across the fixed width: (328 − 282) / 2 = 23 pixels from the left edge.
    m_status->setGeometry((width() - 282) / 2, 92, 282, 20);
    m_status->setText(QStringLiteral("系统加载中..."));

    // Without a primary screen the window keeps its default position.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size());
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void TForm_flash::setStatus(const QString &text)
{
    m_status->setText(text);
    m_status->repaint();
}

void TForm_flash::setVersionText(const QString &version)
{
    m_version->setText(QStringLiteral("Ver:") + version);
    m_version->repaint();
}
