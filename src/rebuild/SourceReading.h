#pragma once
#include <QHash>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "analysis/LineCounter.h"
#include "analysis/LineReader.h"
#include "analysis/Scanner.h"
#include "analysis/cobol/CallResolver.h"
#include "analysis/cobol/StatementReader.h"
#include "analysis/jcl/EstateRows.h"

namespace trellant {

// A reference the line rules found, with its line and its name as stored.
struct FoundRef {
    LineRef::Kind kind;
    bool tooLong; // a CALL name too long for cobolsubs
    qint64 line;
    QString name;
};

// About what a text kept in memory holds: its characters and the
// allocation around them, for the bounds on what is kept.
inline std::size_t HeldTextBytes(const QString &s)
{
    return std::size_t(s.size()) * sizeof(QChar) + 32;
}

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
    jcl::EstateRows estate; // a job's or a CICS definition file's rows

    // About what the reading holds in memory, for the bounds of those who
    // keep readings.
    std::size_t heldBytes() const;
};

// How far the reading of a rebuild may run ahead, and on how many threads;
// tests shrink the bounds to reach every path with small files. The
// rebuild's kinds (SourceKinds.h) turn them into the bounds of its passes.
struct ReadingLimits {
    unsigned threads = 0; // 0: one for each processor, at most eight
    // How far the programs' counts may run ahead of their taker. A count
    // read with its scan holds a few bytes; the lead lets the reading run
    // on, each program once for both, while the rebuild still writes the
    // copybooks' rows (at 256 the threads waited for it there).
    std::size_t countAhead = 8192; // files
    std::size_t countHeld = std::size_t(16) << 20; // bytes
    // The scan's readings may run ahead as far as this bound on what they
    // hold: while the rebuild counts lines, each program is then read once
    // for its count and its scan together.
    std::size_t scanHeld = std::size_t(40) << 20;
    // The copybook texts kept for the programs' statement reading.
    std::size_t sharedText = std::size_t(48) << 20;
};

// One reading thread's readers and what they share with the others: the
// copybook catalogue and the copybook texts kept for the statement reading.
// A kind's reader (SourceKindReader) reads its files through it.
class ReadingContext {
public:
    // Each thread's own cache, for the copybooks the shared texts lack.
    static constexpr std::size_t kThreadCacheBytes = std::size_t(4) << 20;

    ReadingContext(const QHash<QString, QString> &catalogue, SharedCopybookTexts &texts, const std::atomic<bool> *stop);

    // What one reading of a file is for.
    struct Wants {
        bool scan = false; // the line rules' references
        bool statements = false; // a program's statement-level records
        bool stopAtTooLong = false; // the scan ends at a CALL name too long for cobolsubs
        QString keepText; // the upper-case name to keep the text under for the statement reading (empty: none)
    };
    // Reads the file at `path` once: its line counts always, and what
    // `wants` asks for.
    FileReading read(const QString &path, const Wants &wants);

    // The copybook catalogue: upper-case member name -> path.
    const QHash<QString, QString> &catalogue() const { return m_catalogue; }
    // The members of a kind a job names by member name (procedures,
    // control cards): upper-case member name -> path.
    using MemberCatalogues = QHash<QString, QHash<QString, QString>>;
    void setMembers(const MemberCatalogues *members) { m_members = members; }
    const QHash<QString, QString> &members(const QString &kind) const;
    // The thread's reader, for a kind that reads its lines itself.
    LineReader &lineReader() { return m_lines; }
    quint64 bytesRead() const { return m_lines.bytesRead(); }

private:
    const QHash<QString, QString> &m_catalogue;
    const MemberCatalogues *m_members = nullptr;
    SharedCopybookTexts &m_texts;
    CatalogueCopybooks m_copybooks;
    StatementReader m_statements {&m_copybooks};
    LineReader m_lines;
    std::vector<LineRef> m_refs;
    // A copybook larger than this share of the shared texts is read from
    // disk where it is included, so that one file cannot take them all.
    const quint64 m_maxKeptText;
};

// Reads one file of a kind on a reading thread. `whole`: all the kind
// finds in it; otherwise its line counts are all that is wanted.
using SourceKindReader = FileReading (*)(ReadingContext &context, const QString &path, bool whole);

// The files of one kind and the reader of that kind.
struct KindFiles {
    SourceKindReader reader = nullptr;
    QStringList paths;
};

// One taker of a kind's readings: they are handed back in the order of the
// kind's list, and at most `maxAhead` of them (files) holding at most
// `maxHeld` bytes wait read and not yet taken (0: any number).
struct ReadingPass {
    std::size_t kind; // index into the kinds
    bool whole; // all the reader finds, or the line counts alone
    std::size_t maxAhead = 0;
    std::size_t maxHeld = 0;
};

