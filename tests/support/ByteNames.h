#pragma once
// Files whose names are bytes that need not be UTF-8. Qt's own file
// functions cannot name them (QFile::encodeName is lossy), so these go
// straight to the system; QTemporaryDir cannot remove them either.
#include <QByteArray>

namespace testsupport {

#ifdef Q_OS_UNIX
[[nodiscard]] bool writeBytes(const QByteArray &path, const QByteArray &content);

// Removes a tree whatever its names hold; links are removed, not followed.
void removeTree(const QByteArray &path);
#endif

} // namespace testsupport
