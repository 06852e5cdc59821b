#pragma once
// The statement-level reading of fixed-format COBOL: what the per-line rules
// of Scanner.h cannot see. Statements over several lines, continued
// literals and words, CICS LINK and XCTL, and CALLs through a data name
// resolved to the literals the data name can hold, with the copybooks a
// program includes read in place. Bytes in, records out; Qt Core only.
//
//   SourceTokenizer.h  physical lines -> tokens (the reference format), line shapes
//   Copybooks.h        where the text of an included copybook comes from
//                      (CatalogueCopybooks: files by name; TextCopybooks: bytes)
//   StatementReader.h  the driver: tokens of a program and its copybooks ->
//                      ProgramReferences, COPY read in place, EXEC blocks framed
//   Recogniser.h       what a recogniser of one kind of statement declares and
//                      reads; Recognisers.cpp lists them (CALL, data values,
//                      EXEC SQL, EXEC CICS, comment entries)
//   LineFilter.h       the line pre-filter, built from the declared keywords
//
// Nothing here fails on what it reads: any byte sequence gives some tokens
// and some records, and what cannot be read as a statement is passed over.
#include <QByteArray>
#include <QHash>
#include <QString>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/LineReader.h"
#include "analysis/cobol/CallResolver.h"
#include "analysis/cobol/Copybooks.h"
#include "analysis/cobol/LineFilter.h"
#include "analysis/cobol/Recogniser.h"
#include "analysis/cobol/SourceTokenizer.h"

namespace trellant {

// Reads one program at a time, statement by statement, with its copybooks
// read in place where they are included, and gives its includes and calls
// (CallResolver.h). Statements read:
// - COPY name [OF|IN library] [SUPPRESS] [REPLACING ... up to the period
//   that ends the statement, `==pseudo-text==` passed over], name a word or
//   a literal: an include 'COPY'. REPLACING is not applied to the text.
// - EXEC ... END-EXEC: the text is not read as COBOL statements; the
//   tokens after the word that follows EXEC, and the whole text at
//   END-EXEC, go to the recogniser that declares that word (EXEC SQL
//   INCLUDE: an include 'EXEC SQL'; EXEC CICS LINK and XCTL: calls).
// - Any other statement: by the recogniser that declares its first word
//   (CallStatement.cpp, DataValues.cpp, ...).
// Any statement may run over any number of lines and hold comment lines.
//
// Includes are followed through the CopybookSource, nested, each copybook
// read where its first COPY in the program stands. A copybook is read once a
// program: an include of a copybook the program has already read (or is
// reading: a cycle) is recorded but not read again, so each statement of a
// copybook is recorded once, with the copybook that holds it, and the rows
// stay linear in the text read however the copybooks include each other.
// Read again from the state its first reading began in, a copybook that
// began and ended between statements or inside a data entry leaves the state
// that reading left; otherwise it leaves the state as it was. Limits against
// a catalogue built to explode: nesting stops at kMaxCopyDepth and a program
// reads at most kMaxCopybookReads copybooks; an include left unread that
// way is still recorded, and `problems` says so (once a program).
//
// Speed: a line with no literal and no keyword of these statements, between
// statements or inside a data entry, is passed over whole by its shape; a
// copybook all of whose lines were passed over is not read again when it is
// included again from the same state (its text is taken as unchanged for
// the life of the reader). Give the reader the copybook texts the caller
// reads anyway (CatalogueCopybooks::keep) and no copybook is read twice.
//
// Use: beginProgram, addLine for each physical line (a caller that already
// reads the program line by line feeds the same lines), endProgram. Or
// readText / readFile. One reader serves any number of programs in turn.
// Not for two threads at once; readers with copybook sources of their own
// may read in as many threads.
class StatementReader final : private TokenSink, private cobol::Driver {
public:
    static constexpr int kMaxCopyDepth = 50;
    static constexpr int kMaxCopybookReads = 10000;

    // `copybooks` may be null: includes are then recorded and never read.
    // It is not owned and must outlive the reader.
    explicit StatementReader(CopybookSource *copybooks = nullptr);
    ~StatementReader();
    StatementReader(const StatementReader &) = delete;
    StatementReader &operator=(const StatementReader &) = delete;

    void beginProgram(const QString &program);
    void addLine(std::string_view line);
    ProgramReferences endProgram();

    ProgramReferences readText(const QString &program, std::string_view text);
    // Reads the file at `path` through `reader`. On a status other than
    // Done, `out` holds what was read before (reader.error() says why).
    LineReader::Status readFile(LineReader &reader, const QString &path, const QString &program,
                                ProgramReferences &out);

