#pragma once
#include <QString>

#include "rebuild/SourceKinds.h"

namespace trellant {

// The readers and row writers of the estate around the programs: jobs
// (their steps and data sets, through their procedures and control-card
// members) and CICS definitions. Procedures and control cards are read
// where a job names them, so they have neither reader nor writer of their
// own.
FileReading ReadJob(ReadingContext &context, const QString &path, bool whole);
FileReading ReadDefinitions(ReadingContext &context, const QString &path, bool whole);
void WriteEstateRows(KindRows &out, const QString &path, FileReading reading);

} // namespace trellant
