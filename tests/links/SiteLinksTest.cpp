/*
 * Pins down how a page's links are gathered for one site: which are kept, in what form and order,
 * and how marker texts bring some to the front. Small tables check the single decisions, such as
 * the host of a URL, page or other file, excluded fragments and decoding. The CollectSiteLinks
 * tests then run a whole page through collect(), which returns the finished list. Lists are
 * compared whole, so an extra, missing or moved link fails the test.
 */
#include "links/SiteLinks.h"
#include "text/Failure.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

std::vector<QString> toVector(const TStringList& list) {
    std::vector<QString> result;
    for (int i = 0; i < list.count(); ++i)
        result.push_back(list[i]);
    return result;
}

// A TStringList filled with the given lines.
struct ListOf : TStringList {
    ListOf(std::initializer_list<QString> items) {
        for (const QString& item : items)
            add(item);
    }
};

// The output list starts with "stale", which no expected list contains, so each comparison also
// checks that CollectSiteLinks empties it first. No scheme is passed, and the results show that
// relative links then become http.
std::vector<QString> collect(const QString& host, const QString& page,
                             std::initializer_list<QString> markers = {}) {
    TStringList result;
    result.add("stale");
    CollectSiteLinks(host, page, result, ListOf(markers));
    return toVector(result);
}

// Writes the targets in the order given, so a target's place in the list is its place on the page.
// They go in unescaped and must not contain a double quote.
QString anchors(std::initializer_list<QString> targets) {
    QString page;
    for (const QString& target : targets)
        page += "<a href=\"" + target + "\">x</a>\n";
    return page;
}

