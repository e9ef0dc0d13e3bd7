#include "scraper/match/KeywordMatcher.h"

#include "text/CaseMapping.h"

#include <algorithm>
#include <array>
#include <deque>

KeywordMatcher::KeywordMatcher(const QStringList& keys) : nodes_(1), keyCount_(keys.size()) {
    for (qsizetype k = 0; k < keys.size(); ++k) {
        keyLength_.push_back(keys[k].size());
        if (keys[k].isEmpty())
            continue;
        int node = 0;
        for (QChar c : keys[k]) {
            const char16_t unit = text::upperUnit(c.unicode());
            const int next = child(node, unit);
            node = next >= 0 ? next : addChild(node, unit);
        }
        nodes_[node].keys.push_back(int(k));
        longestKey_ = qMax(longestKey_, keys[k].size());
    }
    linkFailures();
    buildDenseTable();
}

int KeywordMatcher::child(int node, char16_t c) const {
    const auto& children = nodes_[node].children;
    const auto it =
        std::lower_bound(children.begin(), children.end(), c,
                         [](const auto& edge, char16_t unit) { return edge.first < unit; });
    return it != children.end() && it->first == c ? it->second : -1;
}

int KeywordMatcher::addChild(int node, char16_t c) {
    const int created = int(nodes_.size());
    nodes_.emplace_back();
    auto& children = nodes_[node].children;
    const auto it =
        std::lower_bound(children.begin(), children.end(), c,
                         [](const auto& edge, char16_t unit) { return edge.first < unit; });
    children.insert(it, {c, created});
    return created;
}

void KeywordMatcher::linkFailures() {
    std::deque<int> queue;
    for (const auto& [unit, next] : nodes_[0].children)
        queue.push_back(next);
    bfsOrder_.push_back(0);
    while (!queue.empty()) {
        const int node = queue.front();
        queue.pop_front();
        bfsOrder_.push_back(node);
        for (const auto& [unit, next] : nodes_[node].children) {
            int fallback = nodes_[node].failure;
            int target;
            while ((target = child(fallback, unit)) < 0 && fallback != 0)
                fallback = nodes_[fallback].failure;
            nodes_[next].failure = target >= 0 && target != next ? target : 0;
            const Node& failure = nodes_[nodes_[next].failure];
            nodes_[next].outputLink =
                !failure.keys.empty() ? nodes_[next].failure : failure.outputLink;
            queue.push_back(next);
        }
    }
}

void KeywordMatcher::buildDenseTable() {
    constexpr std::size_t MaxTableEntries = std::size_t(1) << 23;
    std::vector<quint16> keyColumn(65536, 0); // the column of each upper-cased unit of the keys
    columns_ = 1;
    for (const Node& node : nodes_)
        for (const auto& [unit, next] : node.children)
            if (keyColumn[unit] == 0)
                keyColumn[unit] = quint16(columns_++);
    if (nodes_.size() * std::size_t(columns_) > MaxTableEntries)
        return;
    // Every code unit of the text reads as its upper case, through the same columns.
    symbol_.assign(65536, 0);
    for (const Node& node : nodes_)
        for (const auto& [unit, next] : node.children)
            for (const char16_t source : text::unitsUpperCasedTo(unit))
                symbol_[source] = keyColumn[unit];
    next_.assign(nodes_.size() * std::size_t(columns_), 0);
    // In breadth-first order a node's failure target has its row filled already.
    for (int node : bfsOrder_) {
        int* row = &next_[std::size_t(node) * std::size_t(columns_)];
        if (node != 0) {
            const int* fallback = &next_[std::size_t(nodes_[node].failure) * std::size_t(columns_)];
            std::copy(fallback, fallback + columns_, row);
        }
        for (const auto& [unit, child] : nodes_[node].children)
            row[keyColumn[unit]] = child;
    }
    // The walk reads a cell as the row of the next state, doubled, plus 1 when that state ends a
    // key on its output chain: no multiplication and no second lookup per character.
    for (int& cell : next_) {
        const Node& target = nodes_[std::size_t(cell)];
        const bool emits = !target.keys.empty() || target.outputLink >= 0;
        cell = cell * columns_ * 2 + (emits ? 1 : 0);
    }
}

KeywordMatcher::Sightings KeywordMatcher::sightings() const {
    return {std::vector<bool>(nodes_.size(), false),
            std::vector<qsizetype>(std::size_t(keyCount_), -1)};
}

// The keys ending at index end of the text (inclusive). Every key ending there lies on the output
// chain; a node this walk reported once has had its whole chain reported at an earlier end.
void KeywordMatcher::report(int state, qsizetype end, Sightings& seen) const {
    for (int node = nodes_[state].keys.empty() ? nodes_[state].outputLink : state;
         node >= 0 && !seen.reported[std::size_t(node)]; node = nodes_[node].outputLink) {
        seen.reported[std::size_t(node)] = true;
        for (int key : nodes_[node].keys)
            seen.firstEnd[std::size_t(key)] = end;
    }
}

// The trie with its failure links, one code unit after the other: the walk where the dense table
// would grow too large. onStep(state, end) for every step into a state that ends a key on its
// output chain.
template <typename OnStep>
void KeywordMatcher::walkSparse(QStringView text, OnStep&& onStep) const {
    int state = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text::upperUnit(text[i].unicode());
        int next;
        while ((next = child(state, c)) < 0 && state != 0)
            state = nodes_[state].failure;
        state = next >= 0 ? next : 0;
        if (!nodes_[state].keys.empty() || nodes_[state].outputLink >= 0)
            onStep(state, i);
    }
}

