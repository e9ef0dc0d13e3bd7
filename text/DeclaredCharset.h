#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringView>

struct CharsetEncoding;

// The charset a page declares, read as browsers read its name: the labels of the WHATWG Encoding
// Standard, in any letter case, blanks around them ignored. It says how the page is read:
// - UTF-8 for the labels of UTF-8, and for UTF-16 and UTF-32, which a declaration inside the
//   page's bytes cannot truly mean (browsers read those as UTF-8 too);
// - in that charset, through iconv, for every other label iconv knows;
// - in the ANSI code page for a name that is no label, for UTF-7, for the standard's
//   "replacement" labels and for x-user-defined.
// Immutable; safe to use from any thread.
class DeclaredCharset {
public:
    enum class Reading { Ansi, Utf8, Charset };

    explicit DeclaredCharset(QStringView label);
    // Whether name is one of the labels read (in any letter case, blanks around it ignored).
    [[nodiscard]] static bool isLabel(QStringView name);

    [[nodiscard]] Reading reading() const { return reading_; }
    // The bytes in the declared charset (Reading::Charset only): a byte sequence the charset does
    // not define, or one cut off at the end, gives U+FFFD; decoding never fails.
    [[nodiscard]] QString decode(QByteArrayView bytes) const;

private:
    Reading reading_ = Reading::Ansi;
    const CharsetEncoding* encoding_ = nullptr;
};
