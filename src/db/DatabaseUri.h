#pragma once
#include <QString>

#include "common/Connection.h"

namespace trellant {

// A server database named on a command line:
//   postgresql://USER@HOST[:PORT]/DATABASE[?OPTIONS]   (also postgres://)
//   oracle://USER@HOST[:PORT]/SERVICE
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

} // namespace trellant
