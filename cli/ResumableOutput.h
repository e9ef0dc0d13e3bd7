#pragma once

#include "cli/CliOptions.h"

#include <QFile>
#include <QStringList>

#include <optional>

// The output file of a run that may be resumed (--resume): a side file "<FILE>.resume" names what
// wrote it (format, shard, page limit, word forms, and the URL and keyword lines by their
// digest). Opening it again with the same options keeps its complete records, removes a record
// cut short at its end, and tells how many URL lines of the shard are done; opening it with other
// options, or a file without its side file, is refused.
class ResumableOutput {
public:
    struct Opened {
        int linesDone = 0;       // URL lines of the shard that have their records
        bool needsHeader = true; // the file holds no complete line yet
    };

    // Opens file for writing the records that follow. Empty when it cannot: problem says why, and
    // usageProblem tells a refusal (other options) from a failure of the file system.
    [[nodiscard]] static std::optional<Opened> open(QFile& file, const CliOptions& options,
                                                    const QStringList& urls,
                                                    const QStringList& keywords, QString& problem,
                                                    bool& usageProblem);
};
