#pragma once

#include <QDialog>

class Database;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;
struct Session;

// "用户帐户维护": the ordinary accounts, a new one with the default password and a copy of
// the administrator's items, or one deleted with its entries, items, thresholds and backups.
class TForm_zhwh final : public QDialog
{
    Q_OBJECT

public:
    // `backupRoot` holds the accounts' backup folders; a deleted account's folder goes too.
    TForm_zhwh(Database &db, const Session &session, const QString &backupRoot, QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void createControls();
    void layOutControls();
    void connectControls();

    void fillLists();
    void selectAccount(int row);
    void showNewAccountEditor();
    void saveNewAccount();
    void deleteSelectedAccount();

    Database &m_db;
    const Session &m_session;
    QString m_backupRoot;
    QLabel *m_listCaption = nullptr;     // TeLabel1
    QLabel *m_defaultPassword = nullptr; // tlbl1
    QListWidget *m_names = nullptr;      // TeListBox1
    QListWidget *m_ids = nullptr;        // TeListBox2, hidden, the same accounts' IDs
    QPushButton *m_delete = nullptr;     // btn_del
    QPushButton *m_new = nullptr;        // btn_new
    QPushButton *m_close = nullptr;      // btn_close
    QWidget *m_editor = nullptr;         // TP1
    QLineEdit *m_name = nullptr;         // TeEdit1
    QPushButton *m_save = nullptr;       // TeButton1
};
