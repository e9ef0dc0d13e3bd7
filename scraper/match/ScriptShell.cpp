#include "scraper/match/ScriptShell.h"

#include "scraper/match/HtmlReading.h"

#include <QRegularExpression>

namespace {

// Under this much visible text a page with a script is a shell whatever else it has.
constexpr qsizetype NoText = 200;
// Under this much, one with an empty mount element or a <noscript> asking for JavaScript is one.
constexpr qsizetype LittleText = 1000;
// The visible text is counted a stretch of the page at a time, until there is enough of it.
constexpr qsizetype Stretch = 2048;

bool hasScript(QStringView html) {
    // Case-sensitive searches are fast; the usual spellings first.
    return html.contains(u"<script") || html.contains(u"<SCRIPT") ||
           html.contains(u"<Script", Qt::CaseInsensitive);
}

// The visible text's length, counted up to limit (blanks folded, those at the ends left out).
qsizetype visibleLength(const PageMarkup& markup, qsizetype limit) {
    const qsizetype size = markup.page().size();
    qsizetype shown = 0;
    for (qsizetype from = 0; from < size && shown < limit;) {
        const qsizetype to = std::min(size, from + Stretch);
        shown += markup.visibleText(from, to).trimmed().size();
        // A region cut at the stretch's end was read whole.
        const PageMarkup::Region* cut = markup.regionAt(to - 1);
        from = cut && cut->end > to ? cut->end : to;
    }
    return shown;
}

// An element left empty for a script to fill: <div id="..."></div>, or a custom element such as
// <app-root></app-root>.
bool hasEmptyMount(QStringView html) {
    static const QRegularExpression mount(
        QStringLiteral(R"(<(div\s[^>]*\bid\s*=|[a-z][a-z0-9]*-[a-z0-9-]*[\s>])[^>]*>\s*</)"),
        QRegularExpression::CaseInsensitiveOption);
    return mount.match(html).hasMatch();
}

bool noscriptAsksForJavaScript(QStringView html) {
    for (qsizetype at = html.indexOf(u"<noscript", 0, Qt::CaseInsensitive); at >= 0;
         at = html.indexOf(u"<noscript", at + 1, Qt::CaseInsensitive)) {
        const qsizetype end = html.indexOf(u"</noscript", at, Qt::CaseInsensitive);
        if (html.sliced(at, (end < 0 ? html.size() : end) - at)
                .contains(u"javascript", Qt::CaseInsensitive))
            return true;
    }
    return false;
}

} // namespace

bool looksScriptFilled(QStringView html) {
    if (!hasScript(html))
        return false;
    const PageMarkup markup(html);
    const qsizetype shown = visibleLength(markup, LittleText);
    if (shown < NoText)
        return true;
    return shown < LittleText && (hasEmptyMount(html) || noscriptAsksForJavaScript(html));
}
