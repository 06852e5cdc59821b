#include "db/DatabaseCopy.h"

#include <QFile>
#include <QFileInfo>

#include "common/Error.h"

#include <sqlite3.h>

namespace trellant {

namespace {

// Copies through SQLite's own backup: the file's last commits may still be
// in its write-ahead log (another process has it open), and a copy of the
// file's bytes alone would miss them or catch a page half written back.
void copyThroughSqlite(const QString &source, const QString &partial, const QString &dest)
{
    sqlite3 *from = nullptr, *to = nullptr;
    QString error;
    const QByteArray src = source.toUtf8(), part = partial.toUtf8();
    if (sqlite3_open_v2(src.constData(), &from, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        error = QString::fromUtf8(sqlite3_errmsg(from));
    } else if (sqlite3_open_v2(part.constData(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
               SQLITE_OK) {
        error = QString::fromUtf8(sqlite3_errmsg(to));
    } else {
        sqlite3_busy_timeout(from, 5000);
        sqlite3_backup *backup = sqlite3_backup_init(to, "main", from, "main");
        if (!backup) {
            error = QString::fromUtf8(sqlite3_errmsg(to));
        } else {
            const int rc = sqlite3_backup_step(backup, -1);
            sqlite3_backup_finish(backup);
            if (rc != SQLITE_DONE)
                error = QString::fromUtf8(sqlite3_errstr(rc));
        }
    }
    sqlite3_close(to);
    sqlite3_close(from);
    if (!error.isEmpty()) {
        QFile::remove(partial);
        throw Error(QStringLiteral("Cannot copy %1 to %2: %3").arg(source, dest, error));
    }
}

} // namespace

void CopyDatabaseFile(const QString &source, const QString &target)
{
    const QString dest = QFileInfo(target).absoluteFilePath();
    if (!QFileInfo(source).isFile())
        throw Error(QStringLiteral("Cannot copy the database: %1 does not exist.").arg(source));
    if (QFileInfo(source).canonicalFilePath() == QFileInfo(dest).canonicalFilePath())
        throw Error(QStringLiteral("Cannot copy the database %1 onto itself.").arg(source));
    const QString partial = dest + QStringLiteral(".partial");
    QFile::remove(partial);
    if (QFileInfo(source + QStringLiteral("-wal")).size() > 0) {
        copyThroughSqlite(source, partial, dest);
    } else {
        QFile in(source);
        if (!in.copy(partial))
            throw Error(QStringLiteral("Cannot copy %1 to %2: %3").arg(source, dest, in.errorString()));
    }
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
