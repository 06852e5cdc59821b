#pragma once
// Runs the built trellant-cli the way a script would.
#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace testsupport {

struct CliRun {
    int code; // exit code; -1 timed out, -2 crashed
    QString out;
    QString err;
};

// The trellant-cli of this build.
QString cliPath();

CliRun runCli(const QStringList &args, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());

// Reads a running job's standard error until it has said `text` or ended;
// returns what it said, so that a test can check for `text` and show it.
QByteArray readErrorUntil(QProcess &job, const QByteArray &text);

// The same, started in `workingDir`.
CliRun runCliIn(const QString &workingDir, const QStringList &args);

} // namespace testsupport
