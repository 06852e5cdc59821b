#pragma once
#include <QString>
#include <QStringList>

#include "common/Connection.h"

namespace trellant {

// A server database named on a command line:
//   postgresql://USER@HOST[:PORT]/DATABASE[?OPTIONS]   (also postgres://)
//   oracle://USER@HOST[:PORT]/SERVICE
// HOST may be an IPv6 address in brackets ([::1], [::1]:5433).
// OPTIONS are sslmode, connect_timeout and application_name, which pass to
// the driver, and host (a folder holding the server's Unix socket) and port,
// as name=value joined by '&'. A password never comes from here: a URI holding one is
// refused, so that it cannot end up in a shell's history or a process list.
enum class UriParse {
    NotUri, // no such scheme: the text is a file name
    Ok, // `params` is filled (without a password)
    Malformed, // `error` says what is wrong, naming the part at fault
};
UriParse ParseDatabaseUri(const QString &text, ConnectionParams &params, QString &error);

// Seconds a connect to a server may take when the URI does not say.
inline constexpr int kDefaultConnectTimeout = 10;

// The host field of a server connection: "host", "host:port", an IPv6
// address in brackets with or without ":port" ("[::1]", "[::1]:5433"), a
// bare IPv6 address (no port), or a folder holding a server's Unix socket
// (with ":port", which names the socket file). `port` stays -1 when none is
// given. False with `error` saying what is wrong.
struct HostAndPort {
    QString host;
    int port = -1;
};
bool SplitHostPort(const QString &text, HostAndPort &out, QString &error);

// "name='value'" as libpq reads a keyword of its connection string: the
// value in single quotes, a quote or backslash in it escaped with a
// backslash, so that no value can end early and add a keyword of its own.
QString ConnectOption(const QString &name, const QString &value);

// Connection options as ConnectionParams::options holds them, "name=value"
// separated by ';' or blanks, a value bare or single-quoted as libpq writes
// it. Gives them back with every value quoted (ConnectOption), in
// `driverOptions`, as Qt's PostgreSQL driver is to get them. False, with
// `error` naming the option, for a name that is not a keyword, a value
// without an end, or a value that the driver cannot pass on as it is (Qt
// turns every ';' into a blank; libpq's strings end at a NUL).
// `names`, when given, gets the names in their order.
bool QuoteConnectOptions(const QString &options, QString &driverOptions, QString &error, QStringList *names = nullptr);

} // namespace trellant
