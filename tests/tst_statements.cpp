// The statement-level reading: tokens of the reference format, the
// includes and calls of small programs and their copybooks, any bytes
// without harm, and the real corpus against an independent search.
#include <QtTest>

#include <QDirIterator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <limits>
#include <random>

#include "analysis/Scanner.h"
#include "analysis/cobol/Recogniser.h"
#include "analysis/cobol/StatementReader.h"
#include "inventory/MemberName.h"
#include "inventory/SourceInventory.h"

using namespace trellant;

using Copybooks = QHash<QString, QByteArray>;

namespace {

// A source from lines written from column 7 on: the first character is the
// indicator, the rest stands in columns 8 on ("  CALL 'A'.", "*note",
// "-    'DEF'."). Columns 1 to 6 get a sequence number, which must never
// count.
QByteArray src(std::initializer_list<const char *> lines, const char *lineEnd = "\n")
{
    QByteArray out;
    int n = 0;
    for (const char *line : lines) {
        out += QByteArray::number(++n * 100).rightJustified(6, '0');
        out += line;
        out += lineEnd;
    }
    return out;
}

// A line written from column 7 on, like src()'s, whose text fills columns
// 8 to 72 exactly (blanks between `left` and `right`), with a sequence
// number in columns 73 to 80.
const char *full(const char *left, const char *right)
{
    static std::vector<QByteArray> keep; // the lines outlive the table
    QByteArray line = left;
    line += QByteArray(int(66 - line.size() - qstrlen(right)), ' ');
    line += right;
    Q_ASSERT(line.size() == 66); // column 7 to column 72
    line += "00012300";
    keep.push_back(line);
    return keep.back().constData();
}

QString placeText(const StatementPlace &p)
{
    QString s = QStringLiteral("@%1").arg(p.codeline);
    if (!p.copybook.isEmpty())
        s += QStringLiteral("(%1:%2)").arg(p.copybook).arg(p.copybookLine);
    return s;
}

QString renderCalls(const std::vector<ProgramCall> &calls)
{
    QStringList parts;
    for (const ProgramCall &c : calls)
        parts << CallTypeText(c.type) + QLatin1Char(':') + c.target + QLatin1Char(':') + ResolvedByText(c.resolvedBy) +
                     placeText(c.place);
    return parts.join(QLatin1Char(' '));
}

QString renderData(const std::vector<ProgramData> &data)
{
    QStringList parts;
    for (const ProgramData &d : data)
        parts << DataKindText(d.kind) + QLatin1Char(':') + DataOperationText(d.operation) + QLatin1Char(':') +
                     d.resource + QLatin1Char(':') + d.verb + QLatin1Char(':') + ResolvedByText(d.resolvedBy) +
                     placeText(d.place);
    return parts.join(QLatin1Char(' '));
}

QString renderIncludes(const std::vector<ProgramInclude> &includes)
{
    QStringList parts;
    for (const ProgramInclude &i : includes)
        parts << IncludeTypeText(i.type) + QLatin1Char(':') + i.copybook + placeText(i.place);
    return parts.join(QLatin1Char(' '));
}

struct Collect final : TokenSink {
    QStringList tokens;
    void token(const SourceToken &t) override
    {
        const QString text = QString::fromLatin1(t.text.data(), qsizetype(t.text.size()));
        switch (t.kind) {
        case SourceToken::Kind::Word: tokens << text; break;
        case SourceToken::Kind::Literal:
            tokens << (t.plain ? QStringLiteral("<%1>") : QStringLiteral("x<%1>")).arg(text);
            break;
        case SourceToken::Kind::Period: tokens << QStringLiteral("."); break;
        case SourceToken::Kind::OpenParen: tokens << QStringLiteral("("); break;
        case SourceToken::Kind::CloseParen: tokens << QStringLiteral(")"); break;
        }
        tokens.last() += QStringLiteral("@%1").arg(t.line);
        if (withPlaces)
            tokens.last() +=
                QStringLiteral(":%1-%2").arg(t.offset).arg(t.end == std::string_view::npos ? -1 : qint64(t.end));
    }
    bool withPlaces = false;
};

QString renderExecTexts(const std::vector<ExecText> &texts)
{
    QStringList parts;
    for (const ExecText &e : texts)
        parts << e.kind + placeText(e.place) + QLatin1Char('[') + QString::fromLatin1(e.text) + QLatin1Char(']');
    return parts.join(QLatin1Char(' '));
}

const char kNoCorpus[] = "the sample corpus is not present";

} // namespace

class TestStatements : public QObject {
    Q_OBJECT
private slots:
    void tokens_data();
    void tokens();
    void shapeReadsAsPlain();
    void shapesAgreeAtAnyWidth();
    void lineEnds();
    void statements_data();
    void statements();
    void copybooksOnDisk();
    void nestingLimits();
    void copybooksIncludingEachOther();
    void callsThroughManyLiterals_data();
    void callsThroughManyLiterals();
    void readerStartsAfreshForEachProgram();
    void anyBytesAreSafe();
    void execTexts_data();
    void execTexts();
    void dataStatements_data();
    void dataStatements();
    void dataFromHostileInput();
    void corpusData();
    void corpusLinkAndXctl();
};

void TestStatements::tokens_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("tokens");

    QTest::newRow("words, separators, lines")
        << src({" MOVE A, B; TO C(1).", " EXIT."}) << "MOVE@1 A@1 B@1 TO@1 C@1 (@1 1@1 )@1 .@1 EXIT@2 .@2";
    QTest::newRow("period inside a word stays")
        << src({" COMPUTE X = 1.5 + A.B."}) << "COMPUTE@1 X@1 =@1 1.5@1 +@1 A.B@1 .@1";
    QTest::newRow("lower case words, literal case kept") << src({" call 'Sub1'."}) << "CALL@1 <Sub1>@1 .@1";
    QTest::newRow("doubled quotes, other quote inside")
        << src({" DISPLAY 'IT''S' \"A\"\"B'C\"."}) << "DISPLAY@1 <IT'S>@1 <A\"B'C>@1 .@1";
    QTest::newRow("floating comment, not inside a literal")
        << src({" MOVE '*>' TO A *> MOVE 'X' TO B", " EXIT."}) << "MOVE@1 <*>>@1 TO@1 A@1 EXIT@2 .@2";
    QTest::newRow("comment and page lines") << src({"*CALL 'A'.", "/CALL 'B'.", " GOBACK."}) << "GOBACK@3 .@3";
    QTest::newRow("debugging line is code") << src({"D DISPLAY X.", "d GOBACK."}) << "DISPLAY@1 X@1 .@1 GOBACK@2 .@2";
    QTest::newRow("sequence and identification areas") << src({full(" COPY ABCDEF", "Z")}) << "COPY@1 ABCDEF@1 Z@1";
    QTest::newRow("shorter than seven bytes") << QByteArray("CALL X\n123456\n       Y.\n") << "Y@3 .@3";
    QTest::newRow("tab counts as a blank") << src({" CALL\tWS-A\t."}) << "CALL@1 WS-A@1 .@1";
    QTest::newRow("prefixed literals") << src({" MOVE X'C1' TO A N\"B\" Z'C'."})
                                       << "MOVE@1 x<C1>@1 TO@1 A@1 x<B>@1 x<C>@1 .@1";
    {
        // The literal runs to column 72 inclusive, then goes on after the
        // continuation line's quotation mark.
        QTest::newRow("literal continued from column 72")
            << src({full(" CALL 'ABC", "XYZ"), "", "*  a comment between", "-    'DEF' USING A."})
            << QStringLiteral("CALL@1 <ABC%1XYZDEF>@1 USING@4 A@4 .@4").arg(QString(53, u' '));
        QTest::newRow("literal continued from a short line")
            << src({" CALL 'AB", "-    'CD'."}) << QStringLiteral("CALL@1 <AB%1CD>@1 .@2").arg(QString(57, u' '));
    }
    QTest::newRow("literal continued twice")
        << src({full(" MOVE 'A", "B"), full("-    'C", "D"), "-    'E' TO F."})
        << QStringLiteral("MOVE@1 <A%1BC%2DE>@1 TO@3 F@3 .@3").arg(QString(57, u' '), QString(58, u' '));
    QTest::newRow("literal not continued ends with its line")
        << src({" DISPLAY 'OPEN", " EXIT."}) << "DISPLAY@1 <OPEN>@1 EXIT@2 .@2";
    QTest::newRow("word continued") << src({" CALL WS-DYN", "-      AMIC-PGM USING X."})
                                    << "CALL@1 WS-DYNAMIC-PGM@1 USING@2 X@2 .@2";
    QTest::newRow("word ended by a comma is not continued") << src({" CALL A,", "-    B."}) << "CALL@1 A@1 B@2 .@2";
    QTest::newRow("continuation with nothing held") << src({" EXIT.", "-    GOBACK."}) << "EXIT@1 .@1 GOBACK@2 .@2";
}

void TestStatements::tokens()
{
    QFETCH(QByteArray, source);
    QFETCH(QString, tokens);
    for (const bool plain : {false, true}) {
        Collect sink;
        SourceTokenizer tokenizer(sink);
        tokenizer.setPlain(plain);
        ForEachLineOfText(std::string_view(source.constData(), std::size_t(source.size())),
                          [&](std::string_view line) { tokenizer.addLine(line); });
        tokenizer.finish();
        QCOMPARE(sink.tokens.join(QLatin1Char(' ')), tokens);
    }
}

