#include "scraper/match/WordForms.h"

#include "scraper/match/HtmlReading.h"
#include "scraper/match/WordStems.h"
#include "text/CaseMapping.h"

#include <algorithm>
#include <array>
#include <memory>

namespace {

// Bits of the filters on a stem's first two and first three letters: small enough to stay in the
// processor's nearest cache, large enough for a few thousand key stems.
constexpr std::size_t FilterBits = std::size_t(1) << 16;
// Past this many different page words the kept stems start again.
constexpr qsizetype MaxKeptWords = 1 << 21;

void setBit(std::vector<quint64>& bits, std::size_t bit) {
    bits[bit / 64] |= quint64(1) << (bit % 64);
}

bool hasBit(const std::vector<quint64>& bits, std::size_t bit) {
    return (bits[bit / 64] >> (bit % 64)) & 1;
}

std::size_t pairBit(char16_t a, char16_t b) {
    return ((a * 0x9E3779B1u) ^ (b * 0x85EBCA77u)) % FilterBits;
}

std::size_t tripleBit(char16_t a, char16_t b, char16_t c) {
    return ((a * 0x9E3779B1u) ^ (b * 0x85EBCA77u) ^ (c * 0xC2B2AE3Du)) % FilterBits;
}

} // namespace

WordForms::WordForms()
    : firstUnits_(65536 / 64), firstTwo_(FilterBits / 64), firstThree_(FilterBits / 64) {}

QString WordForms::stemOf(const QString& word) {
    return stemmer_.stemOf(word);
}

void WordForms::prepare(const QStringList& keys) {
    keys_ = keys;
    keyStems_.assign(std::size_t(keys.size()), {});
    keysByFirstStem_.clear();
    stemIds_.clear();
    wordStems_.clear();
    std::fill(firstUnits_.begin(), firstUnits_.end(), 0);
    std::fill(firstTwo_.begin(), firstTwo_.end(), 0);
    std::fill(firstThree_.begin(), firstThree_.end(), 0);
    shortestStem_ = MaxWordLength;
    const std::array<char16_t, 65536>& units = wordUnits();
    firstWordLatin_.assign(std::size_t(keys.size()), false);
    for (qsizetype k = 0; k < keys.size(); ++k) {
        QString word;
        const auto addWord = [&] {
            if (word.isEmpty())
                return;
            if (keyStems_[std::size_t(k)].empty())
                firstWordLatin_[std::size_t(k)] = scriptOf(word) == Script::Latin;
            const QString stem = stemOf(word);
            auto it = stemIds_.constFind(stem);
            if (it == stemIds_.cend())
                it = stemIds_.insert(stem, int(stemIds_.size()));
            keyStems_[std::size_t(k)].push_back(it.value());
            // A Russian stem is the beginning of every word it stems; an English one keeps at
            // least its first letter ("dying" gives "die").
            if (scriptOf(word) == Script::Latin || stem.size() == 1)
                setBit(firstUnits_, stem[0].unicode());
            else if (stem.size() == 2)
                setBit(firstTwo_, pairBit(stem[0].unicode(), stem[1].unicode()));
            else
                setBit(firstThree_,
                       tripleBit(stem[0].unicode(), stem[1].unicode(), stem[2].unicode()));
            // Every word an English stem comes from has at least its first letter; a Russian
            // stem is the beginning of its words.
            shortestStem_ = qMin(shortestStem_, scriptOf(word) == Script::Latin ? 1 : stem.size());
            word.clear();
        };
        for (QChar c : keys[k]) {
            const char16_t folded = units[c.unicode()];
            if (folded > WordMarkup)
                word += QChar(folded);
            else
                addWord();
        }
        addWord();
    }
    keysByFirstStem_.assign(std::size_t(stemIds_.size()), {});
    for (std::size_t k = 0; k < keyStems_.size(); ++k)
        if (!keyStems_[k].empty())
            keysByFirstStem_[std::size_t(keyStems_[k].front())].push_back(int(k));
    prepareFirstStems();
}

