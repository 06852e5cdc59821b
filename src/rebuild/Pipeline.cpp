#include "rebuild/Pipeline.h"

#include <algorithm>

#include "analysis/LineCounter.h"
#include "db/Database.h"
#include "db/RebuildState.h"
#include "db/RowWriter.h"
#include "db/Schema.h"
#include "inventory/MemberName.h"
#include "rebuild/DeferredObserver.h"
#include "rebuild/SourceKinds.h"

namespace trellant {

namespace {
const QString kLoading = QStringLiteral("Loading ");
}

QString PhaseName(PipelineObserver::Phase phase)
{
    switch (phase) {
    case PipelineObserver::Phase::ProgramLines: return QStringLiteral("Counting program lines");
    case PipelineObserver::Phase::CopybookLines: return QStringLiteral("Counting copybook lines");
    case PipelineObserver::Phase::Copybooks: return QStringLiteral("Loading copybooks");
    case PipelineObserver::Phase::Programs: return QStringLiteral("Scanning programs");
    case PipelineObserver::Phase::Jobs: return QStringLiteral("Reading jobs");
    case PipelineObserver::Phase::Definitions: return QStringLiteral("Reading CICS definitions");
    }
    return {};
}

void RebuildStats::addWritten(const RowWriter &rows)
{
    for (int t = 0; t < tableRows.size(); ++t)
        tableRows[t] += rows.rowsWritten(t);
}

void RebuildPipeline::nextFile(PipelineObserver &observer, PipelineObserver::Phase phase, qsizetype done,
                               qsizetype total)
{
    observer.progress(phase, done, total);
    if (done < total && m_obs.cancelRequested())
        throw RebuildCancelled();
}

void RebuildPipeline::rowDone()
{
    m_obs.processEvents(PipelineObserver::EventPoint::Row);
    // A huge file writes rows for seconds: a cancel (or a window being
    // closed) is seen between them too, not only before the next file.
    if (m_obs.cancelRequested())
        throw RebuildCancelled();
}

RebuildPipeline::RebuildPipeline(Database &db, PipelineObserver &observer, ElapsedClock &clock,
                                 const std::vector<SourceKind> &kinds)
    : m_db(db), m_obs(observer), m_clock(clock), m_kinds(kinds)
{
}

RebuildPipeline::~RebuildPipeline() = default;

void RebuildPipeline::ShowElapsedTime()
{
    m_obs.status(m_clock.elapsedText());
}

void RebuildPipeline::commitPhase()
{
    m_db.commit();
    m_db.resetRowsSinceCommit();
}

void RebuildPipeline::run(const QStringList &programs, const QStringList &copybooks, bool countLines,
                          const std::function<void()> &reopen)
{
    run(QHash<QString, QStringList> {{kProgramKind, programs}, {kCopybookKind, copybooks}}, countLines, reopen);
}

void RebuildPipeline::run(const QHash<QString, QStringList> &files, bool countLines,
                          const std::function<void()> &reopen)
{
    m_stats = RebuildStats {};

    m_obs.status(QStringLiteral("Deleting old data.. "));
    m_obs.processEvents(PipelineObserver::EventPoint::Phase);
    m_obs.setCursor(WaitCursor::SQLWait);
    try {
        runPhases(files, countLines, reopen);
    } catch (...) {
        // What the row phases kept to say is not said: the rebuild ends
        // before them, as far as the observer hears.
        m_rows = RowCursor {};
        m_rowObserver.reset();
        m_reading.reset();
        // No transaction may stay open after a failure: it would hold the
        // database against every other writer. What was committed stays,
        // and the rebuild record says the rebuild did not finish (on a
        // server that rebuilds in one transaction, nothing changed at all).
        m_db.abandonRebuild();
        throw;
    }
}

SourceReading *RebuildPipeline::currentReading()
{
    if (!m_reading)
        throw Error(QStringLiteral("The rebuild asked for a file it is not reading."));
    return m_reading.get();
}

void RebuildPipeline::endReading()
{
    if (m_reading)
        m_stats.bytesRead += m_reading->bytesRead();
    m_reading.reset();
}

void RebuildPipeline::runPhases(const QHash<QString, QStringList> &files, bool countLines,
                                const std::function<void()> &reopen)
{
    m_db.beginRebuild();
    const std::vector<SourceKind> &kinds = m_kinds;
    // The kinds in the order their rows are written, which is the order
    // their files are read in.
    std::vector<std::size_t> byStage(kinds.size());
    for (std::size_t k = 0; k < kinds.size(); ++k)
        byStage[k] = k;
    std::stable_sort(byStage.begin(), byStage.end(),
                     [&](std::size_t a, std::size_t b) { return kinds[a].stage < kinds[b].stage; });
    // The reading starts at once and reads ahead through every phase, each
    // file once where it can; each phase takes the readings of its files
    // in list order: a kind's counts from one pass, its rows from another.
    const ReadingLimits limits;
    std::vector<KindFiles> reading(kinds.size());
    std::vector<ReadingPass> passes;
    std::vector<std::size_t> countPass(kinds.size()), rowPass(kinds.size());
    // A kind that is not counted and has no files takes no part; one
    // without a writer is read only where another kind names its files.
    const auto takesPart = [&](std::size_t k) {
        return kinds[k].writer && (kinds[k].counted || !files.value(kinds[k].name).isEmpty());
    };
    for (std::size_t k : byStage) {
        reading[k] = {kinds[k].reader, files.value(kinds[k].name)};
        if (!takesPart(k))
            continue;
        if (countLines && kinds[k].counted) {
            countPass[k] = passes.size();
            passes.push_back(kinds[k].readAllAhead ? ReadingPass {k, false}
                                                   : ReadingPass {k, false, limits.countAhead, limits.countHeld});
        }
        rowPass[k] = passes.size();
        passes.push_back(kinds[k].readAllAhead ? ReadingPass {k, true} : ReadingPass {k, true, 0, limits.scanHeld});
    }
    QHash<QString, QString> catalogue; // as the copybook catalogue names them
    for (const QString &path : files.value(kCopybookKind))
        catalogue.insert(MemberName(path).toUpper(), path);
    // The members jobs name, found by name as copybooks are.
    ReadingContext::MemberCatalogues members;
    for (const QString &kind : {kProcedureKind, kControlCardKind}) {
        for (const QString &path : files.value(kind))
            members[kind].insert(MemberName(path).toUpper(), path);
    }
    m_rows = RowCursor {};
    m_rows.files = &files;
    m_rows.passes = rowPass;
    for (std::size_t k : byStage) {
        if (takesPart(k))
            m_rows.kinds.push_back(k);
    }
    m_rowObserver = std::make_unique<DeferredObserver>(m_obs, m_clock);
    endReading();
    m_reading = std::make_unique<SourceReading>(std::move(reading), std::move(passes), std::move(catalogue), limits,
                                                std::move(members));
    // Waiting for a file still being read counts as a row's time.
    m_reading->setWaitHook([this] { rowDone(); });
    MarkRebuildStarted(m_db);
    DropTables(m_db);
    reopen();
    m_db.resetRowsSinceCommit();
    m_obs.status(QStringLiteral("Analyzing COBOL files.. "));
    m_obs.processEvents(PipelineObserver::EventPoint::Phase);
    m_obs.pause(1000);
    m_clock.MarkStartTime();
    if (countLines) {
        m_obs.status(QStringLiteral("Analyzing line counter.. "));
        m_obs.pause(1000);
        // The rows are written while the counts wait for their files; the
        // observer hears of them after the counts.
        m_rowObserver->defer();
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            if (!takesPart(k) || !kinds[k].counted)
                continue;
            this->countLines(kinds[k], files.value(kinds[k].name), countPass[k]);
            commitPhase();
        }
        m_rowObserver->replay();
    }
    while (writeRowsStep(true)) {
    }
    m_rows = RowCursor {};
    m_rowObserver.reset();
    endReading();
    EnsureIndexes(m_db);
    MarkRebuildFinished(m_db);
    m_db.endRebuild();
    ReclaimRebuiltTables(m_db);
    m_obs.processEvents(PipelineObserver::EventPoint::Phase);
    m_obs.setCursor(WaitCursor::Default);
    ShowElapsedTime();
}

