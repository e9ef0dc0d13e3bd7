#include "links/AnchorExtraction.h"

#include "text/CaseMapping.h"
#include "text/ForwardSearch.h"
#include "text/Positions.h"
#include "text/SubstringSearch.h"
#include "text/TextEdits.h"

#include <algorithm>
#include <array>
#include <optional>

namespace {

// The prefixes must stay in lower case, since only the value's letters are folded: "MailTo:x"
// matches, "mailto" without its colon does not.
bool hasDroppedScheme(QStringView value) {
    static const std::array<QStringView, 8> prefixes = {
        u"javascript:", u"mailto:", u"callto:", u"skype:", u"feed:", u"tel:", u"ftp:", u"sip:"};
    const auto startsWith = [value](QStringView prefix) {
        if (value.size() < prefix.size())
            return false;
        for (qsizetype k = 0; k < prefix.size(); ++k)
            if (text::lowerAsciiUnit(value[k].unicode()) != prefix[k].unicode())
                return false;
        return true;
    };
    return std::any_of(prefixes.begin(), prefixes.end(), startsWith);
}

QString resolve(const QString& value, const LinkBase& base) {
    if (value.startsWith(u"http"))
        return value;
    // A scheme-relative link of an https page stays on https (an http page's keep their old
    // reading).
    if (value.startsWith(u"//") && base.root.startsWith(u"https://"))
        return QStringLiteral("https:") + value;
    if (value.startsWith(u'/'))
        return base.root + value;
    if (value.startsWith(u'.')) {
        if (value.size() > 1 && value[1] == u'/')
            return base.dir + value.mid(1);
        return value;
    }
    return base.dir + u'/' + value;
}

bool isAsciiDigit(QChar c) {
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// The page with "<A ", "</A" and " HREF" written in lower case, as replacing all of each in turn
// gives: no two of them change the same letter, so one pass does all three, and the page is
// copied only when it holds one of them.
QString lowerCaseAnchorMarkup(const QString& pageText) {
    // Searches read the untouched page while edits go to this copy. Every edit keeps the length,
    // so an offset found in one is valid in the other.
    QString text = pageText;
    const QStringView page = pageText;
    for (qsizetype at = page.indexOf(u'<'); at >= 0 && at + 2 < page.size();
         at = page.indexOf(u'<', at + 1)) {
        if (page[at + 1] == u'A' && page[at + 2] == u' ')
            text[at + 1] = u'a';
        else if (page[at + 1] == u'/' && page[at + 2] == u'A')
            text[at + 2] = u'a';
    }
    for (qsizetype at = indexOfExact(u" HREF", page, 0); at >= 0;
         at = indexOfExact(u" HREF", page, at + 5))
        text.replace(at + 1, 4, QStringLiteral("href"));
    return text;
}

// The name includes the semicolon but not the "&", which the decoder counts separately when it
// skips the entity.
struct NamedEntity {
    QStringView name;
    char16_t character;
};

} // namespace

LinkBase deriveLinkBase(QStringView base) {
    LinkBase result;
    const int scheme = text::pos(u"://", base);
    const int slash = text::pos(u"/", base, scheme + 3);
    if (slash > 0)
        result.root = text::copyText(base, 1, slash - 1);
    const int last = LastPos(u"/", base);
    if (last > 0)
        result.dir = text::copyText(base, 1, last - 1);
    return result;
}

// Entities are decoded last, so the scheme test and the choice of base see the value as written in
// the page. Line breaks are removed, not replaced by blanks, which joins an address split over two
// lines.
QString acceptAnchorValue(QStringView value, const LinkBase& base) {
    if (value.isEmpty() || hasDroppedScheme(value))
        return {};
    const QString cleaned = text::trimBlanks(text::replaceLineBreaks(value, {}));
    if (cleaned.isEmpty())
        return {};
    return DecodeHtmlEntities(resolve(cleaned, base));
}

namespace {

// The searches over one page's lowered markup, each going forward only, as its anchors come in
// order.
class AnchorSearches {
public:
    explicit AnchorSearches(QStringView text) : text_(text) {}

