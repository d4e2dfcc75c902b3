/*
 * Builds the dialog that lists the account's backup sets and restores the chosen one. The
 * constructor works out the account's backup folder once. Each time the dialog is shown, it lists
 * the sets again with none chosen, so the restore button starts disabled. Choosing a row enables
 * the button and shows the set's full path. Restoring checks, in order, that a set is chosen, that
 * a password was typed, that the set opens with the stored database key for the current user, and
 * that its stored password matches; only after the user confirms does the restore run under the
 * busy panel, and success accepts the dialog.
 */
#include "ui/restorewindow.h"

#include "core/privatefiles.h"
#include "core/settings.h"
#include "ledger/backup.h"
#include "ledger/session.h"
#include "ui/busypanel.h"
#include "ui/layoutrules.h"
#include "ui/messages.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const char *const NoSetCaption = "请选择一个文件";
}

// When accountBackupFolder yields no folder for the user's name, m_folder is empty and listSets
// leaves the list empty, so no set can ever be chosen.
TForm_hf::TForm_hf(Database &db, const Session &session, const QString &backupRoot, BusyPanel *busy,
                   QWidget *parent)
    : QDialog(parent), m_db(db), m_session(session),
      m_folder(accountBackupFolder(backupRoot, session.CurrentUserName).value_or(QString())), m_busy(busy)
{
    setObjectName(QStringLiteral("Form_hf"));
    setWindowTitle(QStringLiteral("恢复数据库"));
    createControls();
    layOutControls();
    connectControls();
}

void TForm_hf::createControls()
{
    m_warning = new QLabel(QStringLiteral("警告：恢复备份的数据库会覆盖当前数据的资料(*)"), this);
    m_warning->setObjectName(QStringLiteral("lbl1"));
    m_warning->setStyleSheet(QStringLiteral("color: red;"));
    // The full path of the chosen set, wrapped however long the account's name is.
    m_path = new WrappedLabel(this);
    m_path->setText(QString::fromUtf8(NoSetCaption));
    m_path->setObjectName(QStringLiteral("lblHf"));
    m_sets = new QListWidget(this);
    m_sets->setObjectName(QStringLiteral("fllstFileL1"));
    showFullTextTips(m_sets);
    m_passwordCaption = new QLabel(QStringLiteral("备份集密码"), this);
    m_passwordCaption->setObjectName(QStringLiteral("Label1"));
    m_password = new QLineEdit(this);
    m_password->setObjectName(QStringLiteral("sEdit1"));
    m_password->setEchoMode(QLineEdit::Password);
    m_passwordCaption->setBuddy(m_password);
    m_hint = new QLabel(QStringLiteral("备份集密码提示：如果文件结尾是 loginPass "
                                       "则密码和您登录密码相同，否则是你自定义的密码(*)"),
                        this);
    m_hint->setObjectName(QStringLiteral("Label3"));
    m_hint->setStyleSheet(QStringLiteral("color: red;"));
    m_hint->setWordWrap(true);
    m_restore = new QPushButton(QStringLiteral("恢复"), this);
    m_restore->setObjectName(QStringLiteral("btn_hf"));
    // Stays disabled until chooseSet sees a current item that is also selected.
    m_restore->setEnabled(false);
    // Kept from becoming the dialog's default button, so pressing Enter in the password box does
    // not start a restore.
    m_restore->setAutoDefault(false);
}

void TForm_hf::layOutControls()
{
    auto *password = new QHBoxLayout;
    password->addWidget(m_passwordCaption);
    password->addWidget(m_password, 1);
    password->addWidget(m_restore);

    auto *root = new QVBoxLayout(this);
    root->addWidget(m_warning);
    root->addWidget(m_path);
    root->addWidget(m_sets, 1);
    root->addLayout(password);
    root->addWidget(m_hint);
    // Each dimension is the larger of the layout's minimum and 430×340; a minimum hint of 400×360
    // gives a fixed 430×360.
    setFixedSize(minimumSizeHint().expandedTo(QSize(430, 340)));
}

void TForm_hf::connectControls()
{
    // Both signals go to chooseSet because it needs an item that is both current and selected.
    // Either of the two can change without the other.
    connect(m_sets, &QListWidget::currentRowChanged, this, &TForm_hf::chooseSet);
    connect(m_sets, &QListWidget::itemSelectionChanged, this, &TForm_hf::chooseSet);
    connect(m_restore, &QPushButton::clicked, this, &TForm_hf::restoreChosenSet);
}

void TForm_hf::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The base handler runs first; the list is then rebuilt on every show, so sets written since
    // the last opening appear.
    listSets();
}

void TForm_hf::listSets()
{
    m_sets->clear();
    // Both the parent folder and the account folder must exist and be private before anything is
    // listed; otherwise this returns before chooseSet.
    if (m_folder.isEmpty() || !ensurePrivateFolder(QFileInfo(m_folder).path()) ||
        !ensurePrivateFolder(m_folder))
        return;
    m_sets->addItems(listBackupSets(m_folder));
    // Row -1 leaves nothing chosen after filling, so chooseSet disables the button and shows the
    // prompt until the user picks a set.
    m_sets->setCurrentRow(-1);
    chooseSet();
}

QString TForm_hf::chosenSet() const
{
    const QListWidgetItem *item = m_sets->currentItem();
    // The item's text is the set's file name, joined here to the account folder; a current but
    // unselected item gives an empty path.
    return item && item->isSelected() ? QDir(m_folder).filePath(item->text()) : QString();
}

void TForm_hf::chooseSet()
{
    const QString path = chosenSet();
    m_restore->setEnabled(!path.isEmpty());
    m_path->setText(path.isEmpty() ? QString::fromUtf8(NoSetCaption) : QDir::toNativeSeparators(path));
}

void TForm_hf::restoreChosenSet()
{
    const QString path = chosenSet();
    if (path.isEmpty()) {
        ShowWarning(QStringLiteral("\r\r请选择一个要恢复的文件!"));
        return;
    }
    // A password of blanks only is refused here, though the match below compares the text
    // untrimmed.
    if (m_password->text().trimmed().isEmpty()) {
        ShowWarning(QStringLiteral("\r\r没有输入备份集密码!"));
        m_password->setFocus();
        return;
    }
    const QString key = AppSettings::databasePassword();
    // The set is opened with the stored database key for the current user id; any status but
    // Readable ends here with the reader's own message.
    const BackupSetInfo set = readBackupSet(path, key, m_session.CurrentUserId);
    if (set.status != BackupSetInfo::Readable) {
        ShowWarning(set.message);
        return;
    }
    // As typed, blanks included.
    if (set.password != m_password->text()) {
        ShowWarning(QStringLiteral("\r\r备份集密码输入错误!"));
        m_password->setFocus();
        return;
    }
    // An answer of 2 stops here, before anything is changed.
    if (AskQuestion(QStringLiteral("\r\r警告：当前数据将被覆盖,确定要恢复吗？")) == 2)
        return;
    RestoreResult result;
    {
        BusyScope busy(m_busy, QStringLiteral("正在恢复数据..."));
        result = restoreBackupSet(m_db, key, path, m_session.CurrentUserId);
    }
    if (!result.ok) {
        ShowWarning(result.error);
        return;
    }
    ShowSuccess(QStringLiteral("\r\r数据恢复成功!"));
    accept();
}
