/*
 * Builds a trie of the keys, links each node to the longest proper suffix of its path that is also
 * in the trie, then walks a text through it without ever stepping back. Nodes refer to each other
 * by index into nodes_, with 0 as the root. After construction nothing changes, so searches keep
 * their state in locals.
 */
#include "KeywordMatcher.h"

#include "StrUtils.h"

#include <algorithm>
#include <deque>

KeywordMatcher::KeywordMatcher(const QStringList& keys) : nodes_(1), keyCount_(keys.size()) {
    for (qsizetype k = 0; k < keys.size(); ++k) {
        if (keys[k].isEmpty())
            continue;
        int node = 0;
        for (QChar c : keys[k]) {
            const int next = child(node, c.unicode());
            node = next >= 0 ? next : addChild(node, c.unicode());
        }
        // Equal keys end at the same node, so each of them is reported.
        nodes_[node].keys.push_back(int(k));
    }
    linkFailures();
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
    // Grow nodes_ before taking the reference below: growth may move the nodes and would leave it
    // dangling.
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
    // Breadth first, because a node's links are derived from shallower nodes, whose own links must
    // be final. With keys "he" and "she", the node for "she" fails to the one for "he" and gets it
    // as outputLink, so the text "she" reports both.
    while (!queue.empty()) {
        const int node = queue.front();
        queue.pop_front();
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

std::vector<bool> KeywordMatcher::occurrences(QStringView text) const {
    std::vector<bool> found(std::size_t(keyCount_), false);
    std::vector<bool> reported(nodes_.size(), false);
    int state = 0;
    for (QChar ch : text) {
        const char16_t c = lowerAsciiUnit(ch.unicode());
        int next;
        // Falls back to ever shorter suffixes until one continues with c; at the root an unmatched
        // unit is simply dropped.
        while ((next = child(state, c)) < 0 && state != 0)
            state = nodes_[state].failure;
        state = next >= 0 ? next : 0;
        // Every key ending here lies on the output chain; a node reported once has had its
        // whole chain reported too.
        for (int node = nodes_[state].keys.empty() ? nodes_[state].outputLink : state;
             node >= 0 && !reported[std::size_t(node)]; node = nodes_[node].outputLink) {
            reported[std::size_t(node)] = true;
            for (int key : nodes_[node].keys)
                found[std::size_t(key)] = true;
        }
    }
    return found;
}
