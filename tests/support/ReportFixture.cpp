/*
 * Writes a fixed set of COBOL programs and copybooks, each given as a list of lines. Position in a
 * list is the line number that the expected rows use, so inserting or removing a line shifts the
 * numbers and totals in the header.
 */
#include "ReportFixture.h"

#include "TestFiles.h"

namespace testsupport {

bool writeReportTree(const QString &root)
{
    return writeLines(root + "/PROG1.CBL",
                      {"      * PROG1: customer listing", "       IDENTIFICATION DIVISION.", "       COPY CUSTREC.", "",
                       "       COPY DATEUTL.", "       EXEC SQL INCLUDE SQLCA END-EXEC.",
                       "       CALL 'SUBA' USING WS-A.", "       COPY CUSTREC.", "      * end"}) &&
           writeLines(root + "/batch/prog2.cbl",
                      {"       copy custrec.", "       call 'suba'.", "      * calls SUBB below",
                       "       CALL 'SUBB' USING X.", "     "}) &&
           writeLines(root + "/NOCALL.cob", {"      * no calls here", "       COPY DATEUTL."}) &&
           writeLines(root + "/lib/CUSTREC.cpy",
                      {"      * customer record", "       01 CUST-REC.", "          05 CUST-ID     PIC 9(6).",
                       "          05 CUST-NAME   PIC X(30).", "", "      * address",
                       "          05 CUST-CITY   PIC X(20).", ""}) &&
           writeLines(root + "/lib/DATEUTL.cpy",
                      {"       01 WS-DATE.", "          05 WS-YEAR  PIC 9(4).", "      * keep in step with lib2"}) &&
           writeLines(root + "/lib2/DATEUTL.cpy",
                      {"       01 WS-DATE.", "          05 WS-YEAR  PIC 9(4).", "          05 WS-MONTH PIC 99.", ""}) &&
           writeLines(root + "/old/dateutl.CPY", {"       01 WS-DATE PIC X(8)."}) &&
           writeLines(root + "/lib/OLDREC.cpy", {"      * retired", "      * do not use", "       01 OLD-REC.",
                                                 "          05 OLD-KEY  PIC X(4).", "", ""}) &&
           writeLines(root + "/old/OLDREC.cpy", {"       01 OLD-REC.", "          05 OLD-KEY  PIC X(4).",
                                                 "          05 OLD-VAL  PIC X(8).", "          05 OLD-DATE PIC X(8).",
                                                 "          05 OLD-FLAG PIC X.", "      * kept for the archive", ""});
}

} // namespace testsupport
