/*
 * Implements the dialog in which the administrator (rights 0) sees the accounts
 * listOrdinaryAccounts returns, adds one with the default password or deletes one. Names sit in a
 * visible list and their ids in a hidden one, kept row for row, so any insertion or removal must
 * touch both at the same row. The constructor creates, lays out and connects the controls, in that
 * order, and only then enables the new and delete buttons for the administrator. Both lists are
 * refilled every time the dialog is shown. The inline name editor is hidden until new is pressed
 * and hidden again on selection or save.
 */
#include "ui/accountswindow.h"

#include "core/settings.h"
#include "ledger/accounts.h"
#include "ledger/session.h"
#include "ui/layoutrules.h"
#include "ui/messages.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

// The database and session are held by reference, so both must outlive the dialog.
TForm_zhwh::TForm_zhwh(Database &db, const Session &session, const QString &backupRoot, QWidget *parent)
    : QDialog(parent), m_db(db), m_session(session), m_backupRoot(backupRoot)
{
    setObjectName(QStringLiteral("Form_zhwh"));
    setWindowTitle(QStringLiteral("用户帐户维护"));
    createControls();
    layOutControls();
    connectControls();
    // The menu offers this window to the administrator only; nobody else may use it either.
    const bool administrator = m_session.CurrentUserRights == 0;
    m_new->setEnabled(administrator);
    m_delete->setEnabled(administrator);
}

void TForm_zhwh::createControls()
{
    m_listCaption = new QLabel(QStringLiteral("目前已有的操作帐户"), this);
    m_listCaption->setObjectName(QStringLiteral("TeLabel1"));
    // The default password comes from the settings and may be of any length.
    m_defaultPassword = new WrappedLabel(this);
    m_defaultPassword->setText(QStringLiteral("* 新增的帐户默认密码为: %1  请登录后自行修改")
                                   .arg(AppSettings::defaultAccountPassword()));
    m_defaultPassword->setObjectName(QStringLiteral("tlbl1"));
    m_defaultPassword->setStyleSheet(QStringLiteral("color: blue;"));

    m_names = new QListWidget(this);
    m_names->setObjectName(QStringLiteral("TeListBox1"));
    showFullTextTips(m_names); // a long name is elided in the list
    // Never shown: each row holds, as text, the id of the account named in the same row of
    // m_names; delete reads it back.
    m_ids = new QListWidget(this);
    m_ids->setObjectName(QStringLiteral("TeListBox2"));
    m_ids->hide();

    auto button = [this](const char *name, const char *caption, const char *hint) {
        auto *b = new QPushButton(QString::fromUtf8(caption), this);
        b->setObjectName(QLatin1String(name));
        b->setToolTip(QString::fromUtf8(hint));
        // With auto-default off on every button, pressing Enter in the dialog clicks none of them,
        // delete included.
        b->setAutoDefault(false);
        return b;
    };
    m_delete = button("btn_del", "删除", "删除选中的帐户");
    m_new = button("btn_new", "新建", "新建帐户");
    m_close = button("btn_close", "退出", "退出");

    m_editor = new QWidget(this);
    m_editor->setObjectName(QStringLiteral("TP1"));
    m_name = new QLineEdit(m_editor);
    m_name->setObjectName(QStringLiteral("TeEdit1"));
    m_save = new QPushButton(QStringLiteral("保存"), m_editor);
    m_save->setObjectName(QStringLiteral("TeButton1"));
    m_save->setToolTip(QStringLiteral("保存新建的帐户"));
    m_save->setAutoDefault(false);
    m_editor->hide();
}

void TForm_zhwh::layOutControls()
{
    auto *editor = new QHBoxLayout(m_editor);
    editor->setContentsMargins(0, 0, 0, 0);
    auto *nameCaption = new QLabel(QStringLiteral("帐户名称"), m_editor);
    nameCaption->setBuddy(m_name);
    editor->addWidget(nameCaption);
    editor->addWidget(m_name, 1);
    editor->addWidget(m_save);

    auto *buttons = new QVBoxLayout;
    buttons->addWidget(m_new);
    buttons->addWidget(m_delete);
    buttons->addStretch();
    buttons->addWidget(m_close);

    auto *grid = new QGridLayout(this);
    grid->addWidget(m_listCaption, 0, 0);
    grid->addWidget(m_names, 1, 0);
    grid->addLayout(buttons, 1, 1);
    grid->addWidget(m_editor, 2, 0, 1, 2);
    grid->addWidget(m_defaultPassword, 3, 0, 1, 2);
    // Never smaller than 380×330; a larger size hint, for example from a wrapped long default
    // password, widens it.
    setFixedSize(minimumSizeHint().expandedTo(QSize(380, 330)));
}

