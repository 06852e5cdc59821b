#pragma once
#include <QString>

#include <vector>

#include "rebuild/Pipeline.h"
#include "rebuild/SourceReading.h"

namespace trellant {

class RowWriter;

// What a kind's row writer has of the phase it writes in.
struct KindRows {
    RowWriter &rows;
    RebuildStats &stats;
    PipelineObserver &observer;
    RebuildPipeline &pipeline; // rowDone() after each row
    // A file that could not be read to the end, counted and told.
    void skipped(LineReader::Status status, const QString &path, const QString &error)
    {
        pipeline.skipped(observer, status, path, error);
    }
};

// Writes the rows of one file of a kind from its whole reading. A kind
// without one (nullptr) is only read where another kind names its files.
using SourceKindWriter = void (*)(KindRows &out, const QString &path, FileReading reading);

// A kind of source file, as the rebuild reads it and writes its rows. Its
// file-name patterns are in SourcePatterns::standard() under the same name.
struct SourceKind {
    QString name; // as SourcePatterns names it; linecounter.type and sourcefile.kind
    SourceKindReader reader;
    SourceKindWriter writer;
    PipelineObserver::Phase countPhase; // the line count of its files
    PipelineObserver::Phase rowPhase; // the rows of its files
    // When its rows are written: the kinds of a lower stage first. Its
    // files are read in that order too, so that the copybooks' texts are
    // there for the statement reading of the programs.
    int stage;
    // Said, a second before its rows, when not empty.
    QString statusBefore;
    // Said after its rows; empty: the elapsed time.
    QString statusAfter;
    // Its whole readings may wait taken by no one for as long as the
    // rebuild takes (their number is bounded by the estate); otherwise
    // they are bounded by ReadingLimits::scanHeld.
    bool readAllAhead;
    // Its files' lines are counted (linecounter). A kind that is not is
    // left out of the rebuild altogether while it has no files, so that
    // an estate without it is rebuilt as before.
    bool counted = true;
};

// The kinds a rebuild reads, in the order their lines are counted:
// SourceKinds(), declared in Pipeline.h.

} // namespace trellant
