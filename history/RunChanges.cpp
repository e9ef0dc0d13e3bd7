/*
 * Compares two runs line by line. Older lines are queued by their text, each newer line takes the
 * first of its queue as its partner, and what stays queued is reported as removed. Each pair, or
 * lone line, becomes a LineChange holding the differences in keys, failures and pages.
 */
#include "history/RunChanges.h"

#include <QHash>

#include <algorithm>
#include <deque>
#include <utility>

namespace {

// The items of from that are not in without, in their order.
QStringList missingFrom(const QStringList& from, const QStringList& without) {
    QStringList missing;
    for (const QString& item : from)
        if (!without.contains(item))
            missing << item;
    return missing;
}

// Hits match by key and page alone; a different context does not make a page lost.
std::vector<KeyHit> pagesLost(const std::vector<KeyHit>& then, const std::vector<KeyHit>& now) {
    std::vector<KeyHit> lost;
    for (const KeyHit& hit : then) {
        const bool stillThere = std::any_of(now.begin(), now.end(), [&](const KeyHit& other) {
            return other.key == hit.key && other.page == hit.page;
        });
        if (!stillThere)
            lost.push_back(hit);
    }
    return lost;
}

// At least one of the two must be given.
LineChange changeOf(const LineFinished* before, const LineFinished* now) {
    // Stands in for the missing side, so all keys of an added line count as appeared and all keys
    // and pages of a removed one as lost.
    static const LineFinished none;
    const LineFinished& then = before ? *before : none;
    const LineFinished& current = now ? *now : none;
    LineChange change;
    change.line = now ? now->line : before->line;
    change.url = now ? now->url : before->url;
    change.listed = !before ? LineChange::Listed::Added
                    : !now  ? LineChange::Listed::Removed
                            : LineChange::Listed::InBoth;
    change.appeared = missingFrom(current.found, then.found);
    change.disappeared = missingFrom(then.found, current.found);
    change.failedBefore = then.failure;
    change.failedNow = current.failure;
    change.pagesLost = pagesLost(then.hits, current.hits);
    return change;
}

} // namespace

bool LineChange::changed() const {
    // Failures are compared by presence only: a line that failed both times with different
    // messages is not changed by that, nor by a new url.
    return listed != Listed::InBoth || !appeared.isEmpty() || !disappeared.isEmpty() ||
           failedBefore.has_value() != failedNow.has_value() || !pagesLost.empty();
}

std::vector<LineChange> compareRuns(const std::vector<LineFinished>& before,
                                    const std::vector<LineFinished>& now) {
    // Points into before, which must stay as it is until the end. A queue for each text keeps
    // repeated lines in their order.
    QHash<QString, std::deque<const LineFinished*>> unpaired;
    for (const LineFinished& line : before)
        unpaired[line.line].push_back(&line);
    std::vector<LineChange> changes;
    changes.reserve(now.size());
    for (const LineFinished& line : now) {
        std::deque<const LineFinished*>& same = unpaired[line.line];
        const LineFinished* then = nullptr;
        if (!same.empty()) {
            then = same.front();
            same.pop_front();
        }
        changes.push_back(changeOf(then, &line));
    }
    for (const LineFinished& line : before) {
        std::deque<const LineFinished*>& left = unpaired[line.line];
        // Compared by address, to tell equal lines apart. With A, A, B before and A now, the first
        // A was paired, so the queue holds the second: the loop passes over the first and reports
        // the second A, then B, as removed.
        if (!left.empty() && left.front() == &line) {
            left.pop_front();
            changes.push_back(changeOf(&line, nullptr));
        }
    }
    return changes;
}
