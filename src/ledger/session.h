#pragma once

#include <QString>

// Who uses the program in this run. The login window fills it once; the program's start-up
// owns it and every window that works for the account receives it in its constructor.
struct Session
{
    int CurrentUserId = 0;
    QString CurrentUserName;
    QString CurrentUserPassword; // held in memory only; the database keeps the stored form
    int CurrentUserRights = 0;   // 0 = administrator
    bool LoggedIn = false;
    QString BackupPassword;
};
