/*
 * Runs command-line tools synchronously for the desktop picture code, finding each on PATH first,
 * so a missing tool gives a Result that did not run rather than an error.
 */
#include "platform/desktoppicture/ToolRunner.h"

#include "platform/Log.h"

#include <QProcess>
#include <QStandardPaths>

ToolRunner::Result ProcessToolRunner::run(const QString& program, const QStringList& arguments)
{
    Result result;
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return result;
    QProcess process;
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(path, arguments);
    if (!process.waitForStarted(timeout_))
        return result;
    // The limit counts separately for starting and finishing: with 5000 ms a call can block for
    // about 10 seconds, plus the second allowed for the killed process to be reaped.
    if (!process.waitForFinished(timeout_)) {
        Log::debug(QStringLiteral("Velmora: %1 did not finish in time").arg(program));
        process.kill();
        process.waitForFinished(1000);
        return result;
    }
    result.ran = process.exitStatus() == QProcess::NormalExit;
    result.exitCode = process.exitCode();
    result.output = process.readAllStandardOutput();
    return result;
}

bool ProcessToolRunner::exists(const QString& program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}
