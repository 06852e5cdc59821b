#pragma once
#include <QString>

#include <string>
#include <string_view>
#include <vector>

namespace trellant {

// One reference found on a source line.
struct LineRef {
    enum Kind { ExecSql, Copy, Call };
    Kind kind;
    std::string name; // upper-cased bytes of the line, quotation marks removed
    bool tooLong = false; // a CALL name of more than 20 bytes: no row, and the file stops here
};

// Longest subprogram name that fits cobolsubs.subroutine.
inline constexpr std::size_t kMaxSubroutineName = 20;

// Judges one line of fixed-format COBOL and appends what it references, in
// the order rows are written: EXEC SQL INCLUDE, then COPY, then CALL. Lines
// shorter than seven bytes, lines with "*" in column 7 and lines holding a
// skip word yield nothing. A statement whose name is empty before the
// quotation marks are removed yields nothing. Works on bytes: only a to z
// are upper-cased, and any byte sequence is safe.
void ScanLine(std::string_view line, std::vector<LineRef> &out);

// A stored name: valid UTF-8 as it is, anything else read as Latin-1, so
// no other byte is lost either way. A NUL byte becomes kNulInName (U+FFFD),
// which every backend stores.
inline constexpr char16_t kNulInName = 0xFFFD;
QString NameFromBytes(std::string_view bytes);

} // namespace trellant
