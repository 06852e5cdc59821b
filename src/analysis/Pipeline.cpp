/*
 * Rebuilds the database tables from lists of program and copybook files, in phases that run one
 * after another on one LineReader. run() guards runPhases(), which drops the old tables, counts
 * lines if asked, loads the copybook catalogue and then scans the programs. Each phase fills its
 * own RowWriter, flushes it and is then committed. Counting copybooks also scans them and leaves
 * the results in m_copybookScans for the catalogue phase, so counting has to come first. A
 * StatementPass works alongside, and its references are written program by program during the
 * scan.
 */
#include "analysis/Pipeline.h"

#include "analysis/LineCounter.h"
#include "analysis/Scanner.h"
#include "analysis/StatementPass.h"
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
    // Reached only by a value outside the enumerators, which gives a null string.
    return {};
}

// Reports `done` of `total` and throws if a cancel was requested. Three files give 0, 1 and 2,
// then a closing 3 of 3; that last call cannot cancel, so the rows still waiting for flush() are
// not dropped at the finish.
void RebuildPipeline::nextFile(PipelineObserver::Phase phase, qsizetype done, qsizetype total)
{
    m_obs.progress(phase, done, total);
    if (done < total && m_obs.cancelRequested())
        throw RebuildCancelled();
}

RebuildPipeline::RebuildPipeline(Database &db, PipelineObserver &observer, ElapsedClock &clock)
    : m_db(db), m_obs(observer), m_clock(clock)
{
}

// Defaulted here, where StatementPass is a complete type, as destroying one through a unique_ptr
// requires.
RebuildPipeline::~RebuildPipeline() = default;

void RebuildPipeline::ShowElapsedTime()
{
    m_obs.status(m_clock.elapsedText());
}

// The phase's RowWriter must have been flushed before this, or its last rows would miss the
// commit.
void RebuildPipeline::commitPhase()
{
    m_db.commit();
    m_db.resetRowsSinceCommit();
}

void RebuildPipeline::run(const QStringList &programs, const QStringList &copybooks, bool countLines,
                          const std::function<void()> &reopen)
{
    m_stats = RebuildStats {};
    // The reader's byte count runs on from file to file and is not reset per run, so this run's
    // share is a difference: 5000 before and 12000 after give 7000.
    const quint64 bytesBefore = m_reader.bytesRead();

    m_obs.status(QStringLiteral("Deleting old data.. "));
    m_obs.processEvents(PipelineObserver::EventPoint::Phase);
    m_obs.setCursor(WaitCursor::SQLWait);
    try {
        runPhases(programs, copybooks, countLines, reopen);
    } catch (...) {
        m_statements.reset();
        // No transaction may stay open after a failure: it would hold the
        // database against every other writer. What was committed stays,
        // and the rebuild record says the rebuild did not finish (on a
        // server that rebuilds in one transaction, nothing changed at all).
        m_db.abandonRebuild();
        throw;
    }
    m_stats.bytesRead = m_reader.bytesRead() - bytesBefore;
    // Drops scans the catalogue phase did not take, such as that of a copybook which was counted
    // but had vanished by the time it was catalogued.
    m_copybookScans.clear();
}

