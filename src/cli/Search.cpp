// trellant-cli search: the window's search, for scripts.
#include <QCommandLineParser>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "Command.h"
#include "common/DisplayText.h"
#include "common/Error.h"
#include "common/Messages.h"
#include "inventory/PathCodec.h"
#include "inventory/SourceInventory.h"
#include "settings/SettingsError.h"
#include "settings/SettingsStore.h"

namespace trellant::cli {

// Finds the source files below a start folder and prints their paths as text or JSON. RunSearch
// drives it: it parses the arguments, settles the file-name patterns, checks the folder, runs the
// search, then sends warnings to standard error and results to standard output. For a given kind
// of source, patterns from the command line come before those in the window's settings file. The
// helpers share one order, that of SettableSourceKinds(), which links an option to its kind by
// position. Wrong usage comes back as a return code, while other failures are thrown as Error for
// main to print.
void WarnUnreadableFolders(const SourceLists &lists)
{
    for (const QString &text : lists.unreadableFolders)
        Err() << "warning: " << DisplayText(text) << "; skipped\n";
}

// Entry i belongs to kind i of SettableSourceKinds(). ChooseSourcePatterns pairs the two by index
// alone, so skipping or reordering an entry here would give a kind another kind's patterns.
std::vector<QCommandLineOption> SourcePatternOptions()
{
    std::vector<QCommandLineOption> options;
    for (const SettableSourceKind &kind : SettableSourceKinds())
        options.emplace_back(kind.option, QStringLiteral("Patterns of %1.").arg(kind.title.toLower()),
                             QStringLiteral("patterns"));
    return options;
}

// Only the explanation lines are moved by `indent`; the two option lines keep their fixed two
// blanks. RunSearch passes 22, the column where its other descriptions start: 2 blanks, 18
// characters of "--format text|json" and 2 blanks.
QString SourcePatternUsage(int indent)
{
    QString text = QStringLiteral(
        "  --programs PATTERNS   --copybooks PATTERNS   --jobs PATTERNS\n"
        "  --procedures PATTERNS   --control-cards PATTERNS   --definitions PATTERNS\n");
    const QString pad(indent, QLatin1Char(' '));
    for (const char *line :
         {"the file-name patterns of a kind of source, separated",
          "by \";\": \"*\" any run, \"?\" one character, any case;", "with a \"/\" the end of the path below START_DIR",
          "(cobol/* is every file in a folder named cobol, at any",
          "depth; /cobol/* only START_DIR/cobol). An empty value",
          "finds no files of the kind. Without the option: the",
          "[Sources] key of the window's settings file, else the", "standard patterns (programs *.PCO; *.CBL; *.COB,",
          "copybooks *.cpy). A file two kinds match goes to the", "first in the order above"})
        text += pad + QString::fromLatin1(line) + u'\n';
    return text;
}

// Returns nothing only for a bad option value, with the reason in `usageError`, so the caller can
// show the usage. A bad settings entry throws Error instead, since the command line was not at
// fault. `parser` must have parsed the arguments already, with these same `options` added to it.
std::optional<SourcePatterns> ChooseSourcePatterns(const QCommandLineParser &parser,
                                                   const std::vector<QCommandLineOption> &options, QString &usageError)
{
    const std::vector<SettableSourceKind> &kinds = SettableSourceKinds();
    QHash<QString, QStringList> lists;
    QHash<QString, QString> texts;
    const QString ini = WindowSettingsFile();
    // Having no settings file is normal and gives no warning; `texts` then stays empty.
    if (QFileInfo(ini).isFile()) {
        try {
            SettingsStore store(ini);
            texts = store.loadSources();
        } catch (const SettingsError &e) {
            // A file that cannot be loaded costs only a warning: the assignment never took place,
            // so `texts` is still empty and the search goes on as if there were no file.
            Err() << "warning: " << DisplayText(e.message()) << "\n";
        }
    }
    for (std::size_t i = 0; i < kinds.size() && i < options.size(); ++i) {
        // Tests for presence, not for an empty value: `--jobs ""` is a real choice that finds no
        // jobs, while leaving the option out falls back to the settings.
        if (!parser.isSet(options[i]))
            continue;
        QString why;
        const std::optional<QStringList> patterns = ParsePatternList(parser.value(options[i]), &why);
        if (!patterns) {
            usageError = QStringLiteral("--%1: %2").arg(kinds[i].option, why);
            return std::nullopt;
        }
        lists.insert(kinds[i].kind, *patterns);
        texts.remove(kinds[i].kind); // the option stands in for the key, even a bad one
    }
    try {
        // Inserting a whole hash overwrites equal keys, so the kinds set by an option had to leave
        // `texts` before this point.
        lists.insert(SourceListsFromSettings(texts, ini));
    } catch (const SettingsError &e) {
        // Rethrown as Error, which main prints with the program's name before ending with code 1.
        throw Error(e.message());
    }
    return SourcePatterns::withLists(lists);
}

// Throws rather than returning a code, so a missing folder ends the command through main with code
// 1 and without the usage text.
void RequireDirectory(const QString &startDir)
{
    if (!PathIsDirectory(startDir))
        throw Error(QStringLiteral("The start directory %1 does not exist or is not a folder.").arg(startDir));
}

int RunSearch(const QStringList &args)
{
    const QString usage = QStringLiteral(
                              "Usage: trellant-cli search START_DIR [--format text|json] [--programs PATTERNS]\n"
                              "       [--copybooks PATTERNS] [--jobs PATTERNS] [--procedures PATTERNS]\n"
                              "       [--control-cards PATTERNS] [--definitions PATTERNS]\n"
                              "\n"
                              "Lists the programs (*.PCO, then *.CBL, then *.COB) and the copybooks (*.cpy)\n"
                              "below START_DIR in the order the window's search gives them, then the\n"
                              "jobs, procedures, control cards and definitions.\n"
                              "\n"
                              "Options:\n"
                              "  --format text|json  text (default): \"Programs found: N\", the paths, then\n"
                              "                      \"Copybooks found: N\" and the paths, then \"Jobs found: N\",\n"
                              "                      \"Procedures found: N\", \"Control cards found: N\",\n"
                              "                      \"Definitions found: N\", each with its paths; json: an\n"
                              "                      object with the arrays \"programs\", \"copybooks\",\n"
                              "                      \"jobs\", \"procedures\", \"controlcards\", \"definitions\"\n") +
                          SourcePatternUsage(22) +
                          QStringLiteral(
                              "  --quiet             only warnings and errors on standard error\n"
                              "  -h, --help          show this help\n") +
                          QString::fromLatin1(kExitCodesUsage);
    QCommandLineParser parser;
    const QCommandLineOption format(QStringLiteral("format"), QStringLiteral("Output format."),
                                    QStringLiteral("format"), QStringLiteral("text"));
    parser.addOption(format);
    const std::vector<QCommandLineOption> patternOptions = SourcePatternOptions();
    for (const QCommandLineOption &option : patternOptions)
        parser.addOption(option);
    // A code of 0 or more ends the command here; a negative one means carry on. The at(0) below
    // relies on a missing START_DIR being turned away here.
    if (const int rc = ParseCommand(parser, args, usage, 1, 1, QStringLiteral("START_DIR")); rc >= 0)
        return rc;
    const QString fmt = parser.value(format);
    if (const int rc = CheckFormat(fmt, {QStringLiteral("text"), QStringLiteral("json")}, usage); rc >= 0)
        return rc;
    const QString startDir = parser.positionalArguments().at(0);
    if (startDir.isEmpty())
        return UsageError(messages::kStartDirEmpty, usage);

    QString patternError;
    const std::optional<SourcePatterns> patterns = ChooseSourcePatterns(parser, patternOptions, patternError);
    if (!patterns)
        return UsageError(patternError, usage);

    // Comes after the pattern check, so a mistyped option is reported first even when the folder
    // is missing too.
    RequireDirectory(startDir);
    const SourceLists lists = FindSourceFiles(startDir, *patterns);
    WarnUnreadableFolders(lists);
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
        // The key is the kind plus "s", as "controlcard" gives "controlcards". A kind without
        // files still gets its empty array. QJsonObject sorts its keys, so the arrays do not come
        // out in the order of this loop.
        for (const SettableSourceKind &kind : SettableSourceKinds())
            obj.insert(kind.kind + u's', readable(lists.paths(kind.kind)));
        Out() << QJsonDocument(obj).toJson(QJsonDocument::Indented);
    } else {
        // "Programs found: N" and "Copybooks found: N" as they always were.
        for (const SettableSourceKind &kind : SettableSourceKinds()) {
            const QStringList &paths = lists.paths(kind.kind);
            Out() << messages::kindFound(kind.title) << paths.size() << "\n";
            // Escaping keeps one path to a line: a newline in a file name prints as the two
            // characters \n, so the count above matches the lines that follow.
            for (const QString &p : paths)
                Out() << DisplayText(p) << "\n";
        }
    }
    // Finding nothing, or skipping unreadable folders, still counts as success.
    return 0;
}

} // namespace trellant::cli
