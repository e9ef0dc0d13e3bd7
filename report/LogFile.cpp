#include "report/LogFile.h"

#include "text/CodePage.h"

#include <QSaveFile>

#include <cerrno>
#include <cstring>

QString writeFailureCause(int error) {
    if (error == ENOSPC || error == EDQUOT)
        return QStringLiteral("нет места на диске");
    if (error == EFBIG)
        return QStringLiteral("файл больше, чем разрешено");
    return error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : QString();
}

namespace {

QString writeFailure(int error, const QSaveFile& file) {
    const QString cause = writeFailureCause(error);
    return cause.isEmpty() ? file.errorString() : cause;
}

} // namespace

// Written whole or not at all: a file that cannot take every line leaves the one before it (or
// none) in place, never a log cut short.
QString writeLinesFile(const QString& path, const QStringList& lines) {
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    const QByteArray bytes = ansiCodePage().encode(text);
    errno = 0;
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const int error = errno;
        file.cancelWriting();
        return writeFailure(error, file);
    }
    errno = 0;
    if (!file.commit())
        return writeFailure(errno, file);
    return {};
}
