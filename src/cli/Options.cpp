/*
 * Turns the raw command line into values the commands can use. Arguments() makes the list,
 * SetUpParser() has to run before that list is parsed, and ParseErrorText() explains a parse that
 * failed. DatabaseFile() reads the parser after a successful parse. No state is kept between the
 * calls.
 */
#include "Options.h"

#include <QCoreApplication>
#include <QDir>

#include "common/Error.h"
#include "inventory/PathCodec.h"

namespace trellant::cli {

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
    const QStringList unknown = parser.unknownOptionNames();
    // No unknown option means the parse failed for another reason, such as a missing value, and
    // the parser's own text says which.
    if (unknown.isEmpty())
        return parser.errorText();
    // The parser keeps the name without its dashes; show what was typed.
    const QString &name = unknown.first();
    QString typed = (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    // Skips the first entry, the command's name, and stops at "--", since what follows it cannot
    // be the unknown option.
    for (const QString &a : args.mid(1)) {
        if (a == QLatin1String("--"))
            break;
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
    const QString given = parser.isSet(dbOption) ? parser.value(dbOption) : defaultFile;
    if (given.isEmpty())
        return {};
    if (PathIsDirectory(given))
        throw Error(QStringLiteral("The database file %1 is a folder, not a file.").arg(given));
    // Not QFileInfo::absoluteFilePath: to Qt a leading ':' marks a resource,
    // an absolute path, and ":memory:" would reach the driver unchanged.
    if (!given.startsWith(QLatin1Char(':')) && QDir::isAbsolutePath(given))
        return given;
    // Put together as plain text: ":memory:" in /data becomes "/data/:memory:", and a ".." in the
    // name stays as it is.
    return QDir::currentPath() + QLatin1Char('/') + given;
}

} // namespace trellant::cli
