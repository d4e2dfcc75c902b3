#pragma once

#include <QString>
#include <QVector>

class Database;

// One account as the login list holds it, with its password already deciphered.
struct AccountRecord
{
    int id = 0;
    QString name;
    QString password;      // the plain password; empty when the stored form is unreadable
    QString passwordError; // why the stored form could not be read (the account cannot log in)
    int rights = 0;
};

// Every account of log_T in database order.
QVector<AccountRecord> LoadUsers(Database &db);

// The stored form of a login password (the text trimmed first).
QString storedUserPassword(const QString &plain);

// Creates the first ledger of a new installation in an empty database: the administrator
// account 1 (rights 0) with its template items, its twelve threshold rows and the one r row.
void createFirstRunContent(Database &db, const QString &adminName, const QString &adminPassword);

// Appends the twelve threshold rows (months 1 to 12, no value) of an account.
void addThresholdRows(Database &db, int userId);
