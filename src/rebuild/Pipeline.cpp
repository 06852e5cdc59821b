#include "rebuild/Pipeline.h"

#include "analysis/LineCounter.h"
#include "analysis/Scanner.h"
#include "db/Database.h"
#include "db/RebuildState.h"
#include "db/RowWriter.h"
#include "db/Schema.h"
#include "db/SideTables.h"
#include "inventory/MemberName.h"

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
    }
    return {};
}

void RebuildPipeline::nextFile(PipelineObserver::Phase phase, qsizetype done, qsizetype total)
{
    m_obs.progress(phase, done, total);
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

RebuildPipeline::RebuildPipeline(Database &db, PipelineObserver &observer, ElapsedClock &clock)
    : m_db(db), m_obs(observer), m_clock(clock)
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
    m_stats = RebuildStats {};
    m_copybookScans.clear();
    const quint64 bytesBefore = m_reader.bytesRead();

    m_obs.status(QStringLiteral("Deleting old data.. "));
    m_obs.processEvents(PipelineObserver::EventPoint::Phase);
    m_obs.setCursor(WaitCursor::SQLWait);
    try {
        runPhases(programs, copybooks, countLines, reopen);
    } catch (...) {
        m_reading.reset();
        m_copybookScans.clear();
        // No transaction may stay open after a failure: it would hold the
        // database against every other writer. What was committed stays,
        // and the rebuild record says the rebuild did not finish (on a
        // server that rebuilds in one transaction, nothing changed at all).
        m_db.abandonRebuild();
        throw;
    }
    m_stats.bytesRead += m_reader.bytesRead() - bytesBefore;
    m_copybookScans.clear();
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

void RebuildPipeline::runPhases(const QStringList &programs, const QStringList &copybooks, bool countLines,
                                const std::function<void()> &reopen)
{
    m_db.beginRebuild();
    // The reading starts at once and reads ahead through every phase, each
    // file once; each phase takes the readings of its files in list order.
    QHash<QString, QString> catalogue; // as the copybook catalogue names them
    for (const QString &path : copybooks)
        catalogue.insert(MemberName(path).toUpper(), path);
    endReading();
    m_reading = std::make_unique<SourceReading>(copybooks, programs, countLines, std::move(catalogue));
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
        CountProgramLines(programs);
        commitPhase();
        CountCopybookLines(copybooks);
        commitPhase();
    }
    LoadCopybooks(copybooks);
    commitPhase();
    m_obs.status(QStringLiteral("Analyzing program files.. "));
    m_obs.pause(1000);
    ScanPrograms(programs);
    commitPhase();
    endReading();
    EnsureIndexes(m_db);
    MarkRebuildFinished(m_db);
    m_db.endRebuild();
    m_obs.processEvents(PipelineObserver::EventPoint::Phase);
    m_obs.setCursor(WaitCursor::Default);
    ShowElapsedTime();
}

void RebuildPipeline::CountProgramLines(const QStringList &programs)
{
    countLines(programs, QStringLiteral("program"));
}

void RebuildPipeline::CountCopybookLines(const QStringList &copybooks)
{
    countLines(copybooks, QStringLiteral("copybook"));
}

void RebuildPipeline::skipped(LineReader::Status status, const QString &path, const QString &error)
{
    if (status == LineReader::Status::NotFound) {
        ++m_stats.filesMissing;
        m_obs.fileNotFound(path);
    } else if (status == LineReader::Status::Unreadable) {
        ++m_stats.filesUnreadable;
        m_obs.fileUnreadable(path, error);
    }
}

LineReader::Status RebuildPipeline::readCopybook(const QString &path, FileReading &scan)
{
    scan = FileReading {};
    std::vector<LineRef> refs;
    qint64 lineNo = 0;
    scan.status = m_reader.forEachLine(path, [&](std::string_view line) {
        ++lineNo;
        refs.clear();
        ScanLine(line, refs);
        // In a copybook a name too long for cobolsubs is recorded as it is:
        // copybookrefs has room for it, and nothing is written to cobolsubs.
        for (const LineRef &ref : refs)
            scan.refs.push_back({ref.kind, ref.tooLong, lineNo, NameFromBytes(ref.name)});
        return true;
    });
    scan.size = m_reader.fileSize();
    return scan.status;
}

void RebuildPipeline::countLines(const QStringList &files, const QString &type)
{
    const bool copybooks = type == sql::kSourceKindCopybook;
    const auto phase = copybooks ? PipelineObserver::Phase::CopybookLines : PipelineObserver::Phase::ProgramLines;
    RowWriter rows(m_db);
    qsizetype done = 0;
    for (const QString &path : files) {
        nextFile(phase, done++, files.size());
        FileReading reading = copybooks ? currentReading()->takeCopybook() : currentReading()->takeProgramCount();
        const LineReader::Status read = reading.status;
        const LineCounts counts = reading.counts;
        if (read != LineReader::Status::Done)
            skipped(read, path, reading.error); // a count of part of a file would be a wrong count
        if (copybooks) {
            // Counted and scanned in one read; the catalogue phase writes
            // what the scan found.
            if (read == LineReader::Status::Done)
                m_copybookScans.insert(path, std::move(reading));
        }
        if (read != LineReader::Status::Done)
            continue;
        const QString member = MemberName(path);
        rows.lineCount(member, counts.total, counts.code, counts.comment, counts.blank, type);
        ++m_stats.linecounterRows;
        m_obs.status(kLoading + member);
        // Counting writes no other row, and a window must repaint here too.
        rowDone();
    }
    nextFile(phase, files.size(), files.size());
    rows.flush();
    ShowElapsedTime();
}