    [[nodiscard]] qsizetype anchorFrom(qsizetype from) { return anchors_.from(from); }
    // Where the anchor at s ends for its target: past "</a" and the character after it; -1 when
    // there is no closing tag (nor for any later anchor).
    [[nodiscard]] qsizetype anchorEnd(qsizetype s) {
        const qsizetype close = closings_.from(s + 1);
        return close < 0 ? -1 : qMin(close + 4, text_.size());
    }
    // Where the value of the anchor's href begins, the anchor at s ending at end; -1 for none.
    [[nodiscard]] qsizetype valueStart(qsizetype s, qsizetype end) {
        const qsizetype href = hrefs_.from(s);
        if (href < 0 || href + 5 > end)
            return -1;
        qsizetype v = href + 5;
        if (v < end && text_[v] == u'=') {
            ++v;
        } else {
            const qsizetype eq = equals_.from(v);
            if (!within(eq, end))
                return -1;
            v = eq + 1;
        }
        if (v < end && text_[v] == u' ')
            ++v;
        return v;
    }
    // The value beginning at v, quoted or up to a blank or the tag's end, within end.
    [[nodiscard]] QStringView valueAt(qsizetype v, qsizetype end) {
        if (v >= end)
            return {};
        const QChar quote = text_[v];
        if (quote == u'"' || quote == u'\'') {
            const qsizetype q = (quote == u'"' ? doubleQuotes_ : apostrophes_).from(v + 1);
            return within(q, end) ? text_.mid(v + 1, q - v - 1) : QStringView();
        }
        const qsizetype sp = spaces_.from(v);
        const qsizetype gt = closingBrackets_.from(v);
        if (!within(gt, end))
            return {};
        return text_.mid(v, (within(sp, gt) ? sp : gt) - v);
    }

private:
    static bool within(qsizetype found, qsizetype end) { return found >= 0 && found < end; }

    QStringView text_;
    ForwardSearch anchors_{text_, u"<a "};
    ForwardSearch closings_{text_, u"</a"};
    ForwardSearch hrefs_{text_, u" href"};
    ForwardSearch equals_{text_, u"="};
    ForwardSearch doubleQuotes_{text_, u"\""};
    ForwardSearch apostrophes_{text_, u"'"};
    ForwardSearch spaces_{text_, u" "};
    ForwardSearch closingBrackets_{text_, u">"};
};

} // namespace

void ExtractLinks(const QString& pageText, QStringView base, TStringList& result) {
    result.clear();
    const QString text = lowerCaseAnchorMarkup(pageText);
    const LinkBase linkBase = deriveLinkBase(base);
    AnchorSearches searches(text);
    // Anchors that share the attribute value and the anchor end give the same target; many of
    // them in a row (a run of "<a " before one "</a") reuse the first one's outcome.
    qsizetype memoValueStart = -1;
    qsizetype memoEnd = -1;
    QString memoTarget;
    for (qsizetype s = searches.anchorFrom(0); s >= 0; s = searches.anchorFrom(s + 1)) {
        const qsizetype end = searches.anchorEnd(s);
        if (end < 0)
            break;
        const qsizetype v = searches.valueStart(s, end);
        if (v < 0)
            continue;
        if (v != memoValueStart || end != memoEnd) {
            memoValueStart = v;
            memoEnd = end;
            memoTarget = acceptAnchorValue(searches.valueAt(v, end), linkBase);
        }
        if (!memoTarget.isEmpty())
            result.add(memoTarget);
    }
}

QString DecodeHtmlEntities(QStringView text) {
    static const std::array<NamedEntity, 7> names = {{{u"amp;", u'&'},
                                                      {u"lt;", u'<'},
                                                      {u"gt;", u'>'},
                                                      {u"laquo;", u'\u00AB'},
                                                      {u"raquo;", u'\u00BB'},
                                                      {u"nbsp;", u' '},
                                                      {u"quot;", u'"'}}};
    QString out;
    out.reserve(text.size());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        if (text[i] != u'&') {
            // The run up to the next "&" as it is.
            const qsizetype ampersand = text.indexOf(u'&', i);
            const qsizetype runEnd = ampersand < 0 ? n : ampersand;
            out += text.sliced(i, runEnd - i);
            i = runEnd;
            continue;
        }
        if (i + 1 == n)
            break; // a final "&" is dropped
        const QStringView after = text.mid(i + 1);
        const NamedEntity* named = nullptr;
        // No name begins another, so at most one can match. Output is not scanned again:
        // "&amp;lt;" becomes "&lt;".
        for (const NamedEntity& entity : names)
            if (after.startsWith(entity.name))
                named = &entity;
        if (named) {
            out += QChar(named->character);
            i += 1 + named->name.size();
        } else if (text[i + 1] == u'#') {
            // The skipped run may hold further "#" signs, but the number ends at the first one.
            // "&#65;B" gives 65, so "A" is written and reading resumes at "B". A long number
            // wraps, and its low 16 bits are kept.
            qsizetype runEnd = i + 2;
            while (runEnd < n && (text[runEnd] == u'#' || isAsciiDigit(text[runEnd])))
                ++runEnd;
            std::uint32_t number = 0;
            for (qsizetype k = i + 2; k < runEnd && text[k] != u'#'; ++k)
                number = number * 10u + static_cast<std::uint32_t>(text[k].unicode() - u'0');
            out += QChar(static_cast<char16_t>(number & 0xFFFF));
            i = runEnd < n ? runEnd + 1 : n; // the character that ended the run is dropped
        } else {
            // Not a known entity: both characters are copied, so in "&&lt;" the second "&" starts
            // nothing and the text stays unchanged.
            out += text[i];
            out += text[i + 1];
            i += 2;
        }
    }
    return out;
}
