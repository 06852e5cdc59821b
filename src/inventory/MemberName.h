#pragma once
#include <QString>

namespace trellant {

// The name stored for a file: the part after the last separator of the
// platform ('/' on Unix; '\\', '/' and ':' on Windows, where "LIB:X.CBL" is a
// drive or stream prefix), without its extension. On Unix a colon or a
// backslash is part of a file name. A leading dot is not an extension, so a
// file named ".CBL" keeps its whole name. Letter case is kept. Bytes of the
// name that are not UTF-8 (see PathCodec.h) are read as Latin-1, as for
// names read from source lines.
QString MemberName(const QString &path);

} // namespace trellant