void TestStatements::shapeReadsAsPlain()
{
    // Lines read by their shape give the tokens the plain reading gives, on
    // lines made of every kind of piece, of every length up to column 80,
    // with text in column 72 and continuation lines among them.
    std::mt19937 rng(7);
    static const char *const pieces[] = {" ",  "  ", "\t",  "A",  "b",    "WS-X", "call", "MOVE", ".",   ". ",
                                         "..", ",",  ";",   "(",  ")",    "'",    "\"",   "''",   "*",   "*>",
                                         ">",  "X'", "1.5", "==", "\x80", "\x01", "SET",  "vs",   "EcM", "F",
                                         "U",  "]",  "+",   "<",  "z{",   "\xe3", "\xc5"};
    for (int round = 0; round < 4000; ++round) {
        QByteArray text;
        for (int lines = 1 + int(rng() % 6); lines > 0; --lines) {
            QByteArray line = QByteArray::number(int(rng() % 1000000)).rightJustified(6, '0');
            line += "  -D*"[rng() % 5];
            const int width = int(rng() % 74);
            while (line.size() < 7 + width)
                line += pieces[rng() % (sizeof pieces / sizeof *pieces)];
            text += line + '\n';
        }
        QStringList seen[2];
        for (const bool plain : {false, true}) {
            Collect sink;
            sink.withPlaces = true;
            SourceTokenizer tokenizer(sink);
            tokenizer.setPlain(plain);
            ForEachLineOfText(std::string_view(text.constData(), std::size_t(text.size())),
                              [&](std::string_view line) { tokenizer.addLine(line); });
            tokenizer.finish();
            seen[plain] = sink.tokens;
        }
        QVERIFY2(seen[0] == seen[1], text.toPercentEncoding(" '\"()*.,;-=>").constData());
    }
}

void TestStatements::shapesAgreeAtAnyWidth()
{
    // The shape as the processor's widest way finds it is the one found
    // sixteen bytes at a time, for texts of every length and any bytes,
    // each read where it ends a buffer (a byte too far would show under
    // the address sanitizer).
    std::mt19937 rng(11);
    static const char bytes[] = " \t\x01\x7f\x80\xff'\"(),;.*>aAzZ09-=";
    for (int round = 0; round < 20000; ++round) {
        const std::size_t size = rng() % 90;
        std::unique_ptr<char[]> text(new char[size == 0 ? 1 : size]);
        for (std::size_t i = 0; i < size; ++i)
            text[i] = bytes[rng() % (sizeof bytes - 1)];
        const std::string_view view(text.get(), size);
        const LineShape a = LineShape::of(view), b = LineShape::ofSixteenAtATime(view);
        const auto fields = [](const LineShape &s) {
            return std::vector<std::uint64_t> {s.blank,  s.lower,    s.skipped,    s.parens,          s.periods,
                                               s.quotes, s.comments, s.separators, s.starts, s.column72};
        };
        QVERIFY2(fields(a) == fields(b), QByteArray(text.get(), qsizetype(size)).toPercentEncoding().constData());
    }
}

void TestStatements::lineEnds()
{
    // LF, CR LF and a lone CR each end a line, as LineReader has it; a
    // Ctrl-Z ends the text.
    StatementReader reader;
    const QByteArray text = QByteArray("       CALL 'A'.\r\n") + "       CALL 'B'.\r" + "       CALL\n" +
                            "       'C'.\r\n\r\n" + "       CALL 'D'." + '\x1a' + "\n       CALL 'E'.";
    const ProgramReferences refs =
        reader.readText(QStringLiteral("P"), std::string_view(text.constData(), std::size_t(text.size())));
    QCOMPARE(renderCalls(refs.calls),
             QStringLiteral("CALL:A:literal@1 CALL:B:literal@2 CALL:C:literal@3 CALL:D:literal@6"));
}

