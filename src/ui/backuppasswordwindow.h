#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
struct Session;

// "输入密码": the password of the backup set about to be made. Accepted with "确定",
// rejected with "取消备份" or by closing the window.
class TForm_bkpass final : public QDialog
{
    Q_OBJECT

public:
    explicit TForm_bkpass(const Session &session, QWidget *parent = nullptr);

    // The set's password: the typed text without blanks at its ends, or the login password
    // when nothing was typed. Meaningful once the window was accepted.
    QString password() const { return m_password; }

private:
    void createControls();
    void layOutControls();
    void connectControls();

    void confirm();

    const Session &m_session;
    QString m_password;
    QLabel *m_caption = nullptr;     // Label1
    QLineEdit *m_edit = nullptr;     // Edit1
    QLabel *m_note = nullptr;        // Label2
    QPushButton *m_ok = nullptr;     // sButton1
    QPushButton *m_cancel = nullptr; // sButton2
};
