/*
 * Turns the events and the log of a run into plain strings, so that tests can compare two runs as
 * lists and read the difference when they fail. eventText chooses the format by the type the event
 * holds and leaves optional failures to failureText; eventTexts applies it to a whole run in
 * order. comparableLog does the like for log lines, where it evens out the file name that differs
 * from run to run.
 */
#include "support/EventText.h"

#include <QRegularExpression>

QString failureText(const FailureMessage& failure) {
    return failure ? '!' + *failure : QStringLiteral("-");
}

// The last branch takes whatever type the others leave and reads outcome, message and setUp from
// it. A new event type without a branch of its own therefore fails to compile, unless it happens
// to have these three members.
QString eventText(const RunEvent& event) {
    // Two keys a and b give "[a|b]" and an empty list gives "[]", so an empty list still shows in
    // the text.
    const auto list = [](const QStringList& keys) { return '[' + keys.join('|') + ']'; };
    // std::visit needs one return type for all alternatives, hence the explicit QString. decay_t
    // strips the const from the type of e; with it left on, no is_same_v test would match.
    return std::visit(
        [&](const auto& e) -> QString {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, RunStarted>)
                return "RunStarted";
            else if constexpr (std::is_same_v<E, MarkerFileUnreadable>)
                return "MarkerFileUnreadable " + e.file + " " + e.message;
            else if constexpr (std::is_same_v<E, ScanStarted>)
                return QString("ScanStarted %1").arg(e.lineCount);
            else if constexpr (std::is_same_v<E, KeywordLinesRead>)
                return QString("KeywordLinesRead %1 %2").arg(list(e.lines)).arg(e.changed);
            else if constexpr (std::is_same_v<E, LineStarted>)
                return QString("LineStarted %1 %2 %3").arg(e.index).arg(e.line, e.url);
            else if constexpr (std::is_same_v<E, PageStarted>)
                return QString("PageStarted %1 %2 %3").arg(e.lineIndex).arg(e.url).arg(e.startPage);
            else if constexpr (std::is_same_v<E, KeyFound>)
                return QString("KeyFound %1 %2 %3").arg(e.lineIndex).arg(e.key, e.page);
            else if constexpr (std::is_same_v<E, PageRendered>)
                return QString("PageRendered %1 %2 %3")
                    .arg(e.lineIndex)
                    .arg(e.url, failureText(e.failure));
            else if constexpr (std::is_same_v<E, RequestRetried>)
                return QString("RequestRetried %1 %2 %3/%4 %5")
                    .arg(e.lineIndex)
                    .arg(e.url)
                    .arg(e.attempt)
                    .arg(e.attempts)
                    .arg(e.failure);
            else if constexpr (std::is_same_v<E, PageEnded>)
                return QString("PageEnded %1 %2 %3 %4")
                    .arg(e.lineIndex)
                    .arg(e.url)
                    .arg(e.startPage)
                    .arg(failureText(e.failure));
            else if constexpr (std::is_same_v<E, LineFinished>) {
                // Each hit is first made into one text, so that the list helper can join hits as
                // it joins keys: "[key @ page : context|key @ page : context]".
                QStringList hits;
                for (const KeyHit& hit : e.hits)
                    hits << hit.key + " @ " + hit.page + " : " + hit.context;
                return QString("LineFinished %1 %2 %3 %4 %5 %6 %7 pages %8")
                    .arg(e.index)
                    .arg(e.line, e.url, list(e.found), failureText(e.failure), list(hits))
                    .arg(e.cached)
                    .arg(e.pages);
            } else
                return QString("RunEnded %1 %2 %3").arg(int(e.outcome)).arg(e.message).arg(e.setUp);
        },
        event.what);
}

QStringList eventTexts(const std::vector<RunEvent>& events) {
    QStringList texts;
    for (const RunEvent& event : events)
        texts << eventText(event);
    return texts;
}

QStringList comparableLog(const QStringList& log) {
    // Static, so the pattern is built once and not at each call. It takes any run of digits and
    // hyphens: "log-12-345.txt" becomes "log-N.txt".
    static const QRegularExpression logName(QStringLiteral("log-[-0-9]+\\.txt"));
    QStringList lines;
    // replace changes the string in place, so it works on a copy and the caller's log stays as it
    // was.
    for (const QString& line : log)
        lines << QString(line).replace(logName, QStringLiteral("log-N.txt"));
    return lines;
}
