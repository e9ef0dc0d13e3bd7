#pragma once

#include "support/LoopbackServer.h"

#include <QStringList>

#include <map>
#include <memory>
#include <vector>

// The benchmarks' site farm on loopback servers: 50 sites, page limit 10, 100 keyword lines (a
// tenth of them words the pages use); pages of 20-100 KB with 50-200 anchors, five sites with a
// 1.2 MB start page; half the sites in Windows-1251, half in UTF-8, each with a Content-Type meta
// tag. The same every time it is built.
struct SiteFarm {
    static constexpr int Sites = 50;
    static constexpr int Limit = 10;

    std::vector<std::map<QByteArray, QByteArray>> pages;
    std::vector<std::unique_ptr<LoopbackServer>> servers;
    QStringList urls;
    QStringList keywords;

    SiteFarm();

    // Every URL requested so far, site by site in request order.
    [[nodiscard]] QStringList requested() const;
};
