#include "cookies/CookieMan.h"

#include "text/CaseMapping.h"
#include "text/Positions.h"
#include "text/TextEdits.h"

namespace {

QStringView afterFirstDot(QStringView s, bool keepDot) {
    const qsizetype dot = s.indexOf(u'.');
    if (dot < 0)
        return s;
    return s.sliced(keepDot ? dot : dot + 1);
}

} // namespace

// The three go together: store points into lists_, and indexes_ is keyed by list address, so an
// index left behind could answer for a new list at a reused address with lines that no longer
// exist.
void TCookieMan::Clear() {
    store.clear();
    lists_.clear();
    indexes_.clear();
}

TStringList* TCookieMan::newList() {
    lists_.push_back(std::make_unique<TStringList>());
    return lists_.back().get();
}

TStringList* TCookieMan::cookieList(const QString& domainKey) {
    return entryOf(store, domainKey);
}

// The name keeps its first spelling in the list, while the folded key makes SID and sid one entry.
TStringList* TCookieMan::entryOf(TStringList& list, const QString& name) {
    QHash<QString, int>& index = indexes_[&list];
    const QString key = text::foldCase(name);
    auto found = index.constFind(key);
    if (found == index.cend())
        found = index.insert(key, list.add(name, newList()));
    return static_cast<TStringList*>(list.objects(*found));
}

void TCookieMan::storeCookies(const TSslHttpCli& http) {
    // The host's list is made before the line is checked; if it stays empty it adds nothing to a
    // dump.
    TStringList* hostCookies = cookieList(domainOf(http.HostName));
    if (http.RcvdHeader.size() < 2)
        return; // line 0, the status line, is never a cookie
    const QString& line = http.RcvdHeader.back();

    const qsizetype separator = line.indexOf(u": ");
    if (separator < 0 ||
        text::trimBlanks(text::lowerAscii(QStringView(line).left(separator))) != u"set-cookie")
        return;
    const QString raw = line.mid(separator + 2);

    TStringList segments;
    segments.setText(text::replaceAll(text::trimBlanks(raw), u";", u"\n"));
    if (segments.isEmpty())
        return;
    const QString first = text::trimBlanks(segments[0]);
    const qsizetype eq = first.indexOf(u'=');
    const QString cookieName = eq < 0 ? QString() : first.left(eq);
    // Only the first "=" splits: "t=a=b" gives name t and value a=b. Without one, the whole
    // segment is the value of a cookie with an empty name.
    const QString cookieValue = eq < 0 ? first : first.mid(eq + 1);

    TStringList* target = hostCookies;
    const int d = PosText(u"domain=", raw);
    if (d > 0) {
        // Positions count from 1 and "domain=" has 7 characters. In "a=1; domain=.x.test; path=/"
        // d is 6 and the semicolon is at 20, so 20 - 13 = 7 characters, ".x.test", are copied.
        const int semicolon = text::pos(u";", raw, d);
        const QString domain = semicolon > 0 ? text::copyText(raw, d + 7, semicolon - (d + 7))
                                             : text::copyFrom(raw, d + 7);
        target = cookieList(domain);
    }

    entryOf(*target, cookieName)->setValue(cookieName, cookieValue);
}

QString TCookieMan::dumpCookies(const QString& forDomain) const {
    QString result;
    const QString fd = domainOf(forDomain);
    const QString lowerFd = text::lowerAscii(fd);
    for (int i = 0; i < store.count(); ++i) {
        const QString& key = store[i];
        const QString lowerKey = text::lowerAscii(key);
        // Besides an equal key, host part shop.a.test takes key .a.test, and host part a.test
        // takes keys x.a.test and .a.test.
        const bool matches = lowerKey == lowerFd || afterFirstDot(fd, true) == lowerKey ||
                             afterFirstDot(key, false) == lowerFd || lowerKey == u'.' + lowerFd;
        if (!matches)
            continue;
        const auto* cookies = static_cast<const TStringList*>(store.objects(i));
        for (int c = 0; c < cookies->count(); ++c) {
            const auto* values = static_cast<const TStringList*>(cookies->objects(c));
            if (!values->isEmpty())
                result += (*values)[0] + u';';
        }
    }
    return result;
}

QString TCookieMan::domainOf(const QString& host) {
    const int first = text::pos(u".", host);
    const int last = lastPosOf(u".", host);
    if (first == last)
        return host;
    return text::copyFrom(host, first + 1);
}

int TCookieMan::lastPosOf(QStringView sub, QStringView s) {
    for (qsizetype p = s.size(); p >= 1; --p)
        if (s.sliced(p - 1).startsWith(sub))
            return int(p);
    return 0;
}

QString cookieHeaderValue(const TCookieMan& cookies, const QString& host) {
    return text::replaceAll(cookies.dumpCookies(host), u";", u"; ");
}
