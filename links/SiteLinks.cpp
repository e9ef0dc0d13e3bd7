#include "links/SiteLinks.h"

#include "links/AnchorExtraction.h"
#include "links/BlockRemoval.h"
#include "links/UrlEncoding.h"
#include "text/CaseInsensitiveSearch.h"
#include "text/CaseMapping.h"
#include "text/CodePage.h"
#include "text/Positions.h"

#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr int HostPrefixLength = 100; // how much of a host after "www." the tests look at

// The host a page collects links for, and what its links are compared with, made once per page.
struct SiteHost {
    SiteHost(const QString& host, SiteScheme scheme)
        : host(host), afterWww(text::copyText(host, 5, HostPrefixLength)),
          homePages{host, QStringLiteral("http://") + afterWww + u'/',
                    QStringLiteral("http://") + host + u'/'} {
        if (scheme == SiteScheme::Https)
            homePages.insert(homePages.end(), {QStringLiteral("https://") + afterWww + u'/',
                                               QStringLiteral("https://") + host + u'/'});
    }

    [[nodiscard]] bool holds(const QString& link) const {
        if (text::pos(host, link) > 0)
            return true;
        return host.startsWith(u"www.") && text::pos(afterWww, link) > 0;
    }
    // An exact comparison with the "http" forms and the bare host; a home page with a query is not
    // matched.
    [[nodiscard]] bool isHomePage(const QString& link) const {
        return std::find(homePages.begin(), homePages.end(), link) != homePages.end();
    }

    const QString& host;
    const QString afterWww; // the host's first HostPrefixLength units after "www."
    std::vector<QString> homePages;
};

int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

} // namespace

QString ExtractHost(QStringView url) {
    const qsizetype scheme = url.indexOf(u"://");
    if (scheme < 0)
        return url.toString();
    const QStringView rest = url.mid(scheme + 3);
    const qsizetype slash = rest.indexOf(u'/');
    return (slash < 0 ? rest : rest.left(slash)).toString();
}

SiteScheme schemeOfStartPage(QStringView lineUrl, QStringView fetchedUrl) {
    return fetchedUrl.startsWith(u"https://", Qt::CaseInsensitive) &&
                   ExtractHost(fetchedUrl).compare(ExtractHost(lineUrl), Qt::CaseInsensitive) == 0
               ? SiteScheme::Https
               : SiteScheme::Http;
}

void CollectSiteLinks(const QString& host, const QString& pageText, TStringList& result,
                      const TStringList& priorityMarkers, SiteScheme scheme) {
    result.clear();
    TStringList targets;
    ExtractLinks(
        removeScriptObjectCommentBlocks(pageText),
        (scheme == SiteScheme::Https ? QStringLiteral("https://") : QStringLiteral("http://")) +
            host + u'/',
        targets);
    const SiteHost site(host, scheme);
    QSet<QString> seen;
    for (int i = 0; i < targets.count(); ++i) {
        // A target equal to the one before it ends the same way: dropped or a duplicate.
        if (i > 0 && targets[i] == targets[i - 1])
            continue;
        QString link = targets[i];
        const qsizetype fragment = link.indexOf(u'#');
        if (fragment >= 0)
            link.truncate(fragment);
        link = EncodeRequestUrl(link);
        if (!site.holds(link) || site.isHomePage(link))
            continue;
        if (!IsPageLink(link) || !IsAllowedLink(link))
            continue;
        const QString key = text::foldCase(link);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        result.add(link);
    }
    PrioritizeLinks(result, priorityMarkers);
}

bool IsPageLink(QStringView link) {
    const int slash = LastPos(u"/", link);
    const QStringView last = slash > 0 ? link.sliced(slash) : QStringView();
    if (last.isEmpty())
        return true;
    const int dot = text::pos(u".", last);
    if (dot == 0)
        return true;
    // PosText of each marker, with the markers upper-cased once.
    static const std::array<QString, 3> markers = {
        text::upperUnits(u".php"), text::upperUnits(u".asp"), text::upperUnits(u".htm")};
    const QStringView suffix = last.sliced(dot - 1);
    return std::any_of(markers.begin(), markers.end(), [suffix](const QString& marker) {
        return text::indexOfUpperCased(marker, suffix, 0) >= 0;
    });
}

