/*
 * Folds UTF-16 units through one shared table, tells a word's script from its letters and picks
 * the Snowball stemmer by it. Script ranges are tested in lower case, so words must be folded by
 * the table first.
 */
#include "scraper/match/WordStems.h"

#include <QChar>

#include <memory>

const std::array<char16_t, 65536>& wordUnits() {
    static const auto table = [] {
        auto result = std::make_unique<std::array<char16_t, 65536>>();
        for (char32_t u = 0; u < 65536; ++u) {
            const QChar c{char16_t(u)};
            char16_t folded = 0;
            if (c.isLetterOrNumber() || c.isMark() || c.isSurrogate()) {
                // Half of a surrogate pair has no lower case of its own, so it stays as it is.
                folded = c.isSurrogate() ? char16_t(u) : char16_t(QChar::toLower(u));
                if (folded == u'ё')
                    folded = u'е';
            }
            (*result)[u] = folded;
        }
        (*result)[u'<'] = WordMarkup;
        (*result)[u'&'] = WordMarkup;
        return result;
    }();
    return *table;
}

Script scriptOf(QStringView word) {
    bool cyrillic = false;
    bool latin = false;
    for (QChar c : word) {
        const char16_t u = c.unicode();
        cyrillic = cyrillic || (u >= 0x0400 && u <= 0x052F);
        latin = latin || (u >= u'a' && u <= u'z') || (u >= 0x00DF && u <= 0x024F && c.isLetter());
    }
    // Exactly one script must occur: "abc1" is Latin, while "12" and a word mixing both alphabets
    // are Other.
    if (cyrillic != latin)
        return cyrillic ? Script::Cyrillic : Script::Latin;
    return Script::Other;
}

QString WordStemmer::stemOf(const QString& foldedWord) {
    QString stem;
    switch (scriptOf(foldedWord)) {
    case Script::Cyrillic:
        stem = russian_.stem(foldedWord);
        break;
    case Script::Latin:
        stem = english_.stem(foldedWord);
        break;
    case Script::Other:
        break;
    }
    // An unstemmed word comes back whole.
    return stem.isEmpty() ? foldedWord : stem;
}
