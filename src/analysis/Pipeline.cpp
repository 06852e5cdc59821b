#include "analysis/Pipeline.h"

#include "analysis/LineCounter.h"
#include "analysis/Scanner.h"
#include "db/Database.h"
#include "db/RebuildState.h"
#include "db/RowWriter.h"
#include "db/Schema.h"
#include "inventory/MemberName.h"

namespace trellant {

namespace {
const QString kLoading = QStringLiteral("Loading ");
}

RebuildPipeline::RebuildPipeline(Database &db, PipelineObserver &observer, ElapsedClock &clock)
    : m_db(db), m_obs(observer), m_clock(clock)
{
}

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
    const quint64 bytesBefore = m_reader.bytesRead();

    m_obs.status(QStringLiteral("Deleting old data.. "));
    m_obs.processEvents(PipelineObserver::EventPoint::Phase);
    m_obs.setCursor(WaitCursor::SQLWait);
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
    MarkRebuildFinished(m_db);
    m_obs.processEvents(PipelineObserver::EventPoint::Phase);
    m_obs.setCursor(WaitCursor::Default);
    ShowElapsedTime();
    m_stats.bytesRead = m_reader.bytesRead() - bytesBefore;
}

void RebuildPipeline::CountProgramLines(const QStringList &programs)
{
    countLines(programs, QStringLiteral("program"));
}

void RebuildPipeline::CountCopybookLines(const QStringList &copybooks)
{
    countLines(copybooks, QStringLiteral("copybook"));
}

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

void RebuildPipeline::countLines(const QStringList &files, const QString &type)
{
    RowWriter rows(m_db);
    LineCounts counts;
    for (const QString &path : files) {
        const LineReader::Status read = CountFileLines(m_reader, path, counts);
        if (read != LineReader::Status::Done) {
            skipped(read, path); // a count of part of a file would be a wrong count
            continue;
        }
        const QString member = MemberName(path);
        rows.lineCount(member, counts.total, counts.code, counts.comment, counts.blank, type);
        ++m_stats.linecounterRows;
        m_obs.status(kLoading + member);
    }
    ShowElapsedTime();
}

void RebuildPipeline::LoadCopybooks(const QStringList &copybooks)
{
    RowWriter rows(m_db);
    for (const QString &path : copybooks) {
        // The catalogue lists what is on disk; the file is not read here.
        if (!LineReader::isRegularFile(path)) {
            skipped(LineReader::Status::NotFound, path);
            continue;
        }
        const QString member = MemberName(path);
        rows.copybook(member.toUpper());
        ++m_stats.copytableRows;
        m_obs.status(kLoading + member);
        m_obs.processEvents(PipelineObserver::EventPoint::Row);
    }
    m_obs.status(QStringLiteral("Loading Done!"));
}

void RebuildPipeline::ScanPrograms(const QStringList &programs)
{
    RowWriter rows(m_db);
    const QString typeCopy = QStringLiteral("COPY");
    const QString typeExecSql = QStringLiteral("EXEC SQL");
    std::vector<LineRef> refs;

    for (const QString &path : programs) {
        const QString program = MemberName(path);
        const QString loadingText = kLoading + program;
        qint64 lineNo = 0;
        const auto status = m_reader.forEachLine(path, [&](std::string_view line) {
            ++lineNo;
            refs.clear();
            ScanLine(line, refs);
            for (const LineRef &ref : refs) {
                if (ref.tooLong) {
                    m_obs.subroutineTooLong(NameFromBytes(ref.name));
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
        skipped(status, path);
    }
    ShowElapsedTime();
}

} // namespace trellant
