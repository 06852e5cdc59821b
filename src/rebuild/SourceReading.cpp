#include "rebuild/SourceReading.h"

#include <algorithm>

#include <QThread>

#include "analysis/cobol/StatementReader.h"
#include "common/Error.h"
#include "inventory/MemberName.h"

namespace trellant {

namespace {

unsigned threadCount(unsigned asked)
{
    // The processors this process may run on (a CPU set, taskset, a
    // container's cpuset), not all the machine has: eight threads on two
    // allowed processors spent their time switching.
    if (asked == 0)
        asked = unsigned(std::max(1, QThread::idealThreadCount()));
    return std::clamp(asked, 1U, 8U);
}

} // namespace

std::size_t FileReading::heldBytes() const
{
    std::size_t n = sizeof(FileReading) + HeldTextBytes(error);
    for (const FoundRef &ref : refs)
        n += sizeof(FoundRef) + HeldTextBytes(ref.name);
    for (const ProgramInclude &inc : statements.includes)
        n += sizeof(ProgramInclude) + HeldTextBytes(inc.copybook) + HeldTextBytes(inc.place.copybook);
    for (const ProgramCall &call : statements.calls)
        n += sizeof(ProgramCall) + HeldTextBytes(call.target) + HeldTextBytes(call.place.copybook);
    for (const ProgramData &d : statements.data)
        n += sizeof(ProgramData) + HeldTextBytes(d.resource) + HeldTextBytes(d.verb) + HeldTextBytes(d.place.copybook);
    for (const QString &problem : statements.problems)
        n += HeldTextBytes(problem);
    return n + estate.heldBytes();
}

ReadingContext::ReadingContext(const QHash<QString, QString> &catalogue, SharedCopybookTexts &texts,
                               const std::atomic<bool> *stop)
    : m_catalogue(catalogue),
      m_texts(texts),
      m_copybooks(catalogue, kThreadCacheBytes, &texts),
      m_maxKeptText(texts.maxBytes() / 16)
{
    m_lines.setStopFlag(stop);
    m_copybooks.setStopFlag(stop);
}

const QHash<QString, QString> &ReadingContext::members(const QString &kind) const
{
    static const QHash<QString, QString> none;
    if (!m_members)
        return none;
    const auto it = m_members->constFind(kind);
    return it == m_members->cend() ? none : it.value();
}

FileReading ReadingContext::read(const QString &path, const Wants &wants)
{
    FileReading r;
    bool scanning = wants.scan;
    const bool statementsWanted = wants.statements;
    qint64 lineNo = 0;
    if (statementsWanted)
        m_statements.beginProgram(MemberName(path));
    QByteArray text;
    bool keeping = !wants.keepText.isEmpty();
    r.status = m_lines.forEachLine(path, [&](std::string_view line) {
        if (keeping && lineNo == 0) {
            // One allocation: the lines cut after column 72 take no
            // more than the file. A copybook too large for a fair share
            // of the texts is read from disk where it is included.
            keeping = m_lines.fileSize() <= m_maxKeptText;
            if (keeping)
                text.reserve(qsizetype(m_lines.fileSize()) + 1);
        }
        ++lineNo;
        r.counts.add(line);
        if (scanning) {
            m_refs.clear();
            ScanLine(line, m_refs);
            for (const LineRef &ref : m_refs) {
                r.refs.push_back({ref.kind, ref.tooLong, lineNo, NameFromBytes(ref.name)});
                // A program's scan ends at a CALL name too long for its
                // table; a copybook records the name as it is.
                if (ref.tooLong && wants.stopAtTooLong) {
                    scanning = false;
                    r.scanStopped = true;
                    break;
                }
            }
        }
        if (statementsWanted)
            m_statements.addLine(line);
        else if (keeping)
            CatalogueCopybooks::AppendLine(text, line);
        return true;
    });
    switch (r.status) {
    case LineReader::Status::Done:
        r.regularFile = true;
        r.size = m_lines.fileSize();
        if (keeping)
            m_texts.keep(wants.keepText, std::move(text));
        break;
    case LineReader::Status::NotFound: r.regularFile = false; break;
    case LineReader::Status::Unreadable:
        r.error = m_lines.error();
        r.regularFile = LineReader::isRegularFile(path);
        r.size = m_lines.fileSize();
        break;
    }
    if (statementsWanted)
        r.statements = m_statements.endProgram();
    return r;
}

SourceReading::SourceReading(std::vector<KindFiles> kinds, std::vector<ReadingPass> passes,
                             QHash<QString, QString> catalogue, const ReadingLimits &limits,
                             ReadingContext::MemberCatalogues members)
    : m_kinds(std::move(kinds)),
      m_catalogue(std::move(catalogue)),
      m_members(std::move(members)),
      m_texts(limits.sharedText)
{
    std::vector<bool> listed(m_kinds.size(), false);
    std::size_t files = 0;
    m_passes.reserve(passes.size());
    for (const ReadingPass &def : passes) {
        if (def.kind >= m_kinds.size())
            throw Error(QStringLiteral("The source reading was given a pass of a kind it does not read."));
        const std::size_t size = std::size_t(m_kinds[def.kind].paths.size());
        m_passes.push_back(Pass {def, size});
        if (!listed[def.kind])
            files += size;
        listed[def.kind] = true;
    }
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
    return std::all_of(m_passes.begin(), m_passes.end(), [](const Pass &p) { return p.next >= p.size; });
}

bool SourceReading::waitsForPartner(const Pass &pass) const
{
    // A pass ahead of its taker does not read a file alone that another
    // pass of its kind is due to read next but has no room for: it waits,
    // and the file is read once for both. Read alone, the two passes fell
    // out of step for good, and every later file of the kind was read
    // twice (with line counts, 5,684 of 5,940 programs: the counts ran
    // 256 files ahead while the taker still wrote the copybooks). The file
    // the taker waits for is never held back.
    if (pass.next == pass.taken)
        return false;
    return std::any_of(m_passes.begin(), m_passes.end(), [&](const Pass &other) {
        return &other != &pass && other.def.kind == pass.def.kind && other.next == pass.next && !other.claimable();
    });
}

bool SourceReading::claimableNow(const Pass &pass) const
{
    return pass.claimable() && !waitsForPartner(pass);
}

bool SourceReading::anyClaimable() const
{
    return std::any_of(m_passes.begin(), m_passes.end(), [this](const Pass &p) { return claimableNow(p); });
}

void SourceReading::claim(Claim &c)
{
    c.passes.clear();
    // The first pass with room, in the order given: the kinds whose texts
    // serve the others come first, and a kind's counts before its whole
    // readings, as the rebuild takes them.
    const auto first =
        std::find_if(m_passes.begin(), m_passes.end(), [this](const Pass &p) { return claimableNow(p); });
    if (first == m_passes.end())
        return;
    c.kind = first->def.kind;
    c.index = first->next;
    // The file is read once for every pass of its kind that is due to read
    // it now and has room. The file a taker waits for is read for the
    // passes in step with it even past their bounds, up to twice them, so
    // that the passes stay in step (see waitsForPartner()).
    const bool front = first->next == first->taken;
    for (Pass &p : m_passes) {
        if (p.def.kind != c.kind || p.next != c.index)
            continue;
        if (p.claimable() || (front && p.withinTwiceBounds())) {
            ++p.next;
            p.readings.emplace_back();
            c.passes.push_back(&p);
        }
    }
    c.count = 1;
    // Passes without bounds take the next few files too, while no other
    // pass of the kind is due to read them: one turn of the lock for each
    // few small files rather than for each.
    const bool unbounded = std::all_of(c.passes.begin(), c.passes.end(),
                                       [](const Pass *p) { return p->def.maxAhead == 0 && p->def.maxHeld == 0; });
    if (!unbounded)
        return;
    const std::size_t size = c.passes.front()->size;
    while (c.count < kUnboundedClaim && c.index + c.count < size) {
        const std::size_t at = c.index + c.count;
        const bool alone = std::none_of(m_passes.begin(), m_passes.end(), [&](const Pass &p) {
            return p.def.kind == c.kind && p.next == at &&
                   std::find(c.passes.begin(), c.passes.end(), &p) == c.passes.end();
        });
        if (!alone)
            break;
        for (Pass *p : c.passes) {
            ++p->next;
            p->readings.emplace_back();
        }
        ++c.count;
    }
}

void SourceReading::deliver(Pass &pass, std::size_t index, FileReading reading, std::size_t held)
{
    Slot &slot = pass.readings[index - pass.taken];
    slot.held = held;
    pass.held += slot.held;
    slot.reading = std::move(reading);
    slot.done = true;
}

void SourceReading::work()
{
    try {
        ReadingContext context(m_catalogue, m_texts, &m_stopReading);
        context.setMembers(&m_members);
        Claim c;
        // The readings in hand, from the last turn: for each file claimed,
        // the whole reading and the count's part of it.
        struct InHand {
            FileReading reading, count;
            std::size_t held = 0, countHeld = 0;
        };
        std::vector<InHand> inHand;
        bool whole = false; // whether a pass of the claim reads its files whole
        for (;;) {
            bool front = false;
            {
                // One turn of the lock for each claim: the last files'
                // readings delivered and the next files claimed together.
                // With small files (copybooks of a few KiB) eight threads
                // taking it twice a file spent half their time waiting.
                std::unique_lock<std::mutex> lock(m_mutex);
                if (!inHand.empty()) {
                    if (m_stop)
                        return;
                    for (std::size_t k = 0; k < inHand.size(); ++k) {
                        InHand &h = inHand[k];
                        const std::size_t index = c.index + k;
                        // Whole passes last: the count passes take copies.
                        for (Pass *pass : c.passes) {
                            if (!pass->def.whole)
                                deliver(*pass, index, whole ? h.count : h.reading, whole ? h.countHeld : h.held);
                            front = front || index == pass->taken;
                        }
                        for (Pass *pass : c.passes) {
                            if (pass->def.whole)
                                deliver(*pass, index, std::move(h.reading), h.held);
                        }
                    }
                    inHand.clear();
                }
                const auto done = [&] { return m_stop || finished(); };
                c.passes.clear();
                if (!done())
                    claim(c);
                if (c.passes.empty() && !done()) {
                    if (front) {
                        // The taker hears of its file before this thread sleeps.
                        lock.unlock();
                        m_frontDone.notify_all();
                        front = false;
                        lock.lock();
                    }
                    ++m_waitingForRoom;
                    m_room.wait(lock, [&] {
                        if (done()) {
                            c.passes.clear();
                            return true;
                        }
                        claim(c);
                        return !c.passes.empty();
                    });
                    --m_waitingForRoom;
                }
                if (c.passes.empty()) {
                    // Every thread waiting for room is to end too.
                    lock.unlock();
                    if (front)
                        m_frontDone.notify_all();
                    m_room.notify_all();
                    return; // stopped or finished
                }
                // One thread is woken for each file that may be read: a
                // wake-up of every thread on every take kept the taker
                // waking threads that found no room (with eight threads,
                // a fifth of its time). The room left over goes on to the
                // next.
                if (m_waitingForRoom > 0 && anyClaimable())
                    m_room.notify_one();
            }
            if (front)
                m_frontDone.notify_all();
            const KindFiles &kind = m_kinds[c.kind];
            whole = std::any_of(c.passes.begin(), c.passes.end(), [](const Pass *p) { return p->def.whole; });
            inHand.resize(c.count);
            for (std::size_t k = 0; k < inHand.size(); ++k) {
                InHand &h = inHand[k];
                const QString &path = kind.paths.at(qsizetype(c.index + k));
                const quint64 before = context.bytesRead();
                h.reading = kind.reader(context, path, whole);
                m_bytesRead += context.bytesRead() - before;
                // A file read for its count and its whole reading at once:
                // the count takes what it needs of the reading, the whole
                // pass the rest.
                if (whole) {
                    h.count.status = h.reading.status;
                    h.count.error = h.reading.error;
                    h.count.regularFile = h.reading.regularFile;
                    h.count.size = h.reading.size;
                    h.count.counts = h.reading.counts;
                }
                h.countHeld = h.count.heldBytes();
                h.held = h.reading.heldBytes();
            }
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

SourceReading::Pass &SourceReading::passAt(std::size_t pass)
{
    if (pass >= m_passes.size())
        throw Error(QStringLiteral("The source reading was asked for a pass it does not read."));
    return m_passes[pass];
}

bool SourceReading::frontDone(std::size_t pass) const
{
    const Pass &p = m_passes[pass];
    return !p.readings.empty() && p.readings.front().done;
}

template <typename Ready>
void SourceReading::waitUntil(std::unique_lock<std::mutex> &lock, Ready ready)
{
    const auto done = [&] { return m_error || ready(); };
    if (!m_waitHook) {
        m_frontDone.wait(lock, done);
    } else {
        while (!m_frontDone.wait_for(lock, std::chrono::milliseconds(kWaitSliceMs), done)) {
            lock.unlock();
            m_waitHook();
            lock.lock();
        }
    }
    if (m_error)
        std::rethrow_exception(m_error);
}

FileReading SourceReading::takeFront(std::unique_lock<std::mutex> &lock, Pass &stream)
{
    FileReading reading = std::move(stream.readings.front().reading);
    stream.held -= stream.readings.front().held;
    stream.readings.pop_front();
    ++stream.taken;
    // One reading thread is woken once the pass has a sixteenth of its
    // bounds free again, and wakes the next while room is left (work()):
    // waking a thread costs the taker microseconds, which at one a file
    // taken made the taker, not the reading, the slowest part of a rebuild
    // on many cores. The file the taker waits for next is always read, so
    // an empty pass wakes a thread at once.
    const bool wake = m_waitingForRoom > 0 && (stream.next == stream.taken || stream.roomToWake());
    lock.unlock();
    if (wake)
        m_room.notify_one();
    return reading;
}

FileReading SourceReading::take(std::size_t pass)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    Pass &stream = passAt(pass);
    if (stream.taken >= stream.size)
        throw Error(QStringLiteral("The source reading was asked for more files than it was given."));
    waitUntil(lock, [&] { return frontDone(pass); });
    return takeFront(lock, stream);
}

bool SourceReading::tryTake(std::size_t pass, FileReading &reading)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    Pass &stream = passAt(pass);
    if (m_error)
        std::rethrow_exception(m_error);
    if (!frontDone(pass))
        return false;
    reading = takeFront(lock, stream);
    return true;
}

void SourceReading::waitForEither(std::size_t pass, std::size_t orPass)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const Pass &stream = passAt(pass);
    if (stream.taken >= stream.size)
        throw Error(QStringLiteral("The source reading was asked for more files than it was given."));
    // A pass whose readings are all taken has no next one to wait for.
    if (orPass != kNoPass && passAt(orPass).taken >= passAt(orPass).size)
        orPass = kNoPass;
    waitUntil(lock, [&] { return frontDone(pass) || (orPass != kNoPass && frontDone(orPass)); });
}

bool SourceReading::allTaken(std::size_t pass) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return pass < m_passes.size() && m_passes[pass].taken >= m_passes[pass].size;
}

} // namespace trellant
