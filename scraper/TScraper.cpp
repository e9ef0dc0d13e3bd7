#include "scraper/TScraper.h"

#include "http/RunSettings.h"
#include "links/SiteLinks.h"
#include "scraper/LogFile.h"
#include "scraper/SiteVisit.h"
#include "text/Failure.h"
#include "text/LogTimeStamp.h"
#include "text/StrUtils.h"
#include "text/SystemInfo.h"

#include <QMutexLocker>
#include <QSemaphore>

#include <chrono>
#include <memory>
#include <utility>

namespace {

constexpr int FailureWaitMs = 1000;

qint64 monotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

TScraper::TScraper(ScraperWindow& window, TStringList& origUrl, TStringList& urlParsed,
                   TStringList& icq, ScraperSettings settings)
    : window_(window), Data_OrigUrl(origUrl), Data_UrlParsed(urlParsed), Data_ICQ(icq),
      settings_(std::move(settings)) {
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

TScraper::~TScraper() = default;

void TScraper::requestStop() {
    QMutexLocker lock(&requestMutex_);
    if (!stop_)
        stopRequestedAtMs_ = monotonicMs();
    stop_ = true;
    requestChanged_.wakeAll();
}

void TScraper::setPauseRequested(bool paused) {
    QMutexLocker lock(&requestMutex_);
    pause_ = paused;
    requestChanged_.wakeAll();
}

void TScraper::run() {
    if (setUp())
        scanUrlLines();
    endOfRun();
}

// Busy on and the run's objects. A failure here is reported as a log line; the run then goes
// straight to its end.
bool TScraper::setUp() {
    try {
        CursorHourGlass = true;
        handOff([this] { UpdateBusyState(); });
        createRunObjects();
        return true;
    } catch (const std::exception& failure) {
        runFailure_ = failureMessage(failure);
        try {
            logFailure(*runFailure_);
        } catch (const std::exception&) {
            // The window cannot even log: all that is left is to end the run.
        }
        return false;
    }
}

void TScraper::createRunObjects() {
    sslcontext = std::make_unique<TSslContext>(settings_.tls);
    localhttp = std::make_unique<TSslHttpCli>();
    localhttp->SslContext = sslcontext.get();
    body_ = std::make_unique<QByteArray>();
    localhttp->RcvdStream = body_.get();
    configureClientForRun(*localhttp);
    CookieMan = std::make_unique<TCookieMan>();
    localhttp->OnCookie = [this](TSslHttpCli& sender, const QString& cookie, bool& accept) {
        localhttpCookie(sender, cookie, accept);
    };
    localhttp->OnRequestHeaderBegin = [this](TSslHttpCli& sender) {
        localhttpRequestHeaderBegin(sender);
    };
    localhttp->OnProgress = [this](TSslHttpCli&) { abortRequestAfterStopGrace(); };

    Data_OrigUrl.clear();
    Data_UrlParsed.clear();
    Data_ICQ.clear();
    handOff([this] { window_.clearResults(); });

    cache_ = std::make_unique<RunCache>();
    keywordScan_ = std::make_unique<KeywordScan>();
    siteLinks_ = std::make_unique<TStringList>();
    PriorityMarkers = std::make_unique<TStringList>();
    const QString markerFile = settings_.filesFolder + PriorityMarkerFileName.toString();
    try {
        loadPriorityMarkers(markerFile, *PriorityMarkers);
    } catch (const Failure& failure) {
        PriorityMarkers->clear();
        log(QStringLiteral("Не удалось прочитать файл %1, ссылки берутся без приоритетов: %2")
                .arg(PriorityMarkerFileName.toString(), failure.message()));
    }
}

// The scan proper: the run-level region and the final progress reset. A stop ends it quietly
// wherever it comes; so does a failure to report the run's own failure.
void TScraper::scanUrlLines() {
    try {
        checkStop(); // before the run
        runLevelRegion();
        ProgressBarPosition = 0;
        handOff([this] { UpdateProgress(); });
    } catch (const StopRequested&) {
    } catch (const std::exception&) {
    }
}

// Every failure of the URL loop, and of reporting its success, ends here as the final status.
void TScraper::runLevelRegion() {
    try {
        log(QStringLiteral("Запускаем поиск ключевых слов по списку ссылок"));
        runUrlLoop();
        result = QStringLiteral("ok");
        handOff([this] { ShowResult(); });
    } catch (const std::exception& failure) {
        runFailure_ = failureMessage(failure);
        result = QStringLiteral("ERROR_") + *runFailure_;
        handOff([this] { ShowResult(); });
    }
}

void TScraper::runUrlLoop() {
    const int lineCount = read<int>([this] { return window_.urlLineCount(); });
    ProgressBarPosition = 0;
    ProgressBarMax = lineCount;
    handOff([this] { UpdateProgress(); });
    if (lineCount == 0)
        return;
    if (settings_.parallelSites > 1) {
        runUrlLoopInParallel(lineCount);
        return;
    }
    QString line = lineSeam(std::nullopt, 0);
    for (int i = 0; i < lineCount; ++i) {
        const QString found = processUrlLine(line);
        const bool last = i + 1 == lineCount;
        line = lineSeam(found, last ? std::nullopt : std::optional<int>(i + 1));
    }
}

// Between a line's result and the next line's reading and progress step the scraper does nothing
// the window could see, so one hand-off carries all three, in their order. Blank and cached lines
// then cost one round trip to the UI thread instead of three. Gives the next line, or empty
// text when there is none.
QString TScraper::lineSeam(const std::optional<QString>& finishedResult,
                           std::optional<int> nextLine) {
    QString line;
    if (nextLine)
        ++ProgressBarPosition;
    handOff([&] {
        if (finishedResult)
            window_.appendResult(*finishedResult);
        if (nextLine) {
            line = window_.urlLine(*nextLine);
            UpdateProgress();
        }
    });
    return line;
}

QString TScraper::processUrlLine(const QString& line) {
    QString url = trimBlanks(line);
    QString found;
    CookieMan->Clear();

    if (!url.isEmpty()) {
        if (!url.startsWith(u"http"))
            url = QStringLiteral("http://") + url;
        const QString key = EscapeCacheKey(url);
        QString cached;
        if (cache_->lookup(key, cached))
            found = cached == RunCache::NothingFound ? QString() : cached;
        else
            visitSite(url, key, found);
    }

    Data_OrigUrl.add(line);
    Data_UrlParsed.add(url);
    Data_ICQ.add(found);
    return found;
}

void TScraper::visitSite(const QString& url, const QString& key, QString& found) {
    const SiteVisit::Outcome outcome =
        SiteVisit(*this, *localhttp, *siteLinks_, *PriorityMarkers, *keywordScan_).visit(url);
    found = outcome.found;
    cache_->add(key, outcome.failed || found.isEmpty() ? RunCache::NothingFound.toString() : found);
}

void TScraper::logHits(const QStringList& keys) {
    // Between a page's hits the scraper does nothing the window could see, so their log lines
    // reach it in one hand-off, one after the other, each with its own time stamp.
    post([this, keys] {
        for (const QString& key : keys) {
            LogMessageText = QStringLiteral("Найден ключ: ") + key;
            AddLogMessage();
        }
    });
}

// Shared by both threads, so that neither outlives it; answered once the UI thread lets go of
// the read, after carrying it out or when the window is gone and it is dropped unrun.
struct TScraper::KeywordLinesRead {
    QStringList lines;
    std::exception_ptr failure;
    QSemaphore answered;
};

void TScraper::startKeywordLinesRead() {
    struct Answer {
        explicit Answer(std::shared_ptr<KeywordLinesRead> pending) : read(std::move(pending)) {}
        Answer(const Answer&) = delete;
        Answer& operator=(const Answer&) = delete;
        ~Answer() { read->answered.release(); }
        std::shared_ptr<KeywordLinesRead> read;
    };
    keywordLinesRead_ = std::make_shared<KeywordLinesRead>();
    post([this, answer = std::make_shared<Answer>(keywordLinesRead_)] {
        try {
            answer->read->lines = window_.keywordLines();
        } catch (...) {
            answer->read->failure = std::current_exception();
        }
    });
}

QStringList TScraper::keywordLines() {
    const std::shared_ptr<KeywordLinesRead> started = std::exchange(keywordLinesRead_, nullptr);
    if (!started)
        return read<QStringList>([this] { return window_.keywordLines(); });
    started->answered.acquire();
    // What was posted before the read has been carried out too.
    if (postedFailure_)
        std::rethrow_exception(std::exchange(postedFailure_, nullptr));
    if (started->failure)
        std::rethrow_exception(started->failure);
    return started->lines;
}

int TScraper::pageLimit() {
    return read<int>([this] { return window_.pageLimit(); });
}

void TScraper::endOfRun() {
    body_.reset();
    CookieMan.reset();
    localhttp.reset();
    sslcontext.reset();
    cache_.reset();
    keywordScan_.reset();
    siteLinks_.reset();
    PriorityMarkers.reset();
    CursorHourGlass = false;
    try {
        handOff([this] { UpdateBusyState(); });
    } catch (const std::exception&) {
        // Nothing is left to report it to.
    }
}

void TScraper::abandonVisits() {
    QMutexLocker lock(&requestMutex_);
    abandoned_ = true;
    requestChanged_.wakeAll();
}

void TScraper::checkStop() {
    QMutexLocker lock(&requestMutex_);
    while (pause_ && !stop_ && !abandoned_)
        requestChanged_.wait(&requestMutex_);
    if (stop_ || abandoned_)
        throw StopRequested{};
}

void TScraper::abortRequestAfterStopGrace() {
    if (abandoned_ || (stop_ && monotonicMs() - stopRequestedAtMs_ >= StopGraceMs))
        throw StopRequested{};
}

void TScraper::waitAfterFailure() {
    QMutexLocker lock(&requestMutex_);
    const std::int32_t start = tickCount();
    while (!stop_ && !abandoned_) {
        const std::int32_t elapsed = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(tickCount()) - static_cast<std::uint32_t>(start));
        if (elapsed >= FailureWaitMs)
            break;
        requestChanged_.wait(&requestMutex_, QDeadlineTimer(FailureWaitMs - elapsed));
    }
}

void TScraper::logFailure(const QString& message) {
    log(QStringLiteral("Ошибка: ") + replaceLineBreaks(message, u" "));
}

void TScraper::log(const QString& text) {
    post([this, text] {
        LogMessageText = text;
        AddLogMessage();
    });
}

void TScraper::handOff(const std::function<void()>& operation) {
    Q_ASSERT_X(QThread::currentThread() != window_.uiContext()->thread(), "TScraper::handOff",
               "a hand-off from the UI thread would wait for itself");
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        window_.uiContext(),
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

void TScraper::post(std::function<void()> operation) {
    QMetaObject::invokeMethod(
        window_.uiContext(),
        [this, operation = std::move(operation)] {
            try {
                operation();
            } catch (...) {
                if (!postedFailure_)
                    postedFailure_ = std::current_exception();
            }
        },
        Qt::QueuedConnection);
}

void TScraper::UpdateBusyState() {
    if (!CursorHourGlass) {
        busyOff();
        return;
    }
    window_.clearLog();
    window_.appendLog(stampedLogLine(QStringLiteral("Начинаем работу.")));
    window_.setRunButtonsEnabled(false);
}

void TScraper::busyOff() {
    const QString name = QStringLiteral("log-%1.txt").arg(tickCount());
    window_.appendLog(stampedLogLine(QStringLiteral("Работа завершена, лог записан в ") + name));
    const QString problem = writeLinesFile(settings_.filesFolder + name, window_.logLines());
    if (!problem.isEmpty())
        window_.appendLog(stampedLogLine(
            QStringLiteral("Не удалось записать лог в файл %1: %2").arg(name, problem)));
    window_.setRunButtonsEnabled(true);
    window_.focusAndSelectResults();
    window_.runFinished();
}

void TScraper::AddLogMessage() {
    window_.appendLog(stampedLogLine(LogMessageText));
}

void TScraper::UpdateProgress() {
    const int maximum = qMax(ProgressBarMax, 0);
    const int position = qBound(0, ProgressBarPosition, maximum);
    window_.setProgress(
        maximum, position,
        QStringLiteral("%1 из %2, осталось %3").arg(position).arg(maximum).arg(maximum - position));
}

void TScraper::ShowResult() {
    if (result.contains(u"ERROR"))
        window_.appendLog(stampedLogLine(QStringLiteral("Ошибка: ") + result));
    else
        window_.appendLog(stampedLogLine(QStringLiteral("Сбор данных завершен")));
}

void TScraper::localhttpCookie(TSslHttpCli& sender, const QString&, bool&) {
    CookieMan->storeCookies(sender);
}

void TScraper::localhttpRequestHeaderBegin(TSslHttpCli& sender) {
    sender.Cookie = cookieHeaderValue(*CookieMan, sender.HostName);
}
