/*
 * Draws and animates the overspend notification, a frameless, always-on-top tool window that
 * slides up from below the primary screen's bottom edge to its bottom-right corner. A four-state
 * machine (Hidden, Appearing, Resting, Withdrawing) ties the parts together: popup and withdraw
 * set the state and start the single QPropertyAnimation on pos, and slideFinished moves the state
 * on when a slide ends. The single-shot hold timer, paused while the pointer is over the window,
 * calls withdraw. The close glyph withdraws at once, and the details link withdraws before
 * emitting optionsClicked.
 */
#include "ui/alertpopup.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScreen>
#include <QToolButton>

namespace {
constexpr int kWidth = 260;
constexpr int kHeight = 112;

QRect availableArea()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen, an 800x600 area at the origin is assumed so that positions can
    // still be computed.
    return screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
}

// The full screen geometry, not the available area, sets the hidden position, so the slide starts
// below anything docked at the bottom edge.
QRect wholeScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry() : QRect(0, 0, 800, 600);
}
} // namespace

AlertPopup::AlertPopup(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("AlertW"));
    // The window appears without taking focus, so the window the user is working in keeps it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(kWidth, kHeight);
    createControls();

    m_hold.setSingleShot(true);
    // A precise timer keeps the hold close to m_holdMs.
    m_hold.setTimerType(Qt::PreciseTimer);
    connect(&m_hold, &QTimer::timeout, this, &AlertPopup::withdraw);

    // One animation on the widget's pos serves both directions, which is why popup and withdraw
    // stop it before reusing it.
    m_slide = new QPropertyAnimation(this, "pos", this);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_slide, &QPropertyAnimation::finished, this, &AlertPopup::slideFinished);
}

void AlertPopup::createControls()
{
    m_caption = new QLabel(QStringLiteral("警报"), this);
    m_caption->setObjectName(QStringLiteral("captionLabel"));
    QFont captionFont(QStringLiteral("Arial Black"));
    captionFont.setPixelSize(13);
    captionFont.setBold(true);
    m_caption->setFont(captionFont);
    m_caption->setStyleSheet(QStringLiteral("color: rgb(200, 0, 0);"));
    m_caption->setGeometry(10, 4, kWidth - 40, 22);

    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("closeGlyph"));
    close->setText(QStringLiteral("×"));
    close->setToolTip(QStringLiteral("关闭"));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    close->setGeometry(kWidth - 26, 4, 20, 20);
    connect(close, &QToolButton::clicked, this, &AlertPopup::withdraw);
    m_close = close;

    m_body = new QLabel(this);
    m_body->setObjectName(QStringLiteral("textLabel"));
    m_body->setTextFormat(Qt::PlainText);
    m_body->setWordWrap(true);
    m_body->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont bodyFont(QStringLiteral("Arial"));
    bodyFont.setPixelSize(12);
    bodyFont.setBold(true);
    m_body->setFont(bodyFont);
    m_body->setStyleSheet(QStringLiteral("color: rgb(20, 60, 110);"));
    m_body->setGeometry(12, 28, kWidth - 24, 58);

    auto *options = new QToolButton(this);
    options->setObjectName(QStringLiteral("optionsLink"));
    options->setText(QStringLiteral("查看详细"));
    options->setAutoRaise(true);
    options->setCursor(Qt::PointingHandCursor);
    options->setStyleSheet(QStringLiteral("QToolButton { color: rgb(0, 70, 200); text-decoration: underline;"
                                          " border: none; background: transparent; }"));
    options->setGeometry(kWidth - 82, kHeight - 24, 72, 20);
    // The details open in a modal window; the notification steps aside first.
    connect(options, &QToolButton::clicked, this, [this] {
        withdraw();
        emit optionsClicked();
    });
    m_options = options;
}

void AlertPopup::setCaption(const QString &caption)
{
    m_caption->setText(caption);
}

QString AlertPopup::caption() const
{
    return m_caption->text();
}

void AlertPopup::setText(const QString &text)
{
    m_text = text;
    QString shown = text;
    // "\r\n" is replaced before lone "\r", so each pair becomes one break, not two. For example,
    // "a\r\nb\rc" shows as three lines, while m_text keeps the original for text().
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    m_body->setText(shown);
}

QPoint AlertPopup::restingPosition() const
{
    const QRect area = availableArea();
    // This is the bottom-right corner of the available area. For example, an area of 0,0,1920x1040
    // and a size of 260x112 give 1660,928.
    return QPoint(area.x() + area.width() - width(), area.y() + area.height() - height());
}

// Just below the screen's lower edge, straight under the resting place.
QPoint AlertPopup::hiddenPosition() const
{
    const QRect screen = wholeScreen();
    return QPoint(restingPosition().x(), screen.y() + screen.height());
}

void AlertPopup::popup()
{
    // Both are stopped first, so calling popup during a hold or during either slide restarts
    // cleanly from the current position.
    m_hold.stop();
    m_slide->stop();
    // Only a hidden popup jumps below the screen. A visible one, even one halfway through
    // withdrawing, slides back up from where it is.
    if (!isVisible()) {
        m_hovered = false;
        move(hiddenPosition());
        show();
        raise();
    }
    m_state = State::Appearing;
    slideTo(restingPosition());
}

void AlertPopup::withdraw()
{
    // Repeated calls, such as the timer and the close glyph together, do not restart the downward
    // slide.
    if (m_state == State::Hidden || m_state == State::Withdrawing)
        return;
    m_hold.stop();
    m_slide->stop();
    m_state = State::Withdrawing;
    slideTo(hiddenPosition());
}

void AlertPopup::slideTo(const QPoint &target)
{
    // A negative slide time is clamped to 0.
    m_slide->setDuration(qMax(0, m_slideMs));
    m_slide->setStartValue(pos());
    m_slide->setEndValue(target);
    m_slide->start();
}

void AlertPopup::slideFinished()
{
    if (m_state == State::Appearing) {
        m_state = State::Resting;
        emit shown();
        // If the pointer is already over the window when the slide ends, no hold starts here;
        // leaveEvent starts one later.
        if (!m_hovered)
            m_hold.start(m_holdMs);
    } else if (m_state == State::Withdrawing) {
        // withdrawn is emitted after hide, so listeners see the window already gone, and the hover
        // flag is reset for the next showing.
        m_state = State::Hidden;
        m_hovered = false;
        hide();
        emit withdrawn();
    }
}

void AlertPopup::enterEvent(QEnterEvent *event)
{
    m_hovered = true;
    // Hovering stops the hold in any state; nothing here resumes it.
    m_hold.stop();
    QWidget::enterEvent(event);
}

// The hold starts afresh once the pointer has left.
void AlertPopup::leaveEvent(QEvent *event)
{
    m_hovered = false;
    // A hold restarts only while Resting. During a slide, slideFinished decides whether to start
    // it.
    if (m_state == State::Resting)
        m_hold.start(m_holdMs);
    QWidget::leaveEvent(event);
}

void AlertPopup::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    QLinearGradient fill(0, 0, 0, height());
    fill.setColorAt(0, QColor(226, 242, 255));
    fill.setColorAt(1, QColor(160, 210, 245));
    painter.fillRect(rect(), fill);
    // A translucent white band over the top 28 pixels sets off the caption row, which is placed at
    // y 4 with height 22.
    painter.fillRect(QRect(0, 0, width(), 28), QColor(255, 255, 255, 140));
    painter.setPen(QColor(90, 140, 190));
    // The rectangle is shrunk by one so the outline's right and bottom pixels fall inside the
    // widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
