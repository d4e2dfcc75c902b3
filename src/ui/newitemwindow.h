#pragma once

#include <QDialog>

class Database;
class QLineEdit;
class QPushButton;
struct Session;

// The small window that adds one income or expense item of the current account.
class TForm_newxm final : public QDialog
{
    Q_OBJECT
public:
    // kind: 1 income item, 2 expense item. Closes with Accepted when the item was added.
    TForm_newxm(Database &db, const Session &session, int kind, QWidget *parent = nullptr);

    int kind() const { return m_kind; }

public slots:
    void btn_addzcClick();

private:
    Database &m_db;
    const Session &m_session;
    int m_kind;
    QLineEdit *m_edt1;
    QPushButton *m_btnOk;
    QPushButton *m_btnCancel;
};
