#pragma once

#include "run/RunEvents.h"

#include <QString>
#include <QStringList>

#include <vector>

// What the workbook's «Запуск» sheet tells of the run.
struct RunDescription {
    qint64 startedMs = 0;
    qint64 endedMs = 0; // 0: not ended
    QString outcome;    // «завершён», «остановлен», …
    QString options;    // in words
    QStringList keywords;
};

// The results as an .xlsx workbook (libxlsxwriter): «Результаты», the results table's columns
// under a frozen header row with an autofilter, the columns as wide as their texts; «Где
// найдены», a row per key and page (URL из списка, ключ, страница, слова вокруг, the key in
// bold among the words around); «Запуск». Throws Failure naming the file and the cause.
void writeResultsXlsx(const QString& path, const std::vector<LineFinished>& lines,
                      const RunDescription& run);
