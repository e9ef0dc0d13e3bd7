/*
 * Keeps one libstemmer handle from constructor to destructor and passes words through it as UTF-8.
 */
#include "scraper/match/Stemmer.h"

#include "text/Failure.h"

#include <libstemmer.h>

Stemmer::Stemmer(const char* language) : stemmer_(sb_stemmer_new(language, "UTF_8")) {
    if (!stemmer_)
        throw Failure(QStringLiteral("no stemmer for %1").arg(QLatin1String(language)));
}

Stemmer::~Stemmer() {
    sb_stemmer_delete(stemmer_);
}

QString Stemmer::stem(const QString& word) {
    const QByteArray bytes = word.toUtf8();
    const sb_symbol* stemmed = sb_stemmer_stem(
        stemmer_, reinterpret_cast<const sb_symbol*>(bytes.constData()), int(bytes.size()));
    if (!stemmed)
        return word; // out of memory in the library: the word stands for itself
    // The library's result lives in a buffer of the stemmer that the next call overwrites, so it
    // is copied out at once.
    return QString::fromUtf8(reinterpret_cast<const char*>(stemmed), sb_stemmer_length(stemmer_));
}
