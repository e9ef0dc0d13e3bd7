#pragma once

#include "text/TStringList.h"

#include <QString>
#include <QStringView>

// The host part of a URL: what follows the first "://" up to the next "/" (port, user
// information or a query without a "/" before it stay); the URL unchanged without "://".
[[nodiscard]] QString ExtractHost(QStringView url);

// The scheme a site's start page came over: its relative links keep it.
enum class SiteScheme { Http, Https };

// Replaces the content of result by the site's own web pages linked from the page, encoded for
// requests, without duplicates (letter case ignored), links holding a priority marker first.
// Relative and scheme-relative links resolve to the site's scheme; the site's home page is left
// out over either scheme where the site is served over https.
void CollectSiteLinks(const QString& host, const QString& pageText, TStringList& result,
                      const TStringList& priorityMarkers, SiteScheme scheme = SiteScheme::Http);

// How a site's start page came: over https when the fetch ended at an https address of the line's
// own host (given as https, or redirected there), else over http.
[[nodiscard]] SiteScheme schemeOfStartPage(QStringView lineUrl, QStringView fetchedUrl);

// Whether the link looks like a web page: its last path segment has no dot, or what follows the
// dot holds ".php", ".asp" or ".htm" in any letter case.
[[nodiscard]] bool IsPageLink(QStringView link);

// Whether the link leads to none of the account, cart, help, map, search or news areas.
[[nodiscard]] bool IsAllowedLink(QStringView link);

// Moves the links whose decoded path holds a marker to the front, keeping relative order.
void PrioritizeLinks(TStringList& links, const TStringList& priorityMarkers);

// URL decoding as marker matching needs it: stops at the first "&", "+" is a blank, "%XX" a byte;
// the bytes are read as UTF-8 when they are valid UTF-8, otherwise in the ANSI code page.
[[nodiscard]] QString decodeUrlForMarkers(QStringView text);

// The marker file's name; it lives in the program folder.
inline constexpr QStringView PriorityMarkerFileName = u"prioritymarkers.txt";

// Fills markers from the marker file, one marker per line as written; leaves them empty when the
// file does not exist. Throws Failure when it exists but cannot be read.
void loadPriorityMarkers(const QString& filePath, TStringList& markers);
