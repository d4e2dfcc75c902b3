/*
 * Replaces the program file by writing verified bytes to a temporary file in the same folder and
 * renaming it over the program. refusal() checks the preconditions: an absolute, regular,
 * non-symlink file that is not a packaged copy, in a folder that will take a probe file. replace()
 * runs those checks again, checks the bytes with matchesRelease(), then writes, syncs and rereads
 * the new file. It hashes what it rereads, copies the old mode bits, and renames. Descriptor and
 * TemporaryBeside close descriptors, and the temporary file is unlinked on every early return, so
 * the old program stays in place until the rename.
 */
#include "update/programreplacer.h"

#include "core/paths.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// A descriptor closed when it goes out of scope.
class Descriptor final
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// A file made with a unique name beside the program; removed again unless it was renamed.
class TemporaryBeside final
{
public:
    explicit TemporaryBeside(const QString &programPath)
    {
        const QFileInfo info(programPath);
        // A hidden name in the program's own folder keeps the rename on one filesystem. For
        // example, /opt/app/prog gives /opt/app/.prog.new-XXXXXX, and mkostemp fills in the Xs.
        m_path = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                                   QStringLiteral(".new-XXXXXX"));
        // mkostemp creates the file exclusively with mode 0600; O_CLOEXEC keeps the descriptor
        // from passing to a child process.
        m_fd = ::mkostemp(m_path.data(), O_CLOEXEC);
        // errno is taken at once, before any other call can change it.
        m_error = m_fd < 0 ? errno : 0;
        m_created = m_fd >= 0;
    }
    ~TemporaryBeside()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        // Unlinked only if this object created the file and the rename did not take it.
        if (m_created && !m_renamed)
            ::unlink(m_path.constData());
    }
    TemporaryBeside(const TemporaryBeside &) = delete;
    TemporaryBeside &operator=(const TemporaryBeside &) = delete;

    int fd() const { return m_fd; }
    int error() const { return m_error; }
    bool close()
    {
        const int result = ::close(m_fd);
        // Set to -1 even when close() fails, so the destructor never closes the descriptor a
        // second time.
        m_fd = -1;
        return result == 0;
    }
    bool renameTo(const QByteArray &target)
    {
        m_renamed = ::rename(m_path.constData(), target.constData()) == 0;
        return m_renamed;
    }

private:
    QByteArray m_path;
    int m_fd = -1;
    int m_error = 0;
    bool m_created = false;
    bool m_renamed = false;
};

bool writeAll(int fd, const QByteArray &bytes)
{
    const char *at = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        // Writes in pieces of at most 1 MiB and moves on after partial writes. EINTR is retried,
        // and any other error or a zero-byte write returns false.
        const ssize_t n = ::write(fd, at, size_t(std::min<qint64>(left, 1 << 20)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        at += n;
        left -= n;
    }
    return true;
}

// Reads the file back from its start and checks it against the release.
bool onDiskMatches(int fd, const VerifiedRelease &release)
{
    // The writes left the offset at the end, so reading starts again from 0.
    if (::lseek(fd, 0, SEEK_SET) != 0)
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), size_t(buffer.size()));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        hash.addData(QByteArrayView(buffer.constData(), n));
        total += n;
    }
    // Both the byte count and the SHA-256 of what the file now holds must equal the release's.
    return total == release.size && hash.result() == release.sha256;
}

bool isDenied(int error)
{
    // These errors mean permission or a read-only filesystem; replace() reports them as
    // FolderNotWritable and all others as write failures.
    return error == EACCES || error == EPERM || error == EROFS;
}

} // namespace

ProgramReplacer::ProgramReplacer(const QString &programPath) : m_programPath(programPath) {}

QString ProgramReplacer::folder() const
{
    return QFileInfo(m_programPath).absolutePath();
}

ProgramReplacer::Refusal ProgramReplacer::refusal() const
{
    const QFileInfo info(m_programPath);
    // A symlink is refused because renaming over it would replace the link itself, not the file it
    // points to.
    if (!info.isAbsolute() || !info.isFile() || info.isSymLink())
        return Refusal::ProgramMissing;
    if (isPackagedCopy(m_programPath))
        return Refusal::Packaged;
    // The probe file is created and then removed when it goes out of scope; creating it is the
    // write test.
    const TemporaryBeside probe(m_programPath);
    if (probe.fd() < 0)
        return Refusal::FolderNotWritable;
    return Refusal::None;
}

ProgramReplacer::Result ProgramReplacer::replace(const VerifiedRelease &release, const QByteArray &bytes)
{
    m_errorText.clear();
    // Checked again because the folder or file may have changed since an earlier refusal() call.
    m_lastRefusal = refusal();
    switch (m_lastRefusal) {
    case Refusal::None:
        break;
    case Refusal::ProgramMissing:
        m_errorText = QStringLiteral("no program file");
        return Result::Refused;
    case Refusal::FolderNotWritable:
        m_errorText = QStringLiteral("folder not writable");
        return Result::Refused;
    case Refusal::Packaged:
        m_errorText = QStringLiteral("installed from a package");
        return Result::Refused;
    }
    // The bytes are checked against the release before anything is written.
    if (!matchesRelease(release, bytes))
        return Result::NotVerified;

    struct stat old
    {
    };
    const QByteArray target = QFile::encodeName(m_programPath);
    if (::stat(target.constData(), &old) != 0) {
        m_errorText = systemError(errno);
        return Result::Refused;
    }

    TemporaryBeside file(m_programPath);
    if (file.fd() < 0) {
        m_errorText = systemError(file.error());
        // A permission error on creating the file becomes a FolderNotWritable refusal, so the
        // caller shows the folder message; any other error is a write failure.
        if (!isDenied(file.error()))
            return Result::WriteFailed;
        m_lastRefusal = Refusal::FolderNotWritable;
        return Result::Refused;
    }
    // Synced before the reread, so the check covers data the system has written out.
    if (!writeAll(file.fd(), bytes) || ::fsync(file.fd()) != 0) {
        m_errorText = systemError(errno);
        return Result::WriteFailed;
    }
    if (!onDiskMatches(file.fd(), release))
        return Result::NotVerified;
    // Keeps the old permission bits and adds owner read and execute: 0755 stays 0755, and 0644
    // becomes 0744. close() is checked because it can report a late write error.
    if (::fchmod(file.fd(), (old.st_mode & 07777) | S_IRUSR | S_IXUSR) != 0 || ::fsync(file.fd()) != 0 ||
        !file.close()) {
        m_errorText = systemError(errno);
        return Result::WriteFailed;
    }
    // rename() puts the new file in place in one step; a process that already has the old file
    // open keeps it.
    if (!file.renameTo(target)) {
        m_errorText = systemError(errno);
        return Result::RenameFailed;
    }

    // The rename itself must survive a power cut: sync the folder that holds the new entry.
    Descriptor dir(::open(QFile::encodeName(folder()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // If the folder cannot be opened or synced, the result is still Replaced, since the rename has
    // already happened.
    if (dir.get() >= 0)
        ::fsync(dir.get());
    return Result::Replaced;
}