void RebuildPipeline::skipped(PipelineObserver &observer, LineReader::Status status, const QString &path,
                              const QString &error)
{
    if (status == LineReader::Status::NotFound) {
        ++m_stats.filesMissing;
        observer.fileNotFound(path);
    } else if (status == LineReader::Status::Unreadable) {
        ++m_stats.filesUnreadable;
        observer.fileUnreadable(path, error);
    }
}

void RebuildPipeline::countLines(const SourceKind &kind, const QStringList &files, std::size_t pass)
{
    RowWriter rows(m_db);
    qsizetype done = 0;
    for (const QString &path : files) {
        nextFile(m_obs, kind.countPhase, done++, files.size());
        const FileReading reading = takeCount(pass);
        if (reading.status != LineReader::Status::Done) {
            skipped(m_obs, reading.status, path, reading.error); // a count of part of a file would be a wrong count
            continue;
        }
        const LineCounts &counts = reading.counts;
        const QString member = MemberName(path);
        rows.lineCount(member, counts.total, counts.code, counts.comment, counts.blank, kind.name);
        m_obs.status(kLoading + member);
        // Counting writes no other row, and a window must repaint here too.
        rowDone();
    }
    nextFile(m_obs, kind.countPhase, files.size(), files.size());
    rows.flush();
    m_stats.addWritten(rows);
    ShowElapsedTime();
}

