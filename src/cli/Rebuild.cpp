// trellant-cli rebuild: the window's rebuild, for nightly jobs.
#include <QCommandLineParser>
#include <QDir>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Command.h"
#include "rebuild/Pipeline.h"
#include "common/DisplayText.h"
#include "common/Error.h"
#include "common/Messages.h"
#include "db/DataFolder.h"
#include "db/Database.h"
#include "db/Schema.h"
#include "inventory/SourceInventory.h"

namespace trellant::cli {

namespace {

// Writes the pipeline's texts to standard error. A text equal to the one
// before it is not repeated: on a status line the two would look the same.
// Names come from file names and source lines, so they are shown escaped:
// a newline in one must not split a warning, an escape sequence must not
// reach the terminal.
//
// A job's log must show how far a rebuild got, also when it is killed; but
// a write for each of tens of thousands of texts costs the rebuild a good
// part of its time. So every text is written in order, and a thread of the
// observer's hands what has come on to the system a tenth of a second later
// at most, also when the rebuild then sits on one huge file.
class CliObserver : public PipelineObserver {
public:
    CliObserver()
    {
        m_flusher = std::thread([this] {
            std::unique_lock<std::mutex> lock(m_mutex);
            while (!m_done) {
                m_wake.wait_for(lock, std::chrono::milliseconds(kFlushMs));
                flushLocked();
            }
        });
    }
    ~CliObserver() override { finish(); }
    // Writes what is left and ends the thread; the stream is the caller's again.
    void finish()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_done)
                return;
            m_done = true;
            flushLocked();
        }
        m_wake.notify_all();
        m_flusher.join();
    }

    void status(const QString &text) override
    {
        if (Quiet() || text == m_last)
            return;
        m_last = text;
        std::lock_guard<std::mutex> lock(m_mutex);
        Err() << DisplayText(text) << '\n';
        m_pending = true;
    }
    void fileNotFound(const QString &path) override
    {
        warn([&] { Err() << "warning: " << DisplayText(messages::fileNotFound(path)) << "\n"; });
    }
    void fileUnreadable(const QString &, const QString &reason) override
    {
        warn([&] { Err() << "warning: " << DisplayText(reason) << "; skipped\n"; });
    }
    void subroutineTooLong(const QString &name, const QString &program, const QString &path, qint64 line) override
    {
        // Where it is, so that the program can be found among thousands.
        warn([&] {
            Err() << "warning: " << DisplayText(program) << " (" << DisplayText(path) << ", line " << line
                  << "): " << DisplayText(name) << "\n"
                  << "warning: " << messages::kSubroutineTooLong << "\n"
                  << "warning: " << DisplayText(messages::sendProgramTo()) << "\n";
        });
    }
    void readingProblem(const QString &program, const QString &text) override
    {
        warn([&] { Err() << "warning: " << DisplayText(program) << ": " << DisplayText(text) << "\n"; });
    }

private:
    static constexpr int kFlushMs = 100;

    template <class Write>
    void warn(Write &&write)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        write();
        m_pending = true;
        m_last.clear();
    }
    void flushLocked()
    {
        if (m_pending)
            Err().flush();
        m_pending = false;
    }

    QString m_last;
    std::mutex m_mutex; // over Err() while the thread runs
    std::condition_variable m_wake;
    bool m_pending = false;
    bool m_done = false;
    std::thread m_flusher;
};

QString defaultDatabaseFile()
{
    return DatabaseFilePath(QString::fromLatin1(kWindowProgramName));
}

} // namespace

