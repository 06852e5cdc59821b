#pragma once
// The words of COBOL the recognisers and the driver test tokens against,
// and small helpers on words: all on bytes, upper case as tokens carry it
// unless said otherwise.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "analysis/cobol/SourceTokenizer.h"

namespace trellant {
namespace cobol {

// Words that end the list of receivers of a MOVE or SET, and that are not
// the target of a CALL: the verbs, the words that begin the branches of a
// conditional statement, and the phrases a CALL goes on with.
inline constexpr std::array<std::string_view, 74> kNotAName {
    "ACCEPT",   "ADD",       "ALLOCATE", "ALTER",     "AT",     "BY",       "CALL",       "CANCEL",   "CLOSE",
    "COMMIT",   "COMPUTE",   "CONTINUE", "COPY",      "DELETE", "DISPLAY",  "DIVIDE",     "ELSE",     "END",
    "ENTRY",    "ERROR",     "EVALUATE", "EXCEPTION", "EXEC",   "EXECUTE",  "EXIT",       "FALSE",    "FREE",
    "GENERATE", "GIVING",    "GO",       "GOBACK",    "IF",     "IN",       "INITIALIZE", "INITIATE", "INSPECT",
    "INVALID",  "INVOKE",    "JSON",     "MERGE",     "MOVE",   "MULTIPLY", "NEXT",       "NOT",      "OF",
    "ON",       "OPEN",      "OVERFLOW", "PERFORM",   "PURGE",  "READ",     "READY",      "RELEASE",  "RESET",
    "RETURN",   "RETURNING", "REWRITE",  "ROLLBACK",  "SEARCH", "SET",      "SIZE",       "SORT",     "START",
    "STOP",     "STRING",    "SUBTRACT", "TERMINATE", "THEN",   "TO",       "TRUE",       "UNSTRING", "USING",
    "WHEN",     "WRITE"};

// Words that may stand where a data entry's name is left out.
inline constexpr std::array<std::string_view, 20> kClauseWords {"BINARY",        "BLANK",     "COMP",     "COMP-1",
                                                                "COMP-2",        "COMP-3",    "COMP-4",   "COMP-5",
                                                                "COMPUTATIONAL", "DISPLAY",   "EXTERNAL", "GLOBAL",
                                                                "JUST",          "JUSTIFIED", "OCCURS",   "PIC",
                                                                "PICTURE",       "REDEFINES", "SIGN",     "USAGE"};

template <std::size_t N>
constexpr bool isSorted(const std::array<std::string_view, N> &words)
{
    for (std::size_t i = 1; i < N; ++i) {
        if (!(words[i - 1] < words[i]))
            return false;
    }
    return true;
}
static_assert(isSorted(kNotAName) && isSorted(kClauseWords), "the word lists are searched by halves");

template <std::size_t N>
bool isOneOf(const std::array<std::string_view, N> &sorted, std::string_view word)
{
    return std::binary_search(sorted.begin(), sorted.end(), word);
}

inline bool isNotAName(std::string_view word)
{
    if (word.size() > 4 && word.substr(0, 4) == "END-")
        return true;
    return isOneOf(kNotAName, word);
}

inline bool isWord(const SourceToken &t, std::string_view text)
{
    return t.kind == SourceToken::Kind::Word && t.text == text;
}

// 01 to 49, 66, 77 and 88, written with one or two digits; 0 for any
// other word.
inline int levelNumber(std::string_view word)
{
    if (word.empty() || word.size() > 2)
        return 0;
    int n = 0;
    for (char c : word) {
        if (c < '0' || c > '9')
            return 0;
        n = n * 10 + (c - '0');
    }
    return (n >= 1 && n <= 49) || n == 66 || n == 77 || n == 88 ? n : 0;
}

// A name from a literal or a word: trimmed, upper case.
std::string nameText(std::string_view text);

// The pseudo-text delimiters `==` in a word, which may stand alone or
// around text (`==:TAG:==`).
int pseudoDelimiters(std::string_view word);

// Case-insensitive equality of source bytes with an upper-case word.
inline bool sameWord(std::string_view text, std::string_view upperWord)
{
    if (text.size() != upperWord.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
        if (c != upperWord[i])
            return false;
    }
    return true;
}

template <std::size_t N>
bool isOneOfNoCase(const std::array<std::string_view, N> &words, std::string_view w)
{
    return std::any_of(words.begin(), words.end(), [w](std::string_view k) { return sameWord(w, k); });
}

// Whether END-EXEC stands in the bytes, in any case.
bool containsEndExec(std::string_view text);

} // namespace cobol
} // namespace trellant
