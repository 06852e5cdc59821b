#include "analysis/LineReader.h"

#include <QFileInfo>

#include "inventory/PathCodec.h"

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace trellant {

#ifdef Q_OS_UNIX

namespace {
QString errnoText(int e)
{
    return QString::fromLocal8Bit(std::strerror(e));
}
} // namespace

bool LineReader::isRegularFile(const QString &path)
{
    struct stat st;
    return ::stat(EncodePath(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// Straight to the system: one open, one fstat and the reads. On estates of
// tens of thousands of files the extra looks a QFile makes add up.
LineReader::Open LineReader::openFile(const QString &path)
{
    m_path = path;
    m_eof = false;
    // O_NONBLOCK: a pipe of that name must not hang the open; it is
    // refused below as not being a regular file.
    m_fd = ::open(EncodePath(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (m_fd < 0) {
        const int e = errno;
        if (e == ENOENT || e == ENOTDIR || e == ELOOP || e == ENXIO)
            return Open::NotFound;
        m_error = QStringLiteral("Cannot open the file %1: %2").arg(path, errnoText(e));
        return Open::Failed;
    }
    struct stat st;
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        closeFile();
        return Open::NotFound; // a directory, a pipe or a device is not a source file
    }
    m_fileSize = quint64(st.st_size);
    return Open::Ok;
}

qint64 LineReader::readChunk()
{
    if (m_eof)
        return 0;
    std::size_t got = 0;
    while (got < m_buf.size()) {
        const ssize_t n = ::read(m_fd, m_buf.data() + got, m_buf.size() - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            m_error = QStringLiteral("Cannot read the file %1: %2").arg(m_path, errnoText(errno));
            return -1;
        }
        if (n == 0) {
            m_eof = true;
            break;
        }
        got += std::size_t(n);
        if (got < m_buf.size()) {
            // A short read from a regular file is its end; saves one more call.
            m_eof = true;
            break;
        }
    }
    m_bytesRead += got;
    return qint64(got);
}

void LineReader::closeFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

#else

bool LineReader::isRegularFile(const QString &path)
{
    return QFileInfo(path).isFile();
}

LineReader::Open LineReader::openFile(const QString &path)
{
    // Only a regular file (or a link to one) is a source file.
    if (!isRegularFile(path))
        return Open::NotFound;
    m_path = path;
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        if (!QFileInfo::exists(path))
            return Open::NotFound; // vanished between the two looks
        m_error = QStringLiteral("Cannot open the file %1: %2").arg(path, m_file.errorString());
        return Open::Failed;
    }
    m_fileSize = quint64(m_file.size());
    return Open::Ok;
}

qint64 LineReader::readChunk()
{
    const qint64 n = m_file.read(m_buf.data(), qint64(m_buf.size()));
    if (n < 0) {
        m_error = QStringLiteral("Cannot read the file %1: %2").arg(m_path, m_file.errorString());
        return -1;
    }
    m_bytesRead += quint64(n);
    return n;
}

void LineReader::closeFile()
{
    m_file.close();
}

#endif

} // namespace trellant
