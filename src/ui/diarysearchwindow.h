#pragma once

#include <QDialog>

class Database;
class QDateEdit;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTableWidget;
struct Session;

// The diary search ("查找日记"): the account's entries of a day or with a part of a title. One
// hit closes the window at once; several are listed and a double-click chooses one.
class TForm_find final : public QDialog
{
    Q_OBJECT
public:
    TForm_find(Database &db, const Session &session, QWidget *parent = nullptr);

    // The chosen entry's noteID, -1 when none was chosen.
    qint64 FoundNoteID() const { return m_foundNoteId; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void search();
    void rowActivated(int row);

    Database &m_db;
    const Session &m_session;
    qint64 m_foundNoteId = -1;
    QRadioButton *m_byDay;
    QDateEdit *m_date;
    QRadioButton *m_byTitle;
    QLineEdit *m_text;
    QTableWidget *m_grid;
    QLabel *m_hint;
};
