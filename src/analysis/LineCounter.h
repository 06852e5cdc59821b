#pragma once
#include <QString>

#include <string_view>

#include "analysis/LineReader.h"

namespace trellant {

// One file's line statistics. Every line is exactly one of code, comment or
// blank, so total = code + comment + blank. 64-bit: a generated file can
// hold more lines than a 32-bit count takes.
struct LineCounts {
    qint64 total = 0;
    qint64 code = 0;
    qint64 comment = 0;
    qint64 blank = 0;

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

// Counts the lines of one file. NotFound when no file is at `path`,
// Unreadable (reason in reader.error()) when it cannot be read.
LineReader::Status CountFileLines(LineReader &reader, const QString &path, LineCounts &counts);

} // namespace trellant
