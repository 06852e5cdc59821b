#pragma once
// What a recogniser of one kind of statement is to the driver
// (StatementReader): the keywords it declares, and the tokens, from the
// keyword on, that it reads. The driver finds the statements' beginnings
// by those declarations, and builds from them the line pre-filter that
// passes over lines no recogniser wants to see; a recogniser can therefore
// not be starved by a keyword the filter does not know.
//
// To add one: a class derived from Recogniser, listed in MakeRecognisers()
// (Recognisers.cpp).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/Facts.h"
#include "analysis/cobol/CallResolver.h"
#include "analysis/cobol/SourceTokenizer.h"

namespace trellant {
namespace cobol {

struct Keyword {
    enum class Kind : unsigned char {
        Statement, // begins the recogniser's statement wherever a statement may begin (CALL)
        SentenceStart, // begins it only as a sentence's first word (a level number, AUTHOR)
        Clause, // read only inside the recogniser's own statement (VALUE)
        Exec, // "EXEC SQL": the word after EXEC names the block the recogniser reads, up to END-EXEC
    };
    std::string_view word; // upper case; for Exec, "EXEC " and the word after it
    Kind kind = Kind::Statement;
    // For the line pre-filter: the keyword matters on a line without
    // literals only when no word follows it there (IS and ARE aside): a
    // literal may follow it on the next line. Otherwise any line that holds
    // it, or a word beginning with its first four letters, is read in full.
    bool onlyBeforeLiteral = false;
    unsigned char tag = 0; // the recogniser's own, handed back with the keyword
};

// What the driver does for the recognisers.
class Driver {
public:
    // The place of a statement whose first word stands at `line` of the
    // source being read (the program or the copybook in hand).
    virtual StatementPlace placeOf(qint64 line) const = 0;
    // Records an include and reads the copybook in place.
    virtual void include(std::string name, IncludeType type, const StatementPlace &place) = 0;

protected:
    ~Driver() = default;
};

// What the recognisers share while a program is read.
struct Context {
    Driver &driver;
    CallResolver &resolver;
    // No token since the last period (or since the start): a level number
    // or AUTHOR here begins an entry or a paragraph.
    bool sentenceStart = true;
    // The data entry being read, or the last one.
    int entryLevel = 0;
    std::string entryName = {};
    std::string parent = {}; // the last data item of level 01-49 or 77
    StatementPlace execPlace = {}; // of the EXEC of the EXEC block being read
    std::vector<ExecText> *execTexts = nullptr; // where EXEC texts go, when kept
};

// A line the driver weighs passing over whole (no literal on it), read
// through its shape.
struct ShapedLine {
    std::string_view text;
    const LineShape &shape;
    std::uint64_t filled; // bytes that are neither blank nor commas or semicolons

    // Where the word that begins at i ends.
    std::size_t wordEnd(std::size_t i) const
    {
        const std::uint64_t ends = shape.separators & shapebits::from(i + 1);
        return ends ? std::size_t(shapebits::lowest(ends)) : std::min<std::size_t>(text.size(), 64);
    }
    // The next token from `end` on, or npos.
    std::size_t tokenAfter(std::size_t end) const
    {
        const std::uint64_t next = filled & shapebits::from(end);
        return next ? std::size_t(shapebits::lowest(next)) : std::string_view::npos;
    }
    bool startsWord(std::size_t i) const { return (shape.starts >> i) & 1; }
};

// What a line passed over whole does when its first word begins a
// recogniser's entry: the entry's level and name (raw bytes of the line).
struct QuietStart {
    std::uint64_t guarded = 0; // words that must not end the line: a continuation line would change them
    int level = 0;
    std::string_view name;
};

enum class Step : unsigned char {
    Take, // the token is the recogniser's, and it reads on
    Done, // the token is the recogniser's, and its statement has ended
    Leave, // the statement ended before the token, which is read as between statements
};

class Recogniser {
public:
    virtual ~Recogniser() = default;
    virtual std::vector<Keyword> keywords() const = 0;

    // A new program begins.
    virtual void reset() { }
    // The statement begins with the word of `k` (for Exec: the word after
    // EXEC), token `t`.
    virtual void begin(const SourceToken &t, const Keyword &k, Context &c) = 0;
    // The tokens after it. Inside an EXEC block every token up to END-EXEC
    // comes here, whatever the step.
    virtual Step token(const SourceToken &t, Context &c) = 0;
    // The end of an EXEC block (END-EXEC, or the end of the program), with
    // its text: from just after the kind word up to END-EXEC, columns 8 to
    // 72 of each line, lines joined by LF. The view lives during the call.
    virtual void execEnd(std::string_view /*text*/, Context & /*c*/) { }

    // Between the parts it reads: a line with no literal and no declared
    // keyword changes nothing but what the line's period ends. The driver
    // then passes over such lines whole.
    virtual bool quiet() const { return false; }
    // Made quiet again: the driver reads on from a state it remembered.
    virtual void resumeQuiet() { }
    // A line that begins a sentence with a SentenceStart keyword of this
    // recogniser, and holds no literal and no other keyword: whether it may
    // be passed over whole, and if so what it begins.
    virtual bool passOverStart(const ShapedLine & /*line*/, std::size_t /*first*/, std::string_view /*word*/,
                               QuietStart & /*out*/) const
    {
        return false;
    }
    // Such a line was passed over: the recogniser is quiet in what it began.
    virtual void passedOverStart(const QuietStart & /*start*/, Context & /*c*/) { }
};

// Every recogniser of the statement reading, in a new instance each.
std::vector<std::unique_ptr<Recogniser>> MakeRecognisers();

// The driver's own keyword, read wherever it stands.
inline constexpr std::string_view kCopyKeyword = "COPY";
// Every keyword the reading declares (the recognisers' and the driver's),
// as written in a source.
std::vector<std::string> DeclaredKeywords();

} // namespace cobol
} // namespace trellant
