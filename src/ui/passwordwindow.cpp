/*
 * Builds the password-change dialog, which works in two stages. At first only the current-password
 * field is enabled, and checkCurrentPassword watches every keystroke. Once the text matches the
 * session's stored password, it locks and clears that field and unlocks the two new-password
 * fields and Save. Save runs saveNewPassword, which validates the pair, writes the trimmed repeat
 * for the session's account and emits passwordChanged before closing with Accepted. Close rejects
 * at any stage.
 */
#include "ui/passwordwindow.h"

#include "ledger/accounts.h"
#include "ledger/session.h"
#include "ui/messages.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TForm_EditPass::TForm_EditPass(Database &db, const Session &session, QWidget *parent)
    : QDialog(parent), m_db(db), m_session(session)
{
    setObjectName(QStringLiteral("Form_EditPass"));
    setWindowTitle(QStringLiteral("密码修改"));
    createControls();
    layOutControls();
    connectControls();
}

void TForm_EditPass::createControls()
{
    // Every password field hides its input; only the first is created enabled.
    auto passwordEdit = [this](const char *name, bool enabled) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(QLatin1String(name));
        edit->setEchoMode(QLineEdit::Password);
        edit->setEnabled(enabled);
        return edit;
    };
    m_current = passwordEdit("edt1", true);
    m_new = passwordEdit("Edt2", false);
    m_again = passwordEdit("Edit1", false);

    m_save = new QPushButton(QStringLiteral("保存"), this);
    m_save->setObjectName(QStringLiteral("BtOk"));
    m_save->setEnabled(false);
    // With auto-default off, neither button becomes the default when focused, so Enter in a field
    // neither saves nor closes.
    m_save->setAutoDefault(false);
    m_close = new QPushButton(QStringLiteral("关闭"), this);
    m_close->setObjectName(QStringLiteral("btn1"));
    m_close->setAutoDefault(false);

    m_caseNote =
        new QLabel(QStringLiteral("如果您的密码包含大小写字母,您必须在每次登录时用同样的方式输入"), this);
    m_caseNote->setObjectName(QStringLiteral("Label5"));
    m_caseNote->setWordWrap(true);
}

void TForm_EditPass::layOutControls()
{
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("键入您当前的密码"), m_current);
    form->addRow(QStringLiteral("输入一个新密码"), m_new);
    form->addRow(QString(), m_caseNote);
    form->addRow(QStringLiteral("再次输入密码以确认"), m_again);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_save);
    buttons->addWidget(m_close);

    auto *root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addStretch();
    root->addLayout(buttons);
    // The window is fixed at 400 by 230 pixels, or larger where the contents' minimum size hint
    // needs more.
    setFixedSize(minimumSizeHint().expandedTo(QSize(400, 230)));
}

void TForm_EditPass::connectControls()
{
    connect(m_current, &QLineEdit::textChanged, this, &TForm_EditPass::checkCurrentPassword);
    connect(m_save, &QPushButton::clicked, this, &TForm_EditPass::saveNewPassword);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
}

// Checked at every change: once the text is the current password, the new one may be typed.
void TForm_EditPass::checkCurrentPassword(const QString &typed)
{
    // The enabled test ends the watch after a match. clear() below emits textChanged again, and
    // without this test that empty text would be compared as well.
    if (!m_current->isEnabled() || !isCurrentPassword(typed, m_session.CurrentUserPassword))
        return;
    m_current->setEnabled(false);
    m_current->clear();
    m_new->setEnabled(true);
    m_again->setEnabled(true);
    m_save->setEnabled(true);
    m_new->setFocus();
}

void TForm_EditPass::saveNewPassword()
{
    // The repeat is passed first. Any non-empty text returned blocks the save and is shown as the
    // reason.
    const QString problem = newPasswordProblem(m_again->text(), m_new->text());
    if (!problem.isEmpty()) {
        ShowError(problem, QStringLiteral("不能修改"));
        m_again->setFocus();
        return;
    }
    // The stored and emitted password is the trimmed repeat, so spaces typed at either end are
    // dropped.
    const QString password = m_again->text().trimmed();
    // On a failed write the dialog stays open and passwordChanged is not emitted.
    if (!guarded([&] { changePassword(m_db, m_session.CurrentUserId, password); }))
        return;
    emit passwordChanged(password);
    accept();
}
