#include "scraper/match/SharedMatcher.h"

std::shared_ptr<const KeywordMatcher> SharedMatcher::forPatterns(const QStringList& patterns) {
    // A thread that asks while another builds waits for that matcher: it needs the same one.
    const std::lock_guard lock(mutex_);
    if (!matcher_ || patterns != patterns_) {
        matcher_ = std::make_shared<const KeywordMatcher>(patterns);
        patterns_ = patterns;
    }
    return matcher_;
}
