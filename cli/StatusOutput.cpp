/*
 * Writes log lines and the progress line straight to the standard error descriptor. The last
 * progress text is remembered, so that a log line can erase it, take its place and draw it again
 * underneath.
 */
#include "cli/StatusOutput.h"

#include "report/RunStatus.h"

#include <unistd.h>

namespace {

// Returns to the first column, then erases to the end of the line.
const QByteArray ClearLine = "\r\x1b[K";

} // namespace

StatusOutput::StatusOutput(bool showLog, bool showProgress)
    : showLog_(showLog), showProgress_(showProgress) {}

void StatusOutput::logLine(const QString& line) {
    if (!showLog_)
        return;
    QByteArray bytes = line.toUtf8() + '\n';
    if (showProgress_ && !progress_.isEmpty())
        bytes = ClearLine + bytes + progress_.toUtf8();
    write(bytes);
}

void StatusOutput::progress(const QString& text) {
    // An unchanged text is not redrawn, which spares the terminal needless writes.
    if (!showProgress_ || text == progress_)
        return;
    progress_ = text;
    write(ClearLine + text.toUtf8());
}

void StatusOutput::finish() {
    if (showProgress_ && !progress_.isEmpty())
        write(ClearLine);
    // Forgotten as well, so a later log line does not bring the progress back.
    progress_.clear();
}

void StatusOutput::write(const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // One call may take only part of the bytes, so the loop goes on from where it stopped.
        const ssize_t written = ::write(STDERR_FILENO, data, size_t(left));
        if (written <= 0)
            return; // nobody reads standard error any more: the run goes on without it
        data += written;
        left -= written;
    }
}

QString progressText(int done, int total, const QString& site, qint64 elapsedMs) {
    QString text = QStringLiteral("%1/%2 строк").arg(done).arg(total);
    if (!site.isEmpty())
        text += QStringLiteral(", сайт: ") + site;
    text += QStringLiteral(", прошло ") + clockText(elapsedMs);
    if (const std::optional<qint64> left = remainingMs(done, total, elapsedMs))
        text += QStringLiteral(", осталось ~") + clockText(*left);
    return text;
}
