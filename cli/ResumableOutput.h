#pragma once

#include "cli/CliOptions.h"

#include <QFile>
#include <QStringList>

#include <optional>

// The output file of a run that can be resumed: while the run writes FILE, a side file
// "FILE.resume" beside it names what writes it (format, shard, page limit, word forms, and the
// URL and keyword lines by their digest); the side file goes once the run has finished, so that
// only a run that did not finish leaves one. With --resume, a FILE whose side file names the same
// options keeps its complete records, loses a record cut short at its end, and tells how many URL
// lines of the shard are done; a FILE with another side file, or with none, is refused.
class ResumableOutput {
public:
    struct Opened {
        int linesDone = 0;       // URL lines of the shard that have their records
        bool needsHeader = true; // the file holds no complete line yet
    };

    // Whether a run with these options writes its records where it can resume them: an output
    // file in a format with one record per URL line.
    [[nodiscard]] static bool appliesTo(const CliOptions& options);

    // Opens file for writing the records that follow. Empty when it cannot: problem says why, and
    // usageProblem tells a refusal (other options, a finished file) from a failure of the file
    // system.
    [[nodiscard]] static std::optional<Opened> open(QFile& file, const CliOptions& options,
                                                    const QStringList& urls,
                                                    const QStringList& keywords, QString& problem,
                                                    bool& usageProblem);

    // The run has written every record: nothing is left to resume. Empty, or why the side file
    // could not be removed.
    [[nodiscard]] static QString finish(const QFile& file);
};
