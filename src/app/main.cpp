#include <QApplication>

#include "app/AboutUnit.h"
#include "app/TerminationSignals.h"
#include "app/Unit1.h"
#include "common/Version.h"

#include <cstdio>
#include <cstring>

int main(int argc, char *argv[])
{
    // Answered before QApplication exists, so that they work without a
    // display (in a package's checks, over ssh, in a script).
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("trellant %s\n", trellant::kVersion);
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::printf(
                "Usage: trellant [--version] [--help] [Qt options such as -platform NAME]\n"
                "\n"
                "Opens the Trellant window. See 'man trellant' and, for scripts,\n"
                "'trellant-cli --help'.\n");
            return 0;
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("trellant"));
    QApplication::setApplicationDisplayName(QStringLiteral("Trellant"));
    // Before the window: a logout during start-up waits in the socket pair
    // and closes the window, with its settings saved, once the loop runs.
    // Without the handlers the program still runs; it just dies on a signal.
    TerminationSignals termination;
    TForm1 Form1;
    TAboutBox AboutBox(&Form1);
    Form1.setAboutBox(&AboutBox);
    closeOnTermination(termination, Form1);
    Form1.show();
    // The last window closing ends the loop; Form1 saves its settings when
    // it is destroyed on the way out.
    return app.exec();
}
