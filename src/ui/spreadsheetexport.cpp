/*
 * Places export files under the data root's export folder. It writes a spreadsheet there with the
 * busy panel shown, then either warns about the failure or opens the file when the settings ask
 * for it.
 */
#include "ui/spreadsheetexport.h"

#include "core/paths.h"
#include "core/privatefiles.h"
#include "core/settings.h"
#include "report/spreadsheetwriter.h"
#include "ui/busypanel.h"
#include "ui/messages.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

QString exportFilePath(const QString &name, const QString &suffix)
{
    return GetAppDir() + QStringLiteral("export/") + safeFileName(name) + suffix;
}

bool ensureFolder(const QString &path, QString *error)
{
    return ensurePrivateFolder(path, error);
}

bool exportSpreadsheet(const QString &path, const std::function<SpreadsheetTable()> &makeTable,
                       BusyPanel *busy, const QString &busyCaption)
{
    // The table is built only when the path is set and its folder exists, so makeTable is not
    // called otherwise; the busy panel closes before the warning or the file's opening.
    QString error;
    bool written = false;
    {
        BusyScope shown(busy, busyCaption);
        if (path.isEmpty())
            error = QStringLiteral("nothing has been prepared for export");
        else if (ensureFolder(QFileInfo(path).absolutePath(), &error))
            written = writeSpreadsheet(path, makeTable(), &error);
    }
    if (!written) {
        ShowWarning(
            QStringLiteral("\r\r导出文件无法写入:%1\r原因:%2").arg(QDir::toNativeSeparators(path), error));
        return false;
    }
    if (AppSettings::openExportedFiles())
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    return true;
}
