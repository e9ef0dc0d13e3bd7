/*
 * Picks the warning text, if any, for a start from an archive, from a temporary folder or without
 * TLS.
 */
#include "app/StartupChecks.h"

#include "text/Positions.h"

namespace {

const QString ExtractAdvice = QStringLiteral(
    "Для корректной работы программы извлеките файлы программы из архива в отдельную папку. "
    "Это можно сделать, кликнув правой кнопкой мыши на архиве и выбрав пункт меню \"Извлечь все\"");

// Puts a line break only before a part that follows some text: "a" and "b" give "a\r\nb", with
// none at either end.
QString lines(std::initializer_list<QString> parts) {
    QString text;
    for (const QString& part : parts)
        text += (text.isEmpty() ? QString() : QStringLiteral("\r\n")) + part;
    return text;
}

} // namespace

// The first match wins, so a folder holding both "Rar$" and "/Temp/" gets the archive message, the
// more definite one.
std::optional<QString> startupCheckMessage(const QString& folder, bool tlsAvailable) {
    if (folder.contains(u"Rar$"))
        return lines({QStringLiteral("Вы запустили программу изнутри архива!"), ExtractAdvice});
    if (PosText(u"/Temp/", folder) > 0)
        return lines({QStringLiteral("Программа запущена из временной папки!"),
                      QStringLiteral("Скорее всего, Вы запустили программу изнутри архива."),
                      ExtractAdvice});
    if (!tlsAvailable)
        return lines({QStringLiteral("Программа не обнаружила необходимые для работы файлы!"),
                      QStringLiteral("Вероятно, Вы запустили программу изнутри архива!"),
                      ExtractAdvice});
    return std::nullopt;
}
