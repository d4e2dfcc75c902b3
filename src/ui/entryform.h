#pragma once

#include "ledger/entries.h"

#include <QDialog>

class Database;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
struct Session;

// The entry form "收入登记" / "支出登记": records one income or expense entry of the account
// per save and stays open for the next one.
class TForm_Lr final : public QDialog
{
    Q_OBJECT
public:
    TForm_Lr(Database &db, const Session &session, EntryKind kind, QWidget *parent = nullptr);

    EntryKind kind() const { return m_kind; }

signals:
    // An entry was stored; the form is ready for the next one.
    void entryRecorded(const Entry &entry);

public slots:
    // The date of now, the labels of the kind, the item list.
    void prepareForKind();
    // Fills Comb1 with the account's item names of the kind and Comb2 with their identifiers.
    void LoadItems();
    void onItemChosen(int index);
    void onEditItemsClicked();
    void onSaveClicked();
    void onCloseClicked();

private:
    Database &m_db;
    const Session &m_session;
    EntryKind m_kind;
    QDateEdit *m_dateEdit;
    QLabel *m_itemLabel;
    QLabel *m_amountLabel;
    QComboBox *m_itemNames;
    QComboBox *m_itemIds;
    QLineEdit *m_amountEdit;
    QPlainTextEdit *m_remarkEdit;
};
