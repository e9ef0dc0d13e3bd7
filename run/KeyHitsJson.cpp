/*
 * Writes key hits as a JSON array straight into a byte buffer, and rebuilds them from a parsed
 * array.
 */
#include "run/KeyHitsJson.h"

#include "text/JsonText.h"

#include <QJsonObject>

void appendKeyHits(QByteArray& out, const std::vector<KeyHit>& hits) {
    out += '[';
    for (std::size_t h = 0; h < hits.size(); ++h) {
        const KeyHit& hit = hits[h];
        // The keys go in alphabetical order, as QJsonObject keeps them. The comma precedes each
        // object but the first, so no hits give "[]".
        out += h > 0 ? ",{\"context\":" : "{\"context\":";
        json::appendString(out, hit.context);
        out += ",\"key\":";
        json::appendString(out, hit.key);
        out += ",\"page\":";
        json::appendString(out, hit.page);
        out += '}';
    }
    out += ']';
}

std::vector<KeyHit> keyHitsFrom(const QJsonArray& array) {
    std::vector<KeyHit> hits;
    hits.reserve(std::size_t(array.size()));
    for (const QJsonValue hit : array) {
        // An element that is no object reads as an empty one and still yields a hit, with empty
        // fields.
        const QJsonObject fields = hit.toObject();
        hits.push_back({fields.value(u"key").toString(), fields.value(u"page").toString(),
                        fields.value(u"context").toString()});
    }
    return hits;
}
