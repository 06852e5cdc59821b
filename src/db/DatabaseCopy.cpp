#include "db/DatabaseCopy.h"

#include <QFile>
#include <QFileInfo>

#include "common/Error.h"

namespace trellant {

void CopyDatabaseFile(const QString &source, const QString &target)
{
    const QString dest = QFileInfo(target).absoluteFilePath();
    if (!QFileInfo(source).isFile())
        throw Error(QStringLiteral("Cannot copy the database: %1 does not exist.").arg(source));
    if (QFileInfo(source).canonicalFilePath() == QFileInfo(dest).canonicalFilePath())
        throw Error(QStringLiteral("Cannot copy the database %1 onto itself.").arg(source));
    const QString partial = dest + QStringLiteral(".partial");
    QFile::remove(partial);
    QFile in(source);
    if (!in.copy(partial))
        throw Error(QStringLiteral("Cannot copy %1 to %2: %3").arg(source, dest, in.errorString()));
    QFile::remove(dest);
    if (!QFile::rename(partial, dest)) {
        QFile::remove(partial);
        throw Error(QStringLiteral("Cannot copy %1 to %2: the target cannot be replaced.").arg(source, dest));
    }
    QFile out(dest);
    if (out.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        out.setFileTime(QFileInfo(source).lastModified(), QFileDevice::FileModificationTime);
}

} // namespace trellant
