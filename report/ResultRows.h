#pragma once

#include "run/RunEvents.h"

#include <QString>
#include <QStringList>

// A finished URL line as the results table and the workbook show it.
enum class LineOutcome { KeysFound, NoKeys, Failed };

[[nodiscard]] LineOutcome outcomeOf(const LineFinished& line);
// «ключи найдены», «не найдены», «ошибка».
[[nodiscard]] QString outcomeText(LineOutcome outcome);

// № | URL из списка | URL загруженный | Итог | Найденные ключи | Ключей | Страниц | Ошибка.
[[nodiscard]] QStringList resultTableCaptions();
enum ResultColumn {
    NumberColumn,
    LineColumn,
    UrlColumn,
    OutcomeColumn,
    FoundColumn,
    KeyCountColumn,
    PageCountColumn,
    FailureColumn,
    ResultColumns
};
// The row's texts under those captions (a line is numbered from 1; its pages left empty where not
// known).
[[nodiscard]] QStringList resultTableRow(const LineFinished& line);
