#pragma once

#include "ledger/entrykind.h"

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
    // Adds an item of `kind`. Closes with Accepted when the item was added.
    TForm_newxm(Database &db, const Session &session, EntryKind kind, QWidget *parent = nullptr);

    EntryKind kind() const { return m_kind; }

public slots:
    void onOkClicked();

private:
    Database &m_db;
    const Session &m_session;
    EntryKind m_kind;
    QLineEdit *m_nameEdit;
    QPushButton *m_btnOk;
    QPushButton *m_btnCancel;
};
