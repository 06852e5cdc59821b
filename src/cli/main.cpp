// trellant-cli: the rebuild, the search and the reports of the window, for
// scripts and nightly jobs. Results go to standard output, status texts and
// warnings to standard error.
#include <QCoreApplication>

#include <new>

#include "Command.h"
#include "common/DisplayText.h"
#include "common/Error.h"
#include "common/Version.h"

using namespace trellant;
using namespace trellant::cli;

const QList<Command> &trellant::cli::Commands()
{
    static const QList<Command> commands {
        {"search", "  search START_DIR [--format text|json]   list the programs and copybooks found\n", &RunSearch},
        {"rebuild",
         "  rebuild START_DIR [--db FILE] [--count-lines]\n"
         "                                          rebuild the cross-reference database\n",
         &RunRebuild},
        {"report",
         "  report VIEW [NAME] [--db FILE] [--format text|csv|json|dot|mermaid]\n"
         "                                          print a view of the database\n",
         &RunReport},
    };
    return commands;
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("trellant-cli"));
    const QStringList args = Arguments(argc, argv);
    if (args.size() < 2)
        return UsageError(QStringLiteral("missing command"), ProgramUsage());
    const QString name = args.at(1);
    const QStringList rest = args.mid(1); // the command stands in for the program name
    int rc = 0;
    try {
        const Command *command = nullptr;
        for (const Command &c : Commands()) {
            if (name == QLatin1String(c.name))
                command = &c;
        }
        if (name == QLatin1String("--help") || name == QLatin1String("-h") || name == QLatin1String("help"))
            Out() << ProgramUsage() << kEndOfOptionsNote;
        else if (name == QLatin1String("--version"))
            Out() << "trellant-cli " << kVersion << "\n";
        else if (command)
            rc = command->run(rest);
        else
            rc = UsageError(QStringLiteral("unknown command \"%1\"").arg(name), ProgramUsage());
    } catch (const Error &e) {
        Out().flush();
        Err() << "trellant-cli: " << DisplayText(e.text()) << "\n";
        rc = 1;
    } catch (const std::bad_alloc &) {
        Out().flush();
        Err() << "trellant-cli: out of memory\n";
        rc = 1;
    } catch (const std::exception &e) {
        // Nothing may end the program without a word; the database keeps
        // its record of an unfinished rebuild for the readers.
        Out().flush();
        Err() << "trellant-cli: " << QString::fromLocal8Bit(e.what()) << "\n";
        rc = 1;
    } catch (...) {
        Out().flush();
        Err() << "trellant-cli: an unexpected error ended the command\n";
        rc = 1;
    }
    Out().flush();
    Err().flush();
    return rc;
}
