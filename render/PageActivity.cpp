#include "render/PageActivity.h"

void PageActivity::take(const QJsonObject& event) {
    const QString method = event.value(QLatin1String("method")).toString();
    const QJsonObject params = event.value(QLatin1String("params")).toObject();
    const auto ofMainFrame = [&] {
        return params.value(QLatin1String("frameId")).toString() == mainFrame_;
    };
    if (method == QLatin1String("Page.frameStartedLoading") && ofMainFrame()) {
        loading_ = true;
    } else if (method == QLatin1String("Page.frameStoppedLoading") && ofMainFrame()) {
        loading_ = false;
    } else if (method == QLatin1String("Page.frameNavigated")) {
        const QJsonObject frame = params.value(QLatin1String("frame")).toObject();
        const QString loader = frame.value(QLatin1String("loaderId")).toString();
        if (frame.value(QLatin1String("id")).toString() != mainFrame_ || loader == loader_)
            return;
        loader_ = loader; // the page went elsewhere: that document's load is waited for
        loaded_ = false;
    } else if (method == QLatin1String("Page.lifecycleEvent")) {
        if (params.value(QLatin1String("name")).toString() != QLatin1String("load") ||
            params.value(QLatin1String("loaderId")).toString() != loader_)
            return;
        loaded_ = true;
    } else if (method == QLatin1String("Network.requestWillBeSent")) {
        inFlight_.insert(params.value(QLatin1String("requestId")).toString());
    } else if (method == QLatin1String("Network.loadingFinished") ||
               method == QLatin1String("Network.loadingFailed")) {
        if (inFlight_.erase(params.value(QLatin1String("requestId")).toString()) == 0)
            return;
    } else {
        return;
    }
    lastChange_ = Clock::now();
}

bool PageActivity::quietFor(Clock::duration quiet) const {
    return loaded_ && !loading_ && inFlight_.empty() && Clock::now() - lastChange_ >= quiet;
}
