/*
 * Sizing and eliding helpers for item views, buttons and labels. Cell widths come from the view's
 * style, measured as its default delegate would, and amounts are measured with every digit
 * replaced by the font's widest one, so a fitted column holds any value up to the widest entry
 * amount. A tooltip filter on a view's viewport shows the full text of elided cells only.
 * ElidedLabel, WrappedLabel and ElidingComboBox do their own painting, and they compare text
 * against the same rectangle they paint into when they decide on tooltips.
 */
#include "ui/layoutrules.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QStylePainter>
#include <QTableView>
#include <QTextLayout>
#include <QToolTip>
#include <QTreeView>
#include <QtMath>

Money widestEntryAmount()
{
    // The widest amount an entry can hold, a minus sign and fifteen digits; it is the smallest
    // sample the width helpers measure.
    return Money::fromCents(-999'999'999'999'999); // -9,999,999,999,999.99
}

// Only a strictly wider digit replaces the current one, so on a tie the lowest digit wins.
// Example: if '4' is the widest, "1,230.50" becomes "4,444.44"; separators and other characters
// are kept.
QString withWidestDigits(const QString &text, const QFontMetrics &metrics)
{
    QChar widest = QLatin1Char('0');
    for (char digit = '1'; digit <= '9'; ++digit) {
        if (metrics.horizontalAdvance(QLatin1Char(digit)) > metrics.horizontalAdvance(widest))
            widest = QLatin1Char(digit);
    }
    QString out = text;
    for (QChar &c : out) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            c = widest;
    }
    return out;
}

namespace {

// The option has no rect; it describes a text-only cell as the view's delegate would draw it.
QStyleOptionViewItem cellOption(const QAbstractItemView *view, const QFont &font, const QString &text)
{
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.widget = view;
    option.font = font;
    option.fontMetrics = QFontMetrics(font);
    option.text = text;
    option.features = QStyleOptionViewItem::HasDisplay;
    option.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
    return option;
}

// The font a cell is painted in: its own font role over the view's font.
QFont cellFont(const QAbstractItemView *view, const QModelIndex &index)
{
    const QVariant role = index.data(Qt::FontRole);
    // resolve fills every font property the cell leaves unset from the view's font.
    return role.isValid() ? qvariant_cast<QFont>(role).resolve(view->font()) : view->font();
}

class FullTextTips final : public QObject
{
public:
    // Parented to the view, so the filter is deleted with it.
    explicit FullTextTips(QAbstractItemView *view) : QObject(view), m_view(view) {}

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only tooltip events of the viewport are handled; every other event passes on unchanged.
        if (event->type() != QEvent::ToolTip || watched != m_view->viewport())
            return false;
        const auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex index = m_view->indexAt(help->pos());
        // A cell that shows its whole text falls through, so the view's own tooltip, such as a
        // ToolTipRole, still appears.
        if (!index.isValid() || !cellTextElided(m_view, index))
            return false;
        const QRect cell = m_view->visualRect(index);
        // Passing the cell's rectangle hides the tip once the pointer leaves that cell.
        QToolTip::showText(help->globalPos(), index.data(Qt::DisplayRole).toString(), m_view->viewport(),
                           cell);
        // Consuming the event keeps the view from replacing the tip.
        return true;
    }

private:
    QAbstractItemView *m_view;
};

int fittedWidth(const QAbstractItemView *view, const QHeaderView *header, int column, const QFont &font,
                const QStringList &samples, int minimum)
{
    // The header's size hint is a floor, so the column caption fits as well as the samples.
    int width = qMax(minimum, header->sectionSizeHint(column));
    for (const QString &sample : samples)
        width = qMax(width, cellWidth(view, font, sample));
    return width;
}

} // namespace

int cellWidth(const QAbstractItemView *view, const QFont &font, const QString &text)
{
    // What the view's delegate asks for, so the text is drawn without eliding.
    const QStyleOptionViewItem option = cellOption(view, font, text);
    // Measured with an empty size, so only the text and the style's cell margins count.
    int width = view->style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), view).width();
    // A table with grid lines gives one pixel of each cell to the line.
    if (const auto *table = qobject_cast<const QTableView *>(view); table && table->showGrid())
        width += 1;
    return width;
}