void TestStatements::statements_data()
{
    QTest::addColumn<QByteArray>("program");
    QTest::addColumn<Copybooks>("copybooks");
    QTest::addColumn<QString>("calls");
    QTest::addColumn<QString>("includes");

    const Copybooks none;

    // CALL
    QTest::newRow("call literal") << src({" CALL 'SUBA' USING X ON EXCEPTION CONTINUE END-CALL."}) << none
                                  << "CALL:SUBA:literal@1"
                                  << "";
    QTest::newRow("call over lines, lower case, double quotes")
        << src({" call", "*    'NOTME'", "      \"suba \"", " using x."}) << none << "CALL:SUBA:literal@1"
        << "";
    QTest::newRow("calls inside IF and ON EXCEPTION")
        << src({" IF A = 1 CALL 'S1' USING A ON EXCEPTION CALL 'S2'", " END-CALL END-IF."}) << none
        << "CALL:S1:literal@1 CALL:S2:literal@1"
        << "";
    QTest::newRow("sequence number does not join the name")
        << src({full(" CALL", "WS-PROGRAM-NAME"), " USING X."}) << none << "CALL:WS-PROGRAM-NAME:unresolved@1"
        << "";
    QTest::newRow("continued literal") << src({full(" CALL 'ABC", "ABC"), "-    'DEF' USING X."}) << none
                                       << QStringLiteral("CALL:ABC%1ABCDEF:literal@1").arg(QString(53, u' ')) << "";
    QTest::newRow("continued literal up to column 72")
        << src({full(" CALL", "'ABC"), "-    'DEF'."}) << none << "CALL:ABCDEF:literal@1"
        << "";
    QTest::newRow("floating comment") << src({" CALL 'A'. *> CALL 'B'.", " CALL 'C*>D'."}) << none
                                      << "CALL:A:literal@1 CALL:C*>D:literal@2"
                                      << "";
    QTest::newRow("debugging line") << src({"D    CALL 'DBG'."}) << none << "CALL:DBG:literal@1"
                                    << "";
    QTest::newRow("doubled quote in a name") << src({" CALL 'A''B'."}) << none << "CALL:A'B:literal@1"
                                             << "";
    QTest::newRow("hex literal and blank literal are no names") << src({" CALL X'C1C2'.", " CALL ' '."}) << none << ""
                                                                << "";
    QTest::newRow("call without a target") << src({" CALL.", " CALL USING X.", " CALL"}) << none << ""
                                           << "";
    QTest::newRow("comment entry is free text")
        << src({" IDENTIFICATION DIVISION.", " PROGRAM-ID. P.", " AUTHOR. WE CALL IT DONE.", " DATA DIVISION."}) << none
        << ""
        << "";
    QTest::newRow("call in EXEC SQL is SQL") << src({" EXEC SQL CALL MYPROC(:A) END-EXEC."}) << none << ""
                                             << "";

    // Data names
    QTest::newRow("MOVE then CALL through a data name")
        << src({" WORKING-STORAGE SECTION.", " 01 WS-DYNAMIC-PGM PIC X(8) VALUE SPACES.", " PROCEDURE DIVISION.",
                " MOVE 'UDATECNV' TO WS-DYNAMIC-PGM", " CALL WS-DYNAMIC-PGM USING WS-DATE."})
        << none << "CALL:UDATECNV:move@5"
        << "";
    QTest::newRow("two MOVEs, before and after, two rows")
        << src({" MOVE 'PGMA' TO WS-PGM", " CALL WS-PGM", " MOVE", "     'pgmb' TO WS-X", "     WS-PGM."}) << none
        << "CALL:PGMA:move@2 CALL:PGMB:move@2"
        << "";
    QTest::newRow("VALUE, MOVE, same literal twice")
        << src({" 01 WS-PGM PIC X(8) VALUE 'PGMV'.", " 01 B PIC X VALUE 'NOTME'.", " MOVE 'PGMM' TO WS-PGM.",
                " MOVE 'PGMV' TO WS-PGM.", " CALL WS-PGM."})
        << none << "CALL:PGMV:value@5 CALL:PGMM:move@5"
        << "";
    QTest::newRow("VALUE over lines, VALUE IS, data entry without a name")
        << src({" 01 GRP.", "    05 WS-A PIC X(8)", "       VALUE IS", "       'PGMA'.", "    05 PIC X VALUE 'NOTME'.",
                " CALL WS-A."})
        << none << "CALL:PGMA:value@6"
        << "";
    QTest::newRow("no literal: unresolved")
        << src({" 01 WS-PGM PIC X(8).", " MOVE WS-OTHER TO WS-PGM.", " CALL WS-PGM."}) << none
        << "CALL:WS-PGM:unresolved@3"
        << "";
    QTest::newRow("data name in a comment or a literal does not count")
        << src({"*    MOVE 'GHOST' TO WS-PGM.", " DISPLAY 'MOVE ''X'' TO WS-PGM'.", " CALL WS-PGM."}) << none
        << "CALL:WS-PGM:unresolved@3"
        << "";
    QTest::newRow("receivers end at the next verb")
        << src({" MOVE 'M1' TO WS-A", " DISPLAY WS-B", " CALL WS-B.", " CALL WS-A."}) << none
        << "CALL:WS-B:unresolved@3 CALL:M1:move@4"
        << "";
    QTest::newRow("qualified and subscripted receivers")
        << src({" MOVE 'Q1' TO WS-P OF GRP, TAB(IX + 1) WS-Q IN G2.", " CALL WS-P.", " CALL TAB.", " CALL GRP."})
        << none << "CALL:Q1:move@2 CALL:Q1:move@3 CALL:GRP:unresolved@4"
        << "";
    QTest::newRow("88 set TRUE: the first literal of the conditions set")
        << src({" 01 WS-PGM PIC X(8).", "    88 PGM-A VALUE 'SUBA'.", "    88 PGM-B VALUES ARE 'SUBB' 'SUBC'.",
                "    88 PGM-C VALUE 'SUBD'.", " 01 OTHER PIC X.", "    88 PGM-D VALUE 'NOTME'.", " SET PGM-D",
                "     PGM-B", "     TO TRUE.", " SET PGM-A TO FALSE.", " CALL WS-PGM."})
        << none << "CALL:SUBB:condition@11"
        << "";

    // CICS
    QTest::newRow("LINK literal") << src({" EXEC CICS LINK PROGRAM('SUBL') COMMAREA(CA) END-EXEC."}) << none
                                  << "LINK:SUBL:literal@1"
                                  << "";
    QTest::newRow("XCTL data name, options first, over lines")
        << src({" 01 WS-NEXT PIC X(8) VALUE 'NEXTPGM'.", " EXEC CICS", "*    PROGRAM('NOTME')",
                "      XCTL COMMAREA(CA)", "      LENGTH(LENGTH OF CA) PROGRAM", "      (WS-NEXT)", " END-EXEC."})
        << none << "XCTL:NEXTPGM:value@2"
        << "";
    QTest::newRow("LINK data name with a subscript, MOVE")
        << src({" MOVE 'MENU' TO PGM-TAB(1)", " EXEC CICS LINK PROGRAM(PGM-TAB(WS-I)) END-EXEC"}) << none
        << "LINK:MENU:move@2"
        << "";
    QTest::newRow("XCTL lower case, unresolved")
        << src({" exec cics xctl", "      program (ws-to-pgm) commarea(ca)", " end-exec."}) << none
        << "XCTL:WS-TO-PGM:unresolved@1"
        << "";
    QTest::newRow("other CICS commands name no program to call")
        << src({" EXEC CICS INQUIRE PROGRAM('NOTME') END-EXEC.", " EXEC CICS RETURN TRANSID('T1') END-EXEC."}) << none
        << ""
        << "";

    // Includes
    QTest::newRow("COPY forms") << src({" COPY ABC.", " COPY 'DEF' OF LIB SUPPRESS.", " copy ghi in \"lib\"", " .",
                                        " COPY JKL", " CALL 'AFTER'."})
                                << none << "CALL:AFTER:literal@6"
                                << "COPY:ABC@1 COPY:DEF@2 COPY:GHI@3 COPY:JKL@5";
    QTest::newRow("COPY REPLACING over lines")
        << src({" COPY CSSETATY REPLACING", "      ==(TESTVAR1)== BY ==ACCT-STATUS==", "*     ==NOT. THIS==",
                "      ==CALL 'NOTME'.== BY ==X.==", "      'LIT' BY WS-X", "      .", " CALL 'AFTER'."})
        << none << "CALL:AFTER:literal@7"
        << "COPY:CSSETATY@1";
    QTest::newRow("EXEC SQL INCLUDE over lines") << src({" EXEC SQL", "      INCLUDE", "*     NOTME", "      dclcust",
                                                         " END-EXEC.", " EXEC SQL INCLUDE 'SQLCA'", "      END-EXEC"})
                                                 << none << ""
                                                 << "EXEC SQL:DCLCUST@1 EXEC SQL:SQLCA@6";
    QTest::newRow("copybook holds the VALUE")
        << src({" COPY WSPGM.", " PROCEDURE DIVISION.", " CALL WS-PGM."})
        << Copybooks {{"WSPGM", src({" 01 WS-PGM PIC X(8) VALUE 'SUBV'."})}} << "CALL:SUBV:value@3"
        << "COPY:WSPGM@1";
    QTest::newRow("copybook text stands where COPY stands")
        << src({" 01 WS-REC.", " COPY FIELDS.", " 01 WS-NEXT PIC X VALUE 'NEXT'.", " CALL WS-PGM.", " CALL WS-NEXT."})
        << Copybooks {{"FIELDS", src({"    05 WS-PGM PIC X(8)", "       VALUE 'INBOOK'."})}}
        << "CALL:INBOOK:value@4 CALL:NEXT:value@5"
        << "COPY:FIELDS@2";
    QTest::newRow("nested copybook, places kept")
        << src({" PROCEDURE DIVISION.", " MAIN.", "     COPY OUTER."})
        << Copybooks {{"OUTER", src({"*    outer", "     COPY INNER.", "     CALL 'FROMOUTER'."})},
                      {"INNER",
                       src({"     MOVE 'P1' TO WS-P", "     CALL WS-P", "     EXEC SQL INCLUDE SQLCA END-EXEC."})}}
        << "CALL:P1:move@3(INNER:2) CALL:FROMOUTER:literal@3(OUTER:3)"
        << "COPY:OUTER@3 COPY:INNER@3(OUTER:2) EXEC SQL:SQLCA@3(INNER:3)";
    QTest::newRow("cycle of copybooks is read once")
        << src({" COPY CYCA."})
        << Copybooks {{"CYCA", src({" COPY CYCB.", " CALL 'INA'."})}, {"CYCB", src({" CALL 'INB'.", " COPY CYCA."})}}
        << "CALL:INB:literal@1(CYCB:1) CALL:INA:literal@1(CYCA:2)"
        << "COPY:CYCA@1 COPY:CYCB@1(CYCA:1) COPY:CYCA@1(CYCB:2)";
    QTest::newRow("quiet copybook read again leaves the same parent")
        << src({" 01 WS-A.", " COPY QUIET.", "    88 GO-A VALUE 'PA'.", "    05 WS-B PIC X.", "     COPY QUIET.",
                "    88 GO-B VALUE 'PB'.", " SET GO-B TO TRUE", " CALL WS-PGM."})
        << Copybooks {{"QUIET",
                       src({"*   no literal, no keyword", "    05 FILLER PIC X(72).", "    05 WS-PGM PIC X(8)."})}}
        << "CALL:PB:condition@8"
        << "COPY:QUIET@2 COPY:QUIET@5";
    // Its statements are recorded once, at the first include: the second
    // include is a row of its own and reads nothing.
    QTest::newRow("copybook included twice is read once")
        << src({" COPY TWICE.", " COPY TWICE."}) << Copybooks {{"TWICE", src({" CALL 'T'."})}}
        << "CALL:T:literal@1(TWICE:1)"
        << "COPY:TWICE@1 COPY:TWICE@2";
    QTest::newRow("EXEC SQL INCLUDE member is read")
        << src({" EXEC SQL INCLUDE DCLPGM END-EXEC.", " EXEC CICS LINK PROGRAM(LIT-P) END-EXEC."})
        << Copybooks {{"DCLPGM", src({" 01 LIT-P PIC X(8) VALUE 'FROMSQL'."})}} << "LINK:FROMSQL:value@2"
        << "EXEC SQL:DCLPGM@1";
    QTest::newRow("88 in a copybook, SET in the program")
        << src({" COPY FLAGS.", " SET GO-MENU TO TRUE", " EXEC CICS XCTL PROGRAM(WS-TO) END-EXEC."})
        << Copybooks {{"FLAGS",
                       src({" 01 WS-TO PIC X(8).", "   88 GO-MENU VALUE 'MENU'.", "   88 GO-EXIT VALUE 'EXIT'."})}}
        << "XCTL:MENU:condition@3"
        << "COPY:FLAGS@1";
}

void TestStatements::statements()
{
    QFETCH(QByteArray, program);
    QFETCH(Copybooks, copybooks);
    QFETCH(QString, calls);
    QFETCH(QString, includes);

    for (const bool plain : {false, true}) {
        TextCopybooks source(copybooks);
        StatementReader reader(&source);
        reader.setPlainReading(plain);
        const ProgramReferences refs =
            reader.readText(QStringLiteral("PROG"), std::string_view(program.constData(), std::size_t(program.size())));
        QCOMPARE(renderCalls(refs.calls), calls);
        QCOMPARE(renderIncludes(refs.includes), includes);
        QVERIFY(refs.problems.isEmpty());
        for (const ProgramCall &c : refs.calls)
            QCOMPARE(c.program, QStringLiteral("PROG"));
        for (const ProgramInclude &i : refs.includes)
            QCOMPARE(i.program, QStringLiteral("PROG"));
    }
}