void TForm_zhwh::connectControls()
{
    connect(m_names, &QListWidget::currentRowChanged, this, &TForm_zhwh::selectAccount);
    // Clicking the row that is already current emits no currentRowChanged, so this hides the
    // editor in that case too.
    connect(m_names, &QListWidget::itemClicked, this, [this] { selectAccount(m_names->currentRow()); });
    connect(m_new, &QPushButton::clicked, this, &TForm_zhwh::showNewAccountEditor);
    connect(m_save, &QPushButton::clicked, this, &TForm_zhwh::saveNewAccount);
    connect(m_delete, &QPushButton::clicked, this, &TForm_zhwh::deleteSelectedAccount);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm_zhwh::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Refilling on each show means a reopened dialog reflects accounts created or deleted since it
    // was last shown.
    fillLists();
}

// Line i of the visible list and of the hidden one are the same account.
void TForm_zhwh::fillLists()
{
    // Blocked so that clearing and refilling do not call selectAccount for every row change.
    const QSignalBlocker block(m_names);
    m_names->clear();
    m_ids->clear();
    // Both lists are cleared first, so a non-administrator sees them empty instead of stale.
    if (m_session.CurrentUserRights != 0)
        return;
    guarded([this] {
        for (const AccountName &account : listOrdinaryAccounts(m_db)) {
            m_names->addItem(account.name);
            m_ids->addItem(QString::number(account.id));
        }
    });
}

void TForm_zhwh::selectAccount(int row)
{
    m_editor->hide();
    // Keeps the hidden list's current row in step with the visible one.
    m_ids->setCurrentRow(row);
}

void TForm_zhwh::showNewAccountEditor()
{
    m_editor->show();
    m_name->setFocus();
}

void TForm_zhwh::saveNewAccount()
{
    // An empty result means the name is acceptable; otherwise the text is the reason shown to the
    // user.
    const QString problem = accountNameProblem(m_name->text());
    if (!problem.isEmpty()) {
        ShowWarning(problem);
        m_name->setFocus();
        return;
    }
    // The editor closes before the attempt, whether or not creation succeeds.
    m_editor->hide();
    NewAccount account;
    if (!guarded(
            [&] { account = createAccount(m_db, m_name->text(), AppSettings::defaultAccountPassword()); }))
        return;
    // An id of 0 means no account was made, and error holds the reason.
    if (account.id == 0) {
        ShowWarning(account.error);
        return;
    }
    // Appending to the end of both lists keeps their rows aligned without a reload; the name shown
    // is the one createAccount returned.
    m_ids->addItem(QString::number(account.id));
    m_names->addItem(account.name);
    ShowSuccess(QStringLiteral("\r\r添加帐户成功!"));
}

void TForm_zhwh::deleteSelectedAccount()
{
    // With an empty list there is nothing to delete and nothing to warn about.
    if (m_names->count() == 0)
        return;
    const int row = m_names->currentRow();
    if (row < 0) {
        ShowWarning(QStringLiteral("\r\r请先选择要删除的帐户!"));
        return;
    }
    const QString name = m_names->item(row)->text();
    // An answer of 2 from AskQuestion leaves the account untouched.
    if (AskQuestion(QStringLiteral("\r此帐户的所有收支记录都被删除!\r真的要删除 ") + name +
                    QStringLiteral(" 吗?")) == 2)
        return;
    // The id comes from the hidden list's row that matches the selected name.
    const int id = m_ids->item(row)->text().toInt();
    DeletedAccount result;
    if (!guarded([&] { result = deleteAccount(m_db, id, m_backupRoot); }))
        return;
    if (!result.deleted) {
        ShowWarning(result.error);
        return;
    }
    // Blocked so that removing the row and clearing the selection do not call selectAccount.
    const QSignalBlocker block(m_names);
    // takeItem hands ownership to the caller, so each item is deleted here, and the same row goes
    // from both lists.
    delete m_names->takeItem(row);
    delete m_ids->takeItem(row);
    // Leaving no row current means a second click on delete asks the user to choose an account
    // first.
    m_names->setCurrentRow(-1);
    m_ids->setCurrentRow(-1);
    m_names->clearSelection();
}
