/*
 * Works on page source by position: tells tags that leave a line of text running from those that
 * part it, decodes single character references, and finds the end of a script or style block. The
 * functions share no state; each expects its view or index to begin at the opening "<" or "&" and
 * does not check that.
 */
#include "scraper/HtmlReading.h"

#include <QHash>

bool isInlineTag(QStringView tag) {
    qsizetype i = 1;
    if (i < tag.size() && tag[i] == u'/')
        ++i;
    qsizetype end = i;
    while (end < tag.size() && tag[end].isLetterOrNumber())
        ++end;
    static const QStringView inlineTags[] = {
        u"a",      u"abbr", u"b",    u"big", u"cite", u"code",  u"em",   u"font",
        u"i",      u"mark", u"nobr", u"q",   u"s",    u"small", u"span", u"strike",
        u"strong", u"sub",  u"sup",  u"tt",  u"u",    u"wbr"};
    // Empty for "<!-- note -->", where no letter follows "<"; that equals no entry, so a comment
    // parts words.
    const QStringView name = tag.sliced(i, end - i);
    for (QStringView candidate : inlineTags)
        if (name.compare(candidate, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool decodeReference(QStringView text, qsizetype i, QString& out, qsizetype& length) {
    const qsizetype semicolon = text.indexOf(u';', i + 1);
    // Thirteen characters at most, so that a lone "&" is not paired with a distant semicolon. For
    // "&#x401;" the semicolon lies at i + 6: length is 7, body "#x401" and code 0x401.
    if (semicolon < 0 || semicolon - i > 12)
        return false;
    const QStringView body = text.sliced(i + 1, semicolon - i - 1);
    length = semicolon - i + 1;
    if (body.startsWith(u'#')) {
        bool ok = false;
        const uint code = body.size() > 1 && (body[1] == u'x' || body[1] == u'X')
                              ? body.sliced(2).toUInt(&ok, 16)
                              : body.sliced(1).toUInt(&ok, 10);
        // Missing or overflowing digits leave ok false; surrogates and values beyond Unicode's
        // last code point are no characters either.
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        out += QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
        return true;
    }
    static const QHash<QString, QString> named = {
        {"amp", "&"},    {"lt", "<"},    {"gt", ">"},     {"quot", "\""},  {"apos", "'"},
        {"nbsp", " "},   {"laquo", "«"}, {"raquo", "»"},  {"mdash", "—"},  {"ndash", "–"},
        {"hellip", "…"}, {"copy", "©"},  {"reg", "®"},    {"trade", "™"},  {"ldquo", "“"},
        {"rdquo", "”"},  {"bdquo", "„"}, {"lsquo", "‘"},  {"rsquo", "’"},  {"times", "×"},
        {"deg", "°"},    {"euro", "€"},  {"middot", "·"}, {"bull", "•"},   {"sect", "§"},
        {"para", "¶"},   {"shy", ""},    {"minus", "−"},  {"thinsp", " "}, {"ensp", " "},
        {"emsp", " "},
    };
    // The lookup is case-sensitive. "shy" succeeds yet appends nothing, so a soft hyphen vanishes.
    const auto it = named.constFind(body.toString());
    if (it == named.cend())
        return false;
    out += *it;
    return true;
}

qsizetype endOfScriptOrStyle(QStringView text, qsizetype i) {
    if (i + 1 >= text.size() || (text[i + 1] != u's' && text[i + 1] != u'S'))
        return -1;
    for (const QStringView name : {QStringView(u"script"), QStringView(u"style")}) {
        const qsizetype after = i + 1 + name.size();
        if (after > text.size() ||
            text.sliced(i + 1, name.size()).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        if (after < text.size() && text[after].isLetterOrNumber())
            continue; // "<styles>", "<scripts>": other tags
        const QString closing = QStringLiteral("</") + name.toString();
        const qsizetype close = text.indexOf(closing, after, Qt::CaseInsensitive);
        // An unclosed block takes the rest of the text. For "<script>a</script>b" at 0, close is 9
        // and the result 18, the index of "b".
        if (close < 0)
            return text.size();
        const qsizetype end = text.indexOf(u'>', close);
        return end < 0 ? text.size() : end + 1;
    }
    return -1;
}
