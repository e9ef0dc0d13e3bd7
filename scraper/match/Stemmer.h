#pragma once

#include <QString>

struct sb_stemmer;

// A Snowball stemmer of one language (libstemmer, UTF-8), owned. For one thread at a time.
class Stemmer {
public:
    // language: a Snowball algorithm name, "russian" or "english". Throws Failure when the
    // library does not know it.
    explicit Stemmer(const char* language);
    Stemmer(const Stemmer&) = delete;
    Stemmer& operator=(const Stemmer&) = delete;
    ~Stemmer();

    // The stem of a word already in lower case.
    [[nodiscard]] QString stem(const QString& word);

private:
    sb_stemmer* stemmer_;
};