void RebuildPipeline::LoadCopybooks(const QStringList &copybooks)
{
    static const QString refTypes[] = {sql::kRefTypeExecSql, sql::kRefTypeCopy, sql::kRefTypeCall};
    // After a line count the copybooks were read there; else they are the
    // next files of the reading.
    const bool counted = !m_reading || m_reading->copybooksTaken();
    RowWriter rows(m_db);
    qsizetype done = 0;
    for (const QString &path : copybooks) {
        nextFile(PipelineObserver::Phase::Copybooks, done++, copybooks.size());
        FileReading scan;
        if (counted) {
            if (auto it = m_copybookScans.find(path); it != m_copybookScans.end()) {
                scan = std::move(*it);
                m_copybookScans.erase(it);
            } else if (!LineReader::isRegularFile(path)) {
                scan.regularFile = false;
            } else {
                // The line count could not read it: read it now. A file
                // that cannot be read is still catalogued; it only lacks
                // the side rows, as the catalogue never read it before.
                readCopybook(path, scan);
                scan.regularFile = true;
            }
        } else {
            scan = currentReading()->takeCopybook();
        }
        // The catalogue lists what is on disk, readable or not.
        if (!scan.regularFile) {
            skipped(LineReader::Status::NotFound, path, QString());
            continue;
        }
        const QString member = MemberName(path);
        const QString name = member.toUpper();
        rows.copybook(name);
        ++m_stats.copytableRows;
        if (scan.status == LineReader::Status::Done) {
            rows.sourceFile(name, path, sql::kSourceKindCopybook, qint64(scan.size));
            ++m_stats.sourcefileRows;
            for (const FoundRef &ref : scan.refs) {
                rows.copybookRef(name, ref.name, ref.line, refTypes[ref.kind]);
                ++m_stats.copybookrefsRows;
            }
        }
        m_obs.status(kLoading + member);
        rowDone();
    }
    nextFile(PipelineObserver::Phase::Copybooks, copybooks.size(), copybooks.size());
    rows.flush();
    m_obs.status(QStringLiteral("Loading Done!"));
}

void RebuildPipeline::ScanPrograms(const QStringList &programs)
{
    RowWriter rows(m_db);
    const QString typeCopy = QStringLiteral("COPY");
    const QString typeExecSql = QStringLiteral("EXEC SQL");
    qsizetype done = 0;
    for (const QString &path : programs) {
        nextFile(PipelineObserver::Phase::Programs, done++, programs.size());
        const FileReading reading = currentReading()->takeProgramScan();
        const QString program = MemberName(path);
        const QString loadingText = kLoading + program;
        for (const FoundRef &ref : reading.refs) {
            if (ref.tooLong) {
                m_obs.subroutineTooLong(ref.name, program, path, ref.line);
                break; // the rest of this file is not scanned
            }
            if (ref.kind == LineRef::Call) {
                rows.call(program, ref.name, ref.line);
                ++m_stats.cobolsubsRows;
            } else {
                rows.include(program, ref.name, ref.line, ref.kind == LineRef::Copy ? typeCopy : typeExecSql);
                ++m_stats.coboltableRows;
            }
            m_obs.status(loadingText);
            rowDone();
        }
        // Rows written before a read error stay: they are true of the file.
        // A scan that ended at a too long name read all it wanted.
        const LineReader::Status status = reading.scanStopped ? LineReader::Status::Done : reading.status;
        if (status == LineReader::Status::Done) {
            rows.sourceFile(program, path, sql::kSourceKindProgram, qint64(reading.size));
            ++m_stats.sourcefileRows;
        }
        skipped(status, path, reading.error);
        writeStatementRows(rows, reading.statements);
        for (const QString &problem : reading.statements.problems)
            m_obs.readingProblem(program, problem);
    }
    nextFile(PipelineObserver::Phase::Programs, programs.size(), programs.size());
    rows.flush();
    ShowElapsedTime();
}

void RebuildPipeline::writeStatementRows(RowWriter &rows, const ProgramReferences &refs)
{
    const QString typeTexts[] = {IncludeTypeText(IncludeType::Copy), IncludeTypeText(IncludeType::ExecSql)};
    for (const ProgramInclude &inc : refs.includes) {
        rows.programInclude(inc.program, inc.copybook, inc.place.codeline, typeTexts[inc.type == IncludeType::ExecSql],
                            inc.place.copybook, inc.place.copybookLine);
        ++m_stats.programincludesRows;
    }
    for (const ProgramCall &call : refs.calls) {
        rows.programCall(call.program, call.target, call.place.codeline, CallTypeText(call.type),
                         ResolvedByText(call.resolvedBy), call.place.copybook, call.place.copybookLine, call.literals);
        ++m_stats.programcallsRows;
    }
}

} // namespace trellant
