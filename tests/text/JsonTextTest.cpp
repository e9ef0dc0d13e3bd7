#include "text/JsonText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// The same bytes as Qt's compact writer for arrays of strings made of every kind of unit it
// treats apart: controls, the quote and the backslash, DEL, Cyrillic, line separators, pairs of
// surrogates and surrogates alone.
TEST(JsonText, WritesStringsAsQtsCompactWriterDoes) {
    const std::vector<char16_t> units = {u'a',   u'Z',   u' ',   u'"',   u'\\',  u'/',   u'\b',
                                         u'\f',  u'\n',  u'\r',  u'\t',  0x01,   0x1F,   0x7F,
                                         0x80,   u'я',   u'Ё',   0x2028, 0x2029, 0xFEFF, 0xFFFD,
                                         0xFFFF, 0xD83D, 0xDE00, 0xDBFF, 0xDC00, u'\0'};
    QRandomGenerator random(31);
    for (int round = 0; round < 5000; ++round) {
        QStringList items;
        for (int k = 0, count = random.bounded(4); k < count; ++k) {
            QString item;
            for (int i = 0, length = random.bounded(12); i < length; ++i) {
                const std::size_t pick = random.bounded(int(units.size()));
                if (units[pick] == 0xD83D && random.bounded(2) == 0)
                    item += QString::fromUcs4(U"\U0001F600"); // a whole pair
                else
                    item += QChar(units[pick]);
            }
            items << item;
        }
        const QByteArray expected =
            QJsonDocument(QJsonArray::fromStringList(items)).toJson(QJsonDocument::Compact);
        ASSERT_EQ(json::stringArray(items), expected) << items.join(u'|').toStdString();
    }
}

} // namespace
