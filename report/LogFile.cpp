#include "report/LogFile.h"

#include "text/CodePage.h"

#include <QSaveFile>

QString writeLinesFile(const QString& path, const QStringList& lines) {
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    file.write(ansiCodePage().encode(text));
    if (!file.commit())
        return file.errorString();
    return {};
}
