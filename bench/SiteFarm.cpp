/*
 * Builds a repeatable set of web sites in memory and serves each one from its own loopback server.
 * The constructor draws a word list, then keywords and pages made of those words, and starts the
 * servers last, because their handlers look requests up in the finished page maps. Both random
 * generators have fixed seeds, so a draw added, removed or moved changes whatever the same
 * generator yields after it. The list of requests is read back from what the servers recorded.
 */
#include "bench/SiteFarm.h"

#include "bench/BenchSupport.h"

#include "text/CodePage.h"

#include <QRandomGenerator>

namespace {

QStringList vocabulary() {
    QStringList words;
    QRandomGenerator rng(11);
    const QString letters = "абвгдежзийклмнопрстуфхцчшщыэюяabcdefghijklmnopqrstuvwxyz";
    for (int i = 0; i < 3000; ++i) {
        QString word;
        // The length is drawn once per word: 4 plus 0 to 6, so 4 to 10 letters.
        for (int k = 0, n = 4 + rng.bounded(7); k < n; ++k)
            word += letters[rng.bounded(int(letters.size()))];
        words << word;
    }
    return words;
}

// A page of about the given size with the given number of anchors; the first ones lead to the
// site's own further pages.
QByteArray page(QRandomGenerator& rng, const QStringList& words, int bytes, int anchors,
                bool utf8) {
    QString text = QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" "
                                  "content=\"text/html; charset=%1\"><title>%2</title></head>"
                                  "<body>\n")
                       .arg(utf8 ? "utf-8" : "windows-1251", words[rng.bounded(3000)]);
    int anchor = 0;
    while (text.size() < bytes) {
        text += "<p>";
        for (int k = 0; k < 40; ++k)
            text += words[rng.bounded(3000)] + u' ';
        text += "</p>\n";
        // Spreads the anchors evenly over the text: with 100 anchors and a size of 50000, a text
        // of 25000 should already hold 50.
        const int due = int(qint64(anchors) * text.size() / bytes);
        for (; anchor < due; ++anchor)
            text += QStringLiteral("<a href=\"/page%1.html\">%2</a>\n")
                        .arg(anchor)
                        .arg(words[rng.bounded(3000)]);
    }
    // The anchors of the last round can themselves push the text past its size while the count is
    // still short; this adds the rest.
    for (; anchor < anchors; ++anchor)
        text += QStringLiteral("<a href=\"/page%1.html\">x</a>\n").arg(anchor);
    text += "</body></html>";
    return utf8 ? text.toUtf8() : windows1251().encode(text);
}

} // namespace

SiteFarm::SiteFarm() {
    const QStringList words = vocabulary();
    QRandomGenerator rng(12);
    // A tenth of the keywords are words the pages use; the rest occur nowhere.
    for (int k = 0; k < 100; ++k)
        keywords << (k % 10 == 0 ? words[rng.bounded(3000)]
                                 : words[rng.bounded(3000)] + QStringLiteral(" услуги"));
    // The handlers below keep references to elements of this vector, so it gets its full size
    // first and must not be resized later.
    pages.resize(Sites);
    for (int s = 0; s < Sites; ++s) {
        const bool utf8 = s % 2 == 1;
        const int startBytes = s % 10 == 0 ? 1200 * 1024 : 20 * 1024 + rng.bounded(80 * 1024);
        pages[s]["/"] = page(rng, words, startBytes, 50 + rng.bounded(151), utf8);
        // Pages 0 to 8 and the start page make up the limit of 10. Anchors numbered 9 and above
        // lead to the 404 answer below.
        for (int p = 0; p < Limit - 1; ++p)
            pages[s]["/page" + QByteArray::number(p) + ".html"] =
                page(rng, words, 20 * 1024 + rng.bounded(80 * 1024), 50 + rng.bounded(151), utf8);
    }
    const ServersApart apart;
    for (int s = 0; s < Sites; ++s) {
        const auto& site = pages[s];
        servers.push_back(std::make_unique<LoopbackServer>([&site](const RecordedRequest& r) {
            const auto it = site.find(r.target);
            return it == site.end() ? ScriptedResponse::status(404, "Not Found")
                                    : ScriptedResponse::ok(it->second);
        }));
        urls << servers.back()->origin() + "/";
    }
}

QStringList SiteFarm::requested() const {
    QStringList result;
    for (const auto& server : servers)
        for (const auto& request : server->requests())
            result << server->origin() + QString::fromLatin1(request.target);
    return result;
}
