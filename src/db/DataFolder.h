#pragma once
#include <QString>

namespace trellant {

// The executable name whose data folder the window and the command line share.
inline constexpr const char *kWindowProgramName = "trellant";

// The per-user folder of a program, ending in a separator: the value of
// LOCALAPPDATA followed by the program's base name where that variable is
// set (on any platform), the platform's per-user application-data folder
// followed by the base name otherwise.
QString DataFolderPath(const QString &programBaseName);

// The database file inside the data folder.
QString DatabaseFilePath(const QString &programBaseName);

} // namespace trellant
