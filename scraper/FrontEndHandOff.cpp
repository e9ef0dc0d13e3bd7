#include "scraper/FrontEndHandOff.h"

#include "scraper/match/KeyExpression.h"

#include <QSemaphore>
#include <QThread>

#include <utility>

FrontEndHandOff::FrontEndHandOff(RunFrontEnd& frontEnd, bool keyOperators)
    : frontEnd_(frontEnd), keyOperators_(keyOperators) {}

FrontEndHandOff::~FrontEndHandOff() = default;

void FrontEndHandOff::handOff(const std::function<void()>& operation) {
    Q_ASSERT_X(QThread::currentThread() != frontEnd_.uiContext()->thread(),
               "FrontEndHandOff::handOff",
               "a hand-off from the front end's thread would wait for itself");
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        frontEnd_.uiContext(),
        [&] {
            try {
                operation();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (postedFailure_)
        std::rethrow_exception(std::exchange(postedFailure_, nullptr));
    if (failure)
        std::rethrow_exception(failure);
}

// The operations posted while none of them has run yet, carried to the front end's thread by one
// event: if the front end's object goes first, the event is dropped with them unrun.
struct FrontEndHandOff::PostedBatch {
    std::vector<std::function<void()>> operations;
};

// An operation posted while earlier ones still wait for the front end's thread joins them: the
// thread is woken once for all of them, and runs them in the order they were posted.
void FrontEndHandOff::post(std::function<void()> operation) {
    std::shared_ptr<PostedBatch> batch;
    bool opened = false;
    {
        const std::lock_guard lock(postedMutex_);
        batch = waitingBatch_.lock();
        if (!batch) {
            batch = std::make_shared<PostedBatch>();
            waitingBatch_ = batch;
            opened = true;
        }
        batch->operations.push_back(std::move(operation));
    }
    if (opened)
        QMetaObject::invokeMethod(
            frontEnd_.uiContext(), [this, batch = std::move(batch)] { runPosted(*batch); },
            Qt::QueuedConnection);
}

void FrontEndHandOff::runPosted(PostedBatch& batch) {
    std::vector<std::function<void()>> operations;
    {
        const std::lock_guard lock(postedMutex_);
        operations.swap(batch.operations);
        waitingBatch_.reset();
    }
    for (const std::function<void()>& operation : operations) {
        try {
            operation();
        } catch (...) {
            if (!postedFailure_)
                postedFailure_ = std::current_exception();
        }
    }
}

void FrontEndHandOff::report(std::vector<RunEvent> events) {
    post([this, events = std::move(events)] {
        for (const RunEvent& event : events)
            frontEnd_.handle(event);
    });
}

// Shared by both threads, so that neither outlives it; answered once the front end's thread lets
// go of the read, after carrying it out or when the front end is gone and it is dropped unrun.
struct FrontEndHandOff::KeywordLinesAsked {
    QStringList lines;
    std::exception_ptr failure;
    QSemaphore answered;
};

void FrontEndHandOff::startKeywordLinesRead() {
    struct Answer {
        explicit Answer(std::shared_ptr<KeywordLinesAsked> pending) : read(std::move(pending)) {}
        Answer(const Answer&) = delete;
        Answer& operator=(const Answer&) = delete;
        ~Answer() { read->answered.release(); }
        std::shared_ptr<KeywordLinesAsked> read;
    };
    keywordLinesAsked_ = std::make_shared<KeywordLinesAsked>();
    post([this, answer = std::make_shared<Answer>(keywordLinesAsked_)] {
        try {
            answer->read->lines = keywordLinesOfFrontEnd();
        } catch (...) {
            answer->read->failure = std::current_exception();
        }
    });
}

QStringList FrontEndHandOff::keywordLines() {
    const std::shared_ptr<KeywordLinesAsked> started = std::exchange(keywordLinesAsked_, nullptr);
    if (!started)
        return read<QStringList>([this] { return keywordLinesOfFrontEnd(); });
    started->answered.acquire();
    // What was posted before the read has been carried out too.
    if (postedFailure_)
        std::rethrow_exception(std::exchange(postedFailure_, nullptr));
    if (started->failure)
        std::rethrow_exception(started->failure);
    return started->lines;
}

QStringList FrontEndHandOff::keywordLinesOfFrontEnd() {
    QStringList lines = frontEnd_.keywordLines();
    if (lastKeywordLines_ != lines) {
        const bool changed = lastKeywordLines_.has_value();
        lastKeywordLines_ = lines;
        KeywordLinesRead read{lines, changed, {}};
        if (keyOperators_)
            read.unreadable = unreadableKeyLines(lines);
        frontEnd_.handle(eventNow(std::move(read)));
    }
    return lines;
}
