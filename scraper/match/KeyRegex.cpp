/*
 * Compiles a pattern with PCRE2 once, then searches texts with it under work limits. A pattern
 * that does not compile yields a null pointer and a message; otherwise the object owns the code
 * and the match context until its destructor frees both. Each search brings its own match data and
 * changes nothing in the object.
 */
#include "scraper/match/KeyRegex.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <array>

namespace {

// Enough for any sensible pattern over a long page; a pattern that backtracks without end reaches
// it within a fraction of a second.
constexpr uint32_t MatchLimit = 10'000'000;
constexpr uint32_t DepthLimit = 100'000;

struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

} // namespace

std::shared_ptr<const KeyRegex> KeyRegex::compile(const QString& pattern, bool caseSensitive,
                                                  QString& error) {
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    // Text may hold unpaired surrogates: with PCRE2_MATCH_INVALID_UTF the search passes over them
    // instead of ending in an error, which find() would report as TooComplex.
    const uint32_t options =
        PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF | (caseSensitive ? 0 : PCRE2_CASELESS);
    pcre2_code* code =
        pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.utf16()), PCRE2_SIZE(pattern.size()),
                      options, &errorCode, &errorOffset, nullptr);
    if (!code) {
        std::array<PCRE2_UCHAR, 256> message{};
        const int length = pcre2_get_error_message(errorCode, message.data(), message.size());
        // PCRE2 counts the offset from 0, the message from 1: offset 4 reads as 5.
        error = QStringLiteral("%1 (знак %2)")
                    .arg(QString::fromUtf16(reinterpret_cast<const char16_t*>(message.data()),
                                            length > 0 ? length : 0))
                    .arg(errorOffset + 1);
        return nullptr;
    }
    std::shared_ptr<KeyRegex> regex(new KeyRegex);
    regex->code_ = code;
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE); // where it cannot, the interpreter searches
    regex->context_ = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(regex->context_, MatchLimit);
    pcre2_set_depth_limit(regex->context_, DepthLimit);
    return regex;
}

KeyRegex::~KeyRegex() {
    pcre2_match_context_free(context_);
    pcre2_code_free(code_);
}

KeyRegex::Outcome KeyRegex::find(QStringView text, Found& found) const {
    const std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
        pcre2_match_data_create_from_pattern(code_, nullptr));
    const int result = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(text.utf16()),
                                   PCRE2_SIZE(text.size()), 0, 0, data.get(), context_);
    if (result == PCRE2_ERROR_NOMATCH)
        return Outcome::NotFound;
    // Reaching a limit gives a negative code, as does any other matching error; all of them end up
    // here.
    if (result < 0)
        return Outcome::TooComplex;
    // The first pair bounds the whole match, its end exclusive: 3 and 7 give at 3, length 4.
    const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(data.get());
    found = {qsizetype(offsets[0]), qsizetype(offsets[1] - offsets[0])};
    return Outcome::Found;
}
