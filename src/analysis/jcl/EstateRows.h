#pragma once
#include <QString>
#include <QStringList>

#include <cstddef>
#include <vector>

namespace trellant::jcl {

// What the readers of jobs and CICS definitions find in one file, as the
// side tables jobsteps, jobdatasets, transactions and cicsfiles hold it
// (db/TableRegistry.cpp). Names are upper-case; `source` and `line` say
// where the row's name stands (a procedure member, a control-card member
// or the file itself).
struct StepRow {
    QString step, procstep, proc, program, startedBy, source;
    qint64 line = 0;
};
struct DatasetRow {
    QString step, procstep, ddname, dsn, disp, source;
    qint64 line = 0;
};
struct TransactionRow {
    QString transid, program, group, source;
    qint64 line = 0;
};
struct CicsFileRow {
    QString file, dsn, group, source;
    qint64 line = 0;
};

// The texts of jobsteps.started_by.
inline const QString kStartedByPgm = QStringLiteral("pgm");
inline const QString kStartedByTso = QStringLiteral("tso");
inline const QString kStartedByIms = QStringLiteral("ims");
inline const QString kStartedByUnresolved = QStringLiteral("unresolved");
inline const QString kStartedByProcNotFound = QStringLiteral("proc-not-found");

struct EstateRows {
    QString job; // the JOB statement's name (empty: none, or not a job)
    std::vector<StepRow> steps;
    std::vector<DatasetRow> datasets;
    std::vector<TransactionRow> transactions;
    std::vector<CicsFileRow> files;
    // What could not be read, each naming its file and line.
    QStringList problems;

    // At most this many problems a file; then one saying the rest are left out.
    static constexpr qsizetype kMaxProblems = 200;
    void problem(const QString &source, qint64 line, const QString &text);

    std::size_t heldBytes() const;
};

} // namespace trellant::jcl
