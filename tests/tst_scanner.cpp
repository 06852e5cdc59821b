// The scanner's rules, one table of lines and the rows they must give.
#include <QtTest>

#include "analysis/Scanner.h"

using namespace trellant;

namespace {

// Turns the rows into one string so that a whole result can be compared at once: rows keep the
// vector's order and are joined by a bar. No rows give an empty string, while a row with an empty
// name still shows as COPY[], so the two cases stay distinct.
QString render(const std::vector<LineRef> &refs)
{
    QStringList parts;
    for (const LineRef &r : refs) {
        const char *kind = r.kind == LineRef::Copy ? "COPY" : r.kind == LineRef::ExecSql ? "EXEC SQL" : "CALL";
        // The three-argument form of arg fills all places in one pass, so a percent sign and digit
        // inside a name are not taken for a place marker.
        parts << QStringLiteral("%1[%2]%3")
                     .arg(QLatin1String(kind), NameFromBytes(r.name), r.tooLong ? QStringLiteral("!") : QString());
    }
    return parts.join(QLatin1Char('|'));
}

// Seven blanks also leave column 7 empty; rows that test column 7 or very short lines build their
// bytes without this helper.
QByteArray code(const QByteArray &text)
{
    return QByteArray(7, ' ') + text; // the text begins in column 8
}

} // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data supplies the rows
// for the slot it is named after.
class TestScanner : public QObject {
    Q_OBJECT
private slots:
    void workedExamples_data();
    void workedExamples();
    void keywordAnywhereOnTheLine();
    void anyBytesAreSafe();
    void namesKeepEveryByte();
};

