// trellant-cli: the rebuild and the searches of the window, for scripts and
// nightly jobs. Results go to standard output, status texts and warnings to
// standard error.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <cstdio>

#include "Options.h"
#include "analysis/Pipeline.h"
#include "common/DisplayText.h"
#include "common/Error.h"
#include "db/DataFolder.h"
#include "db/Database.h"
#include "db/Schema.h"
#include "inventory/PathCodec.h"
#include "inventory/SourceInventory.h"
#include "settings/SettingsStore.h"

using namespace trellant;

namespace {

QTextStream &out()
{
    static QTextStream s(stdout);
    return s;
}

QTextStream &err()
{
    static QTextStream s(stderr);
    return s;
}

const char *const kUsage =
    "Usage: trellant-cli COMMAND [options]\n"
    "\n"
    "Commands:\n"
    "  search START_DIR [--format text|json]   list the programs and copybooks found\n"
    "  rebuild START_DIR [--db FILE] [--count-lines]\n"
    "                                          rebuild the cross-reference database\n"
#ifdef TRELLANT_HAVE_REPORTS
    "  report VIEW [NAME] [--db FILE] [--format text|csv|json]\n"
    "                                          print a view of the database\n"
#endif
    "\n"
    "Run 'trellant-cli COMMAND --help' for the options of a command.\n";

int usageError(const QString &message, const QString &usage)
{
    if (!message.isEmpty())
        err() << "trellant-cli: " << DisplayText(message) << "\n";
    err() << usage << cli::kEndOfOptionsNote;
    err().flush();
    return 2;
}

// Parses the options of a command. Returns -1 to go on, or an exit code.
int parseCommand(QCommandLineParser &parser, const QStringList &args, const QString &usage, int minPositional,
                 int maxPositional)
{
    cli::SetUpParser(parser);
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Show this help."));
    parser.addOption(help);
    if (!parser.parse(args))
        return usageError(cli::ParseErrorText(parser, args, QStringLiteral("START_DIR")), usage);
    if (parser.isSet(help)) {
        out() << usage << cli::kEndOfOptionsNote;
        out().flush();
        return 0;
    }
    const int n = int(parser.positionalArguments().size());
    if (n < minPositional)
        return usageError(QStringLiteral("missing argument"), usage);
    if (n > maxPositional)
        return usageError(QStringLiteral("unexpected argument \"%1\"").arg(parser.positionalArguments().at(maxPositional)),
                          usage);
    return -1;
}

// Writes the pipeline's texts to standard error. A text equal to the one
// before it is not repeated: on a status line the two would look the same.
// Names come from file names and source lines, so they are shown escaped:
// a newline in one must not split a warning, an escape sequence must not
// reach the terminal.
class CliObserver : public PipelineObserver {
public:
    void status(const QString &text) override
    {
        if (text == m_last)
            return;
        m_last = text;
        // A job's log must show how far a rebuild got, also when it is killed.
        err() << DisplayText(text) << Qt::endl;
    }
    void fileNotFound(const QString &path) override
    {
        err() << "warning: File: " << DisplayText(path) << " not found\n";
        m_last.clear();
    }
    void fileUnreadable(const QString &, const QString &reason) override
    {
        err() << "warning: " << DisplayText(reason) << "; skipped\n";
        m_last.clear();
    }
    void subroutineTooLong(const QString &name) override
    {
        err() << "warning: " << DisplayText(name) << "\n"
              << "warning: Subroutine name is too long!\n"
              << "warning: Please send program to " << DisplayText(supportAddress()) << "\n";
        m_last.clear();
    }

private:
    QString m_last;
};

// The search passes over a folder it cannot read; a script's log must say
// which, since its files are then missing from the cross-reference.
void warnUnreadableFolders(const SourceLists &lists)
{
    for (const QString &text : lists.unreadableFolders)
        err() << "warning: " << DisplayText(text) << "; skipped\n";
}

// A start directory that is not there would give empty lists, and a rebuild
// from them would empty the database: in a script that is a typo to report,
// not a result.
void requireDirectory(const QString &startDir)
{
    if (!PathIsDirectory(startDir))
        throw Error(QStringLiteral("The start directory %1 does not exist or is not a folder.").arg(startDir));
}

int cmdSearch(const QStringList &args)
{
    const QString usage = QStringLiteral(
        "Usage: trellant-cli search START_DIR [--format text|json]\n"
        "\n"
        "Lists the programs (*.PCO, then *.CBL, then *.COB) and the copybooks (*.cpy)\n"
        "below START_DIR in the order the window's search gives them.\n"
        "\n"
        "Options:\n"
        "  --format text|json  text (default): \"Programs found: N\", the paths, then\n"
        "                      \"Copybooks found: N\" and the paths; json: an object\n"
        "                      with the arrays \"programs\" and \"copybooks\"\n"
        "  -h, --help          show this help\n");
    QCommandLineParser parser;
    const QCommandLineOption format(QStringLiteral("format"), QStringLiteral("Output format."), QStringLiteral("format"),
                                    QStringLiteral("text"));
    parser.addOption(format);
    if (const int rc = parseCommand(parser, args, usage, 1, 1); rc >= 0)
        return rc;
    const QString fmt = parser.value(format);
    if (fmt != QLatin1String("text") && fmt != QLatin1String("json"))
        return usageError(QStringLiteral("unknown format \"%1\"").arg(fmt), usage);
    const QString startDir = parser.positionalArguments().at(0);
    if (startDir.isEmpty())
        return usageError(QStringLiteral("StartDir cannot be empty!"), usage);

    requireDirectory(startDir);
    const SourceLists lists = SearchSources(startDir);
    warnUnreadableFolders(lists);
    if (fmt == QLatin1String("json")) {
        // JSON escapes control characters itself; bytes that are not UTF-8
        // cannot be put in it and are shown as \xNN.
        auto readable = [](const QStringList &paths) {
            QJsonArray arr;
            for (const QString &p : paths)
                arr.append(ReadableText(p));
            return arr;
        };
        QJsonObject obj;
        obj.insert(QStringLiteral("programs"), readable(lists.programs));
        obj.insert(QStringLiteral("copybooks"), readable(lists.copybooks));
        out() << QJsonDocument(obj).toJson(QJsonDocument::Indented);
    } else {
        out() << "Programs found: " << lists.programs.size() << "\n";
        for (const QString &p : lists.programs)
            out() << DisplayText(p) << "\n";
        out() << "Copybooks found: " << lists.copybooks.size() << "\n";
        for (const QString &c : lists.copybooks)
            out() << DisplayText(c) << "\n";
    }
    return 0;
}

QString defaultDatabaseFile()
{
    return DatabaseFilePath(QString::fromLatin1(kWindowProgramName));
}

void connectSqlite(Database &db, const QString &file)
{
    ConnectionParams params;
    params.protocol = kProtocolSqlite;
    params.database = file;
    db.setParams(params);
    db.resetRowsSinceCommit();
    db.open();
    EnsureTables(db);
}

int cmdRebuild(const QStringList &args)
{
    const QString usage = QStringLiteral(
        "Usage: trellant-cli rebuild START_DIR [--db FILE] [--count-lines]\n"
        "\n"
        "Searches START_DIR, then drops and refills the cross-reference tables:\n"
        "line counts (with --count-lines), the copybook catalogue, then the COPY,\n"
        "EXEC SQL INCLUDE and CALL references of every program.\n"
        "\n"
        "Options:\n"
        "  --db FILE       the SQLite file (default: the window's coboldb.db,\n"
        "                  %1); created when missing\n"
        "  --count-lines   also count total, code, comment and blank lines\n"
        "  -h, --help      show this help\n")
                              .arg(defaultDatabaseFile());
    QCommandLineParser parser;
    const QCommandLineOption dbOpt(QStringLiteral("db"), QStringLiteral("SQLite file."), QStringLiteral("file"));
    const QCommandLineOption countOpt(QStringLiteral("count-lines"), QStringLiteral("Count lines."));
    parser.addOption(dbOpt);
    parser.addOption(countOpt);
    if (const int rc = parseCommand(parser, args, usage, 1, 1); rc >= 0)
        return rc;
    const QString startDir = parser.positionalArguments().at(0);
    if (startDir.isEmpty())
        return usageError(QStringLiteral("StartDir cannot be empty!"), usage);
    const QString file = cli::DatabaseFile(parser, dbOpt, defaultDatabaseFile());
    if (file.isEmpty())
        return usageError(cli::kDbNeedsName, usage);

    requireDirectory(startDir);
    if (!parser.isSet(dbOpt)) {
        const QString folder = GetDataFolder(QString::fromLatin1(kWindowProgramName));
        if (!QDir().mkpath(folder))
            throw Error(QStringLiteral("Cannot create the data folder %1").arg(folder));
    }

    const SourceLists lists = SearchSources(startDir);
    warnUnreadableFolders(lists);
    err() << "Programs found: " << lists.programs.size() << "\n"
          << "Copybooks found: " << lists.copybooks.size() << "\n";

    Database db;
    connectSqlite(db, file);
    CliObserver observer;
    ElapsedClock clock;
    RebuildPipeline pipeline(db, observer, clock);
    pipeline.run(lists.programs, lists.copybooks, parser.isSet(countOpt), [&] { connectSqlite(db, file); });
    const RebuildStats &s = pipeline.stats();
    out() << "Rebuilt " << file << ": " << lists.programs.size() << " programs, " << lists.copybooks.size()
          << " copybooks, " << s.bytesRead << " bytes read; rows: linecounter " << s.linecounterRows
          << ", copytable " << s.copytableRows << ", coboltable " << s.coboltableRows << ", cobolsubs "
          << s.cobolsubsRows << "; files skipped: " << s.filesMissing << " not found, " << s.filesUnreadable
          << " unreadable; folders skipped: " << lists.unreadableFolders.size() << "\n";
    db.close();
    return 0;
}

} // namespace

