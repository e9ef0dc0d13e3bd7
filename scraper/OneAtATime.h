#pragma once

class FrontEndHandOff;
class RunControl;
class SiteClient;
class UrlLineProcessor;

// The URL loop of one site after the other, on the run thread: each line read as the loop reaches
// it and visited with the run's one site client; a visit reports its events as they happen and
// reads the keyword lines and the page limit when a page needs them.
class OneAtATime {
public:
    OneAtATime(FrontEndHandOff& frontEnd, RunControl& control, UrlLineProcessor& lines,
               SiteClient& client);

    // Throws StopRequested at a stop, and the failure of a hand-off.
    void run(int lineCount);

private:
    FrontEndHandOff& frontEnd_;
    RunControl& control_;
    UrlLineProcessor& lines_;
    SiteClient& client_;
};
