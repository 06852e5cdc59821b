#pragma once
// What the commands of trellant-cli share: the two streams, the usage error,
// the parse rules and the options every command reads the same way.
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include "common/Connection.h"

#include <optional>
#include <vector>

#include "inventory/SourcePatterns.h"

namespace trellant {
struct SourceLists;
}

namespace trellant::cli {

// Results go to standard output; status texts, warnings and errors to
// standard error.
QTextStream &Out();
QTextStream &Err();
// Writes `bytes` to standard output as they are, after what Out() holds.
void WriteOut(const QByteArray &bytes);

// --quiet, which every command takes: a nightly job's log should hold what
// went wrong, not the counts and "N rows selected" of every run. Status
// texts are left out then; warnings and errors still go to Err().
bool Quiet();
void SetQuiet(bool quiet);
inline constexpr char kQuietUsage[] = "  --quiet                    only warnings and errors on standard error\n";

// A command: its name as typed, its usage text, and how it runs.
struct Command {
    const char *name;
    const char *summary; // the line of the program's usage
    int (*run)(const QStringList &args); // args[0] is the command's name
};

// Every command, in the order the usage lists them.
const QList<Command> &Commands();

// The program's usage, listing every command.
QString ProgramUsage();

// Prints `message` (if any) and the usage to standard error; returns 2.
int UsageError(const QString &message, const QString &usage);

// Adds -h/--help and --quiet, parses `args` and checks the number of positional
// arguments. Returns -1 to go on, or the exit code (0 after --help, 2 for a
// usage error). `argumentName` names the positional argument in the advice
// for a value that begins with a dash.
int ParseCommand(QCommandLineParser &parser, const QStringList &args, const QString &usage, int minPositional,
                 int maxPositional, const QString &argumentName);

// Requires `value` to be one of `allowed`; otherwise a usage error (returns 2).
int CheckFormat(const QString &value, const QStringList &allowed, const QString &usage);

inline const QString kDbNeedsName = QStringLiteral("--db needs a file name");

// Closes every usage text.
inline const QString kEndOfOptionsNote = QStringLiteral(
    "\n\"--\" ends the options: an argument after it is taken as it is, even one that\n"
    "begins with -, e.g. trellant-cli report callers-of -- -NAME\n");

// The arguments as the program got them. On Unix they are bytes, decoded
// as file names are (PathCodec.h), so a START_DIR or --db that is not UTF-8
// still names the right folder or file.
QStringList Arguments(int argc, char *argv[]);

// The parse rules every command uses: options may follow the positional
// arguments, and "-word" is the long option "word", not the letters w, o,
// r, d ("--" ends the options, as usual).
void SetUpParser(QCommandLineParser &parser);

// The message for a failed parse. An unknown option is named as it was
// typed, with how to pass `argumentName` when it begins with a dash.
QString ParseErrorText(const QCommandLineParser &parser, const QStringList &args, const QString &argumentName);

// The database file --db names (or `defaultFile`), as an absolute path: the
// value is always a file name, so ":memory:" or "file:x?mode=memory" is a
// file of that name in the current folder, never an SQLite special name.
// Returns an empty string when --db was given an empty value (a usage
// error for the caller) and throws Error when the name is a folder.
QString DatabaseFile(const QCommandLineParser &parser, const QCommandLineOption &dbOption, const QString &defaultFile);

// The password of a server connection: TRELLANT_DB_PASSWORD when it is set
// (never the command line, never printed), else the password the window
// stored for that protocol when the window's settings name the same user,
// host (with the same port) and database, so that a password saved for one
// server is never sent to another. A stored password that cannot be
// recovered, or a settings file that cannot be read, gives a warning on
// standard error and no password.
void ChoosePassword(ConnectionParams &params);

// The window's settings file, which the command line reads for a stored
// password and the [Sources] patterns.
QString WindowSettingsFile();

// The database --db names: a server URI (DatabaseUri.h), with the password
// ChoosePassword() finds, or else a file as DatabaseFile() reads it.
// `usageError` is set for an empty value or a malformed URI (exit 2).
struct DatabaseChoice {
    ConnectionParams params;
    QString usageError;
    bool isFile() const { return params.protocol == Protocol::Sqlite; }
};
DatabaseChoice ChooseDatabase(const QCommandLineParser &parser, const QCommandLineOption &dbOption,
                              const QString &defaultFile);

// The search passes over a folder it cannot read; a script's log must say
// which, since its files are then missing from the cross-reference.
void WarnUnreadableFolders(const SourceLists &lists);

// --programs PATTERNS, --copybooks, --jobs, --procedures, --control-cards,
// --definitions: one option for each kind of SettableSourceKinds(), in that
// order.
std::vector<QCommandLineOption> SourcePatternOptions();
// Their lines in a usage, the explanations indented by `indent` blanks.
QString SourcePatternUsage(int indent);
// The patterns of this run's search: each kind's option where it is given,
// else the [Sources] key of the window's settings file, else the standard
// patterns. Returns nullopt after a usage error (an option's value that is
// not a list of patterns), which `usageError` then holds naming the
// option; throws Error naming the file and the key for a bad settings value.
std::optional<SourcePatterns> ChooseSourcePatterns(const QCommandLineParser &parser,
                                                   const std::vector<QCommandLineOption> &options, QString &usageError);

// A start directory that is not there would give empty lists, and a rebuild
// from them would empty the database: in a script that is a typo to report,
// not a result. Throws Error naming it.
void RequireDirectory(const QString &startDir);

// --statement-timeout SECONDS: how long a server may run one statement
// before it cancels it (0: no limit).
inline constexpr int kRebuildStatementTimeout = 600;
inline constexpr int kReportStatementTimeout = 60;
QCommandLineOption StatementTimeoutOption();
// The seconds the option gives, or `defaultSeconds`; -1 after a usage
// error (a value that is not a whole number of seconds), which `message`
// then holds.
int StatementTimeoutSeconds(const QCommandLineParser &parser, const QCommandLineOption &option, int defaultSeconds,
                            QString &message);

// --busy-timeout SECONDS: how long a statement on an SQLite file waits
// for another program's lock before it fails. Unset: the driver's own wait.
QCommandLineOption BusyTimeoutOption();
// Sets params.busyTimeoutMs from the option. False after a usage error (a
// value that is not a number of seconds from 0 up), which `message` holds.
bool ApplyBusyTimeout(const QCommandLineParser &parser, const QCommandLineOption &option, ConnectionParams &params,
                      QString &message);

// The exit codes: 0 done (also an empty answer), 1 the run failed, 2 a
// usage error, 3 a report was asked about a name the database knows nowhere.
inline constexpr int kExitUnknownName = 3;
inline constexpr char kExitCodesUsage[] =
    "\nExit status: 0 done (also when a report has no rows), 1 failed, 2 usage\n"
    "error, 3 the NAME a report asks about is in no table of the database.\n";

// The commands.
int RunSearch(const QStringList &args);
int RunRebuild(const QStringList &args);
int RunReport(const QStringList &args);

} // namespace trellant::cli
