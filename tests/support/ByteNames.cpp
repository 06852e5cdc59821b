/*
 * Creates files and deletes trees through POSIX calls that take paths as raw bytes.
 */
#include "ByteNames.h"

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

bool writeBytes(const QByteArray &path, const QByteArray &content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, content.constData(), size_t(content.size())) == ssize_t(content.size());
    // The close comes first so the descriptor is released even after a failed or short write, and
    // its own failure counts too.
    return ::close(fd) == 0 && ok;
}

void removeTree(const QByteArray &path)
{
    if (DIR *d = ::opendir(path.constData())) {
        while (const dirent *e = ::readdir(d)) {
            const QByteArray name(e->d_name);
            if (name == "." || name == "..")
                continue;
            const QByteArray child = path + '/' + name;
            struct stat st;
            // lstat looks at the entry itself, so a link to a directory is unlinked and its target
            // is never entered.
            if (::lstat(child.constData(), &st) == 0 && S_ISDIR(st.st_mode))
                removeTree(child);
            else
                ::unlink(child.constData());
        }
        ::closedir(d);
    }
    ::rmdir(path.constData());
}

} // namespace testsupport
#endif
