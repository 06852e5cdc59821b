#pragma once
#include <QString>

#include <string_view>

namespace trellant {

// One file's line statistics. Every line is exactly one of code, comment or
// blank, so total = code + comment + blank.
struct LineCounts {
    qint32 total = 0;
    qint32 code = 0;
    qint32 comment = 0;
    qint32 blank = 0;

    // Shorter than seven bytes: blank; "*" as seventh byte: comment; else code.
    void add(std::string_view line)
    {
        ++total;
        if (line.size() < 7)
            ++blank;
        else if (line[6] == '*')
            ++comment;
        else
            ++code;
    }
};

class LineReader;

// Counts the lines of one file. Returns false when no file is at `path`;
// throws Error when it cannot be read.
bool CountFileLines(LineReader &reader, const QString &path, LineCounts &counts);

} // namespace trellant
