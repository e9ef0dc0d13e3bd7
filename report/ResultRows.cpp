/*
 * Turns a finished URL line into the texts of one table row. resultTableRow classifies the line
 * with outcomeOf, words the result with outcomeText and lists the cells in the order of
 * resultTableCaptions, which is also the order of ResultColumn.
 */
#include "report/ResultRows.h"

#include "report/CsvExport.h"

LineOutcome outcomeOf(const LineFinished& line) {
    // The failure is tested first, so a line that failed after finding keys counts as Failed,
    // though its row still lists those keys.
    if (line.failure)
        return LineOutcome::Failed;
    return line.found.isEmpty() ? LineOutcome::NoKeys : LineOutcome::KeysFound;
}

QString outcomeText(LineOutcome outcome) {
    switch (outcome) {
    case LineOutcome::KeysFound:
        return QStringLiteral("ключи найдены");
    case LineOutcome::NoKeys:
        break;
    case LineOutcome::Failed:
        return QStringLiteral("ошибка");
    }
    // NoKeys leaves the switch and gets its text here.
    return QStringLiteral("не найдены");
}

QStringList resultTableCaptions() {
    return {QStringLiteral("№"),
            QStringLiteral("URL из списка"),
            QStringLiteral("URL загруженный"),
            QStringLiteral("Итог"),
            QStringLiteral("Найденные ключи"),
            QStringLiteral("Ключей"),
            QStringLiteral("Страниц"),
            QStringLiteral("Ошибка")};
}

QStringList resultTableRow(const LineFinished& line) {
    return {QString::number(line.index + 1),
            line.line,
            line.url,
            outcomeText(outcomeOf(line)),
            line.found.join(QStringLiteral(", ")),
            QString::number(line.found.size()),
            line.pages >= 0 ? QString::number(line.pages) : QString(),
            failureColumn(line.failure)};
}
