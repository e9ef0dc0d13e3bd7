/*
 * Turns the way a run ended into its stored word and back by searching one table, so both
 * directions agree; the match is exact, case included, and an unknown word gives nullopt.
 */
#include "run/RunOutcomes.h"

namespace {

constexpr struct {
    RunEnded::Outcome outcome;
    QStringView name;
} Outcomes[] = {
    {RunEnded::Outcome::Finished, u"finished"},
    {RunEnded::Outcome::Stopped, u"stopped"},
    {RunEnded::Outcome::Failed, u"failed"},
};

} // namespace

QString outcomeName(RunEnded::Outcome outcome) {
    for (const auto& known : Outcomes)
        if (known.outcome == outcome)
            return known.name.toString();
    return {};
}

std::optional<RunEnded::Outcome> outcomeNamed(QStringView name) {
    for (const auto& known : Outcomes)
        if (known.name == name)
            return known.outcome;
    return std::nullopt;
}
