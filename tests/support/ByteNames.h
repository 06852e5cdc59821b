#pragma once
// Files whose names are bytes that need not be UTF-8. Qt's own file
// functions cannot name them (QFile::encodeName is lossy), so these go
// straight to the system; QTemporaryDir cannot remove them either.
#include <QByteArray>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

inline bool writeBytes(const QByteArray &path, const QByteArray &content)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, content.constData(), size_t(content.size())) == ssize_t(content.size());
    return ::close(fd) == 0 && ok;
}

// Removes a tree whatever its names hold; links are removed, not followed.
inline void removeTree(const QByteArray &path)
{
    if (DIR *d = ::opendir(path.constData())) {
        while (const dirent *e = ::readdir(d)) {
            const QByteArray name(e->d_name);
            if (name == "." || name == "..")
                continue;
            const QByteArray child = path + '/' + name;
            struct stat st;
            if (::lstat(child.constData(), &st) == 0 && S_ISDIR(st.st_mode))
                removeTree(child);
            else
                ::unlink(child.constData());
        }
        ::closedir(d);
    }
    ::rmdir(path.constData());
}
#endif