    // Reads every line byte by byte, token by token, and every copybook
    // again at each include: the plain reading. The records are the same as
    // by default (see Speed above): the tests hold the two against each other.
    void setPlainReading(bool on);
    // Keeps the text of every EXEC block a recogniser reads in
    // ProgramReferences::execTexts (off by default: the rebuild stores none).
    void setKeepExecTexts(bool on) { m_keepExecTexts = on; }

private:
    // TokenSink
    void token(const SourceToken &t) override;
    bool passOver(std::string_view text, const LineShape &shape) override;
    void lineText(std::string_view text, qint64 line) override;
    // cobol::Driver
    StatementPlace placeOf(qint64 line) const override;
    void include(std::string name, IncludeType type, const StatementPlace &place) override;

    void statementToken(const SourceToken &t);
    bool copyToken(const SourceToken &t);
    void execToken(const SourceToken &t);
    // Hands the EXEC block's text to its recogniser; `close` ends the block
    // first (END-EXEC), else it stays open (the end of the program).
    void endExec(bool close);
    void endCopy();
    SourceTokenizer &tokenizerInHand();
    // Between statements, or quiet inside one: where the state can be
    // remembered and a line may be passed over.
    bool settled() const { return !m_execOpen && (!m_active || m_active->quiet()); }

    struct Start {
        std::string_view word;
        const cobol::Keyword *keyword;
        cobol::Recogniser *recogniser;
    };
    // The keyword spelt by an upper-case word in `starts`, or null.
    static const Start *startOf(const std::vector<Start> (&starts)[256], std::string_view word)
    {
        for (const Start &s : starts[static_cast<unsigned char>(word[0])]) {
            if (s.word == word)
                return &s;
        }
        return nullptr;
    }

    CopybookSource *m_copybooks;
    bool m_plain = false;
    bool m_keepExecTexts = false;
    CallResolver m_resolver;
    ProgramReferences m_out;
    QString m_program;
    SourceTokenizer m_tokenizer;
    // One tokenizer per copybook nesting depth, kept between programs.
    std::vector<std::unique_ptr<SourceTokenizer>> m_nested;
    struct Frame {
        std::string name;
        QString display; // the name as the records give it
        qint64 programLine; // of the outermost include
    };
    std::vector<Frame> m_frames; // the copybooks being read, outermost first
    int m_copybookReads = 0;

    // The recognisers, what begins each (by the first byte of the word),
    // the keywords declared for EXEC blocks, and the line filter.
    std::vector<std::unique_ptr<cobol::Recogniser>> m_recognisers;
    std::vector<cobol::Keyword> m_keywords; // all the recognisers declare
    std::vector<Start> m_starts[256]; // Statement keywords
    std::vector<Start> m_sentenceStarts[256]; // SentenceStart keywords
    std::vector<Start> m_execKinds; // the word after EXEC
    cobol::LineFilter m_filter;
    cobol::Context m_ctx;
    cobol::Recogniser *m_active = nullptr; // reading a statement, or null between statements

    // Copybooks all of whose lines were passed over, and the state their
    // reading left, by the state it began in: read again from that state,
    // they only set it. A copybook's text is taken as unchanged for the life
    // of the reader.
    struct QuietState {
        cobol::Recogniser *active; // null, or one that is quiet
        bool sentenceStart;
        int entryLevel;
    };
    struct Quiet {
        QuietState from, to;
        bool entry; // it holds data entries: the last one's name and parent follow
        std::string entryName, parent;
    };
    QHash<QString, Quiet> m_quiet;
    // The copybooks this program has read (or is reading), and what their
    // first reading did to the state when it can be done again without them.
    struct Expanded {
        bool repeatable; // began and ended where m_quiet's copybooks do
        Quiet effect;
    };
    QHash<QString, Expanded> m_expanded;
    qint64 m_tokens = 0; // handed on by the tokenizers
    qint64 m_entries = 0; // data entries begun by passOver()
    // Copybooks an include left unread at the limits, in the order met.
    QHash<QString, qsizetype> m_unread;
    QuietState stateNow() const { return {m_active, m_ctx.sentenceStart, m_ctx.entryLevel}; }
    bool sameState(const QuietState &s) const
    {
        return s.active == m_active && s.sentenceStart == m_ctx.sentenceStart &&
               (!m_active || s.entryLevel == m_ctx.entryLevel);
    }
    void setState(const Quiet &q);

    // The EXEC block being read: its recogniser (null when none declares
    // its kind, or before the kind word) and its text so far.
    bool m_execOpen = false;
    bool m_execKindPending = false;
    cobol::Recogniser *m_exec = nullptr;
    std::string m_execText;
    // Where the lines of m_execText begin in it: the line, and the offset
    // in m_execText of its column 8 (before the start for the first line,
    // which begins after the kind word).
    std::vector<std::pair<qint64, qint64>> m_execLines;

    enum class Copy : unsigned char { None, Name, AfterName, Library, Replacing };
    Copy m_copy = Copy::None;
    bool m_copySentenceStart = true; // the COPY statement is not part of the text around it
    bool m_copyPseudo = false; // inside ==pseudo-text== of REPLACING
    std::string m_copyName;
    bool m_copyHasName = false;
    StatementPlace m_copyPlace;
};

} // namespace trellant
