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
    // An IPv6 address keeps its brackets, so that its colons are never
    // taken for the one before a port.
    params.hostName =
        url.host().contains(QLatin1Char(':')) ? QLatin1Char('[') + url.host() + QLatin1Char(']') : url.host();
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
        if (value.isEmpty() || value.contains(QLatin1Char(';')) || value.contains(QChar(0))) {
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
            options << ConnectOption(key, value);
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

bool SplitHostPort(const QString &text, HostAndPort &out, QString &error)
{
    out = HostAndPort {};
    QString portText;
    bool hasPort = false;
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close < 0) {
            error = QStringLiteral("\"%1\" has no closing bracket after its IPv6 address").arg(text);
            return false;
        }
        out.host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(QLatin1Char(':'))) {
                error = QStringLiteral("\"%1\" has \"%2\" after its IPv6 address, not \":port\"").arg(text, rest);
                return false;
            }
            hasPort = true;
            portText = rest.mid(1);
        }
    } else {
        const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
        // Two colons outside brackets: an IPv6 address, which has no room
        // for a port (write [address]:port for one). A socket folder is a
        // path and keeps the rule of its last colon.
        if (colon >= 0 && (text.startsWith(QLatin1Char('/')) || text.indexOf(QLatin1Char(':')) == colon)) {
            out.host = text.left(colon);
            hasPort = true;
            portText = text.mid(colon + 1);
        } else {
            out.host = text;
        }
    }
    if (hasPort) {
        bool ok = false;
        const int port = portText.toInt(&ok);
        if (!ok || port <= 0 || port > 65535) {
            error = QStringLiteral("\"%1\" is not a port number").arg(portText);
            return false;
        }
        out.port = port;
    }
    return true;
}

QString ConnectOption(const QString &name, const QString &value)
{
    QString quoted = value;
    quoted.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    quoted.replace(QLatin1Char('\''), QLatin1String("\\'"));
    return name + QLatin1String("='") + quoted + QLatin1Char('\'');
}

bool QuoteConnectOptions(const QString &options, QString &driverOptions, QString &error, QStringList *names)
{
    // libpq's rules for a connection string, with ';' as one more blank
    // between keywords (the driver turns it into one).
    const auto blank = [](QChar c) { return c.isSpace() || c == QLatin1Char(';'); };
    QStringList out;
    qsizetype i = 0;
    const qsizetype n = options.size();
    while (true) {
        while (i < n && blank(options.at(i)))
            ++i;
        if (i >= n)
            break;
        const qsizetype nameStart = i;
        while (i < n && !blank(options.at(i)) && options.at(i) != QLatin1Char('='))
            ++i;
        const QString name = options.mid(nameStart, i - nameStart);
        while (i < n && options.at(i).isSpace())
            ++i;
        bool keyword = !name.isEmpty();
        for (const QChar c : name)
            keyword = keyword && ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c == QLatin1Char('_'));
        if (!keyword || i >= n || options.at(i) != QLatin1Char('=')) {
            error = QStringLiteral("the connection option \"%1\" is not name=value").arg(name);
            return false;
        }
        ++i;
        while (i < n && options.at(i).isSpace())
            ++i;
        QString value;
        if (i < n && options.at(i) == QLatin1Char('\'')) {
            ++i;
            bool closed = false;
            while (i < n) {
                QChar c = options.at(i++);
                if (c == QLatin1Char('\\') && i < n) {
                    c = options.at(i++);
                } else if (c == QLatin1Char('\'')) {
                    closed = true;
                    break;
                }
                value += c;
            }
            if (!closed) {
                error = QStringLiteral("the value of the connection option \"%1\" has no closing quote").arg(name);
                return false;
            }
        } else {
            while (i < n && !blank(options.at(i))) {
                QChar c = options.at(i++);
                if (c == QLatin1Char('\\') && i < n)
                    c = options.at(i++);
                value += c;
            }
        }
        if (value.contains(QLatin1Char(';')) || value.contains(QChar(0))) {
            error = QStringLiteral(
                        "the value of the connection option \"%1\" holds a semicolon or a NUL, which the "
                        "PostgreSQL driver cannot pass on")
                        .arg(name);
            return false;
        }
        out << ConnectOption(name, value);
        if (names)
            *names << name;
    }
    driverOptions = out.join(QLatin1Char(' '));
    return true;
}

} // namespace trellant
