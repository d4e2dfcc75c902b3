#pragma once

// Layout rules every window follows, so that no value is cut, hidden or shown beside the wrong
// line, whatever the data:
// - a control that shows a value is sized for the widest value it can ever show (an amount of
//   13 integer digits with cents and a sign, a date with two-digit month and day), not for the
//   value it shows now, and widens further when its content is wider still (a sum);
// - a text of any length (an item or account name) is elided where it would push its window
//   wider, and its full text is the tooltip;
// - a fixed-size window is as large as its design size or its layout needs, whichever is more.

#include "core/money.h"

#include <QComboBox>
#include <QLabel>
#include <QString>
#include <QStringList>

class QAbstractButton;
class QAbstractScrollArea;
class QAbstractItemView;
class QFont;
class QFontMetrics;
class QModelIndex;
class QTableView;
class QTreeView;

// The amount of an entry that takes the most room: 13 integer digits, the cents and a minus
// sign (the day editor takes negative amounts).
Money widestEntryAmount();

// `text` with every digit replaced by the digit that is widest in `metrics`, so that measuring
// it gives the room of any text of the same shape.
QString withWidestDigits(const QString &text, const QFontMetrics &metrics);

// Width of a cell of `view` that shows `text` in `font` in full (no eliding), grid line included.
int cellWidth(const QAbstractItemView *view, const QFont &font, const QString &text);

// The money text that takes the most room: the widest entry amount or the largest of the
// amounts shown (`largestCents`, a magnitude), negative, with the widest digits. Grouped as
// "￥#,##0.00" or plain as "0.00" (no yuan sign, no grouping).
QString widestGroupedAmount(const QFontMetrics &metrics, qint64 largestCents = 0);
QString widestPlainAmount(const QFontMetrics &metrics, qint64 largestCents = 0);

// Makes a column at least `minimum` wide, wide enough for its caption and for each sample
// shown in `font`, and returns that width. Samples are measured as written: pass them
// through withWidestDigits().
int fitColumn(QTableView *view, int column, const QFont &font, const QStringList &samples, int minimum = 0);
int fitColumn(QTreeView *view, int column, const QFont &font, const QStringList &samples, int minimum = 0);

// What a view needs besides its columns to show them all without scrolling sideways: its
// frame and a vertical scroll bar.
int frameAndScrollBarWidth(const QAbstractScrollArea *view);

// Whether the cell shows its text elided, as the view paints it now.
bool cellTextElided(const QAbstractItemView *view, const QModelIndex &index);
// Over a cell whose text is elided, the view's tooltip is that cell's full text; over any
// other cell it stays what it was (the view's own hint).
void showFullTextTips(QAbstractItemView *view);

// Keeps a button at least as wide as it is with `widestCaption`, so that a caption that grows
// with the data (a date, a number) never widens or cuts it.
void reserveCaptionWidth(QAbstractButton *button, const QString &widestCaption);

// A label for text of any length: it never asks its layout for more room than the layout
// gives it, shows the text elided at the right when it does not fit, and then carries the
// full text as its tooltip. text() stays the full text.
class ElidedLabel final : public QLabel
{
    Q_OBJECT
public:
    explicit ElidedLabel(const QString &text, QWidget *parent = nullptr);
    void setText(const QString &text);
    QSize minimumSizeHint() const override;
    bool isElided() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRect textRect() const;
    void updateToolTip();
};

// A word-wrapped label for text that may hold a word longer than a line (a long name, a number
// of many digits): it breaks at word boundaries, and inside a word only where the word alone is
// longer than the line, so no part of the text is cut. Plain text, aligned top left.
class WrappedLabel final : public QLabel
{
    Q_OBJECT
public:
    explicit WrappedLabel(QWidget *parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A drop-down list of names of any length: its width does not follow its longest name (it is
// set for `visibleCharacters` characters), the current name and the names in the open list are
// elided to that width, and each name added is its own tooltip.
class ElidingComboBox final : public QComboBox
{
    Q_OBJECT
public:
    explicit ElidingComboBox(QWidget *parent = nullptr, int visibleCharacters = 16);
    // The open list is as wide as the box, not as the longest name.
    void showPopup() override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateToolTip();
    QRect fieldRect() const;
};
