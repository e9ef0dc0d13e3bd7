#pragma once

#include <QString>
#include <QStringView>

#include <memory>
#include <optional>

struct pcre2_real_code_16;
struct pcre2_real_match_context_16;

// A keyword line's regular expression (PCRE2 in UTF-16, the units of QString: Perl syntax,
// Unicode classes, any letter case unless asked otherwise), searched with a bound on the work
// one search may take, so that a pattern that backtracks without end cannot hold a run. Only
// read once compiled: one may be searched on several threads at once.
class KeyRegex {
public:
    // The compiled pattern, or why it does not compile.
    [[nodiscard]] static std::shared_ptr<const KeyRegex>
    compile(const QString& pattern, bool caseSensitive, QString& error);

    KeyRegex(const KeyRegex&) = delete;
    KeyRegex& operator=(const KeyRegex&) = delete;
    ~KeyRegex();

    struct Found {
        qsizetype at = 0;
        qsizetype length = 0;
    };
    enum class Outcome { Found, NotFound, TooComplex };
    // The first match in text; TooComplex when the search was given up at its bound.
    [[nodiscard]] Outcome find(QStringView text, Found& found) const;

private:
    KeyRegex() = default;

    pcre2_real_code_16* code_ = nullptr;
    pcre2_real_match_context_16* context_ = nullptr;
};
