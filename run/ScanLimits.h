#pragma once

// The limits of a scan's numbers, for the window's spin boxes, the command line's checks and
// the settings file alike.
struct ScanLimit {
    int minimum;
    int maximum;
    int byDefault;

    [[nodiscard]] constexpr bool allows(int value) const {
        return value >= minimum && value <= maximum;
    }
    [[nodiscard]] constexpr int bounded(int value) const {
        return value < minimum ? minimum : value > maximum ? maximum : value;
    }
};

// Pages scanned on each site, the start page counting as one.
inline constexpr ScanLimit PageLimit{1, 9999, 5};
// URL lines visited at once.
inline constexpr ScanLimit ParallelSites{1, 128, 1};
// Seconds a connection may take to be made, a request may go without a byte, a page may take.
inline constexpr ScanLimit ConnectTimeout{1, 600, 30};
inline constexpr ScanLimit IdleTimeout{1, 3600, 120};
inline constexpr ScanLimit PageTimeout{0, 3600, 0}; // 0: no bound
// Tries again of a request that failed in a way worth trying again.
inline constexpr ScanLimit Retries{0, 10, 0};
// Milliseconds the run waits after a failed page before it goes on.
inline constexpr ScanLimit FailureWait{0, 60000, 1000};
// Further pages of a site requested at once.
inline constexpr ScanLimit PagesAtOnce{1, 8, 1};
// The page's own time, in milliseconds, that a rendered page's scripts get.
inline constexpr ScanLimit ScriptTime{0, 60000, 5000};

// How long a request in progress when a stop comes may still take, in milliseconds: then it is
// aborted and the run ends as at a check point.
inline constexpr int StopGraceMs = 10000;
