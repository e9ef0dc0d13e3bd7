/*
 * Pins down how the bytes of a fetched page become text. A table of hand-made pages and a few
 * thousand generated ones go through decodePage; the generated ones are compared with
 * decodeThroughTheText, a slower reference that decodes the whole body first and then looks for
 * the charset in that text. The two helpers CharsetFromMeta and StreamToText are checked alone,
 * and fetchPage runs against a loopback server, where the caller's check must see the raw bytes
 * before they are decoded.
 */
#include "scraper/PageFetch.h"
#include "support/LoopbackServer.h"
#include "text/CodePage.h"
#include "text/DeclaredCharset.h"
#include "text/Failure.h"
#include "text/Positions.h"
#include "text/Utf8.h"

#include <QRandomGenerator>
#include <QStringDecoder>

#include <gtest/gtest.h>

namespace {

// Lets a test put single-byte Cyrillic next to UTF-8 markup: "эпиляция" is 8 bytes here but 16
// from toUtf8(), so a wrong choice of charset shows in the result.
QByteArray cp1251(const QString& text) {
    return windows1251().encode(text);
}

TEST(DecodePage, CharsetFromPageOrHeader) {
    // The text expected after a page that names no content type itself while the header gives a
    // charset; %1 takes the header value unchanged, letter case included.
    const QString comment =
        "\r\n<!--\r\n<meta http-equiv=\"Content-Type\" content=\"%1\" />\r\n-->";
    const QByteArray metaUtf8 =
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">";
    // A declaration in the page outranks the header: the windows-1251 row decodes correctly
    // although its header says utf-8. In the invalid UTF-8 row the bytes FF and FE each become
    // their own U+FFFD, and the letters after them survive.
    const struct {
        const char* name;
        QByteArray body;
        QString contentType;
        QString expected;
    } cases[] = {
        {"meta utf-8", metaUtf8 + QString("эпиляция").toUtf8(), "text/html",
         QString::fromUtf8(metaUtf8) + "эпиляция"},
        {"meta windows-1251",
         "<META HTTP-EQUIV='content-type' CONTENT='text/html; charset=windows-1251'>" +
             cp1251("эпиляция"),
         "text/html; charset=utf-8",
         "<META HTTP-EQUIV='content-type' CONTENT='text/html; charset=windows-1251'>эпиляция"},
        {"charset only in the header", QString("<p>эпиляция</p>").toUtf8(),
         "text/html; charset=utf-8", "<p>эпиляция</p>" + comment.arg("text/html; charset=utf-8")},
        {"header without charset", cp1251("<p>эпиляция</p>"), "text/html", "<p>эпиляция</p>"},
        {"content-type inside a script", "<script>var t = 'Content-TYPE';</script>" + cp1251("мир"),
         "text/html; charset=utf-8", "<script>var t = 'Content-TYPE';</script>мир"},
        {"utf8 without hyphen, a label of UTF-8",
         "<meta content-type content=\"text/html; charset=utf8\">" + QString("я").toUtf8(), "",
         "<meta content-type content=\"text/html; charset=utf8\">я"},
        {"blank before utf-8",
         "<meta content-type content=\"text/html; charset= utf-8\">" + QString("я").toUtf8(), "",
         "<meta content-type content=\"text/html; charset= utf-8\">я"},
        {"koi8-r from the header, the comment kept",
         SingleByteCodec("KOI8-R").encode(QStringLiteral("<p>я</p>")), "text/html; charset=koi8-r",
         "<p>я</p>" + comment.arg("text/html; charset=koi8-r")},
        {"more after utf-8",
         "<meta content-type content=\"text/html; charset=utf-8; x\">" + cp1251("я"), "",
         "<meta content-type content=\"text/html; charset=utf-8; x\">я"},
        {"byte-order mark", "\xEF\xBB\xBF" + QString("я").toUtf8(), "text/html; charset=UTF-8",
         QString(QChar(0xFEFF)) + "я" + comment.arg("text/html; charset=UTF-8")},
        {"invalid UTF-8",
         metaUtf8 +
             QByteArray("a\xFF\xFE"
                        "b") +
             QString("ё").toUtf8(),
         "", QString::fromUtf8(metaUtf8) + "a\uFFFD\uFFFDbё"},
        {"empty body", "", "text/html; charset=utf-8", ""},
        {"a meta charset that is no label, then a declaration",
         "<meta charset=\"utf-8; and more\">" + metaUtf8 + QString("эпиляция").toUtf8(), "",
         "<meta charset=\"utf-8; and more\">" + QString::fromUtf8(metaUtf8) + "эпиляция"},
        {"a meta charset that is no label, then one that is",
         "<meta charset=\"utf-8; and more\"><meta charset=\"utf-8\"><p>" +
             QString("эпиляция").toUtf8(),
         "text/html", "<meta charset=\"utf-8; and more\"><meta charset=\"utf-8\"><p>эпиляция"},
        {"a meta charset that is no label alone: the bytes decide",
         "<meta charset=\"utf-8; x\"><p>" + QString("эпиляция").toUtf8(), "",
         "<meta charset=\"utf-8; x\"><p>эпиляция"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(decodePage(c.body, c.contentType), c.expected) << c.name;
}

// The page decoded as the whole text was read before the charset was looked for in the bytes:
// the body in the ANSI code page, the comment, the charset of that text, UTF-8 read again.
QString decodeThroughTheText(const QByteArray& body, const QString& contentType) {
    // Markup and charset names are ASCII, so they can be searched in this text even if the other
    // letters come out wrong.
    QString text = ansiCodePage().decode(body);
    QString comment;
    // PosText gives 0 when nothing is found. An empty body gets no comment even with a charset in
    // the header, so it stays empty.
    if (!text.isEmpty() && PosText(u"Content-Type", text) == 0 &&
        PosText(u"charset", contentType) > 0) {
        // Added before the charset is looked up, so that a charset known only from the header is
        // found by the same search as one in the page.
        comment = "\r\n<!--\r\n<meta http-equiv=\"Content-Type\" content=\"" + contentType +
                  "\" />\r\n-->";
        text += comment;
    }
    const QString charset = CharsetFromMeta(text);
    const DeclaredCharset declared(charset);
    // Without any declared charset the bytes decide: UTF-8 "эпиляция" after a useless meta charset
    // is read as UTF-8, while the same word in windows-1251 keeps the first decoding. A declared
    // value that is no label, as in "utf-8; x", is not empty and so skips the byte check.
    if (declared.reading() == DeclaredCharset::Reading::Utf8 ||
        (charset.isEmpty() && isMultiByteUtf8(body))) {
        // ConvertInitialBom keeps a leading byte-order mark as U+FEFF, which the table expects; by
        // default the decoder would drop it.
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                        QStringConverter::Flag::ConvertInitialBom);
        // This replaces the earlier text, so the comment has to be joined to the body again, as
        // bytes.
        text = utf8(comment.isEmpty() ? body : body + ansiCodePage().encode(comment));
    } else if (declared.reading() == DeclaredCharset::Reading::Charset) {
        // Here the comment is added after decoding, because it is already text and not in the
        // page's charset.
        text = declared.decode(body) + comment;
    }
    return text;
}

TEST(DecodePage, AgreesWithDecodingThroughTheWholeTextOnGeneratedPages) {
    // The fixed seed gives the same pages on every run, so a mismatch can be reproduced.
    QRandomGenerator random(20261216);
    // Whole declarations are mixed with scraps that may join into one, or break one, by chance.
    // The zero byte needs its explicit length, since a plain literal would end at it and add
    // nothing.
    const QByteArray pieces[] = {
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">",
        "<META CONTENT='text/html; charset=windows-1251' HTTP-EQUIV='content-type'>",
        "content-type",
        "charset=",
        "utf-8",
        "koi8-r",
        " UTF8",
        "\"",
        "'",
        "<",
        ">",
        " ",
        "<p>",
        QString("эпиляция").toUtf8(),
        cp1251("эпиляция"),
        QByteArray("\0", 1),
        "\xEF\xBB\xBF",
        "\xFF"};
    const QString contentTypes[] = {"", "text/html", "text/html; charset=utf-8",
                                    "text/html; charset=koi8-r"};
    for (int round = 0; round < 3000; ++round) {
        QByteArray body;
        // The bound is exclusive: a page has 0 to 11 pieces, so empty bodies are covered too.
        for (int k = 0, n = random.bounded(12); k < n; ++k)
            body += pieces[random.bounded(int(std::size(pieces)))];
        const QString& contentType = contentTypes[random.bounded(int(std::size(contentTypes)))];
        // Stops at the first mismatch and prints the body in hex, as it may mix encodings and hold
        // zero bytes.
        ASSERT_EQ(decodePage(body, contentType), decodeThroughTheText(body, contentType))
            << body.toHex().toStdString() << " " << contentType.toStdString();
    }
}

TEST(CharsetFromMeta, LastDeclarationsTagDecides) {
    // The charset comes back in the letter case it was written in, and of two declarations the
    // later wins: cp1251, not utf-8. Unquoted content or a tag without content-type gives an empty
    // result.
    const struct {
        QString text, charset;
    } cases[] = {
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">",
         "windows-1251"},
        {"<meta content-type content='text/html; CHARSET=KOI8-R'>", "KOI8-R"},
        {"<meta content-type content=text/html;charset=utf-8>", ""},
        {"<meta Content-Type content=\"a; charset=utf-8\"><meta content-type content=\"a; "
         "charset=cp1251\">",
         "cp1251"},
        {"<meta Content-Type charset=\"utf-8\">", ""}, // the value starts with its quote
        {"<meta charset=\"utf-8\">", ""},
        {"<meta content-type charset=\"utf-8\"", ""},
        {"no declaration", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CharsetFromMeta(c.text), c.charset) << c.text.toStdString();
}

TEST(StreamToText, OneCharacterPerByteUpToCount) {
    // Old contents show that a null stream clears the text instead of leaving it alone.
    QString text = "stale";
    StreamToText(nullptr, 5, text);
    EXPECT_EQ(text, "");
    const QByteArray bytes = cp1251("абв");
    StreamToText(&bytes, 2, text);
    EXPECT_EQ(text, "аб");
    // A count beyond the three bytes is cut to what is there, and reading starts from the first
    // byte again, not after the two already read.
    StreamToText(&bytes, 100, text);
    EXPECT_EQ(text, "абв");
}

TEST(FetchPage, EncodesTheUrlNamesItselfAsReferrerAndChecksBeforeDecoding) {
    LoopbackServer server([](const RecordedRequest&) {
        return ScriptedResponse::ok(QString("<p>Привет</p>").toUtf8(), "text/html; charset=utf-8");
    });
    TSslHttpCli http;
    // The old contents must be gone by the time the check runs, since it compares the whole body.
    QByteArray body = "stale";
    http.RcvdStream = &body;
    int checks = 0;
    const QString text = fetchPage(http, server.origin() + "/страница", [&] {
        ++checks;
        EXPECT_EQ(body, QString("<p>Привет</p>").toUtf8()); // not decoded yet
    });
    EXPECT_EQ(checks, 1);
    // Only the start is compared, because the page has no declaration and the header's charset
    // adds the comment after it.
    EXPECT_TRUE(text.startsWith("<p>Привет</p>"));
    const auto request = server.requests().at(0);
    // Each Cyrillic letter is sent as its two UTF-8 bytes, percent-encoded: "с" becomes %D1%81.
    EXPECT_EQ(request.target, "/%D1%81%D1%82%D1%80%D0%B0%D0%BD%D0%B8%D1%86%D0%B0");
    EXPECT_EQ(request.header("Referer"),
              server.origin().toUtf8() + "/%D1%81%D1%82%D1%80%D0%B0%D0%BD%D0%B8%D1%86%D0%B0");

    server.setHandler(
        [](const RecordedRequest&) { return ScriptedResponse::status(404, "Not Found"); });
    EXPECT_THROW(
        {
            try {
                (void)fetchPage(http, server.origin() + "/gone", [&] { ++checks; });
            } catch (const Failure& failure) {
                EXPECT_EQ(failure.message(), "HTTP 404 Not Found");
                // Rethrown so that EXPECT_THROW still sees the exception; the inner catch is there
                // just to read its message.
                throw;
            }
        },
        Failure);
    EXPECT_EQ(checks, 1); // a failed request never reaches the check
}

} // namespace
