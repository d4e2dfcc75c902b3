/*
 * A frameless, always-on-top, slightly translucent dialog with a painted header, one of four
 * pictures chosen by kind, a wrapped bold message and a bottom button panel. The constructor
 * builds every part once with fixed geometry; callers then set the kind and the message, centre
 * the window and run exec. The kind takes effect only when the window is shown: showEvent calls
 * FormShow, which hides every picture and "取消" and then shows what the kind needs. Every way of
 * ending the window goes through done with 1 or 2, which is the answer exec returns.
 */
#include "ui/messagewindow.h"

#include "ui/layoutrules.h"
#include "ui/pictures.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

namespace {
// Shared by the lower end of the header gradient and the message text.
const QColor kLabelColour(59, 90, 130);
constexpr int kPictureSize = 90;
// The picture sits at x 8 and is 90 wide, so it ends at 98; starting the label at 104 leaves a
// 6-pixel gap.
constexpr int kLabelLeft = 104;
constexpr int kLabelTop = 54;
constexpr int kLabelWidth = 229;
constexpr int kButtonWidth = 81;
constexpr int kButtonHeight = 27;
// Both buttons are 81 wide: the right slot spans 295 to 376 inside the 387-wide window, and the
// left slot spans 210 to 291, 4 pixels apart.
constexpr int kRightButtonX = 295;
constexpr int kLeftButtonX = 210;

// The header picture: the words 系统消息 on a small blue banner.
QPixmap headerPicture()
{
    QPixmap picture(137, 41);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, 41);
    fill.setColorAt(0, QColor(106, 150, 206));
    fill.setColorAt(1, kLabelColour);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    // The 135x33 banner is inset inside the 137x41 picture so its anti-aliased rounded edges are
    // not cut off.
    painter.drawRoundedRect(QRectF(1, 4, 135, 33), 8, 8);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(18);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 4, 137, 33), Qt::AlignCenter, QStringLiteral("系统消息"));
    return picture;
}
} // namespace

TForm_demsg::TForm_demsg(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("TForm_demsg"));
    setWindowTitle(QStringLiteral("自定义弹出的信息窗口"));
    setWindowOpacity(240.0 / 255.0);
    setFixedSize(DesignWidth, DesignHeight);

    createHeader();
    createPictures();
    createMessageLabel();
    createButtonPanel();
}

void TForm_demsg::createHeader()
{
    auto *header = new QLabel(this);
    header->setObjectName(QStringLiteral("Image2"));
    header->setPixmap(headerPicture());
    // Centred horizontally: (387 - 137) / 2 = 125.
    header->setGeometry((DesignWidth - 137) / 2, 4, 137, 41);

    QFrame *separator = createGradientSeparator(this, DesignWidth - 20);
    separator->move(10, 48);
}

void TForm_demsg::createPictures()
{
    // FormShow picks these by index: error 0, success 1, question 2, warning 3.
    static const char *const files[4] = {"msg-error.svg", "msg-success.svg", "msg-question.svg",
                                         "msg-warning.svg"};
    for (int i = 0; i < 4; ++i) {
        auto *picture = new QLabel(this);
        picture->setObjectName(QStringLiteral("img%1").arg(i + 1));
        picture->setPixmap(svgPicture(QStringLiteral(":/icons/") + QLatin1String(files[i]),
                                      QSize(kPictureSize, kPictureSize)));
        // All four pictures share one place; FormShow shows at most one of them.
        picture->setGeometry(8, kLabelTop, kPictureSize, kPictureSize);
        picture->hide();
        m_pictures[i] = picture;
    }
}

void TForm_demsg::createMessageLabel()
{
    // A long name in a message is wrapped, never cut, and the window grows to hold it.
    m_message = new WrappedLabel(this);
    m_message->setObjectName(QStringLiteral("lbl1"));
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(14);
    font.setBold(true);
    m_message->setFont(font);
    QPalette palette = m_message->palette();
    palette.setColor(QPalette::WindowText, kLabelColour);
    m_message->setPalette(palette);
    // The height is computed for the fixed width, and setMessage recomputes it once there is text.
    m_message->setGeometry(kLabelLeft, kLabelTop, kLabelWidth, m_message->heightForWidth(kLabelWidth));
}

