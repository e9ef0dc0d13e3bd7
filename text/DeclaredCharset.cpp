#include "text/DeclaredCharset.h"

#include "text/CodePage.h"
#include "text/Iconv.h"

#include <QHash>
#include <QtEndian>

#include <array>
#include <cerrno>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// One encoding of the standard as iconv reads it, asked of iconv at its first use (a run meets a
// few charsets; opening all of them loads a converter module each). A single-byte one is decoded
// through its table.
struct CharsetEncoding {
    const char* iconvName;
    std::once_flag opened;
    bool known = false; // to this system's iconv
    std::optional<std::array<char16_t, 256>> singleBytes;
};

namespace {

constexpr char16_t Replacement = 0xFFFD;

// The labels of each encoding of the WHATWG Encoding Standard. "UTF-8" stands for the encodings
// read as UTF-8. The standard's "replacement" labels, x-user-defined and UTF-7 are left out on
// purpose: a page that declares them keeps the ANSI reading.
struct Labels {
    const char* iconvName;
    std::initializer_list<const char*> labels;
};

const Labels Standard[] = {
    {"UTF-8",
     {"unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "utf-8", "utf8", "x-unicode20utf8"}},
    {"UTF-8",
     {"unicodefffe", "utf-16be", "csunicode", "iso-10646-ucs-2", "ucs-2", "unicode", "unicodefeff",
      "utf-16", "utf-16le", "utf-32", "utf-32le", "utf-32be"}},
    {"IBM866", {"866", "cp866", "csibm866", "ibm866"}},
    {"ISO-8859-2",
     {"csisolatin2", "iso-8859-2", "iso-ir-101", "iso8859-2", "iso88592", "iso_8859-2",
      "iso_8859-2:1987", "l2", "latin2"}},
    {"ISO-8859-3",
     {"csisolatin3", "iso-8859-3", "iso-ir-109", "iso8859-3", "iso88593", "iso_8859-3",
      "iso_8859-3:1988", "l3", "latin3"}},
    {"ISO-8859-4",
     {"csisolatin4", "iso-8859-4", "iso-ir-110", "iso8859-4", "iso88594", "iso_8859-4",
      "iso_8859-4:1988", "l4", "latin4"}},
    {"ISO-8859-5",
     {"csisolatincyrillic", "cyrillic", "iso-8859-5", "iso-ir-144", "iso8859-5", "iso88595",
      "iso_8859-5", "iso_8859-5:1988"}},
    {"ISO-8859-6",
     {"arabic", "asmo-708", "csiso88596e", "csiso88596i", "csisolatinarabic", "ecma-114",
      "iso-8859-6", "iso-8859-6-e", "iso-8859-6-i", "iso-ir-127", "iso8859-6", "iso88596",
      "iso_8859-6", "iso_8859-6:1987"}},
    {"ISO-8859-7",
     {"csisolatingreek", "ecma-118", "elot_928", "greek", "greek8", "iso-8859-7", "iso-ir-126",
      "iso8859-7", "iso88597", "iso_8859-7", "iso_8859-7:1987", "sun_eu_greek"}},
    {"ISO-8859-8",
     {"csiso88598e", "csisolatinhebrew", "hebrew", "iso-8859-8", "iso-8859-8-e", "iso-ir-138",
      "iso8859-8", "iso88598", "iso_8859-8", "iso_8859-8:1988", "visual", "csiso88598i",
      "iso-8859-8-i", "logical"}},
    {"ISO-8859-10",
     {"csisolatin6", "iso-8859-10", "iso-ir-157", "iso8859-10", "iso885910", "l6", "latin6"}},
    {"ISO-8859-13", {"iso-8859-13", "iso8859-13", "iso885913"}},
    {"ISO-8859-14", {"iso-8859-14", "iso8859-14", "iso885914"}},
    {"ISO-8859-15", {"csisolatin9", "iso-8859-15", "iso8859-15", "iso885915", "iso_8859-15", "l9"}},
    {"ISO-8859-16", {"iso-8859-16"}},
    {"KOI8-R", {"cskoi8r", "koi", "koi8", "koi8-r", "koi8_r"}},
    {"KOI8-U", {"koi8-ru", "koi8-u"}},
    {"MACINTOSH", {"csmacintosh", "mac", "macintosh", "x-mac-roman"}},
    {"WINDOWS-874",
     {"dos-874", "iso-8859-11", "iso8859-11", "iso885911", "tis-620", "windows-874"}},
    {"CP1250", {"cp1250", "windows-1250", "x-cp1250"}},
    {"CP1251", {"cp1251", "windows-1251", "x-cp1251"}},
    {"CP1252",
     {"ansi_x3.4-1968", "ascii", "cp1252", "cp819", "csisolatin1", "ibm819", "iso-8859-1",
      "iso-ir-100", "iso8859-1", "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1", "latin1",
      "us-ascii", "windows-1252", "x-cp1252"}},
    {"CP1253", {"cp1253", "windows-1253", "x-cp1253"}},
    {"CP1254",
     {"cp1254", "csisolatin5", "iso-8859-9", "iso-ir-148", "iso8859-9", "iso88599", "iso_8859-9",
      "iso_8859-9:1989", "l5", "latin5", "windows-1254", "x-cp1254"}},
    {"CP1255", {"cp1255", "windows-1255", "x-cp1255"}},
    {"CP1256", {"cp1256", "windows-1256", "x-cp1256"}},
    {"CP1257", {"cp1257", "windows-1257", "x-cp1257"}},
    {"CP1258", {"cp1258", "windows-1258", "x-cp1258"}},
    {"MAC-CYRILLIC", {"x-mac-cyrillic", "x-mac-ukrainian"}},
    {"GBK",
     {"chinese", "csgb2312", "csiso58gb231280", "gb2312", "gb_2312", "gb_2312-80", "gbk",
      "iso-ir-58", "x-gbk"}},
    {"GB18030", {"gb18030"}},
    {"BIG5-HKSCS", {"big5", "big5-hkscs", "cn-big5", "csbig5", "x-x-big5"}},
    {"EUC-JP", {"cseucpkdfmtjapanese", "euc-jp", "x-euc-jp"}},
    {"ISO-2022-JP", {"csiso2022jp", "iso-2022-jp"}},
    {"CP932",
     {"csshiftjis", "ms932", "ms_kanji", "shift-jis", "shift_jis", "sjis", "windows-31j",
      "x-sjis"}},
    {"CP949",
     {"cseuckr", "csksc56011987", "euc-kr", "iso-ir-149", "korean", "ks_c_5601-1987",
      "ks_c_5601-1989", "ksc5601", "ksc_5601", "windows-949"}},
};

// The table of a single-byte encoding, or none when a byte alone can start a longer sequence.
std::optional<std::array<char16_t, 256>> singleByteTable(Iconv& decoder) {
    std::array<char16_t, 256> table{};
    for (int b = 0; b < 256; ++b) {
        decoder.reset();
        const char byte = static_cast<char>(b);
        const char* in = &byte;
        size_t inLeft = 1;
        char out[8];
        char* outPtr = out;
        size_t outLeft = sizeof out;
        if (decoder.step(in, inLeft, outPtr, outLeft) == size_t(-1)) {
            if (errno != EILSEQ)
                return std::nullopt; // an incomplete sequence: more bytes to come
            table[std::size_t(b)] = Replacement;
        } else if (decoder.flush(outPtr, outLeft); outPtr - out == 2) {
            // A converter that holds a base letter back, waiting for a combining mark that it
            // could compose with (windows-1255, windows-1258), gives it up when flushed: such a
            // charset is still one character per byte, as browsers read it.
            table[std::size_t(b)] = qFromLittleEndian<char16_t>(out);
        } else {
            return std::nullopt;
        }
    }
    return table;
}

const CharsetEncoding& opened(CharsetEncoding& encoding) {
    std::call_once(encoding.opened, [&encoding] {
        Iconv decoder("UTF-16LE", encoding.iconvName);
        encoding.known = decoder.ok();
        if (encoding.known)
            encoding.singleBytes = singleByteTable(decoder);
    });
    return encoding;
}

struct Catalogue {
    std::vector<std::unique_ptr<CharsetEncoding>> encodings;
    QHash<QString, CharsetEncoding*> byLabel; // nullptr: read as UTF-8
};

const Catalogue& catalogue() {
    static const auto built = [] {
        auto result = std::make_unique<Catalogue>();
        for (const Labels& entry : Standard) {
            CharsetEncoding* encoding = nullptr;
            if (qstrcmp(entry.iconvName, "UTF-8") != 0) {
                result->encodings.push_back(std::make_unique<CharsetEncoding>());
                encoding = result->encodings.back().get();
                encoding->iconvName = entry.iconvName;
            }
            for (const char* label : entry.labels)
                result->byLabel.insert(QString::fromLatin1(label), encoding);
        }
        return result;
    }();
    return *built;
}

// The label without the ASCII white space around it, A-Z lower-cased.
QString normalizedLabel(QStringView label) {
    const auto isSpace = [](QChar c) {
        return c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r' || c == u' ';
    };
    while (!label.isEmpty() && isSpace(label.front()))
        label = label.sliced(1);
    while (!label.isEmpty() && isSpace(label.back()))
        label.chop(1);
    QString result = label.toString();
    for (QChar& c : result)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    return result;
}

// A multi-byte charset through iconv, each byte it cannot read standing for one U+FFFD.
QString decodeStream(QByteArrayView bytes, const char* iconvName) {
    Iconv decoder("UTF-16LE", iconvName);
    // No charset gives more UTF-16 code units than bytes; each unreadable byte gives one.
    QByteArray out(2 * (bytes.size() + 1), Qt::Uninitialized);
    const char* in = bytes.data();
    size_t inLeft = size_t(bytes.size());
    char* outPtr = out.data();
    size_t outLeft = size_t(out.size());
    const auto replace = [&] {
        qToLittleEndian<char16_t>(Replacement, outPtr);
        outPtr += 2;
        outLeft -= 2;
    };
    while (inLeft > 0) {
        if (decoder.step(in, inLeft, outPtr, outLeft) != size_t(-1))
            break;
        if (errno == EILSEQ) {
            replace();
            ++in;
            --inLeft;
        } else if (errno == EINVAL) {
            replace(); // cut off at the end
            break;
        } else {
            const qsizetype written = outPtr - out.data();
            out.resize(out.size() * 2);
            outPtr = out.data() + written;
            outLeft = size_t(out.size() - written);
        }
    }
    decoder.flush(outPtr, outLeft);
    const qsizetype units = (outPtr - out.data()) / 2;
    QString text(units, Qt::Uninitialized);
    qFromLittleEndian<char16_t>(out.constData(), units, text.data());
    return text;
}

} // namespace

DeclaredCharset::DeclaredCharset(QStringView label) {
    const Catalogue& known = catalogue();
    const QString name = normalizedLabel(label);
    const auto found = known.byLabel.constFind(name);
    if (found == known.byLabel.cend())
        return;
    if (!found.value()) {
        reading_ = Reading::Utf8;
        return;
    }
    const CharsetEncoding& encoding = opened(*found.value());
    if (!encoding.known)
        return; // unknown to this system: the ANSI reading stays
    encoding_ = &encoding;
    reading_ = Reading::Charset;
}

bool DeclaredCharset::isLabel(QStringView name) {
    return catalogue().byLabel.contains(normalizedLabel(name));
}

QString DeclaredCharset::decode(QByteArrayView bytes) const {
    if (!encoding_)
        return {};
    if (!encoding_->singleBytes)
        return decodeStream(bytes, encoding_->iconvName);
    return decodeSingleBytes(bytes, *encoding_->singleBytes);
}
