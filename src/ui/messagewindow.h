#pragma once

#include "ui/messages.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QWidget;

// The program's own message window: a picture by kind, the message, "确定" and, for a
// question, "取消". Answers 1 (OK) or 2 (cancel, or closed by the window system).
class TForm_demsg final : public QDialog
{
    Q_OBJECT

public:
    static constexpr int DesignWidth = 387;
    static constexpr int DesignHeight = 199;
    static constexpr int PanelHeight = 37;

    explicit TForm_demsg(QWidget *parent = nullptr);

    void setMessageKind(MessageKind kind) { m_messageKind = kind; }
    MessageKind messageKind() const { return m_messageKind; }

    // Puts the text into lbl1 ("\r" breaks the line); a label taller than the picture makes
    // the window taller so that the whole text shows above the buttons.
    void setMessage(const QString &message);

    // Centres the window over `over`, or over the screen when there is none.
    void centerOn(const QWidget *over);

public slots:
    // The window system's close command answers 2, like "取消".
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void createHeader();
    void createPictures();
    void createMessageLabel();
    void createButtonPanel();
    void FormShow();

    MessageKind m_messageKind = MessageKind::Warning;
    QLabel *m_pictures[4] = {};
    QLabel *m_message = nullptr;
    QWidget *m_panel = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};
