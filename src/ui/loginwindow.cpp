/*
 * Lets the user pick an account from an icon list and check its password, and on success writes
 * that account into the shared Session and accepts. The list is filled once, at the first show.
 * Each item stores its index into m_accounts, and selectedAccount() uses that index to find the
 * record. Choosing or dropping a choice goes through onAccountChosen(), which keeps the name
 * label, the password field and the login button in step with the selection. The caller reads the
 * outcome from the session's LoggedIn flag and from authenticationFailed().
 */
#include "ui/loginwindow.h"

#include "ledger/session.h"
#include "ui/layoutrules.h"
#include "ui/messages.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const char kNoneChosen[] = "(没有选择登录者)";
const char kLightBlue[] = "background-color: rgb(234, 243, 251);";
} // namespace

TForm_Login::TForm_Login(Database &db, Session &session, QWidget *parent)
    : QDialog(parent), m_db(db), m_session(session)
{
    setObjectName(QStringLiteral("TForm_Login"));
    setWindowTitle(QStringLiteral("Tallivo-登录"));
    // The fixed size is the design size; the list's fixed height and the rows under it have to fit
    // inside it.
    setFixedSize(288, 178);

    // Widgets.
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("Lv1"));
    m_list->setViewMode(QListView::IconMode);
    m_list->setIconSize(QSize(32, 32));
    m_list->setMovement(QListView::Static);
    m_list->setFlow(QListView::LeftToRight);
    m_list->setWrapping(true);
    // Every account takes one cell of the same size, whatever the length of its name: a long
    // name is elided under its icon and shown in full as the tooltip.
    m_list->setWordWrap(false);
    m_list->setTextElideMode(Qt::ElideRight);
    m_list->setUniformItemSizes(true);
    // Each cell holds a 32-pixel icon, one line of text and 12 pixels of room, and is 68 wide.
    // With a font line of 16 pixels, for example, a cell is 68 by 60.
    m_list->setGridSize(QSize(68, 32 + m_list->fontMetrics().height() + 12));
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setStyleSheet(QString::fromLatin1(kLightBlue));
    m_list->setFixedHeight(105);
    // Watches the viewport rather than the list, because clicks land on the viewport;
    // eventFilter() uses this to notice clicks on empty space.
    m_list->viewport()->installEventFilter(this);

    auto *separator = new QFrame(this);
    separator->setFrameShape(QFrame::HLine);
    separator->setFixedHeight(3);
    separator->setStyleSheet(QStringLiteral("background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 "
                                            "#3b5a82, stop:1 #eaf3fb); border: none;"));
    // The chosen name takes the room the prompt leaves it, elided when it needs more.
    m_chosenName = new ElidedLabel(QString::fromUtf8(kNoneChosen), this);
    m_chosenName->setObjectName(QStringLiteral("Label1"));
    m_chosenName->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont bold = m_chosenName->font();
    bold.setBold(true);
    m_chosenName->setFont(bold);
    auto *label2 = new QLabel(QStringLiteral("请输入密码登录"), this);
    label2->setObjectName(QStringLiteral("Label2"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("edt1"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setToolTip(QStringLiteral("在这里输入密码"));
    m_password->setStyleSheet(QString::fromLatin1(kLightBlue));
    m_login = new QPushButton(QStringLiteral("登录"), this);
    m_login->setFixedWidth(64);
    m_login->setObjectName(QStringLiteral("btn_Login"));
    m_login->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("取消"), this);
    m_cancel->setFixedWidth(64);
    m_cancel->setObjectName(QStringLiteral("TeButton1"));

    // Layout.
    auto *labels = new QHBoxLayout;
    labels->setContentsMargins(8, 0, 8, 0);
    labels->addWidget(label2);
    labels->addWidget(m_chosenName, 1);
    auto *entry = new QHBoxLayout;
    entry->setContentsMargins(8, 0, 8, 0);
    entry->addWidget(m_password, 1);
    entry->addWidget(m_login);
    entry->addWidget(m_cancel);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 6);
    column->setSpacing(4);
    column->addWidget(m_list);
    column->addWidget(separator);
    column->addLayout(labels);
    column->addLayout(entry);

    // Events. Escape and the close box reject the dialog: the program then ends.
    connect(m_list, &QListWidget::itemClicked, this, &TForm_Login::onAccountChosen);
    connect(m_login, &QPushButton::clicked, this, &TForm_Login::onLoginClicked);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm_Login::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_prepared)
        return;
    m_prepared = true;
    // m_prepared makes the accounts load once, on the first show only, and not again when the
    // dialog is hidden and shown.
    guarded([this] { LoadUsers(); });
}

