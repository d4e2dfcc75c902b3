#pragma once

#include <QDialog>

class BusyPanel;
class Database;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
struct Session;

// "恢复数据库": the account's backup sets, oldest first; the chosen one, opened with its
// password, replaces the account's entries and items. Accepted after a restore.
class TForm_hf final : public QDialog
{
    Q_OBJECT

public:
    // `backupRoot` holds the accounts' backup folders; `busy` shows while the restore runs.
    TForm_hf(Database &db, const Session &session, const QString &backupRoot, BusyPanel *busy,
             QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void createControls();
    void layOutControls();
    void connectControls();

    void listSets();
    void chooseSet();
    QString chosenSet() const;
    void restoreChosenSet();

    Database &m_db;
    const Session &m_session;
    QString m_folder; // the account's backup folder; empty when its name cannot be one
    BusyPanel *m_busy;
    QLabel *m_warning = nullptr;         // lbl1
    QLabel *m_path = nullptr;            // lblHf
    QListWidget *m_sets = nullptr;       // fllstFileL1
    QLabel *m_passwordCaption = nullptr; // Label1
    QLineEdit *m_password = nullptr;     // sEdit1
    QLabel *m_hint = nullptr;            // Label3
    QPushButton *m_restore = nullptr;    // btn_hf
};
