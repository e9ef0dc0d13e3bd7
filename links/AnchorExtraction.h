#pragma once

#include "text/TStringList.h"

#include <QString>
#include <QStringView>

// Replaces the content of result by the targets of the page's anchors, in page order: scheme
// filtered, trimmed, resolved against base (its root and dir) and entity-decoded. Duplicates
// stay. Linear in the page's length whatever the page holds.
void ExtractLinks(const QString& pageText, QStringView base, TStringList& result);

// The small character-reference decoder used on anchor targets. Never longer than its input.
[[nodiscard]] QString DecodeHtmlEntities(QStringView text);

// The two prefixes that relative targets are resolved against: root is the base up to the
// first "/" after its "://", dir the base up to its last "/".
struct LinkBase {
    QString root;
    QString dir;
};
[[nodiscard]] LinkBase deriveLinkBase(QStringView base);

// Steps applied to one raw attribute value: scheme filter, line-break removal, trimming,
// resolution and decoding. Empty when the value is dropped.
[[nodiscard]] QString acceptAnchorValue(QStringView value, const LinkBase& base);
