#pragma once
#include <QString>

namespace trellant {

// The kinds of database the cross-reference can live in. The values are the
// indices of the window's protocol list and what the settings file stores
// under Settings/Protocol, so they never change.
enum class Protocol { None = -1, Oracle = 0, Sqlite = 1, Postgres = 2 };

// The name the protocol list shows: "oracle", "sqlite-3", "postgresql";
// empty for None.
inline QString ProtocolName(Protocol p)
{
    switch (p) {
    case Protocol::Oracle: return QStringLiteral("oracle");
    case Protocol::Sqlite: return QStringLiteral("sqlite-3");
    case Protocol::Postgres: return QStringLiteral("postgresql");
    case Protocol::None: break;
    }
    return {};
}

// A list index or a stored number as a protocol; anything else is None.
inline Protocol ProtocolFromIndex(int index)
{
    switch (index) {
    case int(Protocol::Oracle): return Protocol::Oracle;
    case int(Protocol::Sqlite): return Protocol::Sqlite;
    case int(Protocol::Postgres): return Protocol::Postgres;
    default: return Protocol::None;
    }
}

// Where a connection goes: what the Settings page shows, the settings file
// keeps and the database connection is opened with.
struct ConnectionParams {
    Protocol protocol = Protocol::None;
    QString database; // the file for SQLite, the service for Oracle, the database for PostgreSQL
    QString hostName; // a server may carry ":PORT"; for PostgreSQL a folder is a Unix socket's
    QString userName;
    QString password;
    // Open for reading only: nothing is created or written (reports).
    bool readOnly = false;
    // Options passed to a server's driver as they are, "name=value;..."
    // (PostgreSQL: sslmode, connect_timeout, application_name).
    QString options = QString();
    // How long a statement on an SQLite file waits for another connection's
    // lock, in milliseconds; -1: the driver's default (5 s). Not kept in
    // the settings: the window always waits the default.
    int busyTimeoutMs = -1;

    friend bool operator==(const ConnectionParams &a, const ConnectionParams &b)
    {
        return a.protocol == b.protocol && a.database == b.database && a.hostName == b.hostName &&
               a.userName == b.userName && a.password == b.password && a.readOnly == b.readOnly &&
               a.options == b.options && a.busyTimeoutMs == b.busyTimeoutMs;
    }
    friend bool operator!=(const ConnectionParams &a, const ConnectionParams &b) { return !(a == b); }
};

} // namespace trellant