void RebuildPipeline::runPhases(const QStringList &programs, const QStringList &copybooks, bool countLines,
                                const std::function<void()> &reopen)
{
    m_db.beginRebuild();
    {
        // The second reading starts at once and reads ahead through every
        // phase; its rows are written with the programs' rows.
        QHash<QString, QString> catalogue;
        // Keyed by upper-cased member name. When two paths share a member name, insert() replaces
        // the earlier one, so the last path in the list wins.
        for (const QString &path : copybooks)
            catalogue.insert(MemberName(path).toUpper(), path);
        m_statements = std::make_unique<StatementPass>(programs, std::move(catalogue));
    }
    // Marked before the tables are dropped, so that a run ending part way is on record as
    // unfinished.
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
    // ScanPrograms has taken the references of every program by now, so the second reading has
    // nothing left to deliver.
    m_statements.reset();
    // Comes before the finished mark: if this throws, the rebuild is not recorded as complete.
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

// Does nothing for Done, so a caller may pass any status. The error text belongs to m_reader's
// latest read and is cleared by the next one, so an Unreadable must be reported before another
// file is read.
void RebuildPipeline::skipped(LineReader::Status status, const QString &path)
{
    if (status == LineReader::Status::NotFound) {
        ++m_stats.filesMissing;
        m_obs.fileNotFound(path);
    } else if (status == LineReader::Status::Unreadable) {
        ++m_stats.filesUnreadable;
        m_obs.fileUnreadable(path, m_reader.error());
    }
}

// Collects a copybook's references, with line numbers from 1, and its line counts if `counts` is
// not null. Use `scan` only after Done: a read error leaves the references found so far, and for a
// missing file the size is still that of the file opened before.
LineReader::Status RebuildPipeline::readCopybook(const QString &path, CopybookScan &scan, LineCounts *counts)
{
    scan = CopybookScan {};
    if (counts)
        *counts = LineCounts {};
    std::vector<LineRef> refs;
    qint64 lineNo = 0;
    const LineReader::Status status = m_reader.forEachLine(path, [&](std::string_view line) {
        ++lineNo;
        if (counts)
            counts->add(line);
        // ScanLine appends, so without this the references of earlier lines would be recorded
        // again under this line's number.
        refs.clear();
        ScanLine(line, refs);
        // In a copybook a name too long for cobolsubs is recorded as it is:
        // copybookrefs has room for it, and nothing is written to cobolsubs.
        for (const LineRef &ref : refs)
            scan.refs.push_back({NameFromBytes(ref.name), lineNo, int(ref.kind)});
        return true;
    });
    scan.bytes = m_reader.fileSize();
    return status;
}

// `type` is stored in each row and also picks the branch: only text equal to
// sql::kSourceKindCopybook gets the copybook treatment, anything else is counted as a program.
void RebuildPipeline::countLines(const QStringList &files, const QString &type)
{
    const bool copybooks = type == sql::kSourceKindCopybook;
    const auto phase = copybooks ? PipelineObserver::Phase::CopybookLines : PipelineObserver::Phase::ProgramLines;
    RowWriter rows(m_db);
    LineCounts counts;
    qsizetype done = 0;
    for (const QString &path : files) {
        nextFile(phase, done++, files.size());
        LineReader::Status read;
        if (copybooks) {
            // Counted and scanned in one read; the catalogue phase writes
            // what the scan found.
            CopybookScan scan;
            read = readCopybook(path, scan, &counts);
            // Kept only for a complete read, so LoadCopybooks can take any scan it finds here as
            // whole.
            if (read == LineReader::Status::Done)
                m_copybookScans.insert(path, std::move(scan));
        } else {
            read = CountFileLines(m_reader, path, counts);
        }
        if (read != LineReader::Status::Done) {
            skipped(read, path); // a count of part of a file would be a wrong count
            continue;
        }
        const QString member = MemberName(path);
        rows.lineCount(member, counts.total, counts.code, counts.comment, counts.blank, type);
        ++m_stats.linecounterRows;
        m_obs.status(kLoading + member);
        // Counting writes no other row, and a window must repaint here too.
        m_obs.processEvents(PipelineObserver::EventPoint::Row);
    }
    nextFile(phase, files.size(), files.size());
    rows.flush();
    ShowElapsedTime();
}

void RebuildPipeline::LoadCopybooks(const QStringList &copybooks)
{
    // Indexed by LineRef::Kind, so the order must match that enum: ExecSql 0, Copy 1, Call 2.
    static const QString refTypes[] = {sql::kRefTypeExecSql, sql::kRefTypeCopy, sql::kRefTypeCall};
    RowWriter rows(m_db);
    qsizetype done = 0;
    for (const QString &path : copybooks) {
        nextFile(PipelineObserver::Phase::Copybooks, done++, copybooks.size());
        // The catalogue lists what is on disk, readable or not.
        if (!LineReader::isRegularFile(path)) {
            skipped(LineReader::Status::NotFound, path);
            continue;
        }
        const QString member = MemberName(path);
        // Folded like the catalogue keys in runPhases; line count rows keep the member name as
        // MemberName gives it.
        const QString name = member.toUpper();
        rows.copybook(name);
        ++m_stats.copytableRows;

        CopybookScan scan;
        bool read = false;
        // The scan is moved out and its entry erased, which frees memory as the phase goes on. A
        // path listed twice finds no entry the second time and is read again.
        if (auto it = m_copybookScans.find(path); it != m_copybookScans.end()) {
            scan = std::move(*it);
            m_copybookScans.erase(it);
            read = true;
        } else {
            // Not counted (or counted by another list): read it now. A file
            // that cannot be read is still catalogued; it only lacks the
            // side rows, as the catalogue never read it before.
            read = readCopybook(path, scan, nullptr) == LineReader::Status::Done;
        }
        if (read) {
            rows.sourceFile(name, path, sql::kSourceKindCopybook, qint64(scan.bytes));
            ++m_stats.sourcefileRows;
            for (const CopybookRef &ref : scan.refs) {
                rows.copybookRef(name, ref.name, ref.line, refTypes[ref.kind]);
                ++m_stats.copybookrefsRows;
            }
        }
        m_obs.status(kLoading + member);
        m_obs.processEvents(PipelineObserver::EventPoint::Row);
    }
    nextFile(PipelineObserver::Phase::Copybooks, copybooks.size(), copybooks.size());
    rows.flush();
    m_obs.status(QStringLiteral("Loading Done!"));
}

// Writes two sets of rows per program through one RowWriter: the references ScanLine finds line by
// line, then those the StatementPass gathered. The single flush at the end covers both.
void RebuildPipeline::ScanPrograms(const QStringList &programs)
{
    RowWriter rows(m_db);
    const QString typeCopy = QStringLiteral("COPY");
    const QString typeExecSql = QStringLiteral("EXEC SQL");
    std::vector<LineRef> refs;

    qsizetype done = 0;
    for (const QString &path : programs) {
        nextFile(PipelineObserver::Phase::Programs, done++, programs.size());
        const QString program = MemberName(path);
        const QString loadingText = kLoading + program;
        qint64 lineNo = 0;
        const auto status = m_reader.forEachLine(path, [&](std::string_view line) {
            ++lineNo;
            refs.clear();
            ScanLine(line, refs);
            for (const LineRef &ref : refs) {
                // A CALL name of 20 bytes is written, one of 21 ends the scan. ScanLine puts the
                // CALL last, so an include on the same line has already been written.
                if (ref.tooLong) {
                    m_obs.subroutineTooLong(NameFromBytes(ref.name), program, path, lineNo);
                    return false; // the rest of this file is not scanned
                }
                if (ref.kind == LineRef::Call) {
                    rows.call(program, NameFromBytes(ref.name), lineNo);
                    ++m_stats.cobolsubsRows;
                } else {
                    rows.include(program, NameFromBytes(ref.name), lineNo,
                                 ref.kind == LineRef::Copy ? typeCopy : typeExecSql);
                    ++m_stats.coboltableRows;
                }
                m_obs.status(loadingText);
                m_obs.processEvents(PipelineObserver::EventPoint::Row);
            }
            return true;
        });
        // Rows written before a read error stay: they are true of the file.
        if (status == LineReader::Status::Done) {
            // A scan ended by a too long name also gives Done, since the callback asked for the
            // stop, so that program still gets its source file row.
            rows.sourceFile(program, path, sql::kSourceKindProgram, qint64(m_reader.fileSize()));
            ++m_stats.sourcefileRows;
        }
        skipped(status, path);
        if (m_statements) {
            // Taken once per listed path, even if the file was missing or unreadable above,
            // because the pass was given the same list of programs.
            const ProgramReferences refs = m_statements->take();
            writeStatementRows(rows, refs);
            for (const QString &problem : refs.problems)
                m_obs.readingProblem(program, problem);
        }
    }
    nextFile(PipelineObserver::Phase::Programs, programs.size(), programs.size());
    rows.flush();
    ShowElapsedTime();
}

void RebuildPipeline::writeStatementRows(RowWriter &rows, const ProgramReferences &refs)
{
    // Indexed by the comparison below: false, 0, picks the Copy text and true, 1, the ExecSql
    // text. A third include type would be written as Copy unless this changes too.
    const QString typeTexts[] = {IncludeTypeText(IncludeType::Copy), IncludeTypeText(IncludeType::ExecSql)};
    for (const ProgramInclude &inc : refs.includes) {
        rows.programInclude(inc.program, inc.copybook, inc.place.codeline, typeTexts[inc.type == IncludeType::ExecSql],
                            inc.place.copybook, inc.place.copybookLine);
        ++m_stats.programincludesRows;
    }
    for (const ProgramCall &call : refs.calls) {
        rows.programCall(call.program, call.target, call.place.codeline, CallTypeText(call.type),
                         ResolvedByText(call.resolvedBy), call.place.copybook, call.place.copybookLine);
        ++m_stats.programcallsRows;
    }
}

} // namespace trellant
