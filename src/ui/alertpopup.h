#pragma once

#include <QTimer>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QPropertyAnimation;

// The main window's overspend notification (AlertW): slides in at the bottom-right corner
// of the screen, withdraws on its own after the hold time unless the pointer rests on it,
// and at once by its close glyph.
class AlertPopup final : public QWidget
{
    Q_OBJECT

public:
    explicit AlertPopup(QWidget *parent = nullptr);

    void setCaption(const QString &caption);
    QString caption() const;
    // The text as given; "\r" breaks the line on screen.
    void setText(const QString &text);
    QString text() const { return m_text; }

    void setHoldMilliseconds(int milliseconds) { m_holdMs = milliseconds; }
    int holdMilliseconds() const { return m_holdMs; }
    void setSlideMilliseconds(int milliseconds) { m_slideMs = milliseconds; }
    int slideMilliseconds() const { return m_slideMs; }

    // Where the pop-up rests once it has fully appeared.
    QPoint restingPosition() const;
    bool isShowing() const { return m_state != State::Hidden; }

public slots:
    // Slides in; while it is already on show the text is simply replaced and the showing
    // starts again (a fresh hold once it rests).
    void popup();
    void withdraw();

signals:
    void shown();
    void withdrawn();
    void optionsClicked();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    enum class State { Hidden, Appearing, Resting, Withdrawing };

    void createControls();
    QPoint hiddenPosition() const;
    void slideTo(const QPoint &target);
    void slideFinished();

    State m_state = State::Hidden;
    bool m_hovered = false;
    int m_holdMs = 5000;
    int m_slideMs = 300;
    QString m_text;
    QTimer m_hold;
    QPropertyAnimation *m_slide = nullptr;
    QLabel *m_caption = nullptr;
    QLabel *m_body = nullptr;
    QAbstractButton *m_close = nullptr;
    QAbstractButton *m_options = nullptr;
};
