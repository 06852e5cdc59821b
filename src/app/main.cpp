#include <QApplication>

#include "app/AboutUnit.h"
#include "app/TerminationSignals.h"
#include "app/Unit1.h"

int main(int argc, char *argv[])
{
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