FileReading RebuildPipeline::takeCount(std::size_t pass)
{
    SourceReading &reading = *currentReading();
    for (;;) {
        while (!m_rowObserver->full() && writeRowsStep(false)) {
        }
        FileReading count;
        if (reading.tryTake(pass, count))
            return count;
        reading.waitForEither(pass, m_rowObserver->full() ? SourceReading::kNoPass : nextRowPass());
    }
}

std::size_t RebuildPipeline::nextRowPass() const
{
    const RowCursor &c = m_rows;
    if (c.at >= c.kinds.size() || c.file < 0)
        return SourceReading::kNoPass;
    const std::size_t k = c.kinds[c.at];
    return c.file < c.files->value(m_kinds[k].name).size() ? c.passes[k] : SourceReading::kNoPass;
}

bool RebuildPipeline::writeRowsStep(bool wait)
{
    RowCursor &c = m_rows;
    if (c.at >= c.kinds.size())
        return false;
    const std::size_t k = c.kinds[c.at];
    const SourceKind &kind = m_kinds[k];
    DeferredObserver &observer = *m_rowObserver;
    const auto listed = c.files->constFind(kind.name);
    const QStringList files = listed == c.files->cend() ? QStringList() : *listed;
    if (c.file < 0) {
        if (!kind.statusBefore.isEmpty()) {
            observer.status(kind.statusBefore);
            observer.pause(1000);
        }
        c.rows = std::make_unique<RowWriter>(m_db);
        c.file = 0;
        return true;
    }
    if (c.file < files.size()) {
        FileReading reading;
        if (wait) {
            nextFile(observer, kind.rowPhase, c.file, files.size());
            reading = currentReading()->take(c.passes[k]);
        } else {
            if (!currentReading()->tryTake(c.passes[k], reading))
                return false;
            nextFile(observer, kind.rowPhase, c.file, files.size());
        }
        KindRows out {*c.rows, m_stats, observer, *this};
        kind.writer(out, files.at(c.file), std::move(reading));
        ++c.file;
        return true;
    }
    nextFile(observer, kind.rowPhase, files.size(), files.size());
    c.rows->flush();
    m_stats.addWritten(*c.rows);
    c.rows.reset();
    if (kind.statusAfter.isEmpty())
        observer.elapsedStatus();
    else
        observer.status(kind.statusAfter);
    commitPhase();
    ++c.at;
    c.file = -1;
    return true;
}

} // namespace trellant
