#pragma once

#include "run/RunEvents.h"
#include "run/RunFrontEnd.h"

#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// The run thread's one way to its front end: operations carried out on the front end's thread, in
// the order they are made. An operation is either waited for (handOff) or posted (post, report);
// an exception an operation throws there comes back to the run thread, at the hand-off that waits
// for it or, for a posted one, at the next hand-off. Used by the run thread only, never by the
// front end's thread, which would wait for itself.
class FrontEndHandOff {
public:
    // keyOperators: the keyword lines are read as expressions of operators, and those that
    // cannot be are reported with the lines.
    explicit FrontEndHandOff(RunFrontEnd& frontEnd, bool keyOperators = false);
    FrontEndHandOff(const FrontEndHandOff&) = delete;
    FrontEndHandOff& operator=(const FrontEndHandOff&) = delete;
    ~FrontEndHandOff();

    [[nodiscard]] RunFrontEnd& frontEnd() { return frontEnd_; }

    // Runs operation on the front end's thread and waits for it.
    void handOff(const std::function<void()>& operation);
    // Queues operation for the front end's thread without waiting: it runs there before any later
    // hand-off. For operations that give nothing back.
    void post(std::function<void()> operation);
    template <typename T> [[nodiscard]] T read(const std::function<T()>& operation) {
        T value{};
        handOff([&] { value = operation(); });
        return value;
    }

    // The events, handed to the front end in one posted operation.
    void report(std::vector<RunEvent> events);
    // Asks for the keyword lines without waiting; keywordLines() takes them. Nothing the front end
    // shows happens in between, so they are the lines it holds when they are taken.
    void startKeywordLinesRead();
    [[nodiscard]] QStringList keywordLines();
    // On the front end's thread, within an operation: the keyword lines it holds, reported to it
    // as KeywordLinesRead when they are new to the run.
    [[nodiscard]] QStringList keywordLinesOfFrontEnd();

private:
    struct KeywordLinesAsked;
    struct PostedBatch;

    // On the front end's thread: the batch's operations, in order.
    void runPosted(PostedBatch& batch);

    RunFrontEnd& frontEnd_;
    bool keyOperators_;
    // The first exception of a posted operation: set on the front end's thread, taken by the next
    // hand-off, which that thread runs after it.
    std::exception_ptr postedFailure_;
    // The batch posted whose operations the front end's thread has not taken yet, under its own
    // lock; the event that carries it owns it.
    std::mutex postedMutex_;
    std::weak_ptr<PostedBatch> waitingBatch_;
    // The read of the keyword lines started, until it is taken.
    std::shared_ptr<KeywordLinesAsked> keywordLinesAsked_;
    // The keyword lines read last, on the front end's thread.
    std::optional<QStringList> lastKeywordLines_;
};
