/*
 * Runs the command-line program as a child process; runCli and runCliIn prepare its environment or
 * folder, then share run() to wait and collect the result.
 */
#include "CliRunner.h"

#include <QProcess>

namespace testsupport {

namespace {

CliRun run(QProcess &p, const QStringList &args)
{
    p.start(cliPath(), args);
    if (!p.waitForFinished(120000))
        return {-1, {}, QStringLiteral("timed out")};
    // A crash leaves no meaningful exit code, so -2 stands in for it.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2, QString::fromUtf8(p.readAllStandardOutput()),
            QString::fromUtf8(p.readAllStandardError())};
}

} // namespace

QByteArray readErrorUntil(QProcess &job, const QByteArray &text)
{
    QByteArray said;
    // Searching all text so far finds a phrase split across reads; if the job ends first, the
    // result may lack it.
    while (!said.contains(text) && job.state() == QProcess::Running) {
        job.waitForReadyRead(1000);
        said += job.readAllStandardError();
    }
    return said;
}

QString cliPath()
{
    return QStringLiteral(TRELLANT_CLI_PATH);
}

CliRun runCli(const QStringList &args, const QProcessEnvironment &env)
{
    QProcess p;
    p.setProcessEnvironment(env);
    return run(p, args);
}

CliRun runCliIn(const QString &workingDir, const QStringList &args)
{
    QProcess p;
    p.setWorkingDirectory(workingDir);
    return run(p, args);
}

} // namespace testsupport