#ifdef TRELLANT_HAVE_REPORTS
int cmdReport(const QStringList &args);
#endif

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("trellant-cli"));
    const QStringList args = cli::Arguments(argc, argv);
    if (args.size() < 2)
        return usageError(QStringLiteral("missing command"), QString::fromLatin1(kUsage));
    const QString command = args.at(1);
    QStringList rest = args.mid(1); // the command stands in for the program name
    int rc = 0;
    try {
        if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help")) {
            out() << kUsage << cli::kEndOfOptionsNote;
        } else if (command == QLatin1String("search")) {
            rc = cmdSearch(rest);
        } else if (command == QLatin1String("rebuild")) {
            rc = cmdRebuild(rest);
#ifdef TRELLANT_HAVE_REPORTS
        } else if (command == QLatin1String("report")) {
            rc = cmdReport(rest);
#endif
        } else {
            rc = usageError(QStringLiteral("unknown command \"%1\"").arg(command), QString::fromLatin1(kUsage));
        }
    } catch (const Error &e) {
        out().flush();
        err() << "trellant-cli: " << DisplayText(e.text()) << "\n";
        rc = 1;
    } catch (const std::bad_alloc &) {
        out().flush();
        err() << "trellant-cli: out of memory\n";
        rc = 1;
    } catch (const std::exception &e) {
        // Nothing may end the program without a word; the database keeps
        // its record of an unfinished rebuild for the readers.
        out().flush();
        err() << "trellant-cli: " << QString::fromLocal8Bit(e.what()) << "\n";
        rc = 1;
    } catch (...) {
        out().flush();
        err() << "trellant-cli: an unexpected error ended the command\n";
        rc = 1;
    }
    out().flush();
    err().flush();
    return rc;
}