void TForm_Login::LoadUsers()
{
    // Repainting is off while the list is rebuilt, so it is not redrawn once for each item added.
    m_list->setUpdatesEnabled(false);
    m_list->clear();
    // m_accounts is replaced at the same time as the list is cleared, so every stored index refers
    // to the current vector.
    m_accounts = ::LoadUsers(m_db);
    const QIcon icon(QStringLiteral(":/icons/account.svg"));
    for (int i = 0; i < m_accounts.size(); ++i) {
        auto *item = new QListWidgetItem(icon, m_accounts.at(i).name, m_list);
        // selectedAccount() reads this position back to find the record; the item's text alone is
        // not enough to identify an account.
        item->setData(Qt::UserRole, i);
        item->setToolTip(m_accounts.at(i).name);
        // Slightly smaller than the grid cell so neighbouring items do not touch.
        item->setSizeHint(m_list->gridSize() - QSize(4, 4));
    }
    m_list->setUpdatesEnabled(true);
}

bool TForm_Login::eventFilter(QObject *watched, QEvent *event)
{
    // A click on empty space of the list drops the choice.
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // itemClicked is only emitted over an item, so a click on empty space has to be caught
        // here to clear the choice.
        if (!m_list->itemAt(mouse->position().toPoint())) {
            m_list->clearSelection();
            m_list->setCurrentItem(nullptr);
            onAccountChosen();
        }
    }
    // The event still goes on to its normal handling; the filter only watches it.
    return QDialog::eventFilter(watched, event);
}

const AccountRecord *TForm_Login::selectedAccount() const
{
    const QList<QListWidgetItem *> chosen = m_list->selectedItems();
    if (chosen.isEmpty())
        return nullptr;
    // The first selected item's stored index points into m_accounts, which is only replaced
    // together with the list.
    return &m_accounts.at(chosen.first()->data(Qt::UserRole).toInt());
}

void TForm_Login::onAccountChosen()
{
    // The password is cleared on every choice, even when the same account is clicked again.
    m_password->clear();
    const QList<QListWidgetItem *> chosen = m_list->selectedItems();
    if (chosen.isEmpty()) {
        m_chosenName->setText(QString::fromUtf8(kNoneChosen));
        m_password->setEnabled(false);
        m_login->setEnabled(false);
        return;
    }
    m_password->setEnabled(true);
    m_login->setEnabled(true);
    // Focus moves to the password only when the chosen name actually changes.
    if (m_chosenName->text() != chosen.first()->text()) {
        m_chosenName->setText(chosen.first()->text());
        m_password->setFocus();
    }
}

void TForm_Login::onLoginClicked()
{
    const AccountRecord *account = selectedAccount();
    // The field and the button stay enabled until a choice is made or dropped, so a click with no
    // account chosen can get here.
    if (!account) {
        ShowError(QStringLiteral("\r\r没有选择登录者!"));
        return;
    }
    if (m_password->text().isEmpty()) {
        ShowError(QStringLiteral("\r\r请输入密码!"));
        m_password->setFocus();
        return;
    }
    // Checked before the password is compared, so a damaged record never adds to FailedAttempts.
    if (!account->passwordError.isEmpty()) {
        // A damaged stored password cannot match anything; say so instead of counting a failure.
        ShowError(
            QStringLiteral("\r\r帐户 %1 的密码数据已损坏,无法登录!\r请与管理员联系。").arg(account->name));
        return;
    }
    if (m_password->text() != account->password) {
        // The count starts at 0 and goes up after each warning. Wrong passwords one to three raise
        // it to 3, so the fourth wrong one takes this branch and rejects.
        if (FailedAttempts >= 3) {
            ShowError(QStringLiteral("\r\r对不起,您没有通过口令认证!"));
            m_authFailed = true;
            reject();
            return;
        }
        ShowWarning(QStringLiteral("\r\r密码错误,请重新录入!"));
        m_password->setFocus();
        ++FailedAttempts;
        return;
    }
    // The caller sees that the login succeeded through these session fields, LoggedIn above all,
    // and not through the dialog's result.
    m_session.CurrentUserName = account->name;
    m_session.CurrentUserPassword = account->password;
    m_session.CurrentUserId = account->id;
    m_session.CurrentUserRights = account->rights;
    m_session.LoggedIn = true;
    accept();
}
