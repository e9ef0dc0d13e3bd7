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
    // The nodes that end a key come last, so that a walk tells them by their offset alone; the
    // root, which ends none, keeps row 0.
    const auto endsAKey = [](const Node& node) {
        return !node.keys.empty() || node.outputLink >= 0;
    };
    std::vector<int> rowOfNode(nodes_.size());
    nodeOfRow_.clear();
    for (const bool ending : {false, true})
        for (std::size_t node = 0; node < nodes_.size(); ++node)
            if (endsAKey(nodes_[node]) == ending) {
                rowOfNode[node] = int(nodeOfRow_.size());
                nodeOfRow_.push_back(int(node));
            }
    firstEndingCell_ = quint32(std::count_if(nodes_.begin(), nodes_.end(),
                                             [&](const Node& node) { return !endsAKey(node); }) *
                               columns_);
    next_.assign(nodes_.size() * std::size_t(columns_), 0);
    const auto rowAt = [&](int node) {
        return &next_[std::size_t(rowOfNode[std::size_t(node)]) * std::size_t(columns_)];
    };
    // In breadth-first order a node's failure target has its row filled already.
    for (int node : bfsOrder_) {
        quint32* row = rowAt(node);
        if (node != 0) {
            const quint32* fallback = rowAt(nodes_[std::size_t(node)].failure);
            std::copy(fallback, fallback + columns_, row);
        }
        for (const auto& [unit, child] : nodes_[std::size_t(node)].children)
            row[keyColumn[unit]] = quint32(rowOfNode[std::size_t(child)] * columns_);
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

namespace {

// The walks side by side from step i on, up to the first step at which one of them enters a state
// that ends a key (its index, the cells as they stand after it) or to end. Nothing here calls out,
// so the cells stay in registers; a step is two loads and an addition, and telling a state that
// ends a key is a comparison beside it.
template <std::size_t N>
qsizetype stepsUntilAKeyEnds(const quint32* table, const quint16* symbols, quint32 firstEndingCell,
                             const std::array<const char16_t*, N>& at,
                             std::array<quint32, N>& cells, qsizetype i, qsizetype end) {
    std::array<quint32, N> c = cells;
    for (; i < end; ++i) {
        quint32 top = 0;
#pragma GCC unroll 8
        for (std::size_t w = 0; w < N; ++w) {
            c[w] = table[c[w] + symbols[at[w][i]]];
            top = std::max(top, c[w]);
        }
        if (top >= firstEndingCell)
            break;
    }
    cells = c;
    return i;
}

} // namespace

// Each step of a walk waits for the load of the step before, so Walks walks over as many parts of
// the text run side by side, which the processor overlaps. A walk starts from the root as far
// before its part as the longest key reaches: a key across the seam between two parts lies whole in
// the walk of the part where it ends. onStep(walk, state, end, own) for every step into a state
// that ends a key on its output chain; own is where the walk's own part begins.
template <typename OnStep>
qsizetype KeywordMatcher::walkInParts(QStringView text, OnStep&& onStep) const {
    const quint32* table = next_.data();
    const quint16* symbols = symbol_.data();
    const auto* units = reinterpret_cast<const char16_t*>(text.data());
    const qsizetype part = text.size() < 4096 ? text.size() : (text.size() + Walks - 1) / Walks;
    const qsizetype reach = qMax<qsizetype>(longestKey_ - 1, 0);
    struct Walk {
        const char16_t* at;
        const char16_t* end;
        qsizetype own;
        quint32 cell = 0;
    };
    std::array<Walk, Walks> walks;
    qsizetype walkCount = 0;
    for (qsizetype begin = 0; begin < text.size(); begin += part)
        walks[std::size_t(walkCount++)] = {units + qMax<qsizetype>(begin - reach, 0),
                                           units + qMin(begin + part, text.size()), begin};
    if (walkCount == Walks) {
        qsizetype together = walks[0].end - walks[0].at;
        for (const Walk& walk : walks)
            together = qMin(together, walk.end - walk.at);
        std::array<const char16_t*, Walks> at;
        std::array<quint32, Walks> cells{};
        for (std::size_t w = 0; w < Walks; ++w)
            at[w] = walks[w].at;
        for (qsizetype i = 0; i < together; ++i) {
            i = stepsUntilAKeyEnds(table, symbols, firstEndingCell_, at, cells, i, together);
            if (i == together)
                break;
            for (std::size_t w = 0; w < Walks; ++w)
                if (cells[w] >= firstEndingCell_)
                    onStep(qsizetype(w), nodeOfRow_[cells[w] / quint32(columns_)],
                           at[w] + i - units, walks[w].own);
        }
        for (std::size_t w = 0; w < Walks; ++w) {
            walks[w].at += together;
            walks[w].cell = cells[w];
        }
    }
    for (qsizetype w = 0; w < walkCount; ++w) {
        Walk& walk = walks[std::size_t(w)];
        for (; walk.at < walk.end; ++walk.at) {
            walk.cell = table[walk.cell + symbols[*walk.at]];
            if (walk.cell >= firstEndingCell_)
                onStep(w, nodeOfRow_[walk.cell / quint32(columns_)], walk.at - units, walk.own);
        }
    }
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
