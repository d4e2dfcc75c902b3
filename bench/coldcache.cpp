/*
 * Measures and empties the Linux page cache for one file. residentShare maps the file read-only
 * and counts its resident pages with mincore. dropFromCache either writes the file's data back and
 * advises the kernel to discard it, or syncs everything and writes to drop_caches. Callers drop
 * first and measure afterwards to see how cold the file really is.
 */
#include "coldcache.h"

#include <QFile>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

double residentShare(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return -1;
    struct stat info = {};
    double share = -1;
    if (::fstat(fd, &info) == 0 && info.st_size > 0) {
        void *map = ::mmap(nullptr, size_t(info.st_size), PROT_READ, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED) {
            const long page = ::sysconf(_SC_PAGESIZE);
            // Rounds up so that a partial last page counts: 10000 bytes with 4096-byte pages gives
            // 3 pages.
            const size_t pages = (size_t(info.st_size) + size_t(page) - 1) / size_t(page);
            std::vector<unsigned char> resident(pages);
            if (::mincore(map, size_t(info.st_size), resident.data()) == 0) {
                size_t in = 0;
                for (unsigned char r : resident)
                    in += r & 1;
                share = double(in) / double(pages);
            }
            ::munmap(map, size_t(info.st_size));
        }
    }
    ::close(fd);
    return share;
}

bool globalDropPermitted()
{
    const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool dropFromCache(const QString &path, bool global)
{
    if (global) {
        ::sync();
        const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY);
        if (fd < 0)
            return false;
        const bool written = ::write(fd, "1", 1) == 1;
        ::close(fd);
        return written;
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd < 0)
        return false;
    ::fdatasync(fd);
    const bool dropped = ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0;
    ::close(fd);
    return dropped;
}

QString dropMethod(bool global)
{
    return global ? QStringLiteral("drop_caches") : QStringLiteral("fadvise");
}
