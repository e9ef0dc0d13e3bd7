#pragma once

#include <QString>

// Standard error of the command line: log lines, and on a terminal a progress line redrawn in
// place below them.
class StatusOutput {
public:
    StatusOutput(bool showLog, bool showProgress);

    [[nodiscard]] bool showsProgress() const { return showProgress_; }
    void logLine(const QString& line);
    void progress(const QString& text);
    // Takes the progress line away, so that the shell prompt starts on a clean line.
    void finish();

private:
    void write(const QByteArray& bytes);

    bool showLog_;
    bool showProgress_;
    QString progress_;
};

// "3/10 строк, сайт: http://a.test, прошло 0:12, осталось ~0:28".
[[nodiscard]] QString progressText(int done, int total, const QString& site, qint64 elapsedMs);
