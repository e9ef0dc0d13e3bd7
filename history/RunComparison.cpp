/*
 * Compares two kept runs after taking out what only one of them could have found or reached. Both
 * keyword lists become key sets, the keys in both sets filter the results of each run, and
 * compareRuns pairs the filtered lines. A line present in one run only is then looked up among the
 * lines the other run never reached, and is counted instead of reported if it is there. Differing
 * options do not stop the comparison; they are only named. The filtering works on copies, so the
 * kept runs stay unchanged.
 */
#include "history/RunComparison.h"

#include "run/ScanLimits.h"
#include "text/CaseMapping.h"
#include "text/TextEdits.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace {

// A keyword line as a line's found keys name it: trimmed, A-Z lower-cased.
QString keyOf(const QString& keywordLine) {
    return text::lowerAscii(text::trimBlanks(keywordLine));
}

// Counts keys, not lines: "Buy", "buy " and an empty line give the single key "buy".
QSet<QString> keysOf(const QStringList& keywordLines) {
    QSet<QString> keys;
    for (const QString& line : keywordLines)
        if (const QString key = keyOf(line); !key.isEmpty())
            keys.insert(key);
    return keys;
}

// The line with the keys of the other run's list left out.
LineFinished withKeysOnly(const LineFinished& line, const QSet<QString>& keys) {
    // All but the keys and hits, such as the failure, stays as it was, so a line left without keys
    // can still show that it began or ceased to fail.
    LineFinished kept = line;
    kept.found.clear();
    for (const QString& key : line.found)
        if (keys.contains(key))
            kept.found << key;
    kept.hits.clear();
    for (const KeyHit& hit : line.hits)
        if (keys.contains(hit.key))
            kept.hits.push_back(hit);
    return kept;
}

// No line is dropped, even with no key left: compareRuns pairs the n-th occurrences of a text, and
// a gap would shift the pairs.
std::vector<LineFinished> withKeysOnly(const std::vector<LineFinished>& lines,
                                       const QSet<QString>& keys) {
    std::vector<LineFinished> kept;
    kept.reserve(lines.size());
    for (const LineFinished& line : lines)
        kept.push_back(withKeysOnly(line, keys));
    return kept;
}

// The URL lines of a run it never reached, each counted as often as it is unreached; none for a
// finished run.
QHash<QString, int> unreached(const KeptRun& run) {
    // Listed lines minus finished ones: a, a, b with one a finished leaves one a and one b. An
    // entry is erased as it gets to 0, so an entry that is present stands for at least one
    // unreached line.
    QHash<QString, int> lines;
    if (run.summary.ending == RunSummary::Ending::Finished)
        return lines;
    for (const QString& line : run.summary.run.urls)
        ++lines[line];
    for (const LineFinished& line : run.lines)
        if (auto found = lines.find(line.line); found != lines.end() && --found.value() == 0)
            lines.erase(found);
    return lines;
}

// Takes one unreached occurrence of line, if there is one.
bool takeUnreached(QHash<QString, int>& lines, const QString& line) {
    // Each call uses up one occurrence: with one unreached a and two added ones, the first is left
    // out and the second remains a change.
    const auto found = lines.find(line);
    if (found == lines.end())
        return false;
    if (--found.value() == 0)
        lines.erase(found);
    return true;
}

} // namespace

RunComparison compareKeptRuns(const KeptRun& before, const KeptRun& now) {
    RunComparison comparison;
    const QSet<QString> keysBefore = keysOf(before.summary.run.keywords);
    const QSet<QString> keysNow = keysOf(now.summary.run.keywords);
    // intersect changes the set it is called on, hence the copy: the size of keysBefore is needed
    // below. With a, b before and b, c, d now, b is common, 2 keys are added and 1 is removed.
    const QSet<QString> common = QSet<QString>(keysBefore).intersect(keysNow);
    comparison.keysAdded = int(keysNow.size() - common.size());
    comparison.keysRemoved = int(keysBefore.size() - common.size());
    comparison.otherOptions =
        differingMatchOptions(before.summary.run.options, now.summary.run.options);
    QHash<QString, int> unreachedBefore = unreached(before);
    QHash<QString, int> unreachedNow = unreached(now);
    for (LineChange& change :
         compareRuns(withKeysOnly(before.lines, common), withKeysOnly(now.lines, common))) {
        // An added line is missing from the older run and a removed one from the newer, so each is
        // looked up in the run that lacks it. The check of listed comes first, so that a line in
        // both runs uses up no unreached occurrence.
        const bool notReached = (change.listed == LineChange::Listed::Added &&
                                 takeUnreached(unreachedBefore, change.line)) ||
                                (change.listed == LineChange::Listed::Removed &&
                                 takeUnreached(unreachedNow, change.line));
        if (notReached)
            ++comparison.leftOut;
        else
            comparison.changes.push_back(std::move(change));
    }
    return comparison;
}

// Empty when the keys and options agree and no line was left out.
QStringList RunComparison::notes() const {
    QStringList notes;
    if (keysAdded > 0 || keysRemoved > 0)
        notes << QStringLiteral("Списки ключей различаются: +%1 −%2; сравниваются ключи, которые "
                                "искали оба запуска")
                     .arg(keysAdded)
                     .arg(keysRemoved);
    if (!otherOptions.isEmpty())
        notes << QStringLiteral("Другие параметры: ") + otherOptions.join(QStringLiteral(", "));
    if (leftOut > 0)
        notes
            << QStringLiteral("Не сравнивались строк, до которых запуск не дошёл: %1").arg(leftOut);
    return notes;
}

// Text that is not a JSON object reads as an empty one, so each option then takes its default.
// Options outside the table below never count as a difference.
QStringList differingMatchOptions(const QString& optionsBefore, const QString& optionsNow) {
    const QJsonObject before = QJsonDocument::fromJson(optionsBefore.toUtf8()).object();
    const QJsonObject now = QJsonDocument::fromJson(optionsNow.toUtf8()).object();
    const struct {
        const char* key;
        QJsonValue byDefault;
        const char* words;
    } options[] = {
        {"limit", PageLimit.byDefault, "страниц на сайте"},
        {"wordForms", false, "словоформы"},
        {"visibleText", false, "только видимый текст"},
        {"operators", false, "операторы в ключах"},
        {"javaScript", QStringLiteral("never"), "JavaScript"},
    };
    QStringList differing;
    for (const auto& option : options) {
        // A run kept before an option existed ran without it.
        const QString key = QString::fromLatin1(option.key);
        // Values must still differ once absent ones are filled in: wordForms absent then and false
        // now is no difference, absent then and true now is one.
        if (before.value(key).toVariant() != now.value(key).toVariant() &&
            (before.contains(key) ? before.value(key) : option.byDefault) !=
                (now.contains(key) ? now.value(key) : option.byDefault))
            differing << QString::fromUtf8(option.words);
    }
    return differing;
}