int RunRebuild(const QStringList &args)
{
    const QString usage = QStringLiteral(
                              "Usage: trellant-cli rebuild START_DIR [--db FILE] [--count-lines]\n"
                              "       [--programs PATTERNS] [--copybooks PATTERNS] [--jobs PATTERNS]\n"
                              "       [--procedures PATTERNS] [--control-cards PATTERNS]\n"
                              "       [--definitions PATTERNS]\n"
                              "\n"
                              "Searches START_DIR, then drops and refills the cross-reference tables:\n"
                              "line counts (with --count-lines), the copybook catalogue, then the COPY,\n"
                              "EXEC SQL INCLUDE and CALL references of every program.\n"
                              "\n"
                              "Options:\n"
                              "  --db FILE       the SQLite file (default: the window's coboldb.db,\n"
                              "                  %1); created when missing\n"
                              "  --count-lines   also count total, code, comment and blank lines\n"
                              "  --statement-timeout SECONDS\n"
                              "                  on a server, how long one statement may run before\n"
                              "                  it is cancelled and the rebuild fails (default %2,\n"
                              "                  0: no limit)\n"
                              "  --busy-timeout SECONDS\n"
                              "                  on an SQLite file, how long a statement waits for\n"
                              "                  another program's lock before the rebuild fails\n"
                              "                  (default 5, 0: fail at once)\n")
                              .arg(defaultDatabaseFile())
                              .arg(kRebuildStatementTimeout) +
                          SourcePatternUsage(18) +
                          QStringLiteral(
                              "  --quiet         only warnings and errors on standard error; the\n"
                              "                  summary on standard output stays\n"
                              "  -h, --help      show this help\n") +
                          QString::fromLatin1(kExitCodesUsage);
    QCommandLineParser parser;
    const QCommandLineOption dbOpt(QStringLiteral("db"), QStringLiteral("SQLite file."), QStringLiteral("file"));
    const QCommandLineOption countOpt(QStringLiteral("count-lines"), QStringLiteral("Count lines."));
    parser.addOption(dbOpt);
    parser.addOption(countOpt);
    const QCommandLineOption timeoutOpt = StatementTimeoutOption();
    parser.addOption(timeoutOpt);
    const QCommandLineOption busyOpt = BusyTimeoutOption();
    parser.addOption(busyOpt);
    const std::vector<QCommandLineOption> patternOptions = SourcePatternOptions();
    for (const QCommandLineOption &option : patternOptions)
        parser.addOption(option);
    if (const int rc = ParseCommand(parser, args, usage, 1, 1, QStringLiteral("START_DIR")); rc >= 0)
        return rc;
    QString timeoutError;
    const int timeout = StatementTimeoutSeconds(parser, timeoutOpt, kRebuildStatementTimeout, timeoutError);
    if (timeout < 0)
        return UsageError(timeoutError, usage);
    const QString startDir = parser.positionalArguments().at(0);
    if (startDir.isEmpty())
        return UsageError(messages::kStartDirEmpty, usage);
    DatabaseChoice target = ChooseDatabase(parser, dbOpt, defaultDatabaseFile());
    if (!target.usageError.isEmpty())
        return UsageError(target.usageError, usage);
    if (QString busyError; !ApplyBusyTimeout(parser, busyOpt, target.params, busyError))
        return UsageError(busyError, usage);
    QString patternError;
    const std::optional<SourcePatterns> patterns = ChooseSourcePatterns(parser, patternOptions, patternError);
    if (!patterns)
        return UsageError(patternError, usage);

    RequireDirectory(startDir);
    if (!parser.isSet(dbOpt)) {
        const QString folder = DataFolderPath(QString::fromLatin1(kWindowProgramName));
        if (!QDir().mkpath(folder))
            throw Error(QStringLiteral("Cannot create the data folder %1").arg(folder));
    }

    const SourceLists lists = FindSourceFiles(startDir, *patterns);
    WarnUnreadableFolders(lists);
    if (!Quiet()) {
        Err() << messages::kProgramsFound << lists.programs().size() << "\n"
              << messages::kCopybooksFound << lists.copybooks().size() << "\n";
        // The other kinds where there are any, so that an estate of COBOL
        // alone logs as it always has.
        for (const SettableSourceKind &kind : SettableSourceKinds()) {
            if (kind.kind != kProgramKind && kind.kind != kCopybookKind && !lists.paths(kind.kind).isEmpty())
                Err() << messages::kindFound(kind.title) << lists.paths(kind.kind).size() << "\n";
        }
    }

    Database db;
    db.setApplicationName(QStringLiteral("trellant-cli rebuild"));
    db.setStatementTimeout(timeout);
    OpenCrossReference(db, target.params);
    CliObserver observer;
    ElapsedClock clock;
    RebuildPipeline pipeline(db, observer, clock);
    pipeline.run(lists.byKind, parser.isSet(countOpt), [&] { OpenCrossReference(db, target.params); });
    observer.finish();
    const RebuildStats &s = pipeline.stats();
    Out() << "Rebuilt " << (target.isFile() ? target.params.database : db.describe()) << ": " << lists.programs().size()
          << " programs, " << lists.copybooks().size() << " copybooks, " << s.bytesRead
          << " bytes read; rows: linecounter " << s.rowsOf(u"linecounter") << ", copytable " << s.rowsOf(u"copytable")
          << ", coboltable " << s.rowsOf(u"coboltable") << ", cobolsubs " << s.rowsOf(u"cobolsubs") << ", programcalls "
          << s.rowsOf(u"programcalls") << ", programincludes " << s.rowsOf(u"programincludes")
          << "; files skipped: " << s.filesMissing << " not found, " << s.filesUnreadable
          << " unreadable; folders skipped: " << lists.unreadableFolders.size() << "\n";
    db.close();
    return 0;
}

} // namespace trellant::cli