// Fragments match anywhere in the link, also inside longer words: "/newsletter" is refused because
// of "/news".
bool IsAllowedLink(QStringView link) {
    // The excluded fragments upper-cased, filed by their first code unit (all of them ASCII).
    static const std::array<std::vector<QString>, 128> excludedByFirstUnit = [] {
        const std::array<QStringView, 21> fragments = {
            u"login",     u"register",  u"/registration", u"/registra\u0441", u"reset",
            u"password",  u"/auth",     u"/help/",        u"/cart/",          u"/cart.",
            u"_cart.",    u"/checkout", u"/profile/",     u"/images/",        u"/profile.",
            u"/account/", u"/account.", u"/map.",         u"/sitemap",        u"/search",
            u"/news"};
        std::array<std::vector<QString>, 128> filed;
        for (QStringView fragment : fragments) {
            const QString upper = text::upperUnits(fragment);
            // The first unit is the array index, so a fragment must not be empty and must start
            // with an ASCII unit.
            filed[upper[0].unicode()].push_back(upper);
        }
        return filed;
    }();
    // The same comparison as PosText for each fragment, in one pass over the upper-cased link.
    const QString upperLink = text::upperUnits(link);
    for (qsizetype at = 0; at < upperLink.size(); ++at) {
        const char16_t unit = upperLink[at].unicode();
        if (unit >= excludedByFirstUnit.size())
            continue;
        const QStringView rest = QStringView(upperLink).sliced(at);
        // The list chosen already guarantees an equal first unit, so comparison starts at the
        // second; the size check keeps it inside rest.
        for (const QString& fragment : excludedByFirstUnit[unit])
            if (rest.size() >= fragment.size() &&
                std::equal(fragment.begin() + 1, fragment.end(), rest.begin() + 1))
                return false;
    }
    return true;
}

void PrioritizeLinks(TStringList& links, const TStringList& priorityMarkers) {
    std::vector<QString> front;
    std::vector<QString> rest;
    for (int i = 0; i < links.count(); ++i) {
        const QString& link = links[i];
        const int slash = text::pos(u"/", link, 9);
        bool marked = false;
        if (slash > 0 && !priorityMarkers.isEmpty()) {
            const QString decoded = decodeUrlForMarkers(text::copyFrom(link, slash));
            for (int m = 0; m < priorityMarkers.count() && !marked; ++m)
                marked = text::pos(priorityMarkers[m], decoded) > 0;
        }
        (marked ? front : rest).push_back(link);
    }
    // Both vectors hold copies, so the list can be emptied and refilled, marked links first.
    links.clear();
    for (const QString& link : front)
        links.add(link);
    for (const QString& link : rest)
        links.add(link);
}

QString decodeUrlForMarkers(QStringView text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'&')
            break;
        if (c == u'+') {
            bytes += ' ';
        } else if (c == u'%') {
            // Up to two units after "%" are consumed whatever they are: blanks are skipped and the
            // first non-hex unit ends the number. "%41" gives 65, "%4G" gives 4 and "%zz" gives 0.
            int value = 0;
            qsizetype k = i + 1;
            const qsizetype digitsEnd = qMin(i + 3, n);
            while (k < digitsEnd && text[k] == u' ')
                ++k;
            while (k < digitsEnd && hexValue(text[k]) >= 0)
                value = value * 16 + hexValue(text[k++]);
            bytes += static_cast<char>(value);
            i = digitsEnd - 1;
        } else {
            // Keeps the low byte only. Nothing is lost for links from CollectSiteLinks, whose
            // encoded paths hold no unit above U+00BF.
            bytes += static_cast<char>(c.unicode() & 0xFF);
        }
    }
    // Stateless makes a sequence cut off at the end an error instead of leaving it pending for
    // more input.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // The QString type forces the conversion here; with auto it would be deferred and hasError
    // would be asked too early.
    const QString decoded = utf8(bytes);
    return utf8.hasError() ? ansiCodePage().decode(bytes) : decoded;
}

void loadPriorityMarkers(const QString& filePath, TStringList& markers) {
    // Cleared first, so a missing file leaves no old markers and PrioritizeLinks then keeps the
    // page order.
    markers.clear();
    if (!QFileInfo::exists(filePath))
        return;
    markers.loadFromFile(filePath);
}
