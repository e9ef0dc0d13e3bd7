#pragma once

#include "run/RunEvents.h"

#include <QObject>
#include <QString>
#include <QStringList>

// What a run needs of the front end that started it: the input it reads as it goes, and a place
// to report what happened. Every call is made on the front end's thread (that of uiContext()),
// in the order the run makes them; an exception thrown there comes back to the run as a failure
// at that point. The lines of a text box are its logical lines, however the box wraps them.
class RunFrontEnd {
public:
    virtual ~RunFrontEnd() = default;

    // The object whose thread carries out the calls.
    [[nodiscard]] virtual QObject* uiContext() = 0;

    // The URL lines: their number (an empty list has none, a final line break adds none) and
    // line i counted from 0 (empty past the last line).
    [[nodiscard]] virtual int urlLineCount() = 0;
    [[nodiscard]] virtual QString urlLine(int i) = 0;
    [[nodiscard]] virtual QStringList keywordLines() = 0;
    [[nodiscard]] virtual int pageLimit() = 0;

    // What happened. RunEnded is the last event of every run; the front end forgets the run then.
    virtual void handle(const RunEvent& event) = 0;
};