// The automaton over the first words' stems, each written in every way the page may write it:
// upper-cased as the matcher reads the page, with Ё wherever the stem has Е.
void WordForms::prepareFirstStems() {
    firstStems_.reset();
    patterns_.clear();
    firstStemOfPattern_.clear();
    firstStemLength_.clear();
    for (auto it = stemIds_.cbegin(); it != stemIds_.cend(); ++it) {
        if (keysByFirstStem_[std::size_t(it.value())].empty())
            continue;
        const QString upper = text::upperUnits(it.key());
        std::vector<qsizetype> ye;
        for (qsizetype i = 0; i < upper.size(); ++i)
            if (upper[i] == u'Е')
                ye.push_back(i);
        if (ye.size() > 4) {
            patterns_.clear();
            firstStemOfPattern_.clear();
            firstStemLength_.clear();
            return; // too many ways to write it: every word is read instead
        }
        for (unsigned variant = 0; variant < (1u << ye.size()); ++variant) {
            QString pattern = upper;
            for (std::size_t b = 0; b < ye.size(); ++b)
                if (variant & (1u << b))
                    pattern[ye[b]] = u'Ё';
            patterns_ << pattern;
            firstStemOfPattern_.push_back(it.value());
            firstStemLength_.push_back(pattern.size());
        }
    }
    firstStems_ = std::make_unique<KeywordMatcher>(patterns_);
}

bool WordForms::mayBeKeyStem(QStringView word) const {
    if (word.size() < shortestStem_)
        return false;
    const char16_t a = word[0].unicode();
    if (hasBit(firstUnits_, a))
        return true;
    if (word.size() < 2)
        return false;
    const char16_t b = word[1].unicode();
    if (hasBit(firstTwo_, pairBit(a, b)))
        return true;
    return word.size() >= 3 && hasBit(firstThree_, tripleBit(a, b, word[2].unicode()));
}

int WordForms::keyStemOf(QStringView word) {
    wordKey_.resize(word.size());
    std::copy(word.begin(), word.end(), wordKey_.begin());
    const auto kept = wordStems_.constFind(wordKey_);
    if (kept != wordStems_.cend())
        return *kept;
    if (wordStems_.size() >= MaxKeptWords)
        wordStems_.clear();
    const int id = stemIds_.value(stemOf(wordKey_), -1);
    wordStems_.insert(wordKey_, id);
    return id;
}

// A word of the page is done: only one that may have a key's stem is looked at any closer.
void WordForms::endWord(qsizetype length, qsizetype begin, qsizetype end) {
    if (length == 0)
        return;
    const QStringView word(word_.data(), qMin(length, MaxWordLength));
    if (length <= MaxWordLength && mayBeKeyStem(word))
        if (const int stem = keyStemOf(word); stem >= 0)
            words_.push_back({ordinal_, stem, begin, end});
    ++ordinal_;
}

// One pass over the page, a table lookup per code unit; markup is stepped over as a reader does:
// a tag inside a line of text and a reference that stands for a letter leave the word going on.
void WordForms::collectWords(const PageMarkup& markup) {
    const std::array<char16_t, 65536>& units = wordUnits();
    const QStringView page = markup.page();
    const char16_t* const data = reinterpret_cast<const char16_t*>(page.data());
    const qsizetype size = page.size();
    const std::vector<PageMarkup::Region>& regions = markup.regions();
    std::size_t r = 0;
    words_.clear();
    ordinal_ = 0;
    qsizetype length = 0; // of the word being read
    qsizetype begin = 0;
    qsizetype end = 0;
    for (qsizetype i = 0; i < size;) {
        if (r < regions.size() && regions[r].begin == i) {
            const PageMarkup::Region& region = regions[r++];
            if (region.kind == PageMarkup::Kind::Reference) {
                QString decoded;
                qsizetype referenceLength = 1;
                decodeReference(page, i, decoded, referenceLength);
                const char16_t letter = decoded.size() == 1 ? units[decoded[0].unicode()] : 0;
                if (letter > WordMarkup) {
                    if (length == 0)
                        begin = i;
                    if (length < MaxWordLength)
                        word_[std::size_t(length)] = letter;
                    ++length;
                    end = region.end;
                } else if (!decoded.isEmpty()) { // a soft hyphen joins
                    endWord(length, begin, end);
                    length = 0;
                }
            } else if (region.kind != PageMarkup::Kind::InlineTag) {
                endWord(length, begin, end);
                length = 0;
            }
            i = region.end;
            continue;
        }
        char16_t folded = units[data[i]];
        if (folded > WordMarkup) {
            if (length == 0)
                begin = i;
            // The word's letters, as far as they go.
            do {
                if (length < MaxWordLength)
                    word_[std::size_t(length)] = folded;
                ++length;
                ++i;
            } while (i < size && (folded = units[data[i]]) > WordMarkup);
            end = i;
            continue;
        }
        endWord(length, begin, end); // a sign, a blank, or a "<" or "&" that opens nothing
        length = 0;
        ++i;
    }
    endWord(length, begin, end);
}

