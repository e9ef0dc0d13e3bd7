#pragma once

#include "scraper/match/KeywordMatcher.h"

#include <QStringList>

#include <memory>
#include <mutex>

// The keyword matcher of a run's patterns, built once and shared by every thread that scans: a
// matcher is only read once it is built. It is built again when the patterns asked for change.
class SharedMatcher {
public:
    [[nodiscard]] std::shared_ptr<const KeywordMatcher> forPatterns(const QStringList& patterns);

private:
    std::mutex mutex_;
    QStringList patterns_;
    std::shared_ptr<const KeywordMatcher> matcher_;
};
