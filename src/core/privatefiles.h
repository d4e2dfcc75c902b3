#pragma once

#include <QString>

// Everything the program keeps is the user's alone: its folders are 0700 and every file it
// writes is 0600, whatever the umask. Every writer goes through these helpers.

// Creates the folder and makes it 0700; missing parents are made 0700 too. False, with the reason in
// *error, when it cannot be made or is not a folder.
bool ensurePrivateFolder(const QString &path, QString *error = nullptr);

// Creates an empty file with mode 0600 and fails when it exists already (no race: the file is
// private from its first byte).
bool createPrivateFile(const QString &path, QString *error = nullptr);

// Creates the file with mode 0600 when it is missing, else takes group and other access away.
bool ensurePrivateFile(const QString &path, QString *error = nullptr);

// Takes group and other access away from a written file (0600 for an ordinary file).
bool restrictToOwner(const QString &path);

// Tightens an existing data root at start: the root, db/, backup/, export/ and temp/ with
// everything below them, and the settings file, each only when the user owns it. Folders become
// 0700, files lose every permission of group and other and their execute bits. Symbolic links
// are neither followed nor changed; other files of the root (the program of a portable install)
// are left alone. Returns how many modes were changed.
int tightenDataRoot(const QString &root);