void TestStatements::copybooksOnDisk()
{
    // Copybooks found through the catalogue and read with LineReader, one
    // per depth; a listed file that is gone is named in the problems.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    auto write = [&](const QString &name, const QByteArray &text) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write(QStringLiteral("PROG.cbl"), src({" COPY OUTER.", " COPY GONE.", " CALL WS-PGM."}, "\r\n"));
    write(QStringLiteral("outer.cpy"), src({" COPY INNER.", " 01 WS-X PIC X VALUE 'X'."}));
    write(QStringLiteral("inner.cpy"), src({" 01 WS-PGM PIC X(8)", "    VALUE 'DISKPGM'."}, "\r"));
    const QString gone = dir.filePath(QStringLiteral("gone.cpy"));
    CatalogueCopybooks catalogue({{QStringLiteral("OUTER"), dir.filePath(QStringLiteral("outer.cpy"))},
                                  {QStringLiteral("INNER"), dir.filePath(QStringLiteral("inner.cpy"))},
                                  {QStringLiteral("GONE"), gone}});
    StatementReader reader(&catalogue);
    LineReader lines;
    ProgramReferences refs;
    QCOMPARE(reader.readFile(lines, dir.filePath(QStringLiteral("PROG.cbl")), QStringLiteral("PROG"), refs),
             LineReader::Status::Done);
    QCOMPARE(renderCalls(refs.calls), QStringLiteral("CALL:DISKPGM:value@3"));
    QCOMPARE(renderIncludes(refs.includes), QStringLiteral("COPY:OUTER@1 COPY:INNER@1(OUTER:1) COPY:GONE@2"));
    QCOMPARE(refs.problems.size(), 1);
    QVERIFY2(refs.problems[0].contains(gone), qPrintable(refs.problems[0]));

    QCOMPARE(reader.readFile(lines, dir.filePath(QStringLiteral("NOPE.cbl")), QStringLiteral("NOPE"), refs),
             LineReader::Status::NotFound);
    QVERIFY(refs.calls.empty() && refs.includes.empty());

    // A copybook comes from disk once: a second program finds it kept, and
    // so does one whose texts were kept before any program was read.
    QCOMPARE(catalogue.diskReads(), qint64(3)); // OUTER, INNER, and the try at GONE
    reader.readFile(lines, dir.filePath(QStringLiteral("PROG.cbl")), QStringLiteral("AGAIN"), refs);
    QCOMPARE(renderCalls(refs.calls), QStringLiteral("CALL:DISKPGM:value@3"));
    QCOMPARE(catalogue.diskReads(), qint64(4)); // GONE tried again: it may have come back

    const QHash<QString, QString> paths {{QStringLiteral("OUTER"), dir.filePath(QStringLiteral("outer.cpy"))},
                                         {QStringLiteral("INNER"), dir.filePath(QStringLiteral("inner.cpy"))}};
    CatalogueCopybooks kept(paths);
    for (auto it = paths.begin(); it != paths.end(); ++it) {
        QByteArray text;
        lines.forEachLine(*it, [&](std::string_view line) {
            CatalogueCopybooks::AppendLine(text, line);
            return true;
        });
        kept.keep(it.key(), text);
    }
    QFile::remove(dir.filePath(QStringLiteral("inner.cpy"))); // read from what was kept, or not at all
    StatementReader fromKept(&kept);
    fromKept.readFile(lines, dir.filePath(QStringLiteral("PROG.cbl")), QStringLiteral("KEPT"), refs);
    QCOMPARE(renderCalls(refs.calls), QStringLiteral("CALL:DISKPGM:value@3"));
    QCOMPARE(kept.diskReads(), qint64(0));

    // Kept texts stay within their budget: with room for none, every
    // include is a read from disk.
    CatalogueCopybooks tiny(paths, 16);
    StatementReader fromDisk(&tiny);
    fromDisk.readFile(lines, dir.filePath(QStringLiteral("PROG.cbl")), QStringLiteral("TINY"), refs);
    fromDisk.readFile(lines, dir.filePath(QStringLiteral("PROG.cbl")), QStringLiteral("TINY"), refs);
    QCOMPARE(tiny.diskReads(), qint64(4)); // OUTER and INNER twice; INNER is gone
    QCOMPARE(tiny.cachedBytes(), std::size_t(0));
    QCOMPARE(refs.problems.size(), 1); // INNER is gone; GONE is not listed here, so no problem
    QVERIFY(refs.problems[0].contains(paths.value(QStringLiteral("INNER"))));
}

void TestStatements::nestingLimits()
{
    // Each copybook of a chain includes the next twice: read at each
    // include, it would take 2^30 readings; read once a program, 31. And a
    // chain deeper than the nesting limit, which ends with every COPY still
    // recorded up to the limit.
    Copybooks books;
    for (int i = 0; i < 30; ++i)
        books.insert(QStringLiteral("D%1").arg(i), QByteArray("       COPY D") + QByteArray::number(i + 1) +
                                                       ". COPY D" + QByteArray::number(i + 1) + ".\n");
    books.insert(QStringLiteral("D30"), QByteArray("       CALL 'LEAF'.\n"));
    for (int i = 0; i < 80; ++i)
        books.insert(QStringLiteral("C%1").arg(i), QByteArray("       COPY C") + QByteArray::number(i + 1) + ".\n");
    books.insert(QStringLiteral("C80"), QByteArray("       CALL 'TOODEEP'.\n"));
    TextCopybooks source(books);
    StatementReader reader(&source);

    ProgramReferences refs = reader.readText(QStringLiteral("P"), "       COPY D0.\n");
    // Each D copybook read gives two includes, D30 one call.
    QCOMPARE(int(refs.includes.size()), 1 + 2 * 30);
    QCOMPARE(renderCalls(refs.calls), QStringLiteral("CALL:LEAF:literal@1(D30:1)"));
    QVERIFY(refs.problems.isEmpty());

    refs = reader.readText(QStringLiteral("P"), "       COPY C0.\n       CALL 'AFTER'.\n");
    QCOMPARE(int(refs.includes.size()), StatementReader::kMaxCopyDepth + 1);
    QCOMPARE(refs.problems.size(), 1);
    QVERIFY(refs.problems[0].contains(QStringLiteral("C%1").arg(StatementReader::kMaxCopyDepth)));
    QCOMPARE(renderCalls(refs.calls), QStringLiteral("CALL:AFTER:literal@2"));
}

void TestStatements::copybooksIncludingEachOther()
{
    // Every copybook includes every other one and calls a program: read at
    // each include this is n! readings (cut off only by the limits); read
    // once a program, each statement of each copybook is one row.
    const int n = 40;
    Copybooks books;
    for (int i = 0; i < n; ++i) {
        QByteArray text = QStringLiteral("       CALL 'S%1'.\n").arg(i).toLatin1();
        for (int j = 0; j < n; ++j) {
            if (j != i)
                text += QStringLiteral("       COPY B%1.\n").arg(j).toLatin1();
        }
        books.insert(QStringLiteral("B%1").arg(i), text);
    }
    for (const bool plain : {false, true}) {
        TextCopybooks source(books);
        StatementReader reader(&source);
        reader.setPlainReading(plain);
        const ProgramReferences refs = reader.readText(QStringLiteral("P"), "       COPY B0.\n       COPY B1.\n");
        QCOMPARE(int(refs.includes.size()), 2 + n * (n - 1));
        QCOMPARE(int(refs.calls.size()), n);
        // Each include statement of each copybook once, with its place.
        QSet<QString> places;
        for (const ProgramInclude &i : refs.includes)
            places.insert(i.copybook + placeText(i.place));
        QCOMPARE(int(places.size()), int(refs.includes.size()));
        QSet<QString> called;
        for (const ProgramCall &c : refs.calls)
            called.insert(c.target + placeText(c.place));
        QCOMPARE(int(called.size()), n);
        QVERIFY(called.contains(QStringLiteral("S1@1(B1:1)"))); // read within B0, at the program's first COPY
        QVERIFY2(refs.problems.isEmpty(), qPrintable(refs.problems.join('\n')));
    }
}

void TestStatements::callsThroughManyLiterals_data()
{
    QTest::addColumn<int>("literals"); // distinct literals MOVEd to the data name
    QTest::addColumn<int>("calls"); // CALLs through it
    QTest::addColumn<int>("rows");
    QTest::newRow("one") << 1 << 3 << 3;
    QTest::newRow("at the limit") << 64 << 5 << 64 * 5;
    QTest::newRow("one past") << 65 << 5 << 5;
    QTest::newRow("a table of program names") << 400 << 400 << 400;
}

void TestStatements::callsThroughManyLiterals()
{
    // Up to the limit each call gives a row per literal, as it always has;
    // past it a row per call, or rows would grow as MOVEs times CALLs.
    QFETCH(int, literals);
    QFETCH(int, calls);
    QFETCH(int, rows);
    QByteArray program = "       01 WS-PGM PIC X(8).\n       PROCEDURE DIVISION.\n";
    for (int i = 0; i < literals; ++i) {
        program += QStringLiteral("       MOVE 'P%1' TO WS-PGM.\n").arg(i, 7, 10, QLatin1Char('0')).toLatin1();
        program += "       MOVE 'P0000000' TO WS-PGM.\n"; // found again: no row of its own
    }
    for (int i = 0; i < calls; ++i)
        program += "       CALL WS-PGM.\n";
    const qint64 firstCall = 2 + 2 * literals + 1;
    StatementReader reader;
    const ProgramReferences refs =
        reader.readText(QStringLiteral("PROG"), std::string_view(program.constData(), std::size_t(program.size())));
    QCOMPARE(int(refs.calls.size()), rows);
    if (rows == literals * calls) {
        for (int c = 0; c < calls; ++c) {
            for (int i = 0; i < literals; ++i) {
                const ProgramCall &row = refs.calls[std::size_t(c * literals + i)];
                QCOMPARE(row.target, QStringLiteral("P%1").arg(i, 7, 10, QLatin1Char('0')));
                QCOMPARE(row.resolvedBy, ResolvedBy::Move);
                QCOMPARE(row.place.codeline, firstCall + c);
                QCOMPARE(row.literals, qint64(0));
            }
        }
        QVERIFY(refs.problems.isEmpty());
        return;
    }
    for (int c = 0; c < calls; ++c) {
        const ProgramCall &row = refs.calls[std::size_t(c)];
        QCOMPARE(renderCalls({row}), QStringLiteral("CALL:WS-PGM:many@%1").arg(firstCall + c));
        QCOMPARE(row.literals, qint64(literals));
    }
    QCOMPARE(refs.problems,
             QStringList {QStringLiteral("the data name WS-PGM can hold %1 program names, more than 64: each call "
                                         "through it is recorded once, as 'many'")
                              .arg(literals)});
}

