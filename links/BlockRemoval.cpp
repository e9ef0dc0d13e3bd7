#include "links/BlockRemoval.h"

#include "text/CaseInsensitiveSearch.h"
#include "text/CaseMapping.h"
#include "text/ForwardSearch.h"

#include <algorithm>
#include <array>

namespace {

// The text as the removal sees it at any moment: the settled output followed by the part of the
// source not yet consumed. Indices are virtual positions in that concatenation.
class WorkingText {
public:
    explicit WorkingText(QStringView source) : source_(source) { out_.reserve(source.size()); }

    [[nodiscard]] qsizetype outSize() const { return out_.size(); }
    [[nodiscard]] qsizetype restStart() const { return rest_; }
    [[nodiscard]] qsizetype size() const { return out_.size() + source_.size() - rest_; }
    [[nodiscard]] char16_t at(qsizetype v) const {
        return v < out_.size() ? out_[v].unicode() : source_[rest_ + v - out_.size()].unicode();
    }
    [[nodiscard]] bool matchesAt(qsizetype v, const QString& upper) const {
        if (v < 0 || v + upper.size() > size())
            return false;
        for (qsizetype j = 0; j < upper.size(); ++j)
            if (text::upperUnit(at(v + j)) != upper[j].unicode())
                return false;
        return true;
    }
    // An occurrence that starts in the output and ends in the rest, or -1.
    [[nodiscard]] qsizetype spanningMatch(const QString& upper) const {
        for (qsizetype v = qMax<qsizetype>(0, out_.size() - (upper.size() - 1)); v < out_.size();
             ++v)
            if (matchesAt(v, upper))
                return v;
        return -1;
    }
    // Whether the output holds an occurrence that starts at or after from.
    [[nodiscard]] bool outputHolds(const QString& upper, qsizetype from) const {
        for (qsizetype v = qMax<qsizetype>(0, from); v + upper.size() <= out_.size(); ++v)
            if (matchesAt(v, upper))
                return true;
        return false;
    }
    [[nodiscard]] QString takeResult() {
        out_ += source_.mid(rest_);
        rest_ = source_.size();
        return std::move(out_);
    }

    // Deletes the virtual range [from, to).
    void erase(qsizetype from, qsizetype to) {
        const qsizetype outEnd = out_.size();
        if (from < outEnd) {
            const qsizetype inOut = qMin(to, outEnd) - from;
            out_.remove(from, inOut);
            rest_ += qMax<qsizetype>(0, to - outEnd);
        } else {
            out_ += source_.mid(rest_, from - outEnd);
            rest_ += to - outEnd;
        }
        rest_ = qMin(rest_, source_.size());
    }

private:
    QStringView source_;
    QString out_;
    qsizetype rest_ = 0;
};

} // namespace

QString removeBlocks(QStringView text, QStringView opening, QStringView closing) {
    const QString open = text::upperUnits(opening);
    const QString close = text::upperUnits(closing);
    const qsizetype lostWithoutClosing = close.size() - 2;
    WorkingText work(text);
    ForwardSearch nextOpen(text, opening, ForwardSearch::Compare::UpperCased);
    ForwardSearch nextClose(text, closing, ForwardSearch::Compare::UpperCased);
    // Once a closing marker stands before the first opening, it stays there for good: every
    // later deletion happens behind it.
    bool closingInOutput = false;

    const auto firstOf = [&](const QString& marker, ForwardSearch& next) -> qsizetype {
        const qsizetype spanning = work.spanningMatch(marker);
        if (spanning >= 0)
            return spanning;
        const qsizetype found = next.from(work.restStart());
        return found < 0 ? -1 : work.outSize() + (found - work.restStart());
    };

    for (;;) {
        const qsizetype s = firstOf(open, nextOpen);
        if (s < 0)
            break;
        const qsizetype e = closingInOutput ? -1 : firstOf(close, nextClose);
        if (!closingInOutput && e >= s) {
            work.erase(s, e + close.size() - 1);
            continue;
        }
        const qsizetype changedFrom = qMin(s, work.outSize());
        work.erase(s, s + lostWithoutClosing);
        closingInOutput =
            closingInOutput || work.outputHolds(close, changedFrom - close.size() + 1);
    }
    return work.takeResult();
}

namespace {

// removeBlocks, with the text itself given back, not copied, when it holds no opening.
QString removeBlocksIfAny(const QString& text, QStringView opening, QStringView closing) {
    if (text::indexOfUpperCased(text::upperUnits(opening), text, 0) < 0)
        return text;
    return removeBlocks(text, opening, closing);
}

// Whether the text holds an opening of any of the three kinds: one pass over the places of "<",
// which a page without such blocks needs instead of one search per kind.
bool holdsAnyOpening(QStringView text) {
    static const std::array<QString, 3> openings = {
        text::upperUnits(u"<script"), text::upperUnits(u"<object"), text::upperUnits(u"<!--")};
    for (qsizetype at = text.indexOf(u'<'); at >= 0; at = text.indexOf(u'<', at + 1)) {
        const QStringView rest = text.sliced(at);
        for (const QString& opening : openings)
            if (rest.size() >= opening.size() &&
                std::equal(opening.begin(), opening.end(), rest.begin(),
                           [](QChar upper, QChar unit) {
                               return text::upperUnit(unit.unicode()) == upper;
                           }))
                return true;
    }
    return false;
}

} // namespace

QString removeScriptObjectCommentBlocks(const QString& text) {
    if (!holdsAnyOpening(text))
        return text;
    QString stripped = removeBlocksIfAny(text, u"<script", u"</script>");
    stripped = removeBlocksIfAny(stripped, u"<object", u"</object>");
    return removeBlocksIfAny(stripped, u"<!--", u"-->");
}