void TestScanner::workedExamples_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("rows");

    QTest::newRow("plain copy") << code("COPY WSAREA.") << "COPY[WSAREA]";
    QTest::newRow("copy in library, lower case") << code("copy custrec in copylib.") << "COPY[CUSTREC]";
    QTest::newRow("quoted copy replacing") << code("COPY 'ABC-DEF' REPLACING ==:X:== BY ==Y==.") << "COPY[ABC-DEF]";
    QTest::newRow("replacing leading") << code("COPY ABC REPLACING LEADING 'X' BY 'Y'.") << "COPY[ABC]";
    QTest::newRow("quoted in quoted lib") << code("COPY 'ABC' IN 'LIB'.") << "COPY[ABC]";
    // The text is padded to column 72, so the eight digits fill columns 73 to 80 and must stay out
    // of the name.
    QTest::newRow("sequence number, no period")
        << (code("COPY ABCDEF").leftJustified(72, ' ') + "00012300") << "COPY[ABCDEF]";
    {
        const QByteArray name(70, 'N');
        // Seven blanks and "COPY " take 12 bytes, so the name starts in column 13; columns 13 to
        // 71 hold 59 of its 70 bytes.
        QTest::newRow("70-byte name cut after column 71")
            << code("COPY " + name) << QStringLiteral("COPY[%1]").arg(QString(59, u'N'));
    }
    QTest::newRow("copy of lib") << code("COPY ABC OF LIB.") << "COPY[ABC OF LIB]";
    QTest::newRow("last period ends the name") << code("COPY ABC. *> NOTE.") << "COPY[ABC. *> NOTE]";
    // The keyword needs no word boundary before it: the COPY ending WS-COPY counts, and what
    // follows it becomes the name.
    QTest::newRow("data name holding COPY") << code("01  WS-COPY PIC X.") << "COPY[PIC X]";
    QTest::newRow("exec sql include") << code("EXEC SQL INCLUDE SQLCA END-EXEC.") << "EXEC SQL[SQLCA]";
    QTest::newRow("exec sql include quoted, lower")
        << code("exec sql include 'DCLCUST' end-exec") << "EXEC SQL[DCLCUST]";
    QTest::newRow("two blanks after SQL") << code("EXEC SQL  INCLUDE X END-EXEC") << "";
    QTest::newRow("call using") << code("CALL 'SUBPGM1' USING WS-A WS-B.") << "CALL[SUBPGM1]";
    QTest::newRow("dynamic call") << code("CALL WS-PROGNAME USING WS-PARM.") << "CALL[WS-PROGNAME]";
    QTest::newRow("call, nothing else") << code("CALL 'SUB3'") << "CALL[SUB3]";
    QTest::newRow("call with period") << code("CALL 'SUB4'.") << "CALL[SUB4]";
    QTest::newRow("call double quotes") << code("CALL \"SUB2\"") << "CALL[SUB2]";
    QTest::newRow("call inside IF") << code("IF A = 1 CALL 'S1' END-IF.") << "CALL[S1' END-I]";
    // Rows do not follow the order on the line: CALL stands first here, yet the COPY row comes
    // first.
    QTest::newRow("copy written before call") << code("CALL 'A' USING B. COPY C.") << "COPY[C]|CALL[A]";
    QTest::newRow("20-byte name") << code("CALL 'ABCDEFGHIJKLMNOPQRST' USING X.") << "CALL[ABCDEFGHIJKLMNOPQRST]";
    // A name over the limit is still reported in full, only flagged; T is the 20th letter and U
    // the 21st.
    QTest::newRow("21-byte name is too long")
        << code("CALL 'ABCDEFGHIJKLMNOPQRSTU' USING X.") << "CALL[ABCDEFGHIJKLMNOPQRSTU]!";
    // The name is a lone quotation mark, not empty until that mark is removed, so a row remains.
    QTest::newRow("lone quote gives empty name") << code("COPY '.") << "COPY[]";
    QTest::newRow("skip word MOVE") << code("MOVE 'COPY X.' TO Y.") << "";
    QTest::newRow("skip word DISPLAY, lower") << code("DISPLAY 'copy x.'") << "";
    QTest::newRow("skip word -CALL") << code("END-CALL") << "";
    QTest::newRow("perform x-CALL") << code("PERFORM 100-CALL-SUB.") << "";
    // A skip word drops the line even when it stands after a complete CALL, and in any case.
    QTest::newRow("skip word mixed case") << code("CALL 'X' checkreadytrace") << "";
    QTest::newRow("comment in column 7") << QByteArray("      *COPY OLDBOOK.") << "";
    // Unlike the asterisk in the row before, a slash in column 7 does not make the line a comment.
    QTest::newRow("slash in column 7") << QByteArray("      /COPY PAGEBOOK.") << "COPY[PAGEBOOK]";
    QTest::newRow("shorter than seven bytes") << QByteArray("COPY X") << "";
    // Names that are empty before the quotation marks go: no row.
    QTest::newRow("copy and blanks only") << code("COPY      ") << "";
    QTest::newRow("include without end-exec") << code("EXEC SQL INCLUDE SQLCA") << "";
    QTest::newRow("call, end before start") << code("CALL WS-NAME") << "";
    QTest::newRow("replacing before copy") << code("REPLACING X. COPY Y.") << "";
    QTest::newRow("keyword at end of line only") << code("ADD 1 TO COPY") << "";
    QTest::newRow("tab is not a blank for the test") << code("COPY\tX.") << "";
}

void TestScanner::workedExamples()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, rows);
    std::vector<LineRef> refs;
    // The view only points into line's bytes, so line has to outlive the call.
    ScanLine(std::string_view(line.constData(), std::size_t(line.size())), refs);
    QCOMPARE(render(refs), rows);
}

