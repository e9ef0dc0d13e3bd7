/*
 * Runs a program with one stream on a pseudo-terminal's slave side and collects the output from
 * the master side.
 */
#include "support/OnTerminal.h"

#include <QProcess>

#include <pty.h>
#include <unistd.h>

TerminalRun runOnTerminal(const QString& program, const QStringList& arguments, int stream) {
    int master = -1;
    int slave = -1;
    if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return {};
    QProcess process;
    // Runs in the child after QProcess has set up its own channels, so the terminal replaces the
    // chosen one.
    process.setChildProcessModifier([slave, stream] { ::dup2(slave, stream); });
    process.start(program, arguments);
    ::close(slave);
    TerminalRun run;
    if (process.waitForFinished(60000))
        run.exitCode = process.exitCode();
    char buffer[4096];
    for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
        run.shown.append(buffer, n);
    ::close(master);
    return run;
}
