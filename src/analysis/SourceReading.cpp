#include "analysis/SourceReading.h"

#include <algorithm>

#include "analysis/cobol/StatementReader.h"
#include "common/Error.h"
#include "inventory/MemberName.h"

namespace trellant {

namespace {

std::size_t textBytes(const QString &s)
{
    return std::size_t(s.size()) * sizeof(QChar) + 32;
}

unsigned threadCount(unsigned asked)
{
    if (asked == 0)
        asked = std::thread::hardware_concurrency();
    return std::clamp(asked, 1U, 8U);
}

// One thread's readers: nothing of them is shared with another thread.
struct Readers {
    CatalogueCopybooks copybooks;
    StatementReader statements {&copybooks};
    LineReader lines;
    std::vector<LineRef> refs;
    // A copybook larger than this share of the shared texts is read from
    // disk where it is included, so that one file cannot take them all.
    const quint64 maxKeptText;

    Readers(const QHash<QString, QString> &catalogue, const SharedCopybookTexts *texts)
        : copybooks(catalogue, SourceReading::kThreadCacheBytes, texts), maxKeptText(texts->maxBytes() / 16)
    {
    }

    // Reads the file at `path` once: its line counts always; with `scan`
    // the line rules' references and, for a program, its statement-level
    // records; `keepText` the upper-case name to keep a copybook's text
    // under for the statement reading (empty: none).
    FileReading read(const QString &path, bool program, bool scan, const QString &keepText,
                     SharedCopybookTexts &texts)
    {
        FileReading r;
        bool scanning = scan;
        const bool statementsWanted = scan && program;
        qint64 lineNo = 0;
        if (statementsWanted)
            statements.beginProgram(MemberName(path));
        QByteArray text;
        bool keeping = !keepText.isEmpty();
        r.status = lines.forEachLine(path, [&](std::string_view line) {
            if (keeping && lineNo == 0) {
                // One allocation: the lines cut after column 72 take no
                // more than the file. A copybook too large for a fair share
                // of the texts is read from disk where it is included.
                keeping = lines.fileSize() <= maxKeptText;
                if (keeping)
                    text.reserve(qsizetype(lines.fileSize()) + 1);
            }
            ++lineNo;
            r.counts.add(line);
            if (scanning) {
                refs.clear();
                ScanLine(line, refs);
                for (const LineRef &ref : refs) {
                    r.refs.push_back({ref.kind, ref.tooLong, lineNo, NameFromBytes(ref.name)});
                    // A program's scan ends at a CALL name too long for its
                    // table; a copybook records the name as it is.
                    if (ref.tooLong && program) {
                        scanning = false;
                        r.scanStopped = true;
                        break;
                    }
                }
            }
            if (statementsWanted)
                statements.addLine(line);
            else if (keeping)
                CatalogueCopybooks::AppendLine(text, line);
            return true;
        });
        switch (r.status) {
        case LineReader::Status::Done:
            r.regularFile = true;
            r.size = lines.fileSize();
            if (keeping)
                texts.keep(keepText, std::move(text));
            break;
        case LineReader::Status::NotFound: r.regularFile = false; break;
        case LineReader::Status::Unreadable:
            r.error = lines.error();
            r.regularFile = LineReader::isRegularFile(path);
            r.size = lines.fileSize();
            break;
        }
        if (statementsWanted)
            r.statements = statements.endProgram();
        return r;
    }
};

} // namespace

std::size_t FileReading::heldBytes() const
{
    std::size_t n = sizeof(FileReading) + textBytes(error);
    for (const FoundRef &ref : refs)
        n += sizeof(FoundRef) + textBytes(ref.name);
    for (const ProgramInclude &inc : statements.includes)
        n += sizeof(ProgramInclude) + textBytes(inc.copybook) + textBytes(inc.place.copybook);
    for (const ProgramCall &call : statements.calls)
        n += sizeof(ProgramCall) + textBytes(call.target) + textBytes(call.place.copybook);
    for (const QString &problem : statements.problems)
        n += textBytes(problem);
    return n;
}

SourceReading::SourceReading(QStringList copybooks, QStringList programs, bool countPrograms,
                             QHash<QString, QString> catalogue, const ReadingLimits &limits)
    : m_copybookPaths(std::move(copybooks)), m_programPaths(std::move(programs)),
      m_copybooks {Kind::Copybook, std::size_t(m_copybookPaths.size()), 0, 0},
      m_counts {Kind::Count, countPrograms ? std::size_t(m_programPaths.size()) : 0, limits.countAhead,
                limits.countHeld},
      m_scans {Kind::Scan, std::size_t(m_programPaths.size()), 0, limits.scanHeld},
      m_catalogue(std::move(catalogue)), m_texts(limits.sharedText)
{
    const std::size_t files = m_copybooks.size + m_scans.size;
    const unsigned n = unsigned(std::min<std::size_t>(threadCount(limits.threads), std::max<std::size_t>(files, 1)));
    m_threads.reserve(n);
    try {
        for (unsigned i = 0; i < n; ++i)
            m_threads.emplace_back([this] { work(); });
    } catch (...) {
        stop();
        throw;
    }
}

SourceReading::~SourceReading()
{
    stop();
}

void SourceReading::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_stopReading = true;
    m_room.notify_all();
    m_frontDone.notify_all();
    for (std::thread &t : m_threads) {
        if (t.joinable())
            t.join();
    }
}

