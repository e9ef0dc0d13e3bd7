/*
 * Parses a shard and cuts its range by rounding down, each end being the next begin.
 */
#include "cli/Shard.h"

std::optional<Shard> Shard::parse(const QString& text) {
    const QStringList parts = text.split(u'/');
    if (parts.size() != 2)
        return std::nullopt;
    bool indexOk = false;
    bool countOk = false;
    const int index = parts[0].toInt(&indexOk);
    const int count = parts[1].toInt(&countOk);
    // These bounds also keep the count above zero, which the divisions in of rely on.
    if (!indexOk || !countOk || index < 1 || index > count || count > MaxCount)
        return std::nullopt;
    return Shard{index, count};
}

QStringList Shard::of(const QStringList& lines) const {
    const qsizetype total = lines.size();
    // 10 lines in 3 shards give 0-3, 3-6 and 6-10.
    const qsizetype begin = total * (index - 1) / count;
    const qsizetype end = total * index / count;
    return lines.mid(begin, end - begin);
}
