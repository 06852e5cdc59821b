#pragma once
#include <QString>

namespace trellant {

// Copies a closed SQLite database file to `target` (made absolute against
// the current folder). The copy is written beside the target first and then
// renamed over it, so a failed copy leaves an existing file of that name as
// it was; the source's modification time is kept. A copy of the file onto
// itself is refused. While another process still has commits in the file's
// write-ahead log, the copy is taken through SQLite's backup, so it holds
// them. Throws Error naming the source and the target.
void CopyDatabaseFile(const QString &source, const QString &target);

} // namespace trellant
