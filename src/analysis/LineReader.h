#pragma once
#include <QFile>
#include <QString>

#include <algorithm>
#include <atomic>

#include <string>
#include <string_view>
#include <vector>

#include "common/ByteScan.h"

namespace trellant {

// Reads a source file as bytes, line by line. A line ends at LF, CR LF or a
// lone CR (the line end is not part of the line); a Ctrl-Z byte ends the
// file. A last line without a line end counts; an empty file has no lines.
// The file is read in fixed chunks and a line is handed on with at most its
// first maxLineBytes bytes (the rest of a longer line is passed over, though
// the line still counts as one), so memory stays bounded by the chunk plus
// that limit whatever the input: a file of one endless line included.
class LineReader {
public:
    enum class Status {
        Done, // every line was handed on (or onLine asked to stop)
        NotFound, // no regular file at the path
        Unreadable, // the file is there but could not be opened or read; see error()
    };

    static constexpr std::size_t kDefaultMaxLineBytes = std::size_t(1) << 20;

    explicit LineReader(std::size_t chunkSize = 1 << 18, std::size_t maxLineBytes = kDefaultMaxLineBytes)
        : m_buf(chunkSize), m_maxLine(maxLineBytes)
    {
    }

    // Calls onLine(std::string_view) for every line until it returns false
    // or the file ends. Never throws for what it finds on disk: a file that
    // cannot be opened or read ends with Unreadable and the reason in
    // error(); lines handed on before a read error stay handed on.
    template <class OnLine>
    Status forEachLine(const QString &path, OnLine &&onLine);

    // Why the last forEachLine gave Unreadable, naming the file.
    const QString &error() const { return m_error; }

    quint64 bytesRead() const { return m_bytesRead; }
    // The size of the file the last forEachLine opened.
    quint64 fileSize() const { return m_fileSize; }
    // What the line buffer holds on to between files (for tests of the bound).
    std::size_t carryCapacity() const { return m_carry.capacity(); }

    // Whether a regular file (or a link to one) stands at `path`.
    static bool isRegularFile(const QString &path);

    // A flag another thread may raise to end a read between two chunks
    // (Unreadable, "stopped"), so that a reader on a huge file can be told
    // to stop without waiting for its end. Not owned; null: never.
    void setStopFlag(const std::atomic<bool> *stop) { m_stop = stop; }
    const std::atomic<bool> *stopFlag() const { return m_stop; }

private:
    enum class Open { Ok, NotFound, Failed };
    Open openFile(const QString &path); // Failed: error() says why
    qint64 readChunk(); // -1 on a read error (error() says why); 0 at the end
    void closeFile();
    // Keeps a line that spans reads, up to the line limit.
    void appendCarry(const char *p, std::size_t n)
    {
        if (m_carry.size() >= m_maxLine)
            return;
        n = std::min(n, m_maxLine - m_carry.size());
        if (m_carry.size() + n > m_carry.capacity())
            m_carry.reserve(std::min(m_maxLine, std::max(m_carry.size() + n, m_carry.capacity() * 2)));
        m_carry.append(p, n);
    }
    void shrinkCarry()
    {
        // A huge line once must not pin its memory for every later file.
        if (m_carry.capacity() > (std::size_t(1) << 16))
            std::string().swap(m_carry);
        else
            m_carry.clear();
    }
    // A line within one chunk, cut to the limit like a carried one.
    std::string_view limited(const char *p, std::size_t n) const { return {p, std::min(n, m_maxLine)}; }

#ifdef Q_OS_UNIX
    int m_fd = -1;
    bool m_eof = false;
#else
    QFile m_file;
#endif
    QString m_path;
    std::vector<char> m_buf;
    std::size_t m_maxLine;
    quint64 m_fileSize = 0;
    std::string m_carry;
    QString m_error;
    quint64 m_bytesRead = 0;
    const std::atomic<bool> *m_stop = nullptr;
};

template <class OnLine>
LineReader::Status LineReader::forEachLine(const QString &path, OnLine &&onLine)
{
    m_error.clear();
    switch (openFile(path)) {
    case Open::Ok: break;
    case Open::NotFound: return Status::NotFound;
    case Open::Failed: return Status::Unreadable;
    }
    struct Closer {
        LineReader &r;
        ~Closer()
        {
            r.closeFile();
            r.shrinkCarry();
        }
    } closer {*this};

    m_carry.clear();
    bool pendingCR = false; // the previous chunk ended in CR; a leading LF belongs to it
    for (;;) {
        if (m_stop && m_stop->load(std::memory_order_relaxed)) {
            m_error = QStringLiteral("Reading %1 was stopped.").arg(m_path);
            return Status::Unreadable;
        }
        const qint64 n = readChunk();
        if (n < 0)
            return Status::Unreadable;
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
            // Only LF, CR and Ctrl-Z matter; everything else is line text.
            p = bytescan::findAnyOf3(p, end, '\n', '\r', 26);
            if (p == end)
                break;
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c == '\n' || c == '\r') {
                bool more;
                if (m_carry.empty()) {
                    more = onLine(limited(lineStart, std::size_t(p - lineStart)));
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
            }
        }
        appendCarry(lineStart, std::size_t(end - lineStart));
    }
    if (!m_carry.empty())
        onLine(std::string_view(m_carry));
    return Status::Done;
}

} // namespace trellant