void TestStatements::readerStartsAfreshForEachProgram()
{
    // A program that ends inside statements leaves nothing to the next.
    Copybooks books {{"OPEN", QByteArray("       MOVE 'LEAK' TO WS-P\n")}};
    TextCopybooks source(books);
    StatementReader reader(&source);
    reader.readText(QStringLiteral("ONE"),
                    "       01 WS-P PIC X(8) VALUE 'LEAK1'.\n       COPY OPEN.\n"
                    "       EXEC SQL SELECT\n       MOVE 'LEAK2' TO WS-P\n");
    const ProgramReferences two = reader.readText(QStringLiteral("TWO"), "       CALL WS-P.\n");
    QCOMPARE(renderCalls(two.calls), QStringLiteral("CALL:WS-P:unresolved@1"));
    QVERIFY(two.includes.empty());
    QCOMPARE(two.calls[0].program, QStringLiteral("TWO"));
}

void TestStatements::anyBytesAreSafe()
{
    // Random buffers of source-like pieces and raw bytes, with copybooks of
    // the same making that include each other: the reading ends, and what
    // it gives is well formed. The same buffer read again gives the same,
    // read plainly or not.
    std::mt19937 rng(20240611);
    static const char *const pieces[] = {
        "'",        "\"",      "''",       "COPY ",    "copy ",
        "CALL ",    "EXEC ",   "CICS ",    "SQL ",     "INCLUDE ",
        "LINK ",    "XCTL ",   "PROGRAM(", "PROGRAM ", "END-EXEC",
        "MOVE ",    " TO ",    "SET ",     "TRUE",     "VALUE ",
        "VALUES ",  "88 ",     "01 ",      ". ",       ".",
        "==",       "*>",      "(",        ")",        ",",
        "; ",       "\n",      "\r",       "\r\n",     "REPLACING ",
        " OF ",     "\x1a",    "\0",       "\t",       "WS-PGM ",
        "BK1 ",     "BK2 ",    "BK3 ",     "X'",       "AUTHOR. ",
        "      -",  "      *", "      D",  "      /",  "                                                  ",
        "\xff\xfe", "END-IF ", "USING "};
    // And every keyword the reading declares, in upper and lower case, so
    // that a new recogniser's words are read here too, by the line filter
    // built from them and by the plain reading alike.
    std::vector<QByteArray> declared;
    for (const std::string &k : cobol::DeclaredKeywords()) {
        declared.push_back(QByteArray::fromStdString(k) + ' ');
        declared.push_back(QByteArray::fromStdString(k).toLower() + ' ');
    }
    QVERIFY(std::find(declared.begin(), declared.end(), QByteArray("EXEC CICS ")) != declared.end());
    auto makeBuffer = [&](std::size_t maxPieces) {
        QByteArray b;
        const std::size_t n = rng() % maxPieces;
        for (std::size_t i = 0; i < n; ++i) {
            if (rng() % 4 == 0) {
                b.append(char(rng() % 256));
            } else if (rng() % 4 == 0) {
                b.append(declared[rng() % declared.size()]);
            } else {
                const char *p = pieces[rng() % (sizeof pieces / sizeof *pieces)];
                b.append(p, p[0] == '\0' ? 1 : qsizetype(qstrlen(p)));
            }
        }
        return b;
    };
    int records = 0;
    for (int round = 0; round < 3000; ++round) {
        const Copybooks books {{"BK1", makeBuffer(60)}, {"BK2", makeBuffer(60)}, {"BK3", makeBuffer(60)}};
        TextCopybooks source(books);
        StatementReader reader(&source);
        const QByteArray text = makeBuffer(400);
        const std::string_view bytes(text.constData(), std::size_t(text.size()));
        qint64 lines = 0;
        ForEachLineOfText(bytes, [&](std::string_view) { ++lines; });
        const ProgramReferences refs = reader.readText(QStringLiteral("R"), bytes);
        for (const ProgramCall &c : refs.calls) {
            QVERIFY(!c.target.isEmpty());
            QVERIFY(c.place.codeline >= 1 && c.place.codeline <= lines);
            QCOMPARE(c.place.copybook.isEmpty(), c.place.copybookLine == 0);
        }
        for (const ProgramInclude &i : refs.includes) {
            QVERIFY(i.place.codeline >= 1 && i.place.codeline <= lines);
            QCOMPARE(i.place.copybook.isEmpty(), i.place.copybookLine == 0);
        }
        for (const ProgramData &d : refs.data) {
            QVERIFY(!d.resource.isEmpty() && !d.verb.isEmpty());
            QVERIFY(d.place.codeline >= 1 && d.place.codeline <= lines);
            QCOMPARE(d.place.copybook.isEmpty(), d.place.copybookLine == 0);
        }
        records += int(refs.calls.size() + refs.includes.size());
        // The plain reading gives the same, and so does a second reading,
        // the texts of the EXEC blocks included.
        reader.setPlainReading(round % 2);
        const ProgramReferences again = reader.readText(QStringLiteral("R"), bytes);
        QCOMPARE(renderCalls(again.calls), renderCalls(refs.calls));
        QCOMPARE(renderIncludes(again.includes), renderIncludes(refs.includes));
        QCOMPARE(renderData(again.data), renderData(refs.data));
        StatementReader keeping(&source), keepingPlain(&source);
        keeping.setKeepExecTexts(true);
        keepingPlain.setKeepExecTexts(true);
        keepingPlain.setPlainReading(true);
        const ProgramReferences kept = keeping.readText(QStringLiteral("R"), bytes);
        QCOMPARE(renderExecTexts(keepingPlain.readText(QStringLiteral("R"), bytes).execTexts),
                 renderExecTexts(kept.execTexts));
        QCOMPARE(renderCalls(kept.calls), renderCalls(refs.calls));
    }
    QVERIFY2(records > 1000, "the buffers should give records, or the test reads nothing");

    // One line of megabytes, and a literal that never closes.
    QByteArray big(4 * 1024 * 1024, 'A');
    big.replace(0, 13, "       CALL '");
    StatementReader reader;
    const ProgramReferences refs =
        reader.readText(QStringLiteral("BIG"), std::string_view(big.constData(), std::size_t(big.size())));
    QCOMPARE(renderCalls(refs.calls), QStringLiteral("CALL:%1:literal@1").arg(QString(59, u'A')));
}

void TestStatements::execTexts_data()
{
    QTest::addColumn<QByteArray>("program");
    QTest::addColumn<QString>("texts");

    QTest::newRow("one line") << src({" EXEC SQL INCLUDE SQLCA END-EXEC."}) << "SQL@1[ INCLUDE SQLCA ]";
    QTest::newRow("over lines, a comment line left out")
        << src({" EXEC SQL", "     SELECT A", "*    a note", "       INTO :B END-EXEC"})
        << "SQL@1[    SELECT A\n      INTO :B ]";
    QTest::newRow("kind word then text on its line")
        << src({" EXEC CICS LINK PROGRAM('X')", "   END-EXEC."}) << "CICS@1[ LINK PROGRAM('X')\n  ]";
    QTest::newRow("END-EXEC held to the next line")
        << src({" EXEC CICS RETURN END-EXEC", " MOVE 1 TO A."}) << "CICS@1[ RETURN ]";
    QTest::newRow("continued literal kept as it stands")
        << src({" EXEC SQL SELECT 'AB", "-    'CD' END-EXEC"}) << "SQL@1[ SELECT 'AB\n    'CD' ]";
    QTest::newRow("no recogniser for the kind: no text") << src({" EXEC DLI GU END-EXEC."}) << "";
    QTest::newRow("ends with the program") << src({" EXEC SQL SELECT", "   X"}) << "SQL@1[ SELECT\n  X]";
}

void TestStatements::execTexts()
{
    // The recognisers of EXEC blocks get the whole text between the kind
    // word and END-EXEC, read by line shapes or plainly alike.
    QFETCH(QByteArray, program);
    QFETCH(QString, texts);
    for (const bool plain : {false, true}) {
        StatementReader reader;
        reader.setPlainReading(plain);
        reader.setKeepExecTexts(true);
        const ProgramReferences refs =
            reader.readText(QStringLiteral("P"), std::string_view(program.constData(), std::size_t(program.size())));
        QCOMPARE(renderExecTexts(refs.execTexts), texts);
    }
    // Not kept unless asked.
    StatementReader reader;
    QVERIFY(reader.readText(QStringLiteral("P"), std::string_view(program.constData(), std::size_t(program.size())))
                .execTexts.empty());
}