bool SourceReading::finished() const
{
    return m_copybooks.next >= m_copybooks.size && m_counts.next >= m_counts.size && m_scans.next >= m_scans.size;
}

SourceReading::Claim SourceReading::claim()
{
    Claim c;
    // Every copybook first, however far ahead: their readings are small
    // and their texts serve the programs.
    if (m_copybooks.claimable()) {
        c.first = &m_copybooks;
        c.index = m_copybooks.next++;
        m_copybooks.readings.emplace_back();
        return c;
    }
    // The counts before the scan: the rebuild takes them first. A program
    // due in both streams is read once for both.
    Stream *a = &m_counts, *b = &m_scans;
    if (!a->claimable())
        std::swap(a, b);
    if (!a->claimable())
        return c;
    c.first = a;
    c.index = a->next++;
    a->readings.emplace_back();
    if (b->next == c.index && b->claimable()) {
        c.second = b;
        ++b->next;
        b->readings.emplace_back();
    }
    return c;
}

void SourceReading::deliver(Stream &stream, std::size_t index, FileReading reading, std::size_t held)
{
    Slot &slot = stream.readings[index - stream.taken];
    slot.held = held;
    stream.held += slot.held;
    slot.reading = std::move(reading);
    slot.done = true;
}

void SourceReading::work()
{
    try {
        Readers readers(m_catalogue, &m_texts);
        readers.lines.setStopFlag(&m_stopReading);
        readers.copybooks.setStopFlag(&m_stopReading);
        for (;;) {
            Claim c;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                ++m_waitingForRoom;
                m_room.wait(lock, [&] {
                    if (m_stop || finished())
                        return true;
                    c = claim();
                    return c.first != nullptr;
                });
                --m_waitingForRoom;
                if (!c.first)
                    return; // stopped or finished
            }
            const bool copybook = c.first->kind == Kind::Copybook;
            const QString &path = (copybook ? m_copybookPaths : m_programPaths).at(qsizetype(c.index));
            QString keepText;
            if (copybook) {
                // Only the file the catalogue names: two copybooks of one
                // name in two folders are one copybook to the reading.
                const QString name = MemberName(path).toUpper();
                if (m_catalogue.value(name) == path)
                    keepText = name;
            }
            const auto wants = [&c](Kind kind) {
                return c.first->kind == kind || (c.second && c.second->kind == kind);
            };
            const quint64 before = readers.lines.bytesRead();
            FileReading reading = readers.read(path, !copybook, copybook || wants(Kind::Scan), keepText, m_texts);
            m_bytesRead += readers.lines.bytesRead() - before;
            // A program read for its count and its scan at once: the count
            // takes what it needs of the reading, the scan the rest.
            FileReading count;
            if (wants(Kind::Count)) {
                count.status = reading.status;
                count.error = reading.error;
                count.regularFile = reading.regularFile;
                count.size = reading.size;
                count.counts = reading.counts;
            }
            const std::size_t countHeld = count.heldBytes(), held = reading.heldBytes();
            bool front = false;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_stop)
                    return;
                for (Stream *stream : {c.first, c.second}) {
                    if (!stream)
                        continue;
                    const bool isCount = stream->kind == Kind::Count;
                    deliver(*stream, c.index, std::move(isCount ? count : reading), isCount ? countHeld : held);
                    front = front || c.index == stream->taken;
                }
            }
            if (front)
                m_frontDone.notify_all();
        }
    } catch (...) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_error)
                m_error = std::current_exception();
        }
        m_frontDone.notify_all();
    }
}

FileReading SourceReading::take(Stream &stream)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (stream.taken >= stream.size)
        throw Error(QStringLiteral("The source reading was asked for more files than it was given."));
    const auto ready = [&] { return m_error || (!stream.readings.empty() && stream.readings.front().done); };
    if (!m_waitHook) {
        m_frontDone.wait(lock, ready);
    } else {
        while (!m_frontDone.wait_for(lock, std::chrono::milliseconds(kWaitSliceMs), ready)) {
            lock.unlock();
            m_waitHook();
            lock.lock();
        }
    }
    if (m_error)
        std::rethrow_exception(m_error);
    FileReading reading = std::move(stream.readings.front().reading);
    stream.held -= stream.readings.front().held;
    stream.readings.pop_front();
    ++stream.taken;
    const bool waiting = m_waitingForRoom > 0;
    lock.unlock();
    if (waiting)
        m_room.notify_all();
    return reading;
}

bool SourceReading::copybooksTaken() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_copybooks.taken >= m_copybooks.size;
}

} // namespace trellant
