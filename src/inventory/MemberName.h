#pragma once
#include <QString>

namespace trellant {

// The name stored for a file: the part after the last backslash, slash or
// colon, without its extension. A leading dot is not an extension, so a file
// named ".CBL" keeps its whole name. Letter case is kept.
QString MemberName(const QString &path);

} // namespace trellant
