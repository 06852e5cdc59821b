/*
 * Helpers that take a command from raw arguments to a ConnectionParams ready to open.
 * ParseCommand() sets the parse rules, parses and answers --help, so a command adds its own
 * options before the call and reads values only after it returned -1. ChooseDatabase() then tries
 * the --db value as a server URI, completed by ChoosePassword(), and otherwise turns it into a
 * file path through DatabaseFile(). Wrong usage comes back as an exit code or as a message for
 * UsageError(), while a database name that is a folder throws Error. The two streams and the quiet
 * flag are shared by the whole process, and nothing here locks them.
 */
#include "Command.h"

#include <QCoreApplication>
#include <QDir>

#include "common/DisplayText.h"
#include "common/Error.h"
#include "db/DataFolder.h"
#include "db/DatabaseUri.h"
#include "inventory/PathCodec.h"
#include "settings/SettingsError.h"
#include "settings/SettingsStore.h"

#include <QFileInfo>

namespace trellant::cli {

QTextStream &Out()
{
    // Built on the first call and shared by later ones. The stream has its own buffer, so code
    // that writes to standard output another way must flush it first, as WriteOut() does.
    static QTextStream s(stdout);
    return s;
}

void WriteOut(const QByteArray &bytes)
{
    QTextStream &out = Out();
    // The bytes go straight to the device beneath the stream, so text still buffered has to leave
    // first or it would come out after them. Going round the stream also keeps its text encoding
    // away from the bytes.
    out.flush();
    if (out.device())
        out.device()->write(bytes);
}

QTextStream &Err()
{
    static QTextStream s(stderr);
    return s;
}

namespace {
// ParseCommand() sets it after a successful parse, so a parse error is reported with the flag
// still off.
bool g_quiet = false;
}

bool Quiet()
{
    return g_quiet;
}

void SetQuiet(bool quiet)
{
    g_quiet = quiet;
}

QString ProgramUsage()
{
    QString usage = QStringLiteral("Usage: trellant-cli COMMAND [options]\n\nCommands:\n");
    // Nothing is put between the summaries, so each one has to end with its own line break.
    for (const Command &c : Commands())
        usage += QString::fromUtf8(c.summary);
    usage += QStringLiteral(
                 "\nRun 'trellant-cli COMMAND --help' for the options of a command,\n"
                 "'trellant-cli --version' for the version.\n") +
             QString::fromLatin1(kExitCodesUsage);
    return usage;
}

int UsageError(const QString &message, const QString &usage)
{
    // The message can quote an argument as it was typed, so it goes through DisplayText(). With an
    // empty message only the usage is printed.
    if (!message.isEmpty())
        Err() << "trellant-cli: " << DisplayText(message) << "\n";
    Err() << usage << kEndOfOptionsNote;
    Err().flush();
    return 2;
}

int ParseCommand(QCommandLineParser &parser, const QStringList &args, const QString &usage, int minPositional,
                 int maxPositional, const QString &argumentName)
{
    // The rules and the shared options must be in place before parse(), which would otherwise
    // report -h or --quiet as unknown.
    SetUpParser(parser);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    parser.addOption(help);
    const QCommandLineOption quiet(QStringLiteral("quiet"), QStringLiteral("Only warnings and errors."));
    parser.addOption(quiet);
    // parse() hands an error back, where process() would print it and end the program itself. It
    // skips the first entry of args, here the command's name.
    if (!parser.parse(args))
        return UsageError(ParseErrorText(parser, args, argumentName), usage);
    SetQuiet(parser.isSet(quiet));
    // Tested before the positional arguments are counted, so that --help works without them.
    if (parser.isSet(help)) {
        Out() << usage << kEndOfOptionsNote;
        Out().flush();
        return 0;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() < minPositional)
        return UsageError(QStringLiteral("missing %1").arg(argumentName), usage);
    // Positions count from 0, so at(maxPositional) is the first argument too many: with a maximum
    // of 1 and "a b c" the message names "b".
    if (positional.size() > maxPositional)
        return UsageError(QStringLiteral("unexpected argument \"%1\"").arg(positional.at(maxPositional)), usage);
    return -1;
}

int CheckFormat(const QString &value, const QStringList &allowed, const QString &usage)
{
    // The comparison is exact, so "CSV" does not pass for "csv".
    if (allowed.contains(value))
        return -1;
    return UsageError(QStringLiteral("unknown format \"%1\"").arg(value), usage);
}

QStringList Arguments(int argc, char *argv[])
{
#ifdef Q_OS_UNIX
    QStringList args;
    args.reserve(argc);
    for (int i = 0; i < argc; ++i)
        args << DecodePath(argv[i]);
    return args;
#else
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    // Qt keeps the arguments here, so the application object must exist before this call; the Unix
    // branch needs only argv.
    return QCoreApplication::arguments();
#endif
}

void SetUpParser(QCommandLineParser &parser)
{
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
}

QString ParseErrorText(const QCommandLineParser &parser, const QStringList &args, const QString &argumentName)
{
    // Other failures, such as an option without its value, have no unknown name and keep the
    // parser's own text.
    const QStringList unknown = parser.unknownOptionNames();
    if (unknown.isEmpty())
        return parser.errorText();
    // The parser keeps the name without its dashes; show what was typed.
    const QString &name = unknown.first();
    // Used as it stands when the loop below finds no match: one dash for a single letter, two for
    // a longer name.
    QString typed = (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    for (const QString &a : args.mid(1)) {
        if (a == QLatin1String("--"))
            break;
        // The value is cut off before comparing: "--foo=1" becomes "--foo", and without its dashes
        // "foo". A single-dash "-foo" matches the same name and is then quoted with its one dash.
        const QString bare = a.section(QLatin1Char('='), 0, 0);
        const qsizetype dashes = bare.startsWith(QLatin1String("--")) ? 2 : 1;
        if (bare.startsWith(QLatin1Char('-')) && QStringView(bare).mid(dashes) == name) {
            typed = bare;
            break;
        }
    }
    return QStringLiteral("unknown option %1; put -- before a %2 that begins with -").arg(typed, argumentName);
}

QString DatabaseFile(const QCommandLineParser &parser, const QCommandLineOption &dbOption, const QString &defaultFile)
{
    // An option given with an empty value does not fall back to the default; it stays empty and is
    // returned as such.
    const QString given = parser.isSet(dbOption) ? parser.value(dbOption) : defaultFile;
    if (given.isEmpty())
        return {};
    if (PathIsDirectory(given))
        throw Error(QStringLiteral("The database file %1 is a folder, not a file.").arg(given));
    // Not QFileInfo::absoluteFilePath: to Qt a leading ':' marks a resource,
    // an absolute path, and ":memory:" would reach the driver unchanged.
    if (!given.startsWith(QLatin1Char(':')) && QDir::isAbsolutePath(given))
        return given;
    // In the folder /home/u the value ":memory:" becomes "/home/u/:memory:", which is an ordinary
    // path.
    return QDir::currentPath() + QLatin1Char('/') + given;
}

QString WindowSettingsFile()
{
    // No separator is added, so this relies on the folder path ending in one.
    return DataFolderPath(QString::fromLatin1(kWindowProgramName)) + QString::fromLatin1(kWindowProgramName) + ".ini";
}

void ChoosePassword(ConnectionParams &params)
{
    static const char kVariable[] = "TRELLANT_DB_PASSWORD";
    // A variable that is set but empty counts too, and keeps the stored password from being used.
    if (qEnvironmentVariableIsSet(kVariable)) {
        params.password = qEnvironmentVariable(kVariable);
        return;
    }
    const QString ini = WindowSettingsFile();
    if (!QFileInfo(ini).isFile())
        return;
    try {
        SettingsStore store(ini);
        QString warning;
        const std::optional<ConnectionParams> stored = store.loadConnection(params.protocol, &warning);
        // Compared before the warning is looked at, so trouble with a stored password for some
        // other server is not reported here.
        if (!stored || stored->userName != params.userName || stored->hostName != params.hostName ||
            stored->database != params.database)
            return;
        if (!warning.isEmpty()) {
            Err() << "warning: " << DisplayText(warning) << "\n";
            return;
        }
        params.password = stored->password;
    } catch (const SettingsError &e) {
        Err() << "warning: " << DisplayText(e.message()) << "\n";
    }
}

DatabaseChoice ChooseDatabase(const QCommandLineParser &parser, const QCommandLineOption &dbOption,
                              const QString &defaultFile)
{
    DatabaseChoice choice;
    if (parser.isSet(dbOption)) {
        QString error;
        // A malformed URI stops with its error instead of being taken for an odd file name; only
        // NotUri goes on to the file branch below.
        switch (ParseDatabaseUri(parser.value(dbOption), choice.params, error)) {
        case UriParse::Ok: ChoosePassword(choice.params); return choice;
        case UriParse::Malformed: choice.usageError = error; return choice;
        case UriParse::NotUri: break;
        }
    }
    choice.params.protocol = Protocol::Sqlite;
    choice.params.database = DatabaseFile(parser, dbOption, defaultFile);
    if (choice.params.database.isEmpty())
        choice.usageError = kDbNeedsName;
    return choice;
}

QCommandLineOption StatementTimeoutOption()
{
    return QCommandLineOption(QStringLiteral("statement-timeout"), QStringLiteral("Seconds a statement may run."),
                              QStringLiteral("seconds"));
}

int StatementTimeoutSeconds(const QCommandLineParser &parser, const QCommandLineOption &option, int defaultSeconds,
                            QString &message)
{
    if (!parser.isSet(option))
        return defaultSeconds;
    bool ok = false;
    // 2000000 seconds are 2000000000 milliseconds, under the 2147483647 a 32-bit int holds.
    // Negative values are refused, which leaves -1 free to mean an error.
    const int seconds = parser.value(option).toInt(&ok);
    // Kept below what PostgreSQL takes in milliseconds.
    if (!ok || seconds < 0 || seconds > 2000000) {
        message = QStringLiteral("--statement-timeout needs a whole number of seconds (0: no limit), not \"%1\"")
                      .arg(parser.value(option));
        return -1;
    }
    return seconds;
}

QCommandLineOption BusyTimeoutOption()
{
    return QCommandLineOption(QStringLiteral("busy-timeout"),
                              QStringLiteral("Seconds to wait for another program's lock."), QStringLiteral("seconds"));
}

bool ApplyBusyTimeout(const QCommandLineParser &parser, const QCommandLineOption &option, ConnectionParams &params,
                      QString &message)
{
    // Without the option busyTimeoutMs keeps the value it came with.
    if (!parser.isSet(option))
        return true;
    bool ok = false;
    const double seconds = parser.value(option).toDouble(&ok);
    // Kept below what the driver takes in milliseconds as an int; NaN fails
    // both comparisons.
    if (!ok || !(seconds >= 0) || !(seconds <= 2000000)) {
        message = QStringLiteral("--busy-timeout needs a number of seconds from 0 up (0: fail at once), not \"%1\"")
                      .arg(parser.value(option));
        return false;
    }
    // Adding 0.5 before the cut rounds to the nearest millisecond: 1.2346 seconds give 1235.1 and
    // so 1235, while 0.0004 gives 0.9 and so 0.
    params.busyTimeoutMs = int(seconds * 1000 + 0.5);
    return true;
}

} // namespace trellant::cli