// Reads the source files of a rebuild ahead of it on a few threads of its
// own and hands the readings back pass by pass, each in the order of its
// kind's list, so that every row is still written by the one thread that
// owns the connection, in list order.
//
// The threads go through the files in the order of the passes: every file
// of the first pass that has room before any of the next, so the kinds
// listed first (the copybooks, whose texts serve the statement reading of
// every program that includes them, up to ReadingLimits::sharedText) are
// read first. A file due in two passes of its kind at once is read once for
// both. Each pass runs at most as far ahead of its taker as its bounds
// allow, so memory stays bounded whatever the estate. A pass does not read
// on alone past one of its kind that is in step with it and has no room;
// the file a taker waits for is read for such a pass too, up to twice its
// bounds. Only beyond that is a file read a second time, later.
class SourceReading {
public:
    // `catalogue`: upper-case copybook member name -> path, as the copybook
    // catalogue stores the names. The threads start at once.
    // `members`: the member catalogues of ReadingContext::members().
    SourceReading(std::vector<KindFiles> kinds, std::vector<ReadingPass> passes, QHash<QString, QString> catalogue,
                  const ReadingLimits &limits = ReadingLimits(), ReadingContext::MemberCatalogues members = {});
    // Stops the threads, a file in hand between two chunks, and waits.
    ~SourceReading();
    SourceReading(const SourceReading &) = delete;
    SourceReading &operator=(const SourceReading &) = delete;

    // The next reading of pass `pass`, waiting for it if the threads are
    // behind. Rethrows what stopped a thread.
    FileReading take(std::size_t pass);
    // The next reading of pass `pass` when it is read already, without
    // waiting: false when it is not. Rethrows what stopped a thread.
    bool tryTake(std::size_t pass, FileReading &reading);
    // Waits until the next reading of `pass`, or of `orPass` when it is not
    // kNoPass, is read (or a thread has stopped), with the wait hook's slices.
    static constexpr std::size_t kNoPass = std::size_t(-1);
    void waitForEither(std::size_t pass, std::size_t orPass);
    // Whether every reading of pass `pass` has been taken.
    bool allTaken(std::size_t pass) const;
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
    struct Pass {
        ReadingPass def;
        std::size_t size; // files in the pass
        std::size_t next = 0; // the next file a thread takes
        std::size_t taken = 0; // the next reading take() hands back
        std::size_t held = 0; // bytes of the readings done and not yet taken
        std::deque<Slot> readings = std::deque<Slot>(); // from `taken` on, done or not yet
        bool claimable() const
        {
            // The next file the taker waits for is always read.
            return next < size && (next == taken || ((def.maxAhead == 0 || next - taken < def.maxAhead) &&
                                                     (def.maxHeld == 0 || held < def.maxHeld)));
        }
        bool withinTwiceBounds() const
        {
            return next < size && (def.maxAhead == 0 || next - taken < 2 * def.maxAhead) &&
                   (def.maxHeld == 0 || held < 2 * def.maxHeld);
        }
        // A sixteenth of each bound free.
        bool roomToWake() const
        {
            return (def.maxAhead == 0 || next - taken + def.maxAhead / 16 < def.maxAhead) &&
                   (def.maxHeld == 0 || held + def.maxHeld / 16 < def.maxHeld);
        }
    };
    // What a thread reads next: `count` files of one kind from `index` on,
    // each for the same one or more passes.
    struct Claim {
        std::size_t kind = 0;
        std::size_t index = 0;
        std::size_t count = 0;
        std::vector<Pass *> passes; // empty when nothing may be read now
    };
    // The files a thread claims at once of passes without bounds (the
    // copybooks: a few KiB each, read in microseconds).
    static constexpr std::size_t kUnboundedClaim = 8;
    void work();
    void stop();
    // Under the lock: the pass, checked, and whether its next reading is read.
    Pass &passAt(std::size_t pass);
    bool frontDone(std::size_t pass) const;
    // Under the lock, `lock` held on m_mutex: waits until `ready` holds,
    // with the wait hook between slices.
    template <typename Ready>
    void waitUntil(std::unique_lock<std::mutex> &lock, Ready ready);
    // Under the lock, the front reading done: hands it over.
    FileReading takeFront(std::unique_lock<std::mutex> &lock, Pass &stream);
    bool finished() const; // under the lock: every file of every pass claimed
    void claim(Claim &c); // under the lock
    bool anyClaimable() const; // under the lock: whether claim() would find a file
    // Under the lock: whether `pass` holds back its next file for another
    // pass of its kind (see the definition), and whether it may read it now.
    bool waitsForPartner(const Pass &pass) const;
    bool claimableNow(const Pass &pass) const;
    // Under the lock; `held` is reading.heldBytes(), worked out before it.
    void deliver(Pass &pass, std::size_t index, FileReading reading, std::size_t held);

    const std::vector<KindFiles> m_kinds;
    std::vector<Pass> m_passes;
    const QHash<QString, QString> m_catalogue;
    const ReadingContext::MemberCatalogues m_members;
    SharedCopybookTexts m_texts;
    mutable std::mutex m_mutex;
    // Separate, so that a thread is woken only when what it waits for may
    // have come: the taker of the readings for the first of a pass, a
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
