#pragma once

#include <QString>
#include <optional>

// The data root, ending with '/': $TALLIVO_HOME when set; else the program's folder when it
// holds a "db" folder (a portable install); else the per-user data folder.
QString GetAppDir();

// Whether `name` can stand as one folder or file name inside a parent folder: not empty,
// not "." or "..", no '/', '\\', NUL or control characters.
bool isSafePathComponent(const QString &name);

// parent + '/' + name when `name` is a safe single component; nullopt otherwise, so that
// nothing built from user text can leave its parent folder.
std::optional<QString> childPath(const QString &parent, const QString &name);

// Turns any text (period words, item names) into a file name that stays inside its folder:
// separators, control characters and characters Windows forbids become '_'.
QString safeFileName(const QString &text);