void TestStatements::dataStatements_data()
{
    QTest::addColumn<QByteArray>("program");
    QTest::addColumn<Copybooks>("copybooks");
    QTest::addColumn<QString>("data");

    const Copybooks none;

    // EXEC SQL
    QTest::newRow("select into over lines, host variables not tables")
        << src({" EXEC SQL", "     SELECT TR_DESC", "       INTO :WS-DESC", "*      FROM NOT_A_TABLE",
                "       FROM CARDDEMO.TRANSACTION_TYPE", "      WHERE TR_TYPE = :WS-TYPE", " END-EXEC."})
        << none << "table:read:CARDDEMO.TRANSACTION_TYPE:SELECT:literal@1";
    QTest::newRow("joins, correlation names, a subquery, function arguments")
        << src({" EXEC SQL SELECT A.X INTO :H FROM T1 A", "   JOIN s.t2 AS B ON A.K = B.K,",
                "   T3 C LEFT OUTER JOIN T4 ON C.K = T4.K, T5", "   WHERE A.Y IN (SELECT Y FROM T6 Z WHERE Z.Q = A.Q)",
                "   AND EXTRACT(YEAR FROM A.D) = 1", "   AND SUBSTR(A.S FROM 2) = 'FROM X'", " END-EXEC."})
        << none
        << "table:read:T1:SELECT:literal@1 table:read:S.T2:SELECT:literal@1 table:read:T3:SELECT:literal@1 "
           "table:read:T4:SELECT:literal@1 table:read:T5:SELECT:literal@1 table:read:T6:SELECT:literal@1";
    QTest::newRow("a table joined to itself: one row")
        << src({" EXEC SQL SELECT 1 FROM T A, T B END-EXEC."}) << none << "table:read:T:SELECT:literal@1";
    QTest::newRow("cursor, FOR UPDATE OF is no update")
        << src({" EXEC SQL DECLARE C1 CURSOR WITH HOLD FOR", "   SELECT X FROM CARDDEMO.ACCT", "   FOR UPDATE OF X",
                " END-EXEC."})
        << none << "table:read:CARDDEMO.ACCT:DECLARE:literal@1";
    QTest::newRow("a scrollable cursor")
        << src({" EXEC SQL DECLARE C2 SENSITIVE STATIC SCROLL CURSOR FOR", "   SELECT X FROM HIST", " END-EXEC.",
                " EXEC SQL DECLARE C3 NO SCROLL CURSOR FOR SELECT Y FROM CARDS END-EXEC."})
        << none << "table:read:HIST:DECLARE:literal@1 table:read:CARDS:DECLARE:literal@4";
    QTest::newRow("cursor over a prepared statement, FETCH, OPEN, DECLARE TABLE: no rows")
        << src({" EXEC SQL DECLARE C2 CURSOR FOR STMT1 END-EXEC.", " EXEC SQL FETCH C2 INTO :A END-EXEC.",
                " EXEC SQL OPEN C2 END-EXEC.", " EXEC SQL DECLARE T9 TABLE (A CHAR(1)) END-EXEC.",
                " EXEC SQL INCLUDE SQLCA END-EXEC."})
        << none << "";
    QTest::newRow("insert, from a select too")
        << src({" EXEC SQL INSERT INTO T1 (A, B) VALUES (:A, :B) END-EXEC.",
                " exec sql insert into hist.t2 select * from t1", "   where a > 0 end-exec."})
        << none
        << "table:create:T1:INSERT:literal@1 table:create:HIST.T2:INSERT:literal@2 table:read:T1:INSERT:literal@2";
    QTest::newRow("update with a subquery, delete")
        << src({" EXEC SQL UPDATE T1 X", "   SET A = (SELECT MAX(A) FROM T2) WHERE X.B = 1 END-EXEC.",
                " EXEC SQL DELETE FROM T3 WHERE CURRENT OF C1 END-EXEC."})
        << none << "table:update:T1:UPDATE:literal@1 table:read:T2:UPDATE:literal@1 table:delete:T3:DELETE:literal@3";
    QTest::newRow("merge: update and create its target, read its source")
        << src({" EXEC SQL MERGE INTO T1 AS X USING T2 AS Y ON X.K = Y.K", "   WHEN MATCHED THEN UPDATE SET X.A = Y.A",
                "   WHEN NOT MATCHED THEN INSERT (K, A) VALUES (Y.K, Y.A) END-EXEC."})
        << none << "table:update:T1:MERGE:literal@1 table:create:T1:MERGE:literal@1 table:read:T2:MERGE:literal@1";
    QTest::newRow("WITH names are not tables; comments are not read")
        << src({" EXEC SQL WITH R (K) AS (SELECT K FROM BASE),", "   S AS (SELECT K FROM R)",
                "   SELECT COUNT(*) INTO :N FROM R, S -- FROM COMMENTED", "   /* FROM ALSO */ END-EXEC."})
        << none << "table:read:BASE:SELECT:literal@1";
    QTest::newRow("dynamic SQL: unresolved")
        << src({" EXEC SQL PREPARE S1 FROM :WS-SQL END-EXEC.", " EXEC SQL EXECUTE S1 USING :A END-EXEC.",
                " EXEC SQL EXECUTE IMMEDIATE :WS-DDL END-EXEC."})
        << none << "table:unresolved:WS-SQL:PREPARE:unresolved@1 table:unresolved:WS-DDL:EXECUTE:unresolved@3";
    QTest::newRow("dynamic SQL from a literal: the literal's statement")
        << src({" EXEC SQL EXECUTE IMMEDIATE", "   'DELETE FROM HIST WHERE K = ''FROM X''' END-EXEC.",
                " EXEC SQL PREPARE S2 FROM", "   'SELECT A FROM T7 JOIN T8 ON T7.K = T8.K' END-EXEC.",
                " EXEC SQL EXECUTE IMMEDIATE 'SET CURRENT SQLID = ''X''' END-EXEC."})
        << none << "table:delete:HIST:DELETE:literal@1 table:read:T7:SELECT:literal@3 table:read:T8:SELECT:literal@3";
    QTest::newRow("dynamic SQL from a literal continued on the next line")
        << src({full(" EXEC SQL EXECUTE IMMEDIATE", "'DELETE FROM HI"), "-    'ST WHERE K = 1' END-EXEC.",
                full(" EXEC SQL PREPARE S3 FROM", "'SELECT A FROM T1 JOIN"), "-    ' T2 ON T1.K = T2.K' END-EXEC."})
        << none << "table:delete:HIST:DELETE:literal@1 table:read:T1:SELECT:literal@3 table:read:T2:SELECT:literal@3";
    QTest::newRow("delimited names: without their quotation marks, upper-cased as every name")
        << src({" EXEC SQL SELECT A INTO :H", "   FROM \"CARDDEMO\".\"ACCT\" X, carddemo.acct Y,",
                "   \"Hist\".\"Odd\"\"Name\" Z, \"Acct\" Q, ACCT R END-EXEC."})
        << none
        << "table:read:CARDDEMO.ACCT:SELECT:literal@1 table:read:HIST.ODD\"NAME:SELECT:literal@1 "
           "table:read:ACCT:SELECT:literal@1";
    QTest::newRow("a continued literal does not hide the table after it")
        << src({" EXEC SQL SELECT A FROM T1 WHERE B = 'ABC", "-    'DEF' AND C IN (SELECT C FROM T2)", " END-EXEC."})
        << none << "table:read:T1:SELECT:literal@1 table:read:T2:SELECT:literal@1";

    // FILE-CONTROL and OPEN
    const QByteArray fileControl =
        src({" FILE-CONTROL.", "     SELECT IN-FILE ASSIGN TO UT-S-INFILE", "         ORGANIZATION IS SEQUENTIAL.",
             "     SELECT OPTIONAL OUT-FILE", "         ASSIGN TO 'OUTLIB.DAT'.",
             "     SELECT KSDS-FILE ASSIGN AS-ACCTDAT FILE STATUS IS WS-FS.", "     SELECT LOG-FILE ASSIGN TO LOGDD",
             " PROCEDURE DIVISION.", "     OPEN INPUT IN-FILE", "          OUTPUT OUT-FILE",
             "          I-O KSDS-FILE EXTEND LOG-FILE WITH NO REWIND", "     OPEN INPUT NOT-SELECTED.",
             "     IF A OPEN OUTPUT IN-FILE END-IF."});
    QTest::newRow("files: SELECT forms, OPEN modes over lines, a file no SELECT names")
        << fileControl << none
        << "file:read:INFILE:OPEN INPUT:literal@9 file:create:OUTLIB.DAT:OPEN OUTPUT:literal@9 "
           "file:update:ACCTDAT:OPEN I-O:literal@9 file:create:LOGDD:OPEN EXTEND:literal@9 "
           "file:read:NOT-SELECTED:OPEN INPUT:unresolved@12 file:create:INFILE:OPEN OUTPUT:literal@13";
    QTest::newRow("files: ASSIGN USING a data name, by VALUE, by MOVE, or not at all")
        << src({"     SELECT F1 ASSIGN USING WS-N1.", "     SELECT F2 ASSIGN TO DYNAMIC WS-N2.",
                "     SELECT F3 ASSIGN USING WS-N3.", " 01 WS-N1 PIC X(8) VALUE 'DYN1'.", "     MOVE 'DYN2' TO WS-N2",
                "     OPEN INPUT F1 F2 F3."})
        << none
        << "file:read:DYN1:OPEN INPUT:value@6 file:read:DYN2:OPEN INPUT:move@6 file:read:WS-N3:OPEN INPUT:unresolved@6";
    QTest::newRow("files: SELECT and OPEN in copybooks")
        << src({" FILE-CONTROL.", "     COPY FCBOOK.", " PROCEDURE DIVISION.", "     COPY OPENBOOK."})
        << Copybooks {{"FCBOOK", src({"     SELECT ACCT ASSIGN TO ACCTFILE."})},
                      {"OPENBOOK", src({" PARA.", "     OPEN", "       INPUT ACCT."})}}
        << "file:read:ACCTFILE:OPEN INPUT:literal@4(OPENBOOK:2)";

    // EXEC CICS
    QTest::newRow("cics files: every command, literal and data names")
        << src({" 01 WS-FILE PIC X(8) VALUE 'CARDDAT'.", " EXEC CICS READ", "      FILE('ACCTDAT')",
                "      INTO(WS-REC) RIDFLD(WS-KEY)", " END-EXEC.",
                " EXEC CICS READNEXT DATASET(WS-FILE) INTO(R) END-EXEC.", " EXEC CICS READPREV FILE(WS-FILE) END-EXEC.",
                " EXEC CICS STARTBR FILE('A') END-EXEC. EXEC CICS WRITE FILE('B')",
                " END-EXEC. EXEC CICS REWRITE FILE('C') END-EXEC.", " EXEC CICS DELETE FILE('D') RIDFLD(K) END-EXEC.",
                " EXEC CICS WRITE OPERATOR TEXT(T) END-EXEC."})
        << none
        << "cics-file:read:ACCTDAT:READ:literal@2 cics-file:read:CARDDAT:READNEXT:value@6 "
           "cics-file:read:CARDDAT:READPREV:value@7 cics-file:read:A:STARTBR:literal@8 "
           "cics-file:create:B:WRITE:literal@8 cics-file:update:C:REWRITE:literal@9 "
           "cics-file:delete:D:DELETE:literal@10";
    QTest::newRow("queues: TS, TD, QNAME, a data name by MOVE and one never given a literal")
        << src({" MOVE 'TSQ1' TO WS-Q.", " EXEC CICS WRITEQ TS QUEUE(WS-Q) FROM(D) END-EXEC.",
                " EXEC CICS READQ TD QNAME('TDQ1') INTO(D) END-EXEC.", " EXEC CICS DELETEQ TS QUEUE(WS-NONE) END-EXEC.",
                " EXEC CICS WRITEQ QUEUE('OLD') END-EXEC."})
        << none
        << "queue:create:TSQ1:WRITEQ TS:move@2 queue:read:TDQ1:READQ TD:literal@3 "
           "queue:delete:WS-NONE:DELETEQ TS:unresolved@4 queue:create:OLD:WRITEQ:literal@5";
    QTest::newRow("maps: the map set, or the map without one; SEND TEXT is none")
        << src({" EXEC CICS SEND MAP('COACTUP') MAPSET('COACTUP ')", "      ERASE CURSOR END-EXEC.",
                " EXEC CICS RECEIVE MAP(WS-MAP) INTO(D) END-EXEC.", " EXEC CICS SEND TEXT FROM(T) END-EXEC."})
        << none << "map:send:COACTUP:SEND MAP:literal@1 map:receive:WS-MAP:RECEIVE MAP:unresolved@3";
    QTest::newRow("transactions: RETURN TRANSID through a condition, START; RETURN alone is none")
        << src({" 01 WS-TRAN PIC X(4).", "    88 TO-MENU VALUE 'CM00'.", " SET TO-MENU TO TRUE",
                " EXEC CICS RETURN TRANSID(WS-TRAN) COMMAREA(C) END-EXEC.",
                " EXEC CICS START TRANSID('CP00') END-EXEC.", " EXEC CICS RETURN END-EXEC."})
        << none << "transaction:start:CM00:RETURN:condition@4 transaction:start:CP00:START:literal@5";
    QTest::newRow("EXEC blocks in a copybook, the name in the program")
        << src({" 01 WS-F PIC X(8) VALUE 'FROMPGM'.", " COPY IOBOOK."})
        << Copybooks {{"IOBOOK",
                       src({" EXEC CICS REWRITE", "    FILE(WS-F) END-EXEC.", " EXEC SQL DELETE FROM T1 END-EXEC."})}}
        << "cics-file:update:FROMPGM:REWRITE:value@2(IOBOOK:1) table:delete:T1:DELETE:literal@2(IOBOOK:3)";
    QTest::newRow("LINK and XCTL are calls, not data")
        << src({" EXEC CICS LINK PROGRAM('P1') END-EXEC.", " EXEC CICS XCTL PROGRAM('P2') END-EXEC."}) << none << "";
}

