#pragma once
#include <QHash>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "analysis/cobol/CallResolver.h"
#include "analysis/LineCounter.h"
#include "analysis/LineReader.h"
#include "analysis/Scanner.h"
#include "analysis/cobol/StatementReader.h"

namespace trellant {

// A reference the line rules found, with its line and its name as stored.
struct FoundRef {
    LineRef::Kind kind;
    bool tooLong; // a CALL name too long for cobolsubs
    qint64 line;
    QString name;
};

// All that a rebuild needs of one source file, from one reading of it.
struct FileReading {
    LineReader::Status status = LineReader::Status::Done;
    QString error; // why it is Unreadable, naming the file
    bool regularFile = false; // a regular file stands at the path (readable or not)
    quint64 size = 0;
    LineCounts counts; // of every line, whatever the line rules found
    // The line rules' references in line order. In a program they stop
    // after the first CALL name too long for cobolsubs, where the scan of
    // the program stops; in a copybook every one is there.
    std::vector<FoundRef> refs;
    // The program's scan ended at a too long CALL name: whatever the rest
    // of the reading met, the scan itself read all it wanted.
    bool scanStopped = false;
    ProgramReferences statements; // a program's statement-level records

    // About what the reading holds in memory, for the bounds of those who
    // keep readings.
    std::size_t heldBytes() const;
};

// How far the reading of a rebuild may run ahead, and on how many threads;
// tests shrink the bounds to reach every path with small files.
struct ReadingLimits {
    unsigned threads = 0; // 0: one for each processor, at most eight
    // How far the programs' counts may run ahead of their taker.
    std::size_t countAhead = 256; // files
    std::size_t countHeld = std::size_t(16) << 20; // bytes
    // The scan's readings may run ahead as far as this bound on what they
    // hold: while the rebuild counts lines, each program is then read once
    // for its count and its scan together.
    std::size_t scanHeld = std::size_t(40) << 20;
    // The copybook texts kept for the programs' statement reading.
    std::size_t sharedText = std::size_t(48) << 20;
};

// Reads the source files of a rebuild ahead of it on a few threads of its
// own and hands the readings back stream by stream, each in the order of its
// list, so that every row is still written by the one thread that owns the
// connection, in list order. Three streams:
// - the copybooks: line counts, the line rules' references and the text;
// - the programs' line counts (when the rebuild counts lines);
// - the programs' scan: the line rules' references and the statement-level
//   records (copybooks read in place through the catalogue).
//
// The copybooks are read first, whenever the rebuild takes them: their
// texts then serve the statement reading of every program that includes
// them (up to ReadingLimits::sharedText), instead of each thread reading them once
// more. Their readings (counts and references) wait until taken. Each
// program stream runs at most as far ahead of its taker as ReadingLimits
// allow, so memory stays bounded whatever the estate; a program whose count
// and scan are both due is read once for both, and only when the scan's
// readings run out of room is a program read a second time for its scan.
class SourceReading {
public:
    // Each thread's own cache, for the copybooks the shared texts lack.
    static constexpr std::size_t kThreadCacheBytes = std::size_t(4) << 20;

    // `catalogue`: upper-case copybook member name -> path, as the copybook
    // catalogue stores the names. `countPrograms`: whether the programs'
    // line counts are wanted. The threads start at once.
    SourceReading(QStringList copybooks, QStringList programs, bool countPrograms, QHash<QString, QString> catalogue,
                  const ReadingLimits &limits = ReadingLimits());
    // Stops the threads, a file in hand between two chunks, and waits.
    ~SourceReading();
    SourceReading(const SourceReading &) = delete;
    SourceReading &operator=(const SourceReading &) = delete;

    // The next reading of a stream, waiting for it if the threads are
    // behind. Rethrows what stopped a thread.
    FileReading takeCopybook() { return take(m_copybooks); }
    FileReading takeProgramCount() { return take(m_counts); }
    FileReading takeProgramScan() { return take(m_scans); }
    // Whether every reading of the copybooks has been taken.
    bool copybooksTaken() const;
    // Called on the taker's thread about every kWaitSliceMs while a take
    // waits for a file still being read (a huge program takes seconds), so
    // that a window stays alive and a cancel is seen. What it throws ends
    // the wait and leaves the take.
    void setWaitHook(std::function<void()> hook) { m_waitHook = std::move(hook); }
    static constexpr int kWaitSliceMs = 50;

    // Bytes the threads read from the listed files so far.
    quint64 bytesRead() const { return m_bytesRead.load(); }

private:
    struct Slot {
        bool done = false;
        std::size_t held = 0; // reading.heldBytes()
        FileReading reading;
    };
    enum class Kind { Copybook, Count, Scan };
    struct Stream {
        Kind kind;
        std::size_t size; // files in the stream
        std::size_t maxAhead; // files done and not yet taken, at most (0: any number)
        std::size_t maxHeld; // bytes held by those, at most (0: any number)
        std::size_t next = 0; // the next file a thread takes
        std::size_t taken = 0; // the next reading take() hands back
        std::size_t held = 0; // bytes of the readings done and not yet taken
        std::deque<Slot> readings; // from `taken` on, done or not yet
        bool claimable() const
        {
            // The next file the taker waits for is always read.
            return next < size
                && (next == taken
                    || ((maxAhead == 0 || next - taken < maxAhead) && (maxHeld == 0 || held < maxHeld)));
        }
    };
    // What a thread reads next: one file for one or two streams.
    struct Claim {
        Stream *first = nullptr;
        Stream *second = nullptr;
        std::size_t index = 0;
    };
    void work();
    void stop();
    FileReading take(Stream &stream);
    bool finished() const; // under the lock: every file of every stream claimed
    Claim claim(); // under the lock; first null when nothing may be read now
    // Under the lock; `held` is reading.heldBytes(), worked out before it.
    void deliver(Stream &stream, std::size_t index, FileReading reading, std::size_t held);

    const QStringList m_copybookPaths;
    const QStringList m_programPaths;
    Stream m_copybooks;
    Stream m_counts;
    Stream m_scans;
    const QHash<QString, QString> m_catalogue;
    SharedCopybookTexts m_texts;
    mutable std::mutex m_mutex;
    // Separate, so that a thread is woken only when what it waits for may
    // have come: the taker of the readings for the first of a stream, a
    // reading thread for room ahead.
    std::condition_variable m_frontDone;
    std::condition_variable m_room;
    std::size_t m_waitingForRoom = 0;
    bool m_stop = false;
    std::atomic<bool> m_stopReading {false};
    std::exception_ptr m_error;
    std::atomic<quint64> m_bytesRead {0};
    std::vector<std::thread> m_threads;
    std::function<void()> m_waitHook;
};

} // namespace trellant
