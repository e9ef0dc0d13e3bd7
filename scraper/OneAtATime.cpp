#include "scraper/OneAtATime.h"

#include "scraper/FrontEndHandOff.h"
#include "scraper/RunControl.h"
#include "scraper/SiteVisit.h"
#include "scraper/UrlLine.h"
#include "scraper/UrlLineProcessor.h"

#include <optional>

namespace {

// A visit of this schedule: its events go to the front end as they happen, the keyword lines
// and page limit are read when asked for.
class DirectVisitRun : public VisitRun {
public:
    DirectVisitRun(FrontEndHandOff& frontEnd, RunControl& control)
        : frontEnd_(frontEnd), control_(control) {}

    void report(std::vector<RunEvent> events) override { frontEnd_.report(std::move(events)); }
    void startKeywordLinesRead() override { frontEnd_.startKeywordLinesRead(); }
    QStringList keywordLines() override { return frontEnd_.keywordLines(); }
    int pageLimit() override {
        return frontEnd_.read<int>([this] { return frontEnd_.frontEnd().pageLimit(); });
    }
    void checkStop() override { control_.checkStop(); }
    std::stop_token stopToken() override { return control_.stopToken(); }
    void waitAfterFailure() override { control_.waitAfterFailure(); }

private:
    FrontEndHandOff& frontEnd_;
    RunControl& control_;
};

} // namespace

OneAtATime::OneAtATime(FrontEndHandOff& frontEnd, RunControl& control, UrlLineProcessor& lines,
                       SiteClient& client)
    : frontEnd_(frontEnd), control_(control), lines_(lines), client_(client) {}

void OneAtATime::run(int lineCount) {
    DirectVisitRun visitRun(frontEnd_, control_);
    RunFrontEnd& frontEnd = frontEnd_.frontEnd();
    std::optional<RunEvent> finished;
    for (int i = 0;; ++i) {
        const bool more = i < lineCount;
        QString line;
        // Between a line's result and the next line's start the run does nothing the front end
        // could see, so one hand-off carries both: blank and cached lines cost one round trip.
        frontEnd_.handOff([&] {
            if (finished)
                frontEnd.handle(*finished);
            if (more) {
                line = frontEnd.urlLine(i);
                frontEnd.handle(eventNow(LineStarted{i, line, urlOfLine(line)}));
            }
        });
        if (!more)
            return;
        finished = eventNow(lines_.process(i, line, client_, visitRun));
    }
}