void TestStatements::dataStatements()
{
    QFETCH(QByteArray, program);
    QFETCH(Copybooks, copybooks);
    QFETCH(QString, data);

    for (const bool plain : {false, true}) {
        TextCopybooks source(copybooks);
        StatementReader reader(&source);
        reader.setPlainReading(plain);
        const ProgramReferences refs =
            reader.readText(QStringLiteral("PROG"), std::string_view(program.constData(), std::size_t(program.size())));
        QCOMPARE(renderData(refs.data), data);
        QVERIFY2(refs.problems.isEmpty(), qPrintable(refs.problems.join(QLatin1Char('\n'))));
        for (const ProgramData &d : refs.data)
            QCOMPARE(d.program, QStringLiteral("PROG"));
    }
}

void TestStatements::dataFromHostileInput()
{
    StatementReader reader;
    auto read = [&reader](const QByteArray &text) {
        return reader.readText(QStringLiteral("H"), std::string_view(text.constData(), std::size_t(text.size())));
    };
    QElapsedTimer timer;
    timer.start();

    // A SELECT joining 10,000 tables: one row each.
    QByteArray joins = "       EXEC SQL SELECT 1 FROM T0\n";
    for (int i = 1; i < 10000; ++i)
        joins += "         JOIN T" + QByteArray::number(i) + " X ON X.K = 1\n";
    joins += "       END-EXEC.\n";
    ProgramReferences refs = read(joins);
    QCOMPARE(refs.data.size(), std::size_t(10000));
    QCOMPARE(refs.data.back().resource, QStringLiteral("T9999"));

    // 100,000 OPEN statements: a row each.
    QByteArray opens = "           SELECT F ASSIGN TO FDD.\n";
    for (int i = 0; i < 100000; ++i)
        opens += "           OPEN INPUT F\n";
    refs = read(opens);
    QCOMPARE(refs.data.size(), std::size_t(100000));
    QCOMPARE(refs.data.back().place.codeline, qint64(100001));
    QCOMPARE(refs.data.back().resource, QStringLiteral("FDD"));

    // An EXEC SQL that never ends: the rest of the program is its text, read
    // once, and the block still gives its rows.
    QByteArray endless = "       EXEC SQL SELECT A FROM T1\n";
    for (int i = 0; i < 50000; ++i)
        endless += "           ( SELECT 'X' FROM T2 , ) ) ( OPEN INPUT F END-EXE\n";
    refs = read(endless);
    QCOMPARE(renderData(refs.data), QStringLiteral("table:read:T1:SELECT:literal@1 table:read:T2:SELECT:literal@1"));

    // Parentheses nested 200,000 deep, an unclosed literal and comment, and
    // an EXEC CICS cut off in its option.
    QByteArray deep = "       EXEC SQL SELECT A FROM\n";
    for (int i = 0; i < 200000 / 60; ++i)
        deep += "       " + QByteArray(60, '(') + "\n";
    deep += "       SELECT B FROM T3\n       ' /* FROM T4\n       END-EXEC.\n       EXEC CICS READ FILE(\n";
    refs = read(deep);
    QCOMPARE(renderData(refs.data), QStringLiteral("table:read:T3:SELECT:literal@1"));
    QVERIFY2(timer.elapsed() < 20000, "the hostile inputs read in time linear in their size");

    // Random lines of the data statements' phrases and raw bytes, in the
    // program and in copybooks: rows well formed, the same read plainly.
    std::mt19937 rng(20261215);
    static const char *const pieces[] = {"OPEN INPUT BK1 ",
                                         "OPEN I-O WS-N ",
                                         "OUTPUT ",
                                         "EXTEND ",
                                         "SELECT BK1 ASSIGN TO UT-S-DD ",
                                         "SELECT WS-N ASSIGN USING WS-X ",
                                         "MOVE 'LIT' TO WS-X ",
                                         "EXEC SQL SELECT A FROM T ",
                                         "EXEC SQL ",
                                         "EXEC CICS READ FILE(",
                                         "EXEC CICS SEND MAP('M') MAPSET(",
                                         "WRITEQ TS QUEUE(WS-X) ",
                                         "DELETE FROM ",
                                         "JOIN ",
                                         "INSERT INTO ",
                                         "MERGE INTO ",
                                         "PREPARE S FROM :WS-X ",
                                         "END-EXEC",
                                         "END-EXEC. ",
                                         "(",
                                         ")",
                                         ",",
                                         "'",
                                         "''",
                                         ". ",
                                         "COPY BK1. ",
                                         "COPY BK2. ",
                                         "\n       ",
                                         "\n      -",
                                         "\n      *",
                                         "--",
                                         "/*",
                                         "WS-X ",
                                         ":WS-X ",
                                         "\n",
                                         "\r",
                                         "\t",
                                         "X'"};
    auto makeBuffer = [&](std::size_t maxPieces) {
        QByteArray b = "       ";
        const std::size_t n = rng() % maxPieces;
        for (std::size_t i = 0; i < n; ++i) {
            if (rng() % 5 == 0)
                b.append(char(rng() % 256));
            else
                b.append(pieces[rng() % (sizeof pieces / sizeof *pieces)]);
        }
        return b;
    };
    int dataRows = 0;
    for (int round = 0; round < 1500; ++round) {
        const Copybooks books {{"BK1", makeBuffer(40)}, {"BK2", makeBuffer(40)}};
        TextCopybooks source(books);
        StatementReader shaped(&source), plain(&source);
        plain.setPlainReading(true);
        const QByteArray text = makeBuffer(300);
        const std::string_view bytes(text.constData(), std::size_t(text.size()));
        qint64 lines = 0;
        ForEachLineOfText(bytes, [&](std::string_view) { ++lines; });
        const ProgramReferences r = shaped.readText(QStringLiteral("R"), bytes);
        for (const ProgramData &d : r.data) {
            QVERIFY(!d.resource.isEmpty() && !d.verb.isEmpty());
            QVERIFY(d.place.codeline >= 1 && d.place.codeline <= lines);
            QCOMPARE(d.place.copybook.isEmpty(), d.place.copybookLine == 0);
        }
        QCOMPARE(renderData(plain.readText(QStringLiteral("R"), bytes).data), renderData(r.data));
        dataRows += int(r.data.size());
    }
    QVERIFY2(dataRows > 1000, "the buffers should give rows, or the test reads nothing");
}

