#pragma once

#include "ledger/accounts.h"

#include <QDialog>

class Database;
class ElidedLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
struct Session;

// The login window: who uses the program in this run. A successful login fills the session.
class TForm_Login final : public QDialog
{
    Q_OBJECT
public:
    TForm_Login(Database &db, Session &session, QWidget *parent = nullptr);

    // Result after the window closed: the fourth wrong password ends the program with this set.
    bool authenticationFailed() const { return m_authFailed; }
    int FailedAttempts = 0;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void LoadUsers();
    void onAccountChosen();
    void onLoginClicked();
    const AccountRecord *selectedAccount() const;

    Database &m_db;
    Session &m_session;
    QListWidget *m_list;
    ElidedLabel *m_chosenName;
    QLineEdit *m_password;
    QPushButton *m_login;
    QPushButton *m_cancel;
    QVector<AccountRecord> m_accounts;
    bool m_prepared = false;
    bool m_authFailed = false;
};
