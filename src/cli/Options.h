#pragma once
// What the commands of trellant-cli share in reading their arguments.
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

namespace trellant::cli {

inline const QString kDbNeedsName = QStringLiteral("--db needs a file name");

// Closes every usage text.
inline const QString kEndOfOptionsNote =
    QStringLiteral("\n\"--\" ends the options: an argument after it is taken as it is, even one that\n"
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

} // namespace trellant::cli
