// trellant-cli search: the window's search, for scripts.
#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "Command.h"
#include "common/DisplayText.h"
#include "common/Error.h"
#include "common/Messages.h"
#include "inventory/PathCodec.h"
#include "inventory/SourceInventory.h"

namespace trellant::cli {

void WarnUnreadableFolders(const SourceLists &lists)
{
    for (const QString &text : lists.unreadableFolders)
        Err() << "warning: " << DisplayText(text) << "; skipped\n";
}

void RequireDirectory(const QString &startDir)
{
    if (!PathIsDirectory(startDir))
        throw Error(QStringLiteral("The start directory %1 does not exist or is not a folder.").arg(startDir));
}

int RunSearch(const QStringList &args)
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
                              "  --quiet             only warnings and errors on standard error\n"
                              "  -h, --help          show this help\n") +
                          QString::fromLatin1(kExitCodesUsage);
    QCommandLineParser parser;
    const QCommandLineOption format(QStringLiteral("format"), QStringLiteral("Output format."),
                                    QStringLiteral("format"), QStringLiteral("text"));
    parser.addOption(format);
    if (const int rc = ParseCommand(parser, args, usage, 1, 1, QStringLiteral("START_DIR")); rc >= 0)
        return rc;
    const QString fmt = parser.value(format);
    if (const int rc = CheckFormat(fmt, {QStringLiteral("text"), QStringLiteral("json")}, usage); rc >= 0)
        return rc;
    const QString startDir = parser.positionalArguments().at(0);
    if (startDir.isEmpty())
        return UsageError(messages::kStartDirEmpty, usage);

    RequireDirectory(startDir);
    const SourceLists lists = FindSourceFiles(startDir);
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
        obj.insert(QStringLiteral("programs"), readable(lists.programs()));
        obj.insert(QStringLiteral("copybooks"), readable(lists.copybooks()));
        Out() << QJsonDocument(obj).toJson(QJsonDocument::Indented);
    } else {
        Out() << messages::kProgramsFound << lists.programs().size() << "\n";
        for (const QString &p : lists.programs())
            Out() << DisplayText(p) << "\n";
        Out() << messages::kCopybooksFound << lists.copybooks().size() << "\n";
        for (const QString &c : lists.copybooks())
            Out() << DisplayText(c) << "\n";
    }
    return 0;
}

} // namespace trellant::cli
