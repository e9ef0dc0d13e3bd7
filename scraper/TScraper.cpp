#include "scraper/TScraper.h"

#include "http/TSslContext.h"
#include "links/SiteLinks.h"
#include "scraper/FrontEndHandOff.h"
#include "scraper/OneAtATime.h"
#include "scraper/PageRendering.h"
#include "scraper/RunControl.h"
#include "scraper/SeveralAtOnce.h"
#include "scraper/SiteClient.h"
#include "scraper/StopRequested.h"
#include "scraper/UrlLineProcessor.h"
#include "text/Failure.h"
#include "text/TStringList.h"

// The run: its set-up, its scan in one of the two schedules, and its end.
class TScraper::Impl {
public:
    Impl(RunFrontEnd& frontEnd, ProgramSettings settings)
        : frontEnd_(frontEnd, settings.keyOperators), settings_(std::move(settings)) {}

    void run();

    RunControl control;

private:
    bool setUp();
    void createRunObjects();
    void scanUrlLines();
    void endOfRun();
    [[nodiscard]] std::unique_ptr<SiteClient> newSiteClient();

    FrontEndHandOff frontEnd_;
    const ProgramSettings settings_;
    RunEnded ended_;

    // The run's own objects, from set-up to the end of the run.
    std::unique_ptr<TSslContext> sslcontext;
    std::unique_ptr<TStringList> PriorityMarkers;
    std::unique_ptr<UrlLineProcessor> lines_;
    std::unique_ptr<PageRendering> rendering_; // none unless the run renders pages
    // The keyword matcher, built once for the keyword lines and shared by the run's scans.
    std::shared_ptr<SharedMatcher> matchers_ = std::make_shared<SharedMatcher>();
};

TScraper::TScraper(RunFrontEnd& frontEnd, ProgramSettings settings)
    : d_(std::make_unique<Impl>(frontEnd, std::move(settings))) {
    setObjectName(QStringLiteral("sitekeys-run")); // the thread's name for the system's tools
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

TScraper::~TScraper() = default;

void TScraper::requestStop() {
    d_->control.requestStop();
}

bool TScraper::Terminated() const {
    return d_->control.stopRequested();
}

void TScraper::setPauseRequested(bool paused) {
    d_->control.setPauseRequested(paused);
}

bool TScraper::pauseRequested() const {
    return d_->control.pauseRequested();
}

void TScraper::run() {
    d_->run();
}

void TScraper::Impl::run() {
    if (setUp())
        scanUrlLines();
    endOfRun();
}

// The run's start and its objects. A failure here ends the run straight away.
bool TScraper::Impl::setUp() {
    try {
        frontEnd_.handOff([this] { frontEnd_.frontEnd().handle(eventNow(RunStarted{})); });
        createRunObjects();
        control.setWaitAfterFailureMs(settings_.waitAfterFailureMs);
        return true;
    } catch (const std::exception& failure) {
        ended_ = {RunEnded::Outcome::Failed, failureMessage(failure), true};
        return false;
    }
}

void TScraper::Impl::createRunObjects() {
    const TlsSettings& tls = settings_.tls;
    sslcontext = std::make_unique<TSslContext>(
        TSslContext{tls.certFile, tls.keyFile, tls.passPhrase, tls.verifyPeer, {}});
    PriorityMarkers = std::make_unique<TStringList>();
    lines_ = std::make_unique<UrlLineProcessor>(*PriorityMarkers);
    if (settings_.javaScript != JavaScript::Never)
        rendering_ = std::make_unique<PageRendering>(settings_.javaScript, tls.verifyPeer,
                                                     settings_.scriptTimeMs);
    const QString markerFile = settings_.filesFolder + PriorityMarkerFileName.toString();
    try {
        loadPriorityMarkers(markerFile, *PriorityMarkers);
    } catch (const Failure& failure) {
        PriorityMarkers->clear();
        frontEnd_.report(
            {eventNow(MarkerFileUnreadable{PriorityMarkerFileName.toString(), failure.message()})});
    }
}

std::unique_ptr<SiteClient> TScraper::Impl::newSiteClient() {
    auto client = std::make_unique<SiteClient>(
        *sslcontext, [this] { control.abortRequestAfterStopGrace(); },
        MatchOptions{settings_.wordForms, settings_.visibleText, settings_.keyOperators}, matchers_,
        [this](TSslHttpCli& http) {
            http.compression = settings_.compression;
            http.RequestVer = settings_.http2 ? QStringLiteral("2") : QStringLiteral("1.1");
            http.connectTimeout = settings_.connectTimeoutS;
            http.Timeout = settings_.idleTimeoutS;
            http.pageTimeout = settings_.pageTimeoutS;
            if (!settings_.userAgent.isEmpty())
                http.Agent = settings_.userAgent;
        });
    client->rendering = rendering_.get();
    client->wordsAround = settings_.wordsAroundHits;
    client->retries = settings_.retries;
    // One site at a time, the next page is fetched while one is read; with several sites at
    // once, the other sites keep the processors busy.
    if (settings_.parallelSites == 1 || settings_.pagesAtOnce > 1)
        client->fetchAhead(settings_.pagesAtOnce, control.stopToken());
    return client;
}

// The scan proper, the run-level region: a failure ends it as the run's failure, a stop quietly
// wherever it comes.
void TScraper::Impl::scanUrlLines() {
    try {
        control.checkStop(); // before the run
        int lineCount = 0;
        frontEnd_.handOff([&] {
            lineCount = frontEnd_.frontEnd().urlLineCount();
            frontEnd_.frontEnd().handle(eventNow(ScanStarted{lineCount}));
            // The keyword lines the scan begins with, reported in their place however many sites
            // are visited at once.
            [[maybe_unused]] const QStringList keywords = frontEnd_.keywordLinesOfFrontEnd();
        });
        if (settings_.parallelSites > 1) {
            SeveralAtOnce(
                frontEnd_, control, *lines_, [this] { return newSiteClient(); },
                settings_.parallelSites, lineCount)
                .run();
        } else {
            const std::unique_ptr<SiteClient> client = newSiteClient();
            OneAtATime(frontEnd_, control, *lines_, *client).run(lineCount);
        }
        ended_ = {RunEnded::Outcome::Finished, {}, false};
    } catch (const StopRequested&) {
        ended_ = {RunEnded::Outcome::Stopped, {}, false};
    } catch (const std::exception& failure) {
        ended_ = {RunEnded::Outcome::Failed, failureMessage(failure), false};
    }
}

void TScraper::Impl::endOfRun() {
    rendering_.reset(); // the browser ends with the run
    lines_.reset();
    PriorityMarkers.reset();
    sslcontext.reset();
    try {
        frontEnd_.handOff([this] { frontEnd_.frontEnd().handle(eventNow(ended_)); });
    } catch (const std::exception&) {
        // Nothing is left to report it to.
    }
}
