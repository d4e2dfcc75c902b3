/*
 * Asks for the password of a backup about to be made and keeps the answer for the caller to read
 * after exec. The confirm button runs confirm, which picks the password and accepts. The cancel
 * button, or closing the window, rejects and leaves the stored password empty.
 */
#include "ui/backuppasswordwindow.h"

#include "ledger/session.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TForm_bkpass::TForm_bkpass(const Session &session, QWidget *parent) : QDialog(parent), m_session(session)
{
    setObjectName(QStringLiteral("Form_bkpass"));
    setWindowTitle(QStringLiteral("输入密码"));
    createControls();
    layOutControls();
    connectControls();
}

void TForm_bkpass::createControls()
{
    m_caption = new QLabel(QStringLiteral("为备份设置密码"), this);
    m_caption->setObjectName(QStringLiteral("Label1"));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("Edit1"));
    // Typed characters are masked.
    m_edit->setEchoMode(QLineEdit::Password);
    m_caption->setBuddy(m_edit);
    m_note = new QLabel(QStringLiteral("如果密码为空,那么备份密码默认为您的登录密码"), this);
    m_note->setObjectName(QStringLiteral("Label2"));
    m_note->setStyleSheet(QStringLiteral("color: red; font-style: italic;"));
    m_note->setWordWrap(true);
    m_ok = new QPushButton(QStringLiteral("确定"), this);
    m_ok->setObjectName(QStringLiteral("sButton1"));
    // The confirm button is the default, so pressing Enter confirms; auto-default is off on the
    // cancel button so it never takes that role.
    m_ok->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("取消备份"), this);
    m_cancel->setObjectName(QStringLiteral("sButton2"));
    m_cancel->setAutoDefault(false);
}

void TForm_bkpass::layOutControls()
{
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);

    auto *root = new QVBoxLayout(this);
    root->addWidget(m_caption);
    root->addWidget(m_edit);
    root->addWidget(m_note);
    root->addStretch();
    root->addLayout(buttons);
    // The window is fixed at the layout's minimum size hint, and never smaller than 320x160.
    setFixedSize(minimumSizeHint().expandedTo(QSize(320, 160)));
}

void TForm_bkpass::connectControls()
{
    connect(m_ok, &QPushButton::clicked, this, &TForm_bkpass::confirm);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm_bkpass::confirm()
{
    const QString typed = m_edit->text().trimmed();
    // The login password is read from the session at the moment of confirming.
    m_password = typed.isEmpty() ? m_session.CurrentUserPassword : typed;
    accept();
}
