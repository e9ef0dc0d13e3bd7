// Keyword lines with operators over any page: the first line of the input is the keyword line
// (UTF-8), the rest the page's UTF-16 units. A line is read or named unreadable, never both; what
// a scan finds lies inside the page, and a second scan of the same page finds the same.
#include "FuzzInput.h"

#include "scraper/match/KeyExpression.h"
#include "scraper/match/KeywordScan.h"
#include "text/TextEdits.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes = bytesOf(data, size);
    const qsizetype newline = bytes.indexOf('\n');
    const QString line = QString::fromUtf8(newline < 0 ? bytes : bytes.first(newline));
    const QByteArray rest = newline < 0 ? QByteArray() : bytes.sliced(newline + 1);
    const QString page =
        unitsOf(reinterpret_cast<const uint8_t*>(rest.constData()), std::size_t(rest.size()));
    // A run reads its lines trimmed.
    const bool read =
        std::holds_alternative<KeyExpression>(parseKeyExpression(text::trimBlanks(line)));
    FUZZ_REQUIRE(read == unreadableKeyLines({line}).empty());
    for (const bool wordForms : {false, true}) {
        KeywordScan scan({wordForms, false, true});
        const std::vector<KeywordScan::Hit> first = scan.hits({line, QStringLiteral("-x")}, page);
        for (const KeywordScan::Hit& hit : first)
            FUZZ_REQUIRE(hit.at >= 0 && hit.length >= 0 && hit.at + hit.length <= page.size());
        const std::vector<KeywordScan::Hit> again = scan.hits({line, QStringLiteral("-x")}, page);
        FUZZ_REQUIRE(again.size() == first.size());
        for (std::size_t i = 0; i < first.size(); ++i)
            FUZZ_REQUIRE(again[i].key == first[i].key && again[i].at == first[i].at &&
                         again[i].mention == first[i].mention);
    }
    return 0;
}