void TestStatements::corpusData()
{
    const QString corpus = QStringLiteral(TRELLANT_CORPUS_DIR "/carddemo");
    if (!QFileInfo(corpus).isDir())
        QSKIP(kNoCorpus);
    const SourceLists lists = FindSourceFiles(corpus);
    QHash<QString, QString> catalogue;
    for (const QString &path : lists.copybooks())
        catalogue.insert(MemberName(path).toUpper(), path);
    CatalogueCopybooks copybooks(catalogue);
    StatementReader reader(&copybooks), plain(&copybooks);
    plain.setPlainReading(true);
    LineReader lines;
    QHash<QString, QString> byProgram;
    QMap<QString, int> counts; // kind:operation -> rows
    for (const QString &path : lists.programs()) {
        ProgramReferences r, p;
        QCOMPARE(reader.readFile(lines, path, MemberName(path), r), LineReader::Status::Done);
        plain.readFile(lines, path, MemberName(path), p);
        QCOMPARE(renderData(r.data), renderData(p.data));
        for (const ProgramData &d : r.data)
            ++counts[DataKindText(d.kind) + QLatin1Char(':') + DataOperationText(d.operation)];
        byProgram.insert(MemberName(path), renderData(r.data));
    }
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        qInfo("%s %d", qPrintable(it.key()), it.value());

    // Known statements of the corpus, by what each program says.
    const QString coactupc = byProgram.value(QStringLiteral("COACTUPC"));
    QVERIFY(coactupc.contains(QStringLiteral("cics-file:read:ACCTDAT:READ:")));
    QVERIFY(coactupc.contains(QStringLiteral("cics-file:update:ACCTDAT:REWRITE:")));
    QVERIFY(coactupc.contains(QStringLiteral("map:receive:COACTUP:RECEIVE MAP:value@")));
    const QString cotrtupc = byProgram.value(QStringLiteral("COTRTUPC"));
    QVERIFY(cotrtupc.contains(QStringLiteral("table:read:CARDDEMO.TRANSACTION_TYPE:SELECT:literal@")));
    QVERIFY(cotrtupc.contains(QStringLiteral("table:delete:CARDDEMO.TRANSACTION_TYPE:DELETE:literal@")));
    QVERIFY(
        byProgram.value(QStringLiteral("CBACT01C")).contains(QStringLiteral("file:read:ACCTFILE:OPEN INPUT:literal@")));
    // No host variable or correlation name passes for a table.
    for (auto it = byProgram.cbegin(); it != byProgram.cend(); ++it)
        QVERIFY2(!it.value().contains(QStringLiteral("table:read::")), qPrintable(it.key()));
    QVERIFY(counts.value(QStringLiteral("table:read")) >= 5);
    QVERIFY(counts.value(QStringLiteral("cics-file:read")) >= 20);
    QVERIFY(counts.value(QStringLiteral("file:read")) >= 10);
}

void TestStatements::corpusLinkAndXctl()
{
    const QString corpus = QStringLiteral(TRELLANT_CORPUS_DIR "/carddemo");
    if (!QFileInfo(corpus).isDir())
        QSKIP(kNoCorpus);
    const SourceLists lists = FindSourceFiles(corpus);
    QVERIFY(!lists.programs().isEmpty());
    QHash<QString, QString> catalogue;
    for (const QString &path : lists.copybooks())
        catalogue.insert(MemberName(path).toUpper(), path);
    CatalogueCopybooks copybooks(catalogue);
    StatementReader reader(&copybooks), plain(&copybooks);
    plain.setPlainReading(true);
    LineReader lines;

    // The independent search: the text of the code lines joined, one regular
    // expression over it.
    static const QRegularExpression cics(QStringLiteral("\\bEXEC\\s+CICS\\s+(LINK|XCTL)\\b"),
                                         QRegularExpression::CaseInsensitiveOption);
    int found = 0, lineRuleCalls = 0;
    for (const QString &path : lists.programs()) {
        QString joined;
        std::vector<std::pair<qsizetype, qint64>> lineStarts; // offset in joined -> line
        std::vector<std::pair<qint64, QString>> lineRules; // the CALLs ScanLine finds on code lines
        qint64 lineNo = 0;
        std::vector<LineRef> refs;
        QCOMPARE(lines.forEachLine(path,
                                   [&](std::string_view line) {
                                       ++lineNo;
                                       if (line.size() < 7 || line[6] == '*' || line[6] == '/')
                                           return true;
                                       const std::string_view upTo72 =
                                           line.substr(0, std::min<std::size_t>(line.size(), 72));
                                       lineStarts.emplace_back(joined.size(), lineNo);
                                       joined += QString::fromLatin1(upTo72.data() + 7, qsizetype(upTo72.size() - 7));
                                       joined += QLatin1Char(' ');
                                       refs.clear();
                                       ScanLine(upTo72, refs);
                                       for (const LineRef &r : refs) {
                                           if (r.kind == LineRef::Call)
                                               lineRules.emplace_back(lineNo,
                                                                      NameFromBytes(r.name).section(QLatin1Char(' '), 0,
                                                                                                    0));
                                       }
                                       return true;
                                   }),
                 LineReader::Status::Done);
        QStringList expected;
        for (auto it = cics.globalMatch(joined); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const auto at = std::upper_bound(lineStarts.begin(), lineStarts.end(),
                                             std::make_pair(m.capturedStart(), std::numeric_limits<qint64>::max()));
            expected << m.captured(1).toUpper() + QLatin1Char('@') + QString::number(std::prev(at)->second);
        }

        ProgramReferences result, plainResult;
        QCOMPARE(reader.readFile(lines, path, MemberName(path), result), LineReader::Status::Done);
        QVERIFY2(result.problems.isEmpty(), qPrintable(result.problems.join(QLatin1Char('\n'))));
        plain.readFile(lines, path, MemberName(path), plainResult);
        QCOMPARE(renderCalls(result.calls), renderCalls(plainResult.calls));
        QCOMPARE(renderIncludes(result.includes), renderIncludes(plainResult.includes));
        QStringList actual;
        for (const ProgramCall &c : result.calls) {
            const QString row = CallTypeText(c.type) + QLatin1Char('@') + QString::number(c.place.codeline);
            if (c.place.copybook.isEmpty() && c.type != CallType::Call && !actual.contains(row))
                actual << row;
        }
        QCOMPARE(actual.join(QLatin1Char(' ')), expected.join(QLatin1Char(' ')));
        found += int(expected.size());

        // Every CALL the line rules see on a line of the program is a call
        // here too, on that line: to that name, or through a data name.
        for (const auto &[line, name] : lineRules) {
            const bool seen = std::any_of(result.calls.begin(), result.calls.end(), [&](const ProgramCall &c) {
                return c.type == CallType::Call && c.place.copybook.isEmpty() && c.place.codeline == line &&
                       (c.target == name || c.resolvedBy != ResolvedBy::Literal);
            });
            QVERIFY2(seen, qPrintable(path + QStringLiteral(":%1 %2").arg(line).arg(name)));
            ++lineRuleCalls;
        }
    }
    QVERIFY2(found >= 20, "the corpus holds a few dozen LINK and XCTL");
    QVERIFY(lineRuleCalls >= 20);

    // Data names resolved in the corpus: a VALUE in the program, and a
    // CALL that stands in a copybook through a VALUE in the program.
    auto callsOf = [&](const QString &name) {
        for (const QString &path : lists.programs()) {
            if (MemberName(path) == name) {
                ProgramReferences r;
                reader.readFile(lines, path, name, r);
                return renderCalls(r.calls);
            }
        }
        return QString();
    };
    QVERIFY(callsOf(QStringLiteral("COPAUS1C")).contains(QStringLiteral("LINK:COPAUS2C:value@")));
    QVERIFY(callsOf(QStringLiteral("COSGN00C")).contains(QStringLiteral("XCTL:COADM01C:literal@")));
    QVERIFY(callsOf(QStringLiteral("COTRTLIC")).contains(QStringLiteral("CALL:DSNTIAC:value@")));
}

QTEST_GUILESS_MAIN(TestStatements)
#include "tst_statements.moc"
