#pragma once

#include <QDateTime>
#include <QDialog>

class Database;
class QDateTimeEdit;
class QLineEdit;
struct Session;

// The new-entry dialog of the diary ("新建一篇日记"): a date and a title. It closes with
// Accepted only when the title is not blank and the account has no entry on that day.
class TForm_newnote final : public QDialog
{
    Q_OBJECT
public:
    TForm_newnote(Database &db, const Session &session, QWidget *parent = nullptr);

    QDateTime dateTime() const;
    QString title() const; // as typed

protected:
    void showEvent(QShowEvent *event) override;

private:
    void confirm();

    Database &m_db;
    const Session &m_session;
    QDateTimeEdit *m_date;
    QLineEdit *m_edt1;
};
