#include "db/Durability.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace trellant {

bool IsNetworkFileSystemType(const QByteArray &type)
{
    const QByteArray t = type.toLower();
    // FUSE file systems are mostly remote (sshfs, s3fs, rclone, gcsfuse);
    // the few local ones lose nothing but speed here.
    static const char *const remote[] = {"nfs",   "nfs4",     "cifs",   "smb",    "smb2",   "smb3",      "smbfs",
                                         "ncpfs", "afs",      "coda",   "9p",     "ceph",   "glusterfs", "lustre",
                                         "gfs",   "gfs2",     "ocfs2",  "davfs",  "webdav", "afpfs",     "beegfs",
                                         "gpfs",  "orangefs", "vboxsf", "prl_fs", "fuse",   "fuseblk"};
    for (const char *name : remote) {
        if (t == name)
            return true;
    }
    return t.startsWith("fuse.") || t.startsWith("nfs");
}

Durability DurabilityFor(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // A UNC path names a share whatever the platform shows of it.
    if (absolute.startsWith(QLatin1String("//")) || absolute.startsWith(QLatin1String("\\\\")))
        return Durability::JournalShared;
#ifdef Q_OS_WIN
    const QString root = QDir::toNativeSeparators(absolute.left(3));
    if (GetDriveTypeW(reinterpret_cast<const wchar_t *>(root.utf16())) == DRIVE_REMOTE)
        return Durability::JournalShared;
#endif
    // The file may not exist yet: its folder tells.
    const QFileInfo file(absolute);
    const QStorageInfo storage(file.exists() ? absolute : file.absolutePath());
    if (storage.isValid() && IsNetworkFileSystemType(storage.fileSystemType()))
        return Durability::JournalShared;
    return Durability::LoggedLocal;
}

} // namespace trellant
