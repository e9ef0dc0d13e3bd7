#pragma once

#include <QStringList>

#include <optional>

// One of N contiguous ranges of a list's lines (blank lines included), the K-th counted from 1;
// the ranges' sizes differ by one at the most, and together they are the whole list in order.
struct Shard {
    static constexpr int MaxCount = 10000;

    int index = 1; // K
    int count = 1; // N

    // "K/N" with 1 <= K <= N <= MaxCount; none for anything else.
    [[nodiscard]] static std::optional<Shard> parse(const QString& text);

    [[nodiscard]] QStringList of(const QStringList& lines) const;
    // The first shard writes the header line of the formats that have one.
    [[nodiscard]] bool first() const { return index == 1; }
};
