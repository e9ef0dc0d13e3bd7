#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// A program run to its end with one of its standard streams (STDOUT_FILENO or STDERR_FILENO) on a
// pseudo-terminal: its exit code and what the terminal showed.
struct TerminalRun {
    int exitCode = -1;
    QByteArray shown;
};
[[nodiscard]] TerminalRun runOnTerminal(const QString& program, const QStringList& arguments,
                                        int stream);
