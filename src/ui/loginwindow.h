#pragma once

#include "ledger/accounts.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// The login window: who uses the program in this run. It also brings an older ledger up to
// the current layout each time it is shown.
class TForm_Login final : public QDialog
{
    Q_OBJECT
public:
    explicit TForm_Login(QWidget *parent = nullptr);

    // Result after the window closed: the fourth wrong password ends the program with this set.
    bool authenticationFailed() const { return m_authFailed; }
    int FailedAttempts = 0;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void LoadUsers();
    void LV1Click();
    void btn_LoginClick();
    const AccountRecord *selectedAccount() const;

    QListWidget *m_list;
    QLabel *m_label1;
    QLineEdit *m_password;
    QPushButton *m_login;
    QPushButton *m_cancel;
    QVector<AccountRecord> m_accounts;
    bool m_prepared = false;
    bool m_authFailed = false;
};