TEST(ExtractHost, HostPartOfUrl) {
    const struct {
        QString url, host;
    } cases[] = {
        {"http://h.test/a/b", "h.test"},
        {"https://h.test", "h.test"},
        {"http://h.test:8080/x", "h.test:8080"},
        {"http://u@h.test?q=1", "u@h.test?q=1"},
        {"h.test/x", "h.test/x"},
        {"http:///x", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtractHost(c.url), c.host) << c.url.toStdString();
}

TEST(IsPageLink, LastSegmentSuffix) {
    const struct {
        QString link;
        bool page;
    } cases[] = {
        {"http://h/about", true},
        {"http://h/catalog/", true},
        {"http://h/doc.pdf", false},
        {"http://h/photo.jpg", false},
        {"http://h/page.shtml", false},
        {"http://h/page.html", true},
        {"http://h/a.ASPX", true},
        {"http://h/p.php?id=1", true},
        {"http://h/photo.jpg?x=a.php", true},
        {"http://h.test", false},
        {"nolink", true},
        {"http://h/v1.2/", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsPageLink(c.link), c.page) << c.link.toStdString();
}

TEST(IsAllowedLink, ExcludedFragmentsAnywhereInTheLink) {
    const struct {
        QString link;
        bool allowed;
    } cases[] = {
        {"http://h/Login", false},
        {"http://h/preset.html", false},
        {"http://news.h/a.html", false},
        {"http://h/registra\u0441ija", false},
        {"http://h/registracija", true},
        {"http://h/cart/x", false},
        {"http://h/my_cart.php", false},
        {"http://h/SEARCH?q=1", false},
        {"http://h/images/a.html", false},
        {"http://h/sitemap.xml", false},
        {"http://h/map.html", false},
        {"http://h/roadmap.html", true},
        {"http://h/uslugi/epilyaciya.html", true},
        {"http://h/profile.php", false},
        {"http://h/account.html", false},
        {"http://h/PASSWORD", false},
        {"http://h/auth/x", false},
        {"http://h/checkout", false},
        {"http://h/help/", false},
        {"http://h/helpful.html", true},
        {"http://h/register.php", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsAllowedLink(c.link), c.allowed) << c.link.toStdString();
}

TEST(CollectSiteLinks, HostAndHomePageTests) {
    // Both spellings of the home page, with and without the closing slash, are dropped, and a
    // root-relative link gets the scheme and host put in front.
    EXPECT_EQ(collect("h.test", anchors({"http://h.test/", "/index.php", "http://h.test"})),
              std::vector<QString>{"http://h.test/index.php"});
    // The home page is recognised by its scheme too: for an http site its https address is kept as
    // a link.
    EXPECT_EQ(collect("h.test", anchors({"https://h.test/"})),
              std::vector<QString>{"https://h.test/"});
    EXPECT_EQ(collect("www.h.test", anchors({"http://h.test/a.html", "http://h.test/"})),
              std::vector<QString>{"http://h.test/a.html"});
    EXPECT_EQ(collect("h.test", anchors({"http://www.h.test/a.html"})),
              std::vector<QString>{"http://www.h.test/a.html"});
    // The site's name may stand anywhere in the link, so an address on another host that has it in
    // the path is kept.
    EXPECT_EQ(collect("h.test", anchors({"http://elsewhere.test/h.test/x.html"})),
              std::vector<QString>{"http://elsewhere.test/h.test/x.html"});
    // The host is compared with regard to case. The relative link takes "H.test" as given, while
    // the absolute link with "h.test" does not match and is dropped.
    EXPECT_EQ(collect("H.test", anchors({"/rel.html", "http://h.test/abs.html"})),
              std::vector<QString>{"http://H.test/rel.html"});
    // The scheme is recognised in lower case, so this target is treated as a relative path and
    // joined to the site's address.
    EXPECT_EQ(collect("h.test", anchors({"HTTP://h.test/caps.html"})),
              std::vector<QString>{"http://h.test/HTTP://h.test/caps.html"});
    EXPECT_EQ(collect("h.test", anchors({"../p.html"})), std::vector<QString>{});
    EXPECT_EQ(collect("", anchors({"/a.html", "http://h.test/b.html"})), std::vector<QString>{});
    // The excluded fragments apply to the finished link, host included, so a site whose own name
    // holds one yields nothing.
    EXPECT_EQ(collect("news.test", anchors({"/a.html"})), std::vector<QString>{});
    EXPECT_EQ(collect("пример.test", anchors({"/a.html"})), std::vector<QString>{});
}

TEST(CollectSiteLinks, FragmentsDuplicatesAndOrder) {
    // Fragments are cut before duplicates are looked for, and duplicates are found regardless of
    // case; the first spelling stays. "/b.html#x" becomes "/b.html" and swallows "/b.html" and
    // "/B.HTML", "/A.html" swallows "/a.html", and "#top" gives no link.
    EXPECT_EQ(collect("h.test",
                      anchors({"/b.html#x", "/A.html", "/b.html", "/a.html", "#top", "/B.HTML"})),
              (std::vector<QString>{"http://h.test/b.html", "http://h.test/A.html"}));
    // Names in descending order show that the result follows the page and is not sorted.
    EXPECT_EQ(collect("h.test", anchors({"/z.html", "/y.html", "/x.html"})),
              (std::vector<QString>{"http://h.test/z.html", "http://h.test/y.html",
                                    "http://h.test/x.html"}));
    EXPECT_EQ(
        collect("h.test", "<script><a href=\"/s.html\">s</a></script>" + anchors({"/k.html"})),
        std::vector<QString>{"http://h.test/k.html"});
}

// Links that match some marker move to the front, and both groups keep their former order. The
// order of the markers plays no part: "/item.html" stays ahead of "/catalog/" although "/catalog/"
// is the earlier marker. An empty marker matches nothing, or "plain.html" would have moved.
// "x?a=1&item" stays behind because decoding stops at the "&".
TEST(PrioritizeLinks, FirstMatchingMarkerMovesLinkToFront) {
    ListOf links({"http://h/plain.html", "http://h/catalog/item.html", "http://h/item.html",
                  "http://h/catalog/", "http://h/x?a=1&item", "http://h",
                  "http://h/%D0%BA%D0%BE%D1%82.html", "http://h/%EA%EE%F2-1251.html",
                  "http://h/a+b.html"});
    PrioritizeLinks(links, ListOf({"", "/catalog/", "item", "кот", "a b"}));
    EXPECT_EQ(toVector(links),
              (std::vector<QString>{"http://h/catalog/item.html", "http://h/item.html",
                                    "http://h/catalog/", "http://h/%D0%BA%D0%BE%D1%82.html",
                                    "http://h/%EA%EE%F2-1251.html", "http://h/a+b.html",
                                    "http://h/plain.html", "http://h/x?a=1&item", "http://h"}));

    ListOf unchanged({"http://h/b.html", "http://h/a.html"});
    PrioritizeLinks(unchanged, TStringList());
    EXPECT_EQ(toVector(unchanged), (std::vector<QString>{"http://h/b.html", "http://h/a.html"}));
}

// A percent sign takes up to two following characters, whatever they are, and reads the hex number
// at their start, skipping a blank; with no digit the value is 0. So "% 41" takes " 4" and leaves
// "1", "%4G1" takes "4G" and leaves "1", and "%zz!" gives a null character and "!". The text ends
// at the first "&".
TEST(DecodeUrlForMarkers, FormDecoderRules) {
    // The literals are split after "\x04" because a hex escape takes in all the hex digits that
    // follow. The null character is added as a QChar because a plain literal would end at it.
    const struct {
        QString text, decoded;
    } cases[] = {
        {"/a+b", "/a b"},
        {"/%D0%BA%D0%BE%D1%82", "/кот"},
        {"/%EA%EE%F2", "/кот"}, // not UTF-8: read in the ANSI code page
        {"/x?a=1&b=2", "/x?a=1"},
        {"/%4", "/\x04"},
        {"/% 41", "/\x04"
                  "1"},
        {"/%4G1", "/\x04"
                  "1"},
        {"/%zz!", QString("/") + QChar(0) + "!"},
        {"/%", QString("/") + QChar(0)},
        {"/%41%42", "/AB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodeUrlForMarkers(c.text), c.decoded) << c.text.toStdString();
}

// A missing file means no markers and empties the list, while a path that exists but cannot be
// read throws Failure.
TEST(PriorityMarkers, LoadedAsWrittenOrEmptyWithoutFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("prioritymarkers.txt");
    TStringList markers;
    markers.add("stale");
    loadPriorityMarkers(path, markers);
    EXPECT_EQ(markers.count(), 0);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The byte order mark must not end up in the first marker. Both kinds of line end are
    // accepted, blanks around a marker and empty lines are kept, and the last line counts without
    // a line end.
    file.write("\xEF\xBB\xBF" + QString(" /каталог/ \r\nitem\n\nlast").toUtf8());
    file.close();
    loadPriorityMarkers(path, markers);
    EXPECT_EQ(toVector(markers), (std::vector<QString>{" /каталог/ ", "item", "", "last"}));

    EXPECT_THROW(loadPriorityMarkers(dir.path(), markers), Failure); // a folder cannot be read
}

TEST(CollectSiteLinks, RealisticPageInOrderWithAndWithoutMarkers) {
    QFile fixture(LINKS_FIXTURES_DIR "/salon.html");
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QString page = QString::fromUtf8(fixture.readAll());
    const QString uslugi = "http://www.salon.test/uslugi/";
    const QString epilyaciya = "http://www.salon.test/uslugi/epilyaciya.html";
    const QString ceny = "http://www.salon.test/ceny.php?id=1&s=2";
    const QString tovar = "http://www.salon.test/%D0%BA%D0%B0%D1%82%D0%B0%D0%BB%D0%BE%D0%B3/"
                          "%D1%82%D0%BE%D0%B2%D0%B0%D1%80.html";
    const QString contacts = "http://www.salon.test/contacts.htm";
    const QString zapis = "http://www.salon.test/zapis.asp";
    const QString akcii = "http://www.salon.test/akcii.html";
    const QString onas = "http://www.salon.test/o-nas.html";
    const QString secure = "https://salon.test/secure.html";
    const QString otzyvy = "http://www.salon.test/%D0%BE%D1%82%D0%B7%D1%8B%D0%B2%D1%8B.html";

    EXPECT_EQ(collect("www.salon.test", page),
              (std::vector<QString>{uslugi, epilyaciya, ceny, tovar, contacts, zapis, akcii, onas,
                                    secure, otzyvy}));
    // The markers name the reviews page first, yet it comes out third: moved links keep the page's
    // order. The Cyrillic markers match percent-encoded addresses because links are decoded before
    // the comparison.
    EXPECT_EQ(collect("www.salon.test", page, {"отзывы", "/ceny", "товар"}),
              (std::vector<QString>{ceny, tovar, otzyvy, uslugi, epilyaciya, contacts, zapis, akcii,
                                    onas, secure}));
}

// An https site's links keep https: relative, root-relative and scheme-relative ones; its home page
// is left out over either scheme; a link the page writes with http stays http. The same page of
// an http site gives today's links.
TEST(CollectSiteLinks, AnHttpsSitesLinksKeepItsScheme) {
    const QString page = anchors({"a.html", "/b.html", "//site.test/c.html", "https://site.test/",
                                  "http://site.test/", "http://site.test/d.html", "/e.html#top"});
    TStringList secure;
    CollectSiteLinks("site.test", page, secure, {}, SiteScheme::Https);
    EXPECT_EQ(toVector(secure),
              (std::vector<QString>{"https://site.test/a.html", "https://site.test/b.html",
                                    "https://site.test/c.html", "http://site.test/d.html",
                                    "https://site.test/e.html"}));
    // Without a scheme the site counts as http: the target starting with "//" is taken as a path
    // on the site, and the https home page is no longer recognised as the home page.
    EXPECT_EQ(collect("site.test", page),
              (std::vector<QString>{"http://site.test/a.html", "http://site.test/b.html",
                                    "http://site.test//site.test/c.html", "https://site.test/",
                                    "http://site.test/d.html", "http://site.test/e.html"}));
}

TEST(CollectSiteLinks, TheStartPagesSchemeIsHttpsOnlyOverHttpsOnTheLinesHost) {
    const struct {
        const char* line;
        const char* fetched;
        SiteScheme scheme;
    } cases[] = {
        {"https://site.test", "https://site.test/", SiteScheme::Https},
        {"http://site.test", "https://SITE.test/start", SiteScheme::Https}, // redirected there
        {"http://site.test", "https://other.test/", SiteScheme::Http},
        {"http://site.test", "http://site.test/", SiteScheme::Http},
        {"https://site.test", "", SiteScheme::Http},
    };
    for (const auto& c : cases)
        EXPECT_EQ(schemeOfStartPage(QString(c.line), QString(c.fetched)), c.scheme)
            << c.line << " " << c.fetched;
}

} // namespace
