#pragma once

#include <QString>

#include <functional>

class BusyPanel;
struct SpreadsheetTable;

// <data root>/export/<name><suffix>. The name is made safe as one file name, so whatever it
// holds (period words, an item's name) the file stays in export/.
QString exportFilePath(const QString &name, const QString &suffix = QStringLiteral(".xlsx"));

// Creates the folder when it is missing, private (0700) like the rest of the data root; false
// with the system's reason when that fails.
bool ensureFolder(const QString &path, QString *error);

// The spreadsheet export of a window. With the busy panel up, creates the target's folder
// when missing and writes the table that `makeTable` builds; then opens the file with the
// associated program when the settings ask for it. A failure is shown as a warning naming
// the file and the reason. True when the file was written.
bool exportSpreadsheet(const QString &path, const std::function<SpreadsheetTable()> &makeTable,
                       BusyPanel *busy, const QString &busyCaption);
