#pragma once

#include "http/TSslHttpCli.h"
#include "text/TStringList.h"

#include <QHash>

#include <memory>
#include <unordered_map>
#include <vector>

// The cookies that sites set during one URL line, filed by domain key, and the Cookie header
// value for each request. Used on the scraper's thread only.
//
// store holds one line per domain key (letter case of its first filing); each line's object is
// that domain's cookie list, one line per cookie name, whose object is the cookie's value list
// (at most one line, name=value; empty once the cookie was given an empty value). The store
// owns all of these lists and releases them in Clear and on destruction. Domain keys and cookie
// names are looked up through hash indexes beside the lists, so filing costs the same however
// many cookies a site sets.
class TCookieMan;

// The Cookie header value of a request to host: the store's cookies for it, each ";" followed by
// a blank; empty when there are none.
[[nodiscard]] QString cookieHeaderValue(const TCookieMan& cookies, const QString& host);

class TCookieMan {
public:
    TCookieMan() = default;
    TCookieMan(const TCookieMan&) = delete;
    TCookieMan& operator=(const TCookieMan&) = delete;
    ~TCookieMan() = default;

    // Removes every domain and releases all lists.
    void Clear();

    // Files the Set-Cookie line that the client has just added to RcvdHeader (its last line),
    // under the key of the client's current HostName or of the line's domain attribute. The
    // client raises OnCookie once per such line, so every line is filed exactly once.
    void storeCookies(const TSslHttpCli& http);

    // The cookies to send to a host, each as name=value followed by ";".
    [[nodiscard]] QString dumpCookies(const QString& forDomain) const;

private:
    [[nodiscard]] static QString domainOf(const QString& host);
    [[nodiscard]] static int lastPosOf(QStringView sub, QStringView s);

    TStringList* cookieList(const QString& domainKey);
    // The object of the first line named name (letter case ignored), appending one when there
    // is none. Lines are only ever added between two Clear calls, so an index stays right.
    TStringList* entryOf(TStringList& list, const QString& name);
    TStringList* newList();

    TStringList store;
    std::vector<std::unique_ptr<TStringList>> lists_;
    std::unordered_map<const TStringList*, QHash<QString, int>> indexes_; // folded name -> line
};
