#pragma once

#include "http/TSslHttpCli.h"
#include "text/TStringList.h"

#include <memory>
#include <vector>

// The cookies that sites set during one URL line, filed by domain key, and the Cookie header
// value for each request. Used on the scraper's thread only.
//
// store holds one line per domain key (letter case of its first filing); each line's object is
// that domain's cookie list, one line per cookie name, whose object is the cookie's value list
// (at most one line, name=value; empty once the cookie was given an empty value). The store
// owns all of these lists and releases them in Clear and on destruction.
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
    TStringList* newList();

    TStringList store;
    std::vector<std::unique_ptr<TStringList>> lists_;
};
