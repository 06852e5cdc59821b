/*
 * Tallies a file's lines through the reader's callback; after an Unreadable result the counts may
 * cover only part.
 */
#include "analysis/LineCounter.h"

#include "analysis/LineReader.h"

namespace trellant {

LineReader::Status CountFileLines(LineReader &reader, const QString &path, LineCounts &counts)
{
    counts = LineCounts {};
    return reader.forEachLine(path, [&counts](std::string_view line) {
        counts.add(line);
        return true;
    });
}

} // namespace trellant
