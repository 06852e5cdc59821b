#pragma once
// The small source tree the report tests share, and the rows it must give,
// worked out by hand from the tree (line numbers are 1-based):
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
#include <QList>
#include <QString>
#include <QStringList>

namespace testsupport {

// Writes the tree below `root`.
[[nodiscard]] bool writeReportTree(const QString &root);

namespace fixture {

inline const int kProgramFiles = 3;
inline const int kCopybookFiles = 6;

// Column titles of the views.
inline const QStringList kCopyColumns {"program", "copybook", "codeline", "copy_type"};
inline const QStringList kCallColumns {"program", "subroutine", "codeline"};
inline const QStringList kUnusedColumns {"copybooks"};
inline const QStringList kDuplicateColumns {"copybooks", "COUNT(copybooks)"};
inline const QStringList kLineColumns {"filename", "total_lines", "code_lines", "comment_lines", "blank_lines", "type"};

// The views' rows, values joined with '|'. Program names keep the case of
// their file names; copybook and subprogram names are upper-cased.
inline const QStringList kCopybooksOfProg1 {"PROG1|CUSTREC|3|COPY", "PROG1|CUSTREC|8|COPY", "PROG1|DATEUTL|5|COPY",
                                            "PROG1|SQLCA|6|EXEC SQL"};
inline const QStringList kCopybooksOfProg2 {"prog2|CUSTREC|1|COPY"};
inline const QStringList kProgramsUsingCustrec {"PROG1|CUSTREC|3|COPY", "PROG1|CUSTREC|8|COPY", "prog2|CUSTREC|1|COPY"};
inline const QStringList kProgramsUsingDateutl {"NOCALL|DATEUTL|2|COPY", "PROG1|DATEUTL|5|COPY"};
inline const QStringList kProgramsUsingSqlca {"PROG1|SQLCA|6|EXEC SQL"};
inline const QStringList kSubprogramsOfProg1 {"PROG1|SUBA|7"};
inline const QStringList kSubprogramsOfProg2 {"prog2|SUBA|2", "prog2|SUBB|4"};
inline const QStringList kCallersOfSuba {"PROG1|SUBA|7", "prog2|SUBA|2"};
inline const QStringList kCallersOfSubb {"prog2|SUBB|4"};
inline const QStringList kUnusedCopybooks {"OLDREC", "OLDREC"};
inline const QStringList kDuplicateCopybooks {"DATEUTL|3", "OLDREC|2"};
// Largest file first.
inline const QStringList kLineCounts {"PROG1|9|6|2|1|program",    "CUSTREC|8|4|2|2|copybook",
                                      "OLDREC|7|5|1|1|copybook",  "OLDREC|6|2|2|2|copybook",
                                      "prog2|5|3|1|1|program",    "DATEUTL|4|3|0|1|copybook",
                                      "DATEUTL|3|2|1|0|copybook", "NOCALL|2|1|1|0|program",
                                      "dateutl|1|1|0|0|copybook"};

// The Analyze page's name lists, in binary order (upper case first).
inline const QStringList kProgramsWithIncludes {"NOCALL", "PROG1", "prog2"};
inline const QStringList kIncludedCopybooks {"CUSTREC", "DATEUTL", "SQLCA"};
inline const QStringList kProgramsWithCalls {"PROG1", "prog2"};
inline const QStringList kSubprograms {"SUBA", "SUBB"};

// Line totals: total, code, comment, blank.
inline const QList<qint64> kProgramTotals {16, 10, 4, 2};
inline const QList<qint64> kCopybookTotals {29, 17, 6, 6};
inline const QList<qint64> kAllTotals {45, 27, 10, 8};

// The tables after a rebuild with line counts.
inline const QStringList kCopyTypeCounts {"COPY|5", "EXEC SQL|1"}; // coboltable by copy_type
inline const int kCoboltableRows = 6;
inline const int kCobolsubsRows = 3;
inline const int kCopytableRows = 6;
inline const QStringList kLineCounterTypes {"copybook|6", "program|3"}; // linecounter by type

} // namespace fixture
} // namespace testsupport