QString widestGroupedAmount(const QFontMetrics &metrics, qint64 largestCents)
{
    // The magnitude is the larger of the widest entry amount and largestCents taken without its
    // sign. It is made negative so that the sample carries a minus sign. Example: largestCents 5
    // gives 999999999999999 and the sample -9,999,999,999,999.99 in widest digits.
    const qint64 cents = qMax(-widestEntryAmount().cents(), largestCents < 0 ? -largestCents : largestCents);
    return withWidestDigits(Money::fromCents(-cents).toGroupedYuan(), metrics);
}

QString widestPlainAmount(const QFontMetrics &metrics, qint64 largestCents)
{
    const qint64 cents = qMax(-widestEntryAmount().cents(), largestCents < 0 ? -largestCents : largestCents);
    // As above, without group separators.
    return withWidestDigits(Money::fromCents(-cents).toFixed2(), metrics);
}

int fitColumn(QTableView *view, int column, const QFont &font, const QStringList &samples, int minimum)
{
    const int width = fittedWidth(view, view->horizontalHeader(), column, font, samples, minimum);
    view->setColumnWidth(column, width);
    return width;
}

int fitColumn(QTreeView *view, int column, const QFont &font, const QStringList &samples, int minimum)
{
    const int width = fittedWidth(view, view->header(), column, font, samples, minimum);
    view->setColumnWidth(column, width);
    return width;
}

int frameAndScrollBarWidth(const QAbstractScrollArea *view)
{
    // The frame counts on both sides, plus the width the vertical scroll bar asks for.
    return 2 * view->frameWidth() + view->verticalScrollBar()->sizeHint().width();
}

bool cellTextElided(const QAbstractItemView *view, const QModelIndex &index)
{
    const QString text = index.data(Qt::DisplayRole).toString();
    // An empty cell is never elided.
    if (text.isEmpty())
        return false;
    QStyleOptionViewItem option = cellOption(view, cellFont(view, index), text);
    // The cell's rectangle as the view draws it, so the style works out the text area as it does
    // when painting.
    option.rect = view->visualRect(index);
    // The room the style leaves the text inside the cell, less its margins on both sides.
    const QStyle *style = view->style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const int room = style->subElementRect(QStyle::SE_ItemViewItemText, &option, view).width() - 2 * margin;
    // Example: a text 130 pixels wide in a room of 120 counts as elided.
    return option.fontMetrics.horizontalAdvance(text) > room;
}

void showFullTextTips(QAbstractItemView *view)
{
    // The filter watches the viewport because the view's tooltip events arrive there.
    view->viewport()->installEventFilter(new FullTextTips(view));
}

// The button's size hint is measured with the widest caption and then the real caption is
// restored. The minimum width only grows, so a button whose caption changes never shrinks or
// jumps.
void reserveCaptionWidth(QAbstractButton *button, const QString &widestCaption)
{
    const QString caption = button->text();
    button->setText(widestCaption);
    const int width = button->sizeHint().width();
    button->setText(caption);
    button->setMinimumWidth(qMax(button->minimumWidth(), width));
}

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent) : QLabel(text, parent)
{
    // An ignored horizontal policy lets layouts give the label less width than its text needs.
    setSizePolicy(QSizePolicy::Ignored, sizePolicy().verticalPolicy());
    updateToolTip();
}

void ElidedLabel::setText(const QString &text)
{
    QLabel::setText(text);
    updateToolTip();
}

QSize ElidedLabel::minimumSizeHint() const
{
    // Room for the ellipsis alone; the text never widens the window.
    const QSize full = QLabel::minimumSizeHint();
    const QMargins frame = contentsMargins();
    // Only the ellipsis, the frame margins and the label margin on both sides count toward the
    // minimum width; the height is kept from QLabel.
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) + frame.left() + frame.right() +
                2 * margin(),
            full.height()};
}

bool ElidedLabel::isElided() const
{
    // Uses the same rectangle that paintEvent elides into, so the tooltip appears exactly when the
    // text is cut.
    return fontMetrics().horizontalAdvance(text()) > textRect().width();
}

