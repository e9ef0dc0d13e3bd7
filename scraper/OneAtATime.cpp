// The URL loop of one site after the other: each line read as the loop reaches it, visited on the
// run thread with the run's one site client.
#include "scraper/TScraper.h"

#include "scraper/UrlLine.h"

void TScraper::runOneAtATime(int lineCount) {
    std::optional<RunEvent> finished;
    for (int i = 0;; ++i) {
        const bool more = i < lineCount;
        QString line;
        // Between a line's result and the next line's start the run does nothing the front end
        // could see, so one hand-off carries both: blank and cached lines cost one round trip.
        handOff([&] {
            if (finished)
                frontEnd_.handle(*finished);
            if (more) {
                line = frontEnd_.urlLine(i);
                frontEnd_.handle(eventNow(LineStarted{i, line, urlOfLine(line)}));
            }
        });
        if (!more)
            return;
        finished = eventNow(processUrlLine(i, line, *site_, *this));
    }
}
