/*
 * Asks for the name of a new item of one entry kind and adds it to the ledger for the session's
 * current user. "确定" checks the trimmed name, then runs addItem inside guarded and accepts the
 * dialog only when that step completed. "取消", Escape and the close button all reject it. The
 * layout fixes the dialog's size.
 */
#include "ui/newitemwindow.h"

#include "ledger/items.h"
#include "ledger/session.h"
#include "ui/messages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TForm_newxm::TForm_newxm(Database &db, const Session &session, EntryKind kind, QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_db(db), m_session(session), m_kind(kind), m_nameEdit(new QLineEdit(this)),
      m_btnOk(new QPushButton(QStringLiteral("确定"), this)),
      m_btnCancel(new QPushButton(QStringLiteral("取消"), this))
{
    m_nameEdit->setObjectName(QStringLiteral("edt1"));
    m_btnOk->setObjectName(QStringLiteral("btn_addzc"));
    m_btnCancel->setObjectName(QStringLiteral("btn1"));
    m_btnOk->setDefault(true);
    // Cancel never becomes the default, even when it has focus, so Enter always presses OK.
    m_btnCancel->setAutoDefault(false);

    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(new QLabel(QStringLiteral("项目名称"), this));
    nameRow->addWidget(m_nameEdit, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_btnOk);
    buttons->addWidget(m_btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(nameRow);
    layout->addLayout(buttons);
    // The dialog takes its layout's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_nameEdit->setMinimumWidth(220);

    // Esc rejects the dialog, which is what "取消" does.
    connect(m_btnOk, &QPushButton::clicked, this, &TForm_newxm::onOkClicked);
    connect(m_btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm_newxm::onOkClicked()
{
    const QString name = m_nameEdit->text().trimmed();
    // A name made only of spaces counts as empty; the dialog stays open with focus back in the
    // field.
    if (name.isEmpty()) {
        SystemMessageBox(QStringLiteral("请输入项目名称！"), QStringLiteral("错误"), SystemIcon::Error);
        m_nameEdit->setFocus();
        return;
    }
    // When the database step fails, guarded has already shown the failure; accept is skipped, so
    // the dialog stays open with the name still entered.
    if (guarded([&] { addItem(m_db, m_kind, name, m_session.CurrentUserId); }))
        accept();
}
