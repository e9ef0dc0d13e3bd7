#pragma once

#include <QString>
#include <QStringList>

// The found list with key appended as a further ","-separated element, unless key is already
// one of its elements (exact comparison).
[[nodiscard]] QString AddFoundKey(const QString& list, const QString& key);

// The keys found for one URL line, in first-found order, each added as AddFoundKey adds it to the
// result line.
class FoundKeys {
public:
    void add(const QString& key);
    // Every CR and LF taken out of the keys, as the result line of a finished site has them.
    void removeLineBreaks();
    [[nodiscard]] const QStringList& keys() const { return keys_; }

private:
    QString text_;
    QStringList keys_;
};
