// How a server connection is named and handed to the driver: the host
// field with IPv6 addresses and ports, and URI options whose values reach
// the server as values, whatever they hold, never as keywords of their own.
#include <QtTest>

#include <QUrl>

#include "common/Connection.h"
#include "db/Database.h"
#include "db/DatabaseUri.h"

#ifdef TRELLANT_HAVE_LIBPQ
#include <libpq-fe.h>
#endif

using namespace trellant;

// Runs table-driven checks on the steps between what a user types and what the PostgreSQL driver
// is given. Each test slot takes its rows from the slot of the same name ending in _data, and Qt
// Test calls it once per row with a fresh set of local values, so no state passes between rows.
// URIs go through ParseDatabaseUri into a ConnectionParams, from which SplitHostPort takes the
// host field and PostgresConnectOptions builds the option text. Both successes and refusals are
// checked, and a refusal must come with an error text.
class TestConnection : public QObject {
    Q_OBJECT
private slots:
    void hostAndPort_data();
    void hostAndPort();
    void hostileOptionValues_data();
    void hostileOptionValues();
    void unrepresentableOptions_data();
    void unrepresentableOptions();
};

void TestConnection::hostAndPort_data()
{
    // A URI (through the parser and then the host field's split) or a host
    // field as the window's Settings page has it.
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("host"); // empty with port -2: refused
    // -1 stands for no port given, which is a success; -2 is the test's own mark for a field that
    // must be refused.
    QTest::addColumn<int>("port");
    QTest::newRow("URI, IPv6 without a port") << "postgresql://u@[::1]/db"
                                              << "::1" << -1;
    QTest::newRow("URI, IPv6 with a port") << "postgresql://u@[::1]:5433/db"
                                           << "::1" << 5433;
    QTest::newRow("URI, long IPv6") << "postgresql://u@[2001:db8::17]/db"
                                    << "2001:db8::17" << -1;
    // The port option has to end up in the host field, since the test reads the port from there
    // alone: the split must give 6000.
    QTest::newRow("URI, IPv6, port as an option") << "postgresql://u@[::1]/db?port=6000"
                                                  << "::1" << 6000;
    QTest::newRow("URI, name and port") << "postgresql://u@db.example:5432/db"
                                        << "db.example" << 5432;
    QTest::newRow("URI, name") << "postgres://u@db.example/db"
                               << "db.example" << -1;
    QTest::newRow("field, IPv6 in brackets") << "[::1]"
                                             << "::1" << -1;
    QTest::newRow("field, IPv6 in brackets with a port") << "[fe80::1]:5433"
                                                         << "fe80::1" << 5433;
    // The last colon must not be taken for a port separator here, or "::1" would become a host
    // with port 1.
    QTest::newRow("field, bare IPv6") << "::1"
                                      << "::1" << -1;
    QTest::newRow("field, name and port") << "server:5432"
                                          << "server" << 5432;
    // Only the last colon separates the port, so a colon inside the folder name stays in the host.
    QTest::newRow("field, socket folder with a port") << "/run/post:gres:5433"
                                                      << "/run/post:gres" << 5433;
    QTest::newRow("field, no closing bracket") << "[::1:5433"
                                               << "" << -2;
    QTest::newRow("field, text after the bracket") << "[::1]x"
                                                   << "" << -2;
    QTest::newRow("field, port not a number") << "server:x"
                                              << "" << -2;
    // 70000 is above 65535, the highest TCP port.
    QTest::newRow("field, port too large") << "[::1]:70000"
                                           << "" << -2;
}

void TestConnection::hostAndPort()
{
    QFETCH(QString, given);
    QFETCH(QString, host);
    QFETCH(int, port);
    QString field = given;
    QString error;
    // Rows holding "://" are parsed as URIs first; the others go to the split as they stand.
    if (given.contains(QLatin1String("://"))) {
        ConnectionParams params;
        QCOMPARE(ParseDatabaseUri(given, params, error), UriParse::Ok);
        field = params.hostName;
    }
    HostAndPort split;
    const bool ok = SplitHostPort(field, split, error);
    // This covers both directions: a row marked -2 that is accepted fails, and so does a valid row
    // that is refused.
    QCOMPARE(ok, port != -2);
    if (!ok) {
        QVERIFY(!error.isEmpty());
        return;
    }
    QCOMPARE(split.host, host);
    QCOMPARE(split.port, port);
}

