/*
 * DeleteDirTree checks that a folder lies inside the root before anything is removed, then hands
 * real folders to removeTree, which clears them depth first.
 */
#include "core/foldertree.h"

#include "core/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr QFile::Permissions OwnerAll = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

bool removeTree(const QString &path)
{
    // A folder's entries can be removed only while the folder itself is writable.
    QFile::setPermissions(path, QFile::permissions(path) | OwnerAll);
    const QFileInfoList entries = QDir(path).entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo &entry : entries) {
        const QString child = entry.absoluteFilePath();
        // A link is removed as itself before isDir is asked, since isDir follows a link to its
        // target.
        const bool removed = entry.isSymLink() || !entry.isDir() ? QFile::remove(child) : removeTree(child);
        if (!removed)
            break; // the folder stays, with what is left in it
    }
    // rmdir fails while anything is left, which is how an early stop reaches the caller.
    return QDir().rmdir(path);
}

bool isInside(const QString &path, const QString &root)
{
    // The slash keeps "/data/ab" from counting as inside "/data/a".
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

} // namespace

bool DeleteDirTree(const QString &folder, const QString &within)
{
    const QString root = QFileInfo(within).canonicalFilePath();
    if (root.isEmpty() || folder.isEmpty())
        return false;
    const QFileInfo target(QDir::cleanPath(QFileInfo(folder).absoluteFilePath()));
    const QString name = target.fileName();
    // Only the parent is resolved, so a link as the last part is never followed. Asking for
    // `within` itself puts the parent outside the root, so the request is refused.
    const QString parent = QFileInfo(target.absolutePath()).canonicalFilePath();
    if (!isSafePathComponent(name) || parent.isEmpty() || !isInside(parent, root))
        return false;
    const QString path = parent + QLatin1Char('/') + name;
    const QFileInfo info(path);
    if (info.isSymLink())
        return QFile::remove(path); // the link goes, never what it points to
    if (!info.isDir())
        return false;
    return removeTree(path);
}
