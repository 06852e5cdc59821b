#include "db/DatabaseUri.h"

#include <QUrl>
#include <QUrlQuery>

namespace trellant {

UriParse ParseDatabaseUri(const QString &text, ConnectionParams &params, QString &error)
{
    const qsizetype schemeEnd = text.indexOf(QLatin1String("://"));
    if (schemeEnd <= 0)
        return UriParse::NotUri;
    const QString scheme = text.left(schemeEnd).toLower();
    Protocol protocol;
    if (scheme == QLatin1String("postgresql") || scheme == QLatin1String("postgres"))
        protocol = Protocol::Postgres;
    else if (scheme == QLatin1String("oracle"))
        protocol = Protocol::Oracle;
    else
        return UriParse::NotUri;

    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid()) {
        error = QStringLiteral("the database URI is malformed: %1").arg(url.errorString());
        return UriParse::Malformed;
    }
    if (!url.password().isEmpty()) {
        error = QStringLiteral("the database URI holds a password; give it in TRELLANT_DB_PASSWORD instead");
        return UriParse::Malformed;
    }
    QString database = url.path();
    if (database.startsWith(QLatin1Char('/')))
        database.remove(0, 1);
    if (database.isEmpty() || database.contains(QLatin1Char('/'))) {
        error = QStringLiteral("the database URI names no database: %1://USER@HOST[:PORT]/DATABASE").arg(scheme);
        return UriParse::Malformed;
    }

    params = ConnectionParams {};
    params.protocol = protocol;
    params.database = database;
    params.userName = url.userName();
    params.hostName = url.host();
    if (url.port() != -1)
        params.hostName += QLatin1Char(':') + QString::number(url.port());

    QStringList options;
    bool timeoutGiven = false;
    const QUrlQuery query(url);
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
        if (protocol != Protocol::Postgres) {
            error = QStringLiteral("the database URI has the option \"%1\"; %2 URIs take none").arg(key, scheme);
            return UriParse::Malformed;
        }
        if (value.isEmpty() || value.contains(QLatin1Char(';'))) {
            error = QStringLiteral("the option \"%1\" of the database URI has no usable value").arg(key);
            return UriParse::Malformed;
        }
        if (key == QLatin1String("port")) {
            bool ok = false;
            const int port = value.toInt(&ok);
            if (!ok || port <= 0 || port > 65535 || url.port() != -1) {
                error = QStringLiteral("the port in the database URI is not a port number, or given twice");
                return UriParse::Malformed;
            }
            params.hostName += QLatin1Char(':') + value;
        } else if (key == QLatin1String("host")) {
            if (!params.hostName.isEmpty() && !params.hostName.startsWith(QLatin1Char(':'))) {
                error = QStringLiteral("the database URI names the host twice");
                return UriParse::Malformed;
            }
            params.hostName = value + params.hostName; // a socket folder, with the port if one was given
        } else if (key == QLatin1String("sslmode") || key == QLatin1String("connect_timeout") ||
                   key == QLatin1String("application_name")) {
            if (key == QLatin1String("connect_timeout")) {
                bool ok = false;
                if (value.toInt(&ok) < 0 || !ok) {
                    error = QStringLiteral("connect_timeout in the database URI must be a number of seconds");
                    return UriParse::Malformed;
                }
                timeoutGiven = true;
            }
            options << key + QLatin1Char('=') + value;
        } else {
            error = QStringLiteral(
                        "the database URI has the unknown option \"%1\" (known: sslmode, connect_timeout, "
                        "application_name, host, port)")
                        .arg(key);
            return UriParse::Malformed;
        }
    }
    // A server that is down must give a clear error soon, not hang a job.
    if (protocol == Protocol::Postgres && !timeoutGiven)
        options << QStringLiteral("connect_timeout=%1").arg(kDefaultConnectTimeout);
    params.options = options.join(QLatin1Char(';'));
    return UriParse::Ok;
}

} // namespace trellant
