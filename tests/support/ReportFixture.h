#pragma once
// The small source tree the report tests share, with the rows it must give
// worked out by hand, and the helpers that rebuild and read it.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "analysis/Pipeline.h"
#include "db/Database.h"
#include "db/Schema.h"
#include "reports/Views.h"

namespace fixture {

using namespace trellant;

class QuietObserver : public PipelineObserver {
public:
    QStringList problems;
    void status(const QString &) override {}
    void fileNotFound(const QString &path) override { problems << "missing:" + path; }
    void fileUnreadable(const QString &path, const QString &) override { problems << "unreadable:" + path; }
    void subroutineTooLong(const QString &name) override { problems << "toolong:" + name; }
};

inline void writeLines(const QString &path, const QStringList &lines)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    const QByteArray bytes = (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toLatin1();
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// The tree and what it must give (line numbers are 1-based):
//   PROG1.CBL        COPY CUSTREC (3, 8), COPY DATEUTL (5), EXEC SQL INCLUDE
//                    SQLCA (6), CALL SUBA (7); 9 lines: 6 code, 2 comment, 1 blank
//   batch/prog2.cbl  copy custrec (1), call suba (2), CALL SUBB (4);
//                    5 lines: 3 code, 1 comment, 1 blank
//   NOCALL.cob       COPY DATEUTL (2); 2 lines: 1 code, 1 comment
//   lib/CUSTREC.cpy     8 lines: 4 code, 2 comment, 2 blank
//   lib/DATEUTL.cpy     3 lines: 2 code, 1 comment
//   lib2/DATEUTL.cpy    4 lines: 3 code, 1 blank
//   old/dateutl.CPY     1 line:  1 code
//   lib/OLDREC.cpy      6 lines: 2 code, 2 comment, 2 blank
//   old/OLDREC.cpy      7 lines: 5 code, 1 comment, 1 blank
// Programs 16 = 10 + 4 + 2, copybooks 29 = 17 + 6 + 6, all 45 = 27 + 10 + 8.
// DATEUTL is on disk three times, OLDREC twice and never included.
inline void writeFixture(const QString &root)
{
    writeLines(root + "/PROG1.CBL", {"      * PROG1: customer listing",
                                     "       IDENTIFICATION DIVISION.",
                                     "       COPY CUSTREC.",
                                     "",
                                     "       COPY DATEUTL.",
                                     "       EXEC SQL INCLUDE SQLCA END-EXEC.",
                                     "       CALL 'SUBA' USING WS-A.",
                                     "       COPY CUSTREC.",
                                     "      * end"});
    writeLines(root + "/batch/prog2.cbl", {"       copy custrec.",
                                           "       call 'suba'.",
                                           "      * calls SUBB below",
                                           "       CALL 'SUBB' USING X.",
                                           "     "});
    writeLines(root + "/NOCALL.cob", {"      * no calls here", "       COPY DATEUTL."});
    writeLines(root + "/lib/CUSTREC.cpy", {"      * customer record",
                                           "       01 CUST-REC.",
                                           "          05 CUST-ID     PIC 9(6).",
                                           "          05 CUST-NAME   PIC X(30).",
                                           "",
                                           "      * address",
                                           "          05 CUST-CITY   PIC X(20).",
                                           ""});
    writeLines(root + "/lib/DATEUTL.cpy",
               {"       01 WS-DATE.", "          05 WS-YEAR  PIC 9(4).", "      * keep in step with lib2"});
    writeLines(root + "/lib2/DATEUTL.cpy",
               {"       01 WS-DATE.", "          05 WS-YEAR  PIC 9(4).", "          05 WS-MONTH PIC 99.", ""});
    writeLines(root + "/old/dateutl.CPY", {"       01 WS-DATE PIC X(8)."});
    writeLines(root + "/lib/OLDREC.cpy",
               {"      * retired", "      * do not use", "       01 OLD-REC.", "          05 OLD-KEY  PIC X(4).", "",
                ""});
    writeLines(root + "/old/OLDREC.cpy", {"       01 OLD-REC.",
                                          "          05 OLD-KEY  PIC X(4).",
                                          "          05 OLD-VAL  PIC X(8).",
                                          "          05 OLD-DATE PIC X(8).",
                                          "          05 OLD-FLAG PIC X.",
                                          "      * kept for the archive",
                                          ""});
}

inline QStringList render(const ResultSet &rs)
{
    QStringList out;
    for (const QVariantList &row : rs.rows) {
        QStringList cells;
        for (const QVariant &v : row)
            cells << (v.isNull() ? QString() : v.toString());
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

inline void openSqlite(Database &db, const QString &file)
{
    db.setParams({Protocol::Sqlite, file, {}, {}, {}});
    db.resetRowsSinceCommit();
    db.open();
    EnsureTables(db);
}

// Rebuilds `file` from the lists through the core pipeline, as the window
// would; a missing file or a too-long name would spoil the worked rows.
inline void rebuildInto(const QString &file, const QStringList &programs, const QStringList &copybooks, bool count)
{
    Database db;
    openSqlite(db, file);
    QuietObserver obs;
    ElapsedClock clock;
    RebuildPipeline pipeline(db, obs, clock);
    pipeline.run(programs, copybooks, count, [&] { openSqlite(db, file); });
    db.close();
    if (!obs.problems.isEmpty())
        qFatal("rebuild reported %s", qPrintable(obs.problems.join(", ")));
}

} // namespace fixture
