#include "rebuild/JobKinds.h"

#include <QHash>

#include <memory>

#include "analysis/jcl/CicsDefinitions.h"
#include "analysis/jcl/JclReader.h"
#include "db/RowWriter.h"
#include "inventory/MemberName.h"
#include "inventory/SourcePatterns.h"

namespace trellant {

namespace {

using jcl::MemberText;

// The procedure and control-card members a reading thread has read, by
// path: a job estate names the same few procedures in every job. Bounded;
// when full it starts again.
struct MemberCache {
    static constexpr std::size_t kMaxBytes = std::size_t(8) << 20;
    QHash<QString, std::shared_ptr<const MemberText>> byPath;
    std::size_t bytes = 0;
    // Its own reader: the thread's is busy with the job that names the member.
    LineReader lines {1 << 16, 80};
};

// `stop`: the rebuild's stop flag, so that a cancel also ends the reading
// of a large member.
std::shared_ptr<const MemberText> readMember(const QString &path, const std::atomic<bool> *stop)
{
    thread_local MemberCache cache;
    cache.lines.setStopFlag(stop);
    if (const auto it = cache.byPath.constFind(path); it != cache.byPath.cend())
        return it.value();
    auto member = std::make_shared<MemberText>();
    member->path = path;
    member->found = true;
    std::size_t bytes = sizeof(MemberText) + std::size_t(path.size()) * 2;
    const LineReader::Status status = cache.lines.forEachLine(path, [&](std::string_view line) {
        if (member->lines.size() >= MemberText::kMaxLines) {
            member->cut = true;
            return false;
        }
        member->lines.emplace_back(line);
        bytes += line.size() + sizeof(std::string);
        return true;
    });
    if (status == LineReader::Status::NotFound)
        member->error = QStringLiteral("%1 is not there").arg(path);
    else if (status == LineReader::Status::Unreadable)
        member->error = cache.lines.error();
    if (cache.bytes + bytes > MemberCache::kMaxBytes) {
        cache.byPath.clear();
        cache.bytes = 0;
    }
    cache.byPath.insert(path, member);
    cache.bytes += bytes;
    return member;
}

jcl::MemberLookup lookupIn(const QHash<QString, QString> &members, const std::atomic<bool> *stop)
{
    return [&members, stop](const QString &name) -> std::shared_ptr<const MemberText> {
        const QString path = members.value(name);
        if (path.isEmpty())
            return nullptr;
        return readMember(path, stop);
    };
}

void finishReading(FileReading &r, LineReader &lines, const QString &path)
{
    switch (r.status) {
    case LineReader::Status::Done:
        r.regularFile = true;
        r.size = lines.fileSize();
        break;
    case LineReader::Status::NotFound: break;
    case LineReader::Status::Unreadable:
        r.error = lines.error();
        r.regularFile = LineReader::isRegularFile(path);
        r.size = lines.fileSize();
        break;
    }
}

QString text(const QString &s)
{
    // An empty name is stored as '' on every backend, never as NULL.
    return s.isNull() ? QStringLiteral("") : s;
}

} // namespace

FileReading ReadJob(ReadingContext &context, const QString &path, bool /*whole*/)
{
    FileReading r;
    LineReader &lines = context.lineReader();
    jcl::JclReader reader(path, MemberName(path).toUpper(), lookupIn(context.members(kProcedureKind), lines.stopFlag()),
                          lookupIn(context.members(kControlCardKind), lines.stopFlag()));
    r.status = lines.forEachLine(path, [&](std::string_view line) {
        reader.addLine(line);
        return true;
    });
    finishReading(r, lines, path);
    r.estate = reader.finish();
    return r;
}

FileReading ReadDefinitions(ReadingContext &context, const QString &path, bool /*whole*/)
{
    FileReading r;
    LineReader &lines = context.lineReader();
    {
        jcl::CicsDefinitionsReader reader(r.estate, path);
        qint64 no = 0;
        r.status = lines.forEachLine(path, [&](std::string_view line) {
            reader.addLine(line, ++no);
            return true;
        });
    }
    finishReading(r, lines, path);
    return r;
}

void WriteEstateRows(KindRows &out, const QString &path, FileReading reading)
{
    static const int steps = tables::IndexOf(u"jobsteps");
    static const int datasets = tables::IndexOf(u"jobdatasets");
    static const int transactions = tables::IndexOf(u"transactions");
    static const int files = tables::IndexOf(u"cicsfiles");
    const QString member = MemberName(path);
    const QString name = member.toUpper();
    const jcl::EstateRows &e = reading.estate;
    const QString job = text(e.job);
    // Rows read before a read error stay: they are true of the file.
    for (const jcl::StepRow &r : e.steps) {
        out.rows.row(steps, {job, name, text(r.step), text(r.procstep), text(r.proc), text(r.program), r.startedBy,
                             r.source, r.line});
        out.pipeline.rowDone();
    }
    for (const jcl::DatasetRow &r : e.datasets) {
        out.rows.row(datasets, {job, name, text(r.step), text(r.procstep), text(r.ddname), text(r.dsn), text(r.disp),
                                r.source, r.line});
        out.pipeline.rowDone();
    }
    for (const jcl::TransactionRow &r : e.transactions) {
        out.rows.row(transactions, {text(r.transid), text(r.program), text(r.group), r.source, r.line});
        out.pipeline.rowDone();
    }
    for (const jcl::CicsFileRow &r : e.files) {
        out.rows.row(files, {text(r.file), text(r.dsn), text(r.group), r.source, r.line});
        out.pipeline.rowDone();
    }
    out.skipped(reading.status, path, reading.error);
    for (const QString &problem : e.problems)
        out.observer.readingProblem(member, problem);
    out.observer.status(QStringLiteral("Loading ") + member);
}

} // namespace trellant