void TestConnection::hostileOptionValues_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("a blank and a keyword") << "nightly port=55601";
    // Put between quotes without escaping, this would read 'x' port='55601', a finished value
    // followed by a second keyword.
    QTest::newRow("a quote that ends the value") << "x' port='55601";
    // Escaping the quote but not the backslash would give x\\' here: an escaped backslash, then a
    // quote that ends the value early.
    QTest::newRow("an escaped quote") << "x\\' port=55601";
    // Left unescaped, the last backslash would escape the closing quote and the value would run on
    // into the next option.
    QTest::newRow("a backslash at the end") << "x\\";
    QTest::newRow("a lone quote") << "'";
    QTest::newRow("a tab and a newline") << "x\tport=1\nhost=evil";
    QTest::newRow("an equals sign") << "=options=-csearch_path=pg_temp";
    QTest::newRow("the server options") << "a options=-csearch_path=pg_temp";
    QTest::newRow("quotes and backslashes") << "\\\\'\\''";
    QTest::newRow("not ASCII") << "nächtlich \u00A0port=1";
}

// The connection string Qt's driver hands libpq is its own keywords and
// then the options with every ';' made a blank; libpq's own parser must
// find in it exactly the keywords given, each with its value.
void TestConnection::hostileOptionValues()
{
    QFETCH(QString, value);
    // Percent-encoding keeps a blank, '=' or quote in the value from being read as URI syntax.
    // sslmode comes after the value, so a value that swallows what follows it is noticed too.
    const QString uri = QStringLiteral("postgresql://u@db.example/xref?application_name=%1&sslmode=disable")
                            .arg(QString::fromLatin1(QUrl::toPercentEncoding(value)));
    ConnectionParams params;
    QString error;
    QCOMPARE(ParseDatabaseUri(uri, params, error), UriParse::Ok);
    QString options;
    QVERIFY2(PostgresConnectOptions(params, options, error), qPrintable(error));
    QVERIFY(!options.contains(QLatin1Char(';')));
#ifdef TRELLANT_HAVE_LIBPQ
    // The options come last because libpq lets a later keyword replace an earlier one: a host=evil
    // that got out of its value would override db.example and fail the host check below.
    const QByteArray conninfo = (QStringLiteral("host='db.example' dbname='xref' ") + options).toUtf8();
    char *parseError = nullptr;
    PQconninfoOption *parsed = PQconninfoParse(conninfo.constData(), &parseError);
    QVERIFY2(parsed, parseError);
    QMap<QString, QString> given;
    // The array ends at an entry with a null keyword. libpq lists every keyword it knows and
    // leaves val null for those the string doesn't set, so only the ones really given go into the
    // map.
    for (PQconninfoOption *o = parsed; o->keyword; ++o) {
        if (o->val)
            given.insert(QString::fromUtf8(o->keyword), QString::fromUtf8(o->val));
    }
    // Freed before the comparisons, because a failing QCOMPARE or QVERIFY2 returns from the
    // function at once. The map holds its own copies.
    PQconninfoFree(parsed);
    QCOMPARE(given.value(QStringLiteral("application_name")), value);
    QVERIFY2(!given.contains(QStringLiteral("port")), qPrintable(options));
    QVERIFY2(!given.contains(QStringLiteral("options")), qPrintable(options));
    QCOMPARE(given.value(QStringLiteral("host")), QStringLiteral("db.example"));
    QCOMPARE(given.value(QStringLiteral("sslmode")), QStringLiteral("disable"));
#else
    QSKIP("libpq's header is not installed: the server test checks the same");
#endif
}

void TestConnection::unrepresentableOptions_data()
{
    QTest::addColumn<QString>("options"); // as ConnectionParams::options holds them
    // The keyword the error must name in double quotes.
    QTest::addColumn<QString>("named");
    QTest::newRow("semicolon in a quoted value") << "application_name='a;b'"
                                                 << "application_name";
    // Joined from pieces because a plain C string would end at the NUL.
    QTest::newRow("NUL in a value") << QStringLiteral("sslmode='a") + QChar(0) + QStringLiteral("'") << "sslmode";
    // The first option is well formed, so the error must name the second one, where the quote is
    // left open.
    QTest::newRow("no closing quote") << "connect_timeout=5;application_name='x"
                                      << "application_name";
    QTest::newRow("no value") << "connect_timeout"
                              << "connect_timeout";
    QTest::newRow("not a keyword") << "Port=1"
                                   << "Port";
}

void TestConnection::unrepresentableOptions()
{
    QFETCH(QString, options);
    QFETCH(QString, named);
    ConnectionParams params;
    // No URI is parsed for these rows, so the protocol and options are set by hand and reach
    // PostgresConnectOptions unchecked.
    params.protocol = Protocol::Postgres;
    params.options = options;
    QString quoted, error;
    QVERIFY(!PostgresConnectOptions(params, quoted, error));
    QVERIFY2(error.contains(QLatin1Char('"') + named + QLatin1Char('"')), qPrintable(error));

    // Through a URI a semicolon or a NUL never gets this far.
    const QString uri = QStringLiteral("postgresql://u@h/db?application_name=a%3Bb");
    // %3B decodes to ';', so the parser has to look at the decoded value to refuse it.
    QCOMPARE(ParseDatabaseUri(uri, params, error), UriParse::Malformed);
    QVERIFY2(error.contains(QStringLiteral("\"application_name\"")), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
