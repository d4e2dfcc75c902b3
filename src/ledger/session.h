#pragma once

#include <QString>

// Who is logged in and what they are doing: set once by the login, read everywhere.
struct LoginState
{
    QString ConnectionString; // the ledger file this run works on
    int CurrentUserId = 0;
    QString CurrentUserName;
    QString CurrentUserPassword; // held in memory only; the database keeps the stored form
    int CurrentUserRights = 0;   // 0 = administrator
    bool LoggedIn = false;
    int EntryKind = 0; // 1 income, 2 expense
    QString BackupPassword;
    bool DataChanged = false;
};

LoginState &Login();

// Back to the empty state of a fresh run (tests).
void resetLogin();