QRect ElidedLabel::textRect() const
{
    return contentsRect().adjusted(margin(), margin(), -margin(), -margin());
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = textRect();
    // The text is cut at the right end to fit the text rectangle.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    // The alignment is mirrored for right-to-left layouts.
    style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), shown, foregroundRole());
}

void ElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    // Whether the text is cut depends on the width, so each resize recomputes the tooltip.
    updateToolTip();
}

void ElidedLabel::updateToolTip()
{
    // An empty tooltip means none is shown while the whole text fits.
    setToolTip(isElided() ? text() : QString());
}

namespace {

// Lays the text out in lines of `width`; returns the height they take.
qreal layOutWrapped(QTextLayout &layout, qreal width)
{
    QTextOption option;
    // A word longer than the width is broken anywhere instead of overflowing.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qreal height = 0;
    // Lines are created until the text runs out, each placed below the previous one.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

QString withLineSeparators(QString text)
{
    // QTextLayout lays out one paragraph; a line separator breaks the line inside it, so each
    // newline still starts a new line.
    return text.replace(QLatin1Char('\n'), QChar::LineSeparator);
}

} // namespace

WrappedLabel::WrappedLabel(QWidget *parent) : QLabel(parent)
{
    // Plain text, so the painted text matches what the QTextLayout measurement reads.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

// The text is laid out the same way as in paintEvent, so the height matches what is drawn.
// Example: three lines of 16 pixels give 48 plus the frame and both margins.
int WrappedLabel::heightForWidth(int width) const
{
    const QMargins frame = contentsMargins();
    QTextLayout layout(withLineSeparators(text()), font());
    const qreal lines = layOutWrapped(layout, width - frame.left() - frame.right() - 2 * margin());
    return qCeil(lines) + frame.top() + frame.bottom() + 2 * margin();
}

void WrappedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    drawFrame(&painter);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    QTextLayout layout(withLineSeparators(text()), font());
    layOutWrapped(layout, area.width());
    // The disabled color group is used when the widget is off.
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    layout.draw(&painter, area.topLeft());
}

ElidingComboBox::ElidingComboBox(QWidget *parent, int visibleCharacters) : QComboBox(parent)
{
    // The box's width follows visibleCharacters, not its longest name.
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(visibleCharacters);
    view()->setTextElideMode(Qt::ElideRight);
    // Every name added is its own tooltip in the open list.
    connect(model(), &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex &, int first, int last) {
                // Each inserted row gets its own text as its tooltip in the open list.
                for (int row = first; row <= last; ++row)
                    setItemData(row, itemText(row), Qt::ToolTipRole);
            });
    // A new choice may fit or not, so the box's tooltip is recomputed.
    connect(this, &QComboBox::currentIndexChanged, this, &ElidingComboBox::updateToolTip);
}

void ElidingComboBox::showPopup()
{
    QComboBox::showPopup();
    // The style widens the list to its longest name; it stays as wide as the box instead.
    QWidget *popup = view()->window();
    // Nothing changes when the list is not in a window of its own or already fits the box.
    if (popup == window() || popup->width() <= width())
        return;
    QRect frame = popup->geometry();
    frame.setWidth(width());
    // The left edge is aligned with the box's left edge on screen.
    frame.moveLeft(mapToGlobal(QPoint(0, 0)).x());
    popup->setGeometry(frame);
}

QRect ElidingComboBox::fieldRect() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The label is drawn one pixel in from each side of the field.
    return style()
        ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this)
        .adjusted(1, 0, -1, 0);
}

void ElidingComboBox::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // The frame and arrow are drawn first; then the label is drawn with its text cut to the edit
    // field.
    option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, fieldRect().width());
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void ElidingComboBox::resizeEvent(QResizeEvent *event)
{
    QComboBox::resizeEvent(event);
    updateToolTip();
}

void ElidingComboBox::updateToolTip()
{
    const QString name = currentText();
    // Uses the same field rectangle as paintEvent, so the tooltip appears only when the shown name
    // is cut.
    setToolTip(fontMetrics().horizontalAdvance(name) > fieldRect().width() ? name : QString());
}