std::vector<WordForms::Match> WordForms::findReadingEveryWord(const QStringList& keys,
                                                              const std::vector<bool>& wanted,
                                                              QStringView page) {
    PageText text(page);
    return readEveryWord(keys, wanted, text);
}

std::vector<WordForms::Match>
WordForms::readEveryWord(const QStringList& keys, const std::vector<bool>& wanted, PageText& page) {
    if (keys != keys_)
        prepare(keys);
    std::vector<Match> matches(std::size_t(keys.size()));
    bool any = false;
    for (std::size_t k = 0; k < matches.size(); ++k)
        any = any || (wanted[k] && !keyStems_[k].empty());
    if (!any)
        return matches;
    collectWords(page.markup());
    for (std::size_t w = 0; w < words_.size(); ++w) {
        for (int k : keysByFirstStem_[std::size_t(words_[w].stem)]) {
            Match& match = matches[std::size_t(k)];
            const std::vector<int>& stems = keyStems_[std::size_t(k)];
            if (!wanted[std::size_t(k)] || match.at >= 0 || w + stems.size() > words_.size())
                continue;
            bool all = true;
            for (std::size_t j = 1; j < stems.size() && all; ++j)
                all = words_[w + j].ordinal == words_[w].ordinal + qsizetype(j) &&
                      words_[w + j].stem == stems[j];
            if (all)
                match = {words_[w].begin, words_[w + stems.size() - 1].end - words_[w].begin};
        }
    }
    return matches;
}

// Whether every word of the page is read where the shortcut finds it: false when a tag inside a
// line of text or a reference stands inside a word.
bool WordForms::readMarkup(const PageMarkup& markup) {
    const std::array<char16_t, 65536>& units = wordUnits();
    const QStringView page = markup.page();
    const auto letterAt = [&](qsizetype i) {
        return i >= 0 && i < page.size() && units[page[i].unicode()] > WordMarkup;
    };
    markup_ = &markup;
    regionFound_ = 0;
    // Whether a word runs into the tag at hand: a letter before it, or before a row of tags
    // inside a line of text that ends right there.
    bool wordRunsOn = false;
    qsizetype lastEnd = -1;
    QString decoded;
    for (const PageMarkup::Region& region : markup.regions()) {
        if (region.kind == PageMarkup::Kind::Reference) {
            decoded.clear();
            qsizetype length = 1;
            decodeReference(page, region.begin, decoded, length);
            if (decoded.isEmpty() || units[decoded[0].unicode()] > WordMarkup)
                return false; // a soft hyphen or a letter
            continue;
        }
        wordRunsOn = region.kind == PageMarkup::Kind::InlineTag &&
                     (letterAt(region.begin - 1) || (wordRunsOn && lastEnd == region.begin));
        if (wordRunsOn && letterAt(region.end))
            return false;
        lastEnd = region.end;
    }
    return true;
}

// The end of the markup region that holds index at, or -1 where at is text.
qsizetype WordForms::regionEndAt(qsizetype at) {
    const std::vector<PageMarkup::Region>& regions = markup_->regions();
    // The first region that ends after at: on from the one found last, or sought afresh before it.
    std::size_t r = regionFound_;
    if (r > 0 && regions[r - 1].end > at)
        r = markup_->regionFrom(at);
    while (r < regions.size() && regions[r].end <= at)
        ++r;
    regionFound_ = r;
    return r < regions.size() && regions[r].begin <= at ? regions[r].end : -1;
}