void TForm_demsg::createButtonPanel()
{
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("pnl1"));
    m_panel->setAutoFillBackground(true);
    QPalette palette = m_panel->palette();
    palette.setColor(QPalette::Window, QColor(226, 235, 246));
    m_panel->setPalette(palette);

    // (37 - 27) / 2 = 5, which centres the buttons vertically in the panel.
    const int buttonTop = (PanelHeight - kButtonHeight) / 2;
    m_ok = new QPushButton(QStringLiteral("确定"), m_panel);
    m_ok->setObjectName(QStringLiteral("tefBOk"));
    m_ok->setGeometry(kRightButtonX, buttonTop, kButtonWidth, kButtonHeight);
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, [this] { done(1); });

    m_cancel = new QPushButton(QStringLiteral("取消"), m_panel);
    m_cancel->setObjectName(QStringLiteral("tefBcancel"));
    // Both buttons start in the right slot; FormShow moves OK to the left slot only when Cancel is
    // shown.
    m_cancel->setGeometry(kRightButtonX, buttonTop, kButtonWidth, kButtonHeight);
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(2); });

    // Pinned to the bottom of the 199-high window; resizeEvent keeps it there when setMessage
    // changes the height.
    m_panel->setGeometry(0, height() - PanelHeight, width(), PanelHeight);
}

void TForm_demsg::setMessage(const QString &message)
{
    QString text = message;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    m_message->setText(text);
    const int labelHeight = m_message->heightForWidth(kLabelWidth);
    m_message->resize(kLabelWidth, labelHeight);
    // For example, a label 120 high exceeds the 90-pixel picture, so the height becomes 120 + 37 +
    // 60 = 217; a shorter label restores 199. The width never changes.
    if (labelHeight > kPictureSize)
        setFixedHeight(labelHeight + PanelHeight + 60);
    else
        setFixedHeight(DesignHeight);
}

void TForm_demsg::centerOn(const QWidget *over)
{
    QRect area;
    // A hidden owner, or no owner, falls back to the primary screen's available area; with
    // neither, the position is left as it is.
    if (over && over->isVisible())
        area = over->window()->frameGeometry();
    else if (const QScreen *screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (!area.isValid())
        return;
    // Uses the current size, so it must come after setMessage.
    QRect frame(QPoint(), size());
    frame.moveCenter(area.center());
    move(frame.topLeft());
}

void TForm_demsg::reject()
{
    // Closing through the window system answers 2 instead of QDialog's 0.
    done(2);
}

void TForm_demsg::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
}

// Only the question offers "取消"; for the others Escape has nothing to press.
void TForm_demsg::keyPressEvent(QKeyEvent *event)
{
    // For any kind other than Question, Escape is consumed and the window stays open, so "确定" is
    // the only way out; QDialog's own handling would have called reject and answered 2.
    if (event->matches(QKeySequence::Cancel)) {
        if (m_cancel->isVisibleTo(this))
            m_cancel->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TForm_demsg::resizeEvent(QResizeEvent *event)
{
    // Keeps the panel at full width along the bottom edge after setFixedHeight.
    m_panel->setGeometry(0, height() - PanelHeight, width(), PanelHeight);
    QDialog::resizeEvent(event);
}

void TForm_demsg::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(this);
    QLinearGradient fill(0, 0, 0, height());
    fill.setColorAt(0, QColor(250, 252, 255));
    fill.setColorAt(1, QColor(236, 243, 251));
    // The gradient is painted over the whole current area, so a taller window gets it stretched to
    // the new height.
    painter.fillRect(rect(), fill);
    painter.setPen(QColor(127, 163, 204));
    // Shrunk by one pixel so the right and bottom lines fall inside the widget.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TForm_demsg::FormShow()
{
    // The current top is kept, so only the x position of the buttons changes.
    const int buttonTop = m_ok->y();
    // Everything is reset first, so a window shown again with another kind keeps no button or
    // picture from before.
    m_cancel->hide();
    m_ok->move(kRightButtonX, buttonTop);
    m_ok->show();
    for (QLabel *picture : m_pictures)
        picture->hide();

    switch (m_messageKind) {
    case MessageKind::Error:
        m_pictures[0]->show();
        break;
    case MessageKind::Success:
        m_pictures[1]->show();
        break;
    case MessageKind::Warning:
        m_pictures[3]->show();
        break;
    case MessageKind::Question:
        m_pictures[2]->show();
        m_cancel->move(kRightButtonX, buttonTop);
        m_cancel->show();
        m_ok->move(kLeftButtonX, buttonTop);
        break;
    // SystemBox shows no picture and only "确定".
    default:
        break;
    }
    // Focus goes to OK, so Enter answers 1 even for a question.
    m_ok->setFocus();
}
