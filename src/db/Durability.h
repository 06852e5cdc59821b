#pragma once
#include <QByteArray>
#include <QString>

namespace trellant {

// How a database file's commits reach the disk.
//
// A rebuild commits every 1,001 rows. With SQLite's rollback journal and
// full synchronisation each of those commits waits for about four flushes
// of the disk, which is most of a rebuild's time. A local file is therefore
// kept in write-ahead-log mode with normal synchronisation: a commit
// appends to the log without waiting for the disk, and the log is flushed
// only when it is copied back into the file. Whatever stops the program,
// the operating system or the power, the file opens afterwards and holds
// the commits up to some point in their order; since the rebuild record is
// committed as "started" before the old tables go and as "finished" after
// the last row, what a crash leaves reads either as the previous rebuild or
// as an unfinished one. Readers and the writer no longer wait for each
// other either.
//
// The log's index lives in memory shared between the processes that open
// the file, which a network file system does not provide to processes on
// different machines: a file on a network share keeps the rollback journal
// with full synchronisation, slower but sound there.
enum class Durability {
    LoggedLocal, // write-ahead log, normal synchronisation
    JournalShared, // rollback journal, full synchronisation
};

// Whether a file system of this type (as QStorageInfo::fileSystemType()
// names it: "nfs4", "cifs", "fuse.sshfs", ...) is reached over a network.
bool IsNetworkFileSystemType(const QByteArray &type);

// The durability for a database file at `path` (which may not exist yet):
// JournalShared when it is, or would be, on a network share.
Durability DurabilityFor(const QString &path);

} // namespace trellant
