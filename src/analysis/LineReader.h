#pragma once
#include <QFile>
#include <QString>

#include <algorithm>

#include <string>
#include <string_view>
#include <vector>

#include "common/ByteScan.h"

namespace trellant {

// Reads a source file as bytes, line by line. A line ends at LF, CR LF or a
// lone CR (the line end is not part of the line); a Ctrl-Z byte ends the
// file. A last line without a line end counts; an empty file has no lines.
// The file is read in fixed chunks, so memory stays bounded by the chunk
// plus the longest line, whatever the input.
class LineReader {
public:
    enum class Status { Done, NotFound };

    explicit LineReader(std::size_t chunkSize = 1 << 18) : m_buf(chunkSize) {}

    // Calls onLine(std::string_view) for every line until it returns false
    // or the file ends. Returns NotFound when no regular file is at `path`;
    // throws Error when the file exists but cannot be opened or read.
    template <class OnLine>
    Status forEachLine(const QString &path, OnLine &&onLine);

    quint64 bytesRead() const { return m_bytesRead; }

    // Whether a regular file (or a link to one) stands at `path`.
    static bool isRegularFile(const QString &path);

private:
    bool openFile(const QString &path); // false: not found; throws on I/O errors
    qint64 readChunk();                 // throws on I/O errors; 0 at the end
    void closeFile();
    // Keeps a line that spans reads. Ordinary lines grow it by doubling; a
    // line past 1 MiB takes the file's size at once, so a file that is one
    // long line costs its size once, not twice during a copy.
    void appendCarry(const char *p, std::size_t n)
    {
        const std::size_t need = m_carry.size() + n;
        if (need > m_carry.capacity()) {
            std::size_t want = std::max(need, m_carry.capacity() * 2);
            if (want > (std::size_t(1) << 20))
                want = std::max(need, std::size_t(m_fileSize));
            m_carry.reserve(want);
        }
        m_carry.append(p, n);
    }
    void shrinkCarry()
    {
        // A huge line once must not pin its memory for every later file.
        if (m_carry.capacity() > (std::size_t(1) << 20))
            std::string().swap(m_carry);
        else
            m_carry.clear();
    }

#ifdef Q_OS_UNIX
    int m_fd = -1;
    bool m_eof = false;
#else
    QFile m_file;
#endif
    QString m_path;
    quint64 m_fileSize = 0;
    std::vector<char> m_buf;
    std::string m_carry;
    quint64 m_bytesRead = 0;
};

template <class OnLine>
LineReader::Status LineReader::forEachLine(const QString &path, OnLine &&onLine)
{
    if (!openFile(path))
        return Status::NotFound;
    struct Closer {
        LineReader &r;
        ~Closer()
        {
            r.closeFile();
            r.shrinkCarry();
        }
    } closer{*this};

    m_carry.clear();
    bool pendingCR = false; // the previous chunk ended in CR; a leading LF belongs to it
    for (;;) {
        const qint64 n = readChunk();
        if (n == 0)
            break;
        const char *p = m_buf.data();
        const char *const end = p + n;
        if (pendingCR) {
            pendingCR = false;
            if (*p == '\n')
                ++p;
        }
        const char *lineStart = p;
        while (p < end) {
            // Only LF, CR and Ctrl-Z matter; everything above 26 is line text.
            p = bytescan::findAtMost(p, end, 26);
            if (p == end)
                break;
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c == '\n' || c == '\r') {
                bool more;
                if (m_carry.empty()) {
                    more = onLine(std::string_view(lineStart, std::size_t(p - lineStart)));
                } else {
                    appendCarry(lineStart, std::size_t(p - lineStart));
                    more = onLine(std::string_view(m_carry));
                    m_carry.clear();
                }
                if (!more)
                    return Status::Done;
                if (c == '\r') {
                    if (p + 1 < end) {
                        if (p[1] == '\n')
                            ++p;
                    } else {
                        pendingCR = true;
                    }
                }
                ++p;
                lineStart = p;
            } else if (c == 26) {
                // Ctrl-Z: what stands before it on its line still counts.
                appendCarry(lineStart, std::size_t(p - lineStart));
                if (!m_carry.empty())
                    onLine(std::string_view(m_carry));
                return Status::Done;
            } else {
                ++p;
            }
        }
        appendCarry(lineStart, std::size_t(end - lineStart));
    }
    if (!m_carry.empty())
        onLine(std::string_view(m_carry));
    return Status::Done;
}

} // namespace trellant
