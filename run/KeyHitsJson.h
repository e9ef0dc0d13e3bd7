#pragma once

#include "run/RunEvents.h"

#include <QByteArray>
#include <QJsonArray>

#include <vector>

// A line's hits as JSON: an array of {"context", "key", "page"} objects in the hits' order, written
// byte for byte as Qt's compact writer writes them (a jsonl record's "hits", a history line's).
void appendKeyHits(QByteArray& out, const std::vector<KeyHit>& hits);
// Read back; a field that is missing or no string reads as empty.
[[nodiscard]] std::vector<KeyHit> keyHitsFrom(const QJsonArray& array);