std::vector<qsizetype> KeywordMatcher::firstOccurrences(QStringView text) const {
    std::vector<qsizetype> first(std::size_t(keyCount_), -1);
    if (!symbol_.empty()) {
        walkDenseTable(text, first);
        return first;
    }
    Sightings seen = sightings();
    walkSparse(text, [&](int state, qsizetype end) { report(state, end, seen); });
    for (std::size_t k = 0; k < first.size(); ++k)
        if (seen.firstEnd[k] >= 0)
            first[k] = seen.firstEnd[k] - keyLength_[k] + 1;
    return first;
}

// Each step of a walk waits for the load of the step before, so four walks over four parts of the
// text run side by side, which the processor overlaps. A walk starts from the root as far before
// its part as the longest key reaches: a key across the seam between two parts lies whole in the
// walk of the part where it ends. onStep(walk, state, end, own) for every step into a state that
// ends a key on its output chain; own is where the walk's own part begins.
template <typename OnStep>
qsizetype KeywordMatcher::walkInParts(QStringView text, OnStep&& onStep) const {
    const int* table = next_.data();
    const quint16* symbols = symbol_.data();
    const auto* units = reinterpret_cast<const char16_t*>(text.data());
    const qsizetype part = text.size() < 4096 ? text.size() : (text.size() + Walks - 1) / Walks;
    const qsizetype reach = qMax<qsizetype>(longestKey_ - 1, 0);
    struct Walk {
        const char16_t* at;
        const char16_t* end;
        qsizetype own;
        int cell = 0;
    };
    std::array<Walk, Walks> walks;
    qsizetype walkCount = 0;
    for (qsizetype begin = 0; begin < text.size(); begin += part)
        walks[std::size_t(walkCount++)] = {units + qMax<qsizetype>(begin - reach, 0),
                                           units + qMin(begin + part, text.size()), begin};
    const auto step = [&](qsizetype w) {
        Walk& walk = walks[std::size_t(w)];
        walk.cell = table[(walk.cell >> 1) + symbols[*walk.at]];
        if (walk.cell & 1)
            onStep(w, walk.cell / 2 / columns_, walk.at - units, walk.own);
        ++walk.at;
    };
    if (walkCount == Walks) {
        qsizetype together = walks[0].end - walks[0].at;
        for (const Walk& walk : walks)
            together = qMin(together, walk.end - walk.at);
        for (qsizetype i = 0; i < together; ++i) {
            step(0);
            step(1);
            step(2);
            step(3);
        }
    }
    for (qsizetype w = 0; w < walkCount; ++w)
        while (walks[std::size_t(w)].at < walks[std::size_t(w)].end)
            step(w);
    return walkCount;
}

void KeywordMatcher::forEachOccurrence(
    QStringView text, int allFrom, std::vector<qsizetype>& first,
    const std::function<void(int key, qsizetype end)>& visit) const {
    first.assign(std::size_t(qMin<qsizetype>(allFrom, keyCount_)), -1);
    // The start of each first occurrence: walks in later parts report before earlier ones.
    const auto keepFirst = [&](int key, qsizetype end) {
        const qsizetype start = end - keyLength_[std::size_t(key)] + 1;
        qsizetype& kept = first[std::size_t(key)];
        if (kept < 0 || start < kept)
            kept = start;
    };
    const auto chain = [&](int state, qsizetype end, auto&& take) {
        for (int node = nodes_[state].keys.empty() ? nodes_[state].outputLink : state; node >= 0;
             node = nodes_[node].outputLink)
            for (int key : nodes_[node].keys) {
                if (key < allFrom)
                    keepFirst(key, end);
                else
                    take(key, end);
            }
    };
    if (symbol_.empty()) {
        walkSparse(text, [&](int state, qsizetype end) { chain(state, end, visit); });
        return;
    }
    // Each walk keeps the occurrences that end in its own part; given in the order of their ends.
    std::vector<std::pair<qsizetype, int>> found; // end, key
    const auto keep = [&](int key, qsizetype end) { found.emplace_back(end, key); };
    walkInParts(text, [&](qsizetype, int state, qsizetype end, qsizetype own) {
        if (end >= own)
            chain(state, end, keep);
    });
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [end, key] : found)
        visit(key, end);
}

void KeywordMatcher::walkDenseTable(QStringView text, std::vector<qsizetype>& first) const {
    // Each walk keeps its own sightings: walks in later parts of the text report before the
    // earlier ones get there, and a key's first occurrence is the earliest any walk saw.
    std::array<Sightings, Walks> seen;
    const qsizetype walkCount =
        walkInParts(text, [&](qsizetype walk, int state, qsizetype end, qsizetype) {
            Sightings& sightings = seen[std::size_t(walk)];
            if (sightings.reported.empty())
                sightings = this->sightings();
            report(state, end, sightings);
        });
    for (qsizetype w = 0; w < walkCount; ++w)
        for (std::size_t k = 0; k < first.size() && !seen[std::size_t(w)].firstEnd.empty(); ++k) {
            const qsizetype end = seen[std::size_t(w)].firstEnd[k];
            if (end >= 0 && (first[k] < 0 || end - keyLength_[k] + 1 < first[k]))
                first[k] = end - keyLength_[k] + 1;
        }
}
