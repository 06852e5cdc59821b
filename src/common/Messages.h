#pragma once
// Texts the window and the command line both say, kept in one place so the
// two never drift apart.
#include <QString>

#include "common/Installation.h"

namespace trellant::messages {

// A listed file that has gone since the search.
inline QString fileNotFound(const QString &path)
{
    return QStringLiteral("File: ") + path + QStringLiteral(" not found");
}

// A listed file that is there but cannot be read; `reason` names it.
inline QString fileSkipped(const QString &reason)
{
    return reason + QStringLiteral(". The file was skipped.");
}

inline const QString kSubroutineTooLong = QStringLiteral("Subroutine name is too long!");

inline QString sendProgramTo()
{
    return QStringLiteral("Please send program to ") + supportAddress();
}

inline const QString kStartDirEmpty = QStringLiteral("StartDir cannot be empty!");
inline const QString kProgramsFound = QStringLiteral("Programs found: ");
inline const QString kCopybooksFound = QStringLiteral("Copybooks found: ");
// The count of any kind of source, by its title: "Jobs found: ".
inline QString kindFound(const QString &title)
{
    return title + QStringLiteral(" found: ");
}

} // namespace trellant::messages
