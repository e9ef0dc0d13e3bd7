#pragma once

#include <QString>
#include <QStringView>

// The first occurrence of a fixed needle at or after a position, for scans that ask with
// positions that never decrease: an answer still ahead of the asked position is given again
// without searching, so a whole scan stays linear in the text. Indices are 0-based, -1 for
// none; the text and the needle must outlive the search.
class ForwardSearch {
public:
    enum class Compare {
        Exact,
        UpperCased, // both sides upper-cased code unit by code unit, as PosText compares
    };

    ForwardSearch(QStringView text, QStringView needle, Compare compare = Compare::Exact);

    [[nodiscard]] qsizetype from(qsizetype from);

private:
    QStringView text_;
    QString needle_;
    Compare compare_;
    bool searched_ = false;
    qsizetype lastFrom_ = 0;
    qsizetype lastFound_ = -1;
};
