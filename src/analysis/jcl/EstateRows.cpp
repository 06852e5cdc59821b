#include "analysis/jcl/EstateRows.h"

namespace trellant::jcl {

void EstateRows::problem(const QString &source, qint64 line, const QString &text)
{
    if (problems.size() < kMaxProblems)
        problems << QStringLiteral("%1 line %2: %3").arg(source, QString::number(line), text);
    else if (problems.size() == kMaxProblems)
        problems << QStringLiteral("%1: more problems than %2; the rest are not listed")
                        .arg(source, QString::number(kMaxProblems));
}

std::size_t EstateRows::heldBytes() const
{
    const auto bytes = [](const QString &s) { return std::size_t(s.size()) * 2 + 32; };
    std::size_t n = sizeof(EstateRows) + bytes(job);
    for (const StepRow &r : steps)
        n += sizeof r + bytes(r.step) + bytes(r.procstep) + bytes(r.proc) + bytes(r.program) + bytes(r.source);
    for (const DatasetRow &r : datasets)
        n += sizeof r + bytes(r.step) + bytes(r.procstep) + bytes(r.ddname) + bytes(r.dsn) + bytes(r.source);
    for (const TransactionRow &r : transactions)
        n += sizeof r + bytes(r.transid) + bytes(r.program) + bytes(r.group) + bytes(r.source);
    for (const CicsFileRow &r : files)
        n += sizeof r + bytes(r.file) + bytes(r.dsn) + bytes(r.group) + bytes(r.source);
    for (const QString &p : problems)
        n += bytes(p);
    return n;
}

} // namespace trellant::jcl
