#pragma once

#include "run/ScanLimits.h"

#include <QString>
#include <QStringList>

#include <optional>

// The lists and the page limit the window held when it was last closed, kept beside the settings
// file (~/.config/sitekeys/): window-urls.txt and window-keys.txt in UTF-8, the limit in the
// settings file. None before the window was first closed.
struct KeptLists {
    QStringList urls;
    QStringList keys;
    int pageLimit = PageLimit.byDefault;
};
[[nodiscard]] std::optional<KeptLists> loadKeptLists();
// What went wrong, or empty.
[[nodiscard]] QString saveKeptLists(const KeptLists& lists);

// A list as a text file: its lines in UTF-8, each ended by a line break, the file replaced whole
// or left as it was. Throws Failure naming the file and the cause.
void writeListFile(const QString& path, const QStringList& lines);
