#include "text/SubstringSearch.h"

#include <QRandomGenerator>
#include <QString>

#include <gtest/gtest.h>

namespace {

// Against Qt's own search on generated texts over a small alphabet, so that needles occur often,
// partly match often and sit at both ends; texts long enough for the eight-unit steps and short
// ones, needles of every length up to beyond the text, every start position.
TEST(IndexOfExact, AgreesWithQtsSearchOnGeneratedTexts) {
    QRandomGenerator random(20261216);
    const QString alphabet = QStringLiteral("ab<я") + QChar(0xD83D) + QChar(0);
    const auto randomText = [&](int length) {
        QString text;
        for (int i = 0; i < length; ++i)
            text += alphabet[random.bounded(int(alphabet.size()))];
        return text;
    };
    for (int round = 0; round < 4000; ++round) {
        const QString text = randomText(random.bounded(round % 2 ? 12 : 70));
        const QString needle = randomText(random.bounded(7));
        for (qsizetype from = 0; from <= text.size() + 1; ++from)
            ASSERT_EQ(indexOfExact(needle, text, from), QStringView(text).indexOf(needle, from))
                << needle.toStdString() << " in " << text.toStdString() << " from " << from;
    }
}

} // namespace
