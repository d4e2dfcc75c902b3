#pragma once

#include <QDialog>

class Database;
class QLabel;
class QLineEdit;
class QPushButton;
struct Session;

// "密码修改": the logged-in account's new password, after its current one. The window first
// waits for the current password, then takes the new one twice; it never goes back.
class TForm_EditPass final : public QDialog
{
    Q_OBJECT

public:
    TForm_EditPass(Database &db, const Session &session, QWidget *parent = nullptr);

signals:
    // The new password is stored; it is the password of the next login and the default of
    // the next backup from now on.
    void passwordChanged(const QString &password);

private:
    void createControls();
    void layOutControls();
    void connectControls();

    void checkCurrentPassword(const QString &typed);
    void saveNewPassword();

    Database &m_db;
    const Session &m_session;
    QLineEdit *m_current = nullptr; // edt1
    QLineEdit *m_new = nullptr;     // Edt2
    QLineEdit *m_again = nullptr;   // Edit1
    QPushButton *m_save = nullptr;  // BtOk
    QPushButton *m_close = nullptr; // btn1
    QLabel *m_caseNote = nullptr;   // Label5
};