// The key stem of the word that begins at index begin (its end is set), -1 for none.
int WordForms::stemOfWordAt(QStringView page, qsizetype begin, qsizetype& end) {
    const std::array<char16_t, 65536>& units = wordUnits();
    std::array<char16_t, MaxWordLength> letters;
    end = begin;
    while (end < page.size() && units[page[end].unicode()] > WordMarkup) {
        if (end - begin < MaxWordLength)
            letters[std::size_t(end - begin)] = units[page[end].unicode()];
        ++end;
    }
    const qsizetype length = end - begin;
    if (length == 0 || length > MaxWordLength)
        return -1;
    const QStringView word(letters.data(), length);
    return mayBeKeyStem(word) ? keyStemOf(word) : -1;
}

// Where the next word begins at or after from, past signs, white space and markup; -1 for none.
qsizetype WordForms::nextWord(QStringView page, qsizetype from) {
    const std::array<char16_t, 65536>& units = wordUnits();
    for (qsizetype i = from; i < page.size();) {
        const char16_t unit = units[page[i].unicode()];
        if (unit > WordMarkup)
            return i;
        const qsizetype regionEnd = unit == WordMarkup ? regionEndAt(i) : -1;
        i = regionEnd > i ? regionEnd : i + 1;
    }
    return -1;
}

// Whether the words from index begin on have the stems given: the match, or none.
WordForms::Match WordForms::verify(QStringView page, qsizetype begin,
                                   const std::vector<int>& stems) {
    qsizetype at = begin;
    qsizetype end = begin;
    for (std::size_t j = 0; j < stems.size(); ++j) {
        if (j > 0 && (at = nextWord(page, end)) < 0)
            return {};
        if (stemOfWordAt(page, at, end) != stems[j])
            return {};
    }
    return {begin, end - begin};
}

const QStringList& WordForms::firstStemPatterns(const QStringList& keys) {
    if (keys != keys_)
        prepare(keys);
    return patterns_;
}

std::vector<WordForms::Match> WordForms::find(const QStringList& keys,
                                              const std::vector<bool>& wanted, QStringView page) {
    if (keys != keys_)
        prepare(keys);
    std::vector<std::pair<qsizetype, int>> occurrences;
    if (firstStems_) {
        std::vector<qsizetype> none;
        firstStems_->forEachOccurrence(page, 0, none, [&](int pattern, qsizetype end) {
            occurrences.emplace_back(end, pattern);
        });
    }
    PageText text(page);
    return findAt(keys, wanted, text, occurrences);
}

std::vector<WordForms::Match>
WordForms::findAt(const QStringList& keys, const std::vector<bool>& wanted, PageText& text,
                  const std::vector<std::pair<qsizetype, int>>& occurrences) {
    if (keys != keys_)
        prepare(keys);
    bool shortcut = firstStems_ != nullptr;
    for (std::size_t k = 0; k < wanted.size() && shortcut; ++k)
        shortcut = !(wanted[k] && firstWordLatin_[k]);
    if (!shortcut || !readMarkup(text.markup()))
        return readEveryWord(keys, wanted, text);
    std::vector<Match> matches(std::size_t(keys.size()));
    const QStringView page = text.text();
    const std::array<char16_t, 65536>& units = wordUnits();
    for (const auto& [patternEnd, pattern] : occurrences) {
        const int stem = firstStemOfPattern_[std::size_t(pattern)];
        const qsizetype begin = patternEnd - firstStemLength_[std::size_t(pattern)] + 1;
        // A stem begins its word: the page there starts a word outside markup.
        if (begin > 0 && units[page[begin - 1].unicode()] > WordMarkup)
            continue;
        if (regionEndAt(begin) > begin)
            continue;
        for (int k : keysByFirstStem_[std::size_t(stem)]) {
            Match& match = matches[std::size_t(k)];
            if (wanted[std::size_t(k)] && match.at < 0)
                match = verify(page, begin, keyStems_[std::size_t(k)]);
        }
    }
    return matches;
}
