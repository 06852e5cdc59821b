#include <QApplication>

#include "app/AboutUnit.h"
#include "app/Unit1.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("trellant"));
    QApplication::setApplicationDisplayName(QStringLiteral("Trellant"));
    TForm1 Form1;
    TAboutBox AboutBox(&Form1);
    Form1.setAboutBox(&AboutBox);
    Form1.show();
    return app.exec();
}
