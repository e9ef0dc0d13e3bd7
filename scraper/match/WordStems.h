#pragma once

#include "scraper/match/Stemmer.h"

#include <QString>
#include <QStringView>

#include <array>

// How the readers of a page's words read them: the units words are made of, folded; the script
// of a word; its stem.

// What each code unit is to the words of a text: 0 a separator, WordMarkup the start of a tag or a
// reference, else the unit folded (lower case, ё read as е) as it stands in a word: letters,
// digits, combining marks and surrogates.
inline constexpr char16_t WordMarkup = 1;
[[nodiscard]] const std::array<char16_t, 65536>& wordUnits();

// Which stemmer reads a word: the letters decide, digits go with either.
enum class Script { Cyrillic, Latin, Other };
[[nodiscard]] Script scriptOf(QStringView word);

// The Snowball stem of a folded word: Russian for a word in Cyrillic letters, English for one in
// Latin letters, any other word as it is. For one thread at a time.
class WordStemmer {
public:
    WordStemmer() : russian_("russian"), english_("english") {}

    [[nodiscard]] QString stemOf(const QString& foldedWord);

private:
    Stemmer russian_;
    Stemmer english_;
};
