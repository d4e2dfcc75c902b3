/*
 * Helpers built on POSIX calls that create and tighten the program's folders and files with
 * owner-only modes. Folder creation recurses up through missing parents. File creation gives the
 * mode at open and sets it again with fchmod, so the umask cannot alter it. tightenDataRoot walks
 * fixed names through tightenTree, which applies tightenEntry to each entry via lstat and adds up
 * the modes it changed. Entries owned by another user are never chmod'ed, and errors are reported
 * as strerror text through fail.
 */
#include "core/privatefiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Mode for folders: owner read, write and search only.
constexpr mode_t FolderMode = 0700;
// Mode for new files: owner read and write only.
constexpr mode_t FileMode = 0600;

bool fail(QString *error, const QString &message)
{
    if (error)
        *error = message;
    return false;
}

// Reads errno, so it must be called right after the failing call, before anything else can change
// errno.
QString systemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The mode a private entry should have; -1 for entries that are left as they are.
int wantedMode(const struct stat &st)
{
    if (S_ISDIR(st.st_mode))
        return FolderMode;
    // Regular files keep only their owner read and write bits: 0755 and 0644 both become 0600, and
    // 0400 stays 0400. Devices, sockets and pipes return -1.
    if (S_ISREG(st.st_mode))
        return int(st.st_mode & 0600);
    return -1;
}

// Tightens one entry (not following a symbolic link); true when its mode was changed.
bool tightenEntry(const QByteArray &path, bool *isFolder)
{
    struct stat st;
    *isFolder = false;
    // A symbolic link leaves isFolder false, so tightenTree never descends through it.
    if (lstat(path.constData(), &st) != 0 || S_ISLNK(st.st_mode))
        return false;
    *isFolder = S_ISDIR(st.st_mode);
    // isFolder is already set at this point, so a folder owned by another user is still walked;
    // each entry inside it is judged by its own owner.
    if (st.st_uid != geteuid())
        return false; // another user's file: not ours to change
    const int wanted = wantedMode(st);
    // The mask includes the setuid, setgid and sticky bits, so a folder with any of them set
    // differs from 0700 and is reset.
    if (wanted < 0 || mode_t(wanted) == (st.st_mode & 07777))
        return false;
    return chmod(path.constData(), mode_t(wanted)) == 0;
}

int tightenTree(const QString &path)
{
    bool isFolder = false;
    // A missing path fails lstat and counts 0, which lets tightenDataRoot name entries that may
    // not exist.
    int changed = tightenEntry(QFile::encodeName(path), &isFolder) ? 1 : 0;
    if (!isFolder)
        return changed;
    const QDir dir(path);
    // Hidden and System bring in dot files and special entries. NoDotAndDotDot keeps the walk from
    // looping back on itself.
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names)
        changed += tightenTree(dir.filePath(name));
    return changed;
}

} // namespace

bool ensurePrivateFolder(const QString &path, QString *error)
{
    const QByteArray name = QFile::encodeName(path);
    if (mkdir(name.constData(), FolderMode) != 0) {
        // ENOENT means a parent folder is missing; any other error except EEXIST fails at once.
        if (errno == ENOENT) {
            // Missing parents are made the same way: every folder made here is private.
            const QString parent = QFileInfo(QDir::cleanPath(QFileInfo(path).absoluteFilePath())).path();
            // The recursion stops when a path is its own parent.
            if (parent == path || !ensurePrivateFolder(parent, error))
                return false;
            // EEXIST is accepted because the folder may have been made between the two mkdir
            // calls.
            if (mkdir(name.constData(), FolderMode) != 0 && errno != EEXIST)
                return fail(error, systemError());
        } else if (errno != EEXIST) {
            return fail(error, systemError());
        }
    }
    struct stat st;
    // stat follows links, so a link to a folder passes as a folder, and it is the link's target
    // whose mode is changed.
    if (stat(name.constData(), &st) != 0)
        return fail(error, systemError());
    if (!S_ISDIR(st.st_mode))
        return fail(error, QStringLiteral("%1 is not a folder").arg(path));
    // A folder owned by another user is accepted as it is.
    if ((st.st_mode & 07777) != FolderMode && st.st_uid == geteuid() &&
        chmod(name.constData(), FolderMode) != 0)
        return fail(error, systemError());
    return true;
}

bool createPrivateFile(const QString &path, QString *error)
{
    const int fd =
        open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, FileMode);
    if (fd < 0)
        return fail(error, systemError());
    // The umask can only take bits away; this makes the mode exact.
    fchmod(fd, FileMode);
    close(fd);
    return true;
}

bool ensurePrivateFile(const QString &path, QString *error)
{
    // There is no O_EXCL and no O_TRUNC, so an existing file is opened as it is and its contents
    // are kept.
    const int fd = open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, FileMode);
    if (fd < 0)
        return fail(error, systemError());
    struct stat st;
    // The owner's existing bits are kept within 0600 (0644 becomes 0600). Another user's file
    // counts as success without being changed.
    const bool ok = fstat(fd, &st) == 0 && (st.st_uid != geteuid() || fchmod(fd, st.st_mode & FileMode) == 0);
    close(fd);
    // The message comes from errno, which is set by whichever of fstat or fchmod failed.
    return ok || fail(error, systemError());
}

bool restrictToOwner(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    if (stat(name.constData(), &st) != 0)
        return false;
    // A folder gets 0700; a file keeps its owner read and write bits.
    const mode_t wanted = S_ISDIR(st.st_mode) ? FolderMode : (st.st_mode & FileMode);
    // No chmod happens when the mode is already right.
    return (st.st_mode & 07777) == wanted || chmod(name.constData(), wanted) == 0;
}

int tightenDataRoot(const QString &root)
{
    const QDir dir(root);
    if (!dir.exists())
        return 0;
    bool isFolder = false;
    // The root itself is tightened, but only the five names below are walked; the rest of the root
    // is left as it is.
    int changed = tightenEntry(QFile::encodeName(dir.absolutePath()), &isFolder) ? 1 : 0;
    for (const char *name : {"db", "backup", "export", "temp", "tallivo.ini"})
        changed += tightenTree(dir.filePath(QLatin1String(name)));
    return changed;
}