void TestScanner::keywordAnywhereOnTheLine()
{
    // The keywords are looked for sixteen bytes at a time: one at each
    // column, up to the last of a line of any length, and a skip word
    // anywhere after it, must read the same as at the start.
    const struct {
        QByteArray statement;
        QString rows;
    } cases[] = {{"COPY WSAREA.", "COPY[WSAREA]"},
                 {"copy wsarea.", "COPY[WSAREA]"},
                 {"CALL 'SUB1'.", "CALL[SUB1]"},
                 {"EXEC SQL INCLUDE SQLCA END-EXEC", "EXEC SQL[SQLCA]"}};
    std::vector<LineRef> refs;
    for (const auto &c : cases) {
        // Leads 0 to 90 start the statement in columns 8 to 98, which puts it at every offset
        // within a sixteen-byte block at least five times.
        for (int lead = 0; lead <= 90; ++lead) {
            for (const QByteArray &after : {QByteArray(), QByteArray(" MOVE")}) {
                const QByteArray line = code(QByteArray(lead, ' ') + c.statement + after);
                // The vector is shared by all passes; without this, rows of earlier lines would
                // show up in the comparison.
                refs.clear();
                ScanLine(std::string_view(line.constData(), std::size_t(line.size())), refs);
                // A failed QCOMPARE returns from the slot, so the first mismatch ends the
                // remaining passes.
                QCOMPARE(render(refs), after.isEmpty() ? c.rows : QString());
            }
        }
    }
}

void TestScanner::anyBytesAreSafe()
{
    // Every byte value in every column, and very long lines, must neither
    // crash nor read outside the line.
    std::vector<LineRef> refs;
    for (int b = 0; b < 256; ++b) {
        // Each template breaks off without a period, closing quote or END-EXEC, so a search for
        // the end of the name can run up to the end of the line.
        for (const QByteArray &tmpl :
             {QByteArray("       COPY X"), QByteArray("       CALL 'A"), QByteArray("       EXEC SQL INCLUDE ")}) {
            for (int i = 0; i < tmpl.size(); ++i) {
                QByteArray line = tmpl;
                line[i] = char(b);
                // The rows are not checked here; a fault shows only as a crash or through a memory
                // checker.
                ScanLine(std::string_view(line.constData(), std::size_t(line.size())), refs);
            }
        }
    }
    QByteArray big(5 * 1024 * 1024, 'x');
    // The replacement is exactly 12 bytes long, so the size stays at 5 MiB until the period is
    // appended.
    big.replace(0, 12, "       COPY ");
    big.append('.');
    refs.clear();
    ScanLine(std::string_view(big.constData(), std::size_t(big.size())), refs);
    QCOMPARE(refs.size(), std::size_t(1));
    // The 13 bytes are the 12 before the name and the final period: 5,242,881 - 13 = 5,242,868.
    // With a period to end it, the name is not cut after column 71.
    QCOMPARE(refs[0].name.size(), std::size_t(big.size()) - 13);
}

void TestScanner::namesKeepEveryByte()
{
    // Valid UTF-8 is stored as it is; anything else as Latin-1, so the
    // original bytes can always be recovered. Only a-z are upper-cased.
    std::vector<LineRef> refs;
    const QByteArray utf8 = code("COPY \xC3\xA9t\xC3\xA9.");
    ScanLine(std::string_view(utf8.constData(), std::size_t(utf8.size())), refs);
    QCOMPARE(refs.size(), std::size_t(1));
    // Only the plain t changes; the two bytes of each accented letter stay as they were, though
    // the letter is lower case.
    QCOMPARE(NameFromBytes(refs[0].name), QString::fromUtf8("\xC3\xA9T\xC3\xA9"));

    refs.clear();
    // The byte E9 followed by FF cannot be UTF-8, which forces the Latin-1 path. The letter after
    // \x01 must not be a hex digit, or the compiler would read it as part of the escape.
    const QByteArray latin = code("COPY ab\xE9\xFF\x01z.");
    ScanLine(std::string_view(latin.constData(), std::size_t(latin.size())), refs);
    QCOMPARE(refs.size(), std::size_t(1));
    const QString stored = NameFromBytes(refs[0].name);
    // Latin-1 maps each byte to one character, so converting back gives the exact bytes, including
    // the control byte 01.
    QCOMPARE(stored.toLatin1(), QByteArray("AB\xE9\xFF\x01Z"));
}

QTEST_GUILESS_MAIN(TestScanner)
#include "tst_scanner.moc"
