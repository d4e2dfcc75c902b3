#pragma once

#include <QString>
#include <optional>

// The data root, ending with '/': $TALLIVO_HOME when set; else the program's folder when it
// holds a "db" folder (a portable install); else the per-user data folder.
QString GetAppDir();

// The folder of the files installed with the program (report templates, icons), ending with
// '/': <prefix>/share/tallivo/ for a program at <prefix>/bin/tallivo. Empty when the program
// does not sit in such a layout (a build folder, a portable copy).
QString installedDataDir(const QString &programPath);
QString installedDataDir(); // of the running program

// The file a system package adds to the installed data folder. A copy that has it belongs to
// the package manager: it is updated by installing the new package, never by replacing its
// own program file.
inline constexpr char PackageMarkerName[] = "packaged";

// Whether the program at programPath was installed from a system package.
bool isPackagedCopy(const QString &programPath);
bool isPackagedCopy(); // the running program

// Whether `name` can stand as one folder or file name inside a parent folder: not empty,
// not "." or "..", no '/', '\\', NUL or control characters, and short enough for the file
// system (255 bytes in the local encoding).
bool isSafePathComponent(const QString &name);

// parent + '/' + name when `name` is a safe single component; nullopt otherwise, so that
// nothing built from user text can leave its parent folder.
std::optional<QString> childPath(const QString &parent, const QString &name);

// Turns any text (period words, item names) into a file name that stays inside its folder:
// separators, control characters and characters Windows forbids become '_'.
QString safeFileName(const QString &text);
