/*
 * Runs the scraper from start to end and compares what a recording window received (log lines,
 * results, progress, buttons, events) with what loopback servers were asked for. A test fills in
 * the window's lines and the scripted pages, starts the run, waits for its end and then checks
 * both sides. The run hands its events and questions to the window while the test thread pumps Qt
 * events, so a test that stops, pauses or edits lines does so from a window hook, a server handler
 * or a timer. Request order matters as much as the results: it shows what came from the cache,
 * what was fetched ahead and where a stop took hold.
 */
#include "support/LoopbackServer.h"
#include "support/RecordingWindow.h"
#include "text/CodePage.h"
#include "text/Failure.h"

#include "support/TestHelpers.h"
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>

#include <gtest/gtest.h>

#include <map>

namespace {

// A loopback site: path -> answer, 404 for anything else.
struct Site {
    // Keyed by the request target as it arrives, query and percent-escapes included, so "/" and
    // "/?again" are two entries. Declared before the server so that it is destroyed after it,
    // since the server's handler reads it.
    std::map<QByteArray, ScriptedResponse> pages;
    LoopbackServer server;

    // The handler holds a pointer to this object, so a Site must stay where it was built; the
    // tests keep it as a local. The address is a parameter so that one test can run two different
    // hosts.
    explicit Site(const QByteArray& address)
        : server([this](const RecordedRequest& request) { return answer(request); },
                 optionsFor(address)) {}

    // Looks up with find() rather than operator[], so an unexpected request gets a 404 without
    // adding a page. Tests that install their own handler call this for the requests they don't
    // treat specially.
    ScriptedResponse answer(const RecordedRequest& request) const {
        const auto it = pages.find(request.target);
        return it != pages.end() ? it->second : ScriptedResponse::status(404, "Not Found");
    }
    static LoopbackServer::Options optionsFor(const QByteArray& address) {
        LoopbackServer::Options options;
        options.address = address;
        return options;
    }
    // The origin carries no trailing slash, so a path has to bring its own leading one; with no
    // argument the result is the bare origin.
    [[nodiscard]] QString url(const QString& path = {}) const { return server.origin() + path; }
    // Targets in the order the server recorded them, repeats included. Comparing the whole list
    // therefore also proves that nothing else was requested.
    [[nodiscard]] std::vector<QByteArray> targets() const {
        std::vector<QByteArray> result;
        for (const auto& request : server.requests())
            result.push_back(request.target);
        return result;
    }
};

// The declared charset and the bytes must agree, so the body may hold only characters that
// windows-1251 has.
QByteArray cp1251Page(const QString& body) {
    return windows1251().encode(
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">"
        "</head><body>" +
        body + "</body></html>");
}

// The UTF-8 counterpart of cp1251Page(): the whole page is put together as text first and encoded
// once at the end.
QByteArray utf8Page(const QString& body) {
    return ("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
            "</head><body>" +
            body + "</body></html>")
        .toUtf8();
}

class RunTest : public testing::Test {
protected:
    // Takes the log files and, in some tests, prioritymarkers.txt. A fresh folder for each test is
    // what lets logFiles() count the logs of that test alone.
    QTemporaryDir folder;
    RecordingWindow window;

    // Keeps the defaults except for the folder. Tests that need other values copy this and change
    // the copy, because start() asks for a new one at each call.
    ProgramSettings settings() const {
        ProgramSettings result;
        result.filesFolder = folder.path() + "/";
        return result;
    }
    // Returns while the run is still going, so a test can keep the pointer to stop or pause it.
    // The run moves on once the test pumps events, as waitForEnd() does.
    TScraper* start() { return window.start(settings()); }
    // Has to return void, because ASSERT_TRUE leaves the function with a plain return.
    void runToEnd() {
        start();
        ASSERT_TRUE(window.waitForEnd());
    }
    // The pattern leaves out other files such as prioritymarkers.txt. Callers take value(0), which
    // is an empty string when no log was written.
    QStringList logFiles() const {
        return QDir(folder.path()).entryList({"log-*.txt"}, QDir::Files);
    }
};

// Five lines cover a site, a blank line, the same site written differently, and a refusing port
// with and without its scheme. The repeats are answered from the run's cache: the site sees five
// requests for two lines, and the refusing address is announced and reported in the log once for
// two lines.
TEST_F(RunTest, WholeRunOverStartAndFurtherPagesWithCacheAndFailures) {
    Site site("127.0.0.2");
    site.pages["/"] = ScriptedResponse::ok(
        cp1251Page("<h1>Эпиляция воском и SPA</h1>"
                   "<a href=\"/uslugi.html\">Услуги</a> <a href=\"/ceny.html\">Цены</a>"
                   "<a href=\"/broken.html\">?</a> <a href=\"/kontakty.html\">Контакты</a>"));
    site.pages["/uslugi.html"] = ScriptedResponse::ok(utf8Page("Мезотерапия, мезотерапия"));
    site.pages["/ceny.html"] =
        ScriptedResponse::ok(utf8Page("контурная пластика, эпиляция воском"));
    site.pages["/broken.html"] = ScriptedResponse::status(500, "Internal Server Error");
    site.pages["/kontakty.html"] = ScriptedResponse::ok(utf8Page("Телефон"));
    const RefusingPort refusing;
    const QString host = "127.0.0.2:" + QString::number(site.server.port());
    const QString dead = QStringLiteral("127.0.0.1:%1/").arg(refusing.port());
    window.urls = {host + "\t", "", "  http://" + host + "  ", "http://" + dead, dead};
    // Blanks around a keyword are trimmed and the blank line is skipped. A key is listed as typed
    // except that A-Z becomes small, so "SPA" turns into "spa" while "Мезотерапия" keeps its
    // capital.
    window.keywords = {"эпиляция воском", " Мезотерапия ", "", "контурная пластика", "SPA"};
    // The limit counts the start page, so 5 allows it and the four pages it links to. The page
    // that answers 500 uses up a place as well.
    window.limit = 5;
    runToEnd();

    // "Эпиляция" with a capital on the start page is the keyword: letter case never matters.
    const QString found = "эпиляция воском,spa,Мезотерапия,контурная пластика";
    // Keys come in the order they were first found, page by page, not in keyword order: "spa" is
    // on the start page and so precedes "Мезотерапия". The log names "эпиляция воском" for two
    // pages, but the result lists it once.
    EXPECT_EQ(window.results, (QStringList{found, "", found, "", ""}));
    EXPECT_EQ(entriesOf(window.Data_OrigUrl),
              (std::vector<QString>(window.urls.begin(), window.urls.end())));
    EXPECT_EQ(entriesOf(window.Data_UrlParsed),
              (std::vector<QString>{"http://" + host, "", "http://" + host, "http://" + dead,
                                    "http://" + dead}));
    EXPECT_EQ(entriesOf(window.Data_ICQ), (std::vector<QString>{found, "", found, "", ""}));
    EXPECT_EQ(site.targets(), (std::vector<QByteArray>{"/", "/uslugi.html", "/ceny.html",
                                                       "/broken.html", "/kontakty.html"}));

    // The run picks the log's name, so the expected last log line is built from the file found in
    // the folder.
    const QString logName = logFiles().value(0);
    EXPECT_EQ(
        window.logTexts(),
        (QStringList{
            "Начинаем работу.", "Запускаем поиск ключевых слов по списку ссылок",
            "Загружаем сайт: http://" + host, "Найден ключ: эпиляция воском", "Найден ключ: spa",
            "и страницу: http://" + host + "/uslugi.html", "Найден ключ: Мезотерапия",
            "и страницу: http://" + host + "/ceny.html", "Найден ключ: эпиляция воском",
            "Найден ключ: контурная пластика", "и страницу: http://" + host + "/broken.html",
            "Ошибка: HTTP 500 Internal Server Error",
            "и страницу: http://" + host + "/kontakty.html", "Загружаем сайт: http://" + dead,
            "Ошибка: нет соединения: в соединении отказано (can't connect: Connection refused)",
            "Сбор данных завершен", "Работа завершена, лог записан в " + logName}));
    // The empty line and the advice about the export button are the window's own.
    const qsizetype stamped = window.log.size();
    // window.log holds the lines as shown and logTexts() the bare texts, so equal entries at one
    // index would mean that the time stamp is absent.
    for (qsizetype i = 0; i < stamped; ++i)
        EXPECT_NE(window.log[i], window.logTexts()[i]) << "line " << i << " has a time stamp";

    ASSERT_EQ(logFiles().size(), 1);
    QFile file(folder.filePath(logName));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file repeats the stamped lines byte for byte, in windows-1251, with CRLF after the last
    // line too. That last line is the one naming the file, so it is logged before the file is
    // written.
    EXPECT_EQ(file.readAll(),
              windows1251().encode(window.log.mid(0, stamped).join("\r\n") + "\r\n"));

    // One report at the start, one after each of the five lines and the reset at the end make 1 +
    // 5 + 1 = 7. Index 5 is therefore the report after the last line.
    ASSERT_EQ(window.progress.size(), 7u);
    EXPECT_EQ(window.progress.front().hint, "0 из 5, осталось 5");
    EXPECT_EQ(window.progress[5].hint, "5 из 5, осталось 0");
    EXPECT_EQ(window.progress.back().position, 0);
    EXPECT_EQ(window.progress.back().maximum, 5);
    EXPECT_EQ(window.buttonStates, (std::vector<bool>{false, true}));
    EXPECT_TRUE(window.resultsFocusedAndSelected);
}

// With tries again, a 503 answered by a 200 the second time is the page found, the try logged
// with the pause its Retry-After asked for; a further page that keeps failing is tried as often
// as allowed and fails; a stop ends a pause at once.
TEST_F(RunTest, PassingFailuresAreTriedAgain) {
    // The && tests the target first, so the counter moves for "/" alone: the first such request
    // gets the 503 and later ones the page.
    std::atomic<int> startRequests{0};
    LoopbackServer site([&](const RecordedRequest& request) {
        if (request.target == "/" && startRequests++ == 0)
            return ScriptedResponse::status(503, "Service Unavailable", "Retry-After: 1\r\n");
        if (request.target == "/a.html")
            return ScriptedResponse::status(500, "Internal Server Error");
        return ScriptedResponse::ok(utf8Page("alpha <a href=\"/a.html\">a</a>"));
    });
    window.urls = {site.origin() + "/"};
    window.keywords = {"alpha"};
    window.limit = 2;
    ProgramSettings tried = settings();
    tried.retries = 2;
    // Without the usual wait after a failure, the pauses left in this run are those between tries.
    tried.waitAfterFailureMs = 0;
    window.start(tried);
    // The default limit is widened because the tries pause for real: 1 s for the start page and,
    // before the last try of the further page alone, another 2 s.
    ASSERT_TRUE(window.waitForEnd(30000));
    EXPECT_EQ(window.results, QStringList{"alpha"});
    const QStringList log = window.logTexts();
    EXPECT_TRUE(log.contains("Повтор 1 из 2 через 1 с: HTTP 503 Service Unavailable"))
        << log.join('\n').toStdString();
    // This answer has no Retry-After, so the 2 s before the second repeat are the run's own
    // choice.
    EXPECT_TRUE(log.contains("Повтор 2 из 2 через 2 с: HTTP 500 Internal Server Error"));
    EXPECT_TRUE(log.contains("Ошибка: HTTP 500 Internal Server Error"));
    std::size_t further = 0;
    for (const RecordedRequest& request : site.requests())
        further += request.target == "/a.html" ? 1 : 0;
    EXPECT_EQ(further, 3u); // the first try and two more

    // A pause of 50 s is far longer than the limits checked below, so the run can meet them only
    // if the stop cuts the pause short.
    LoopbackServer busy([](const RecordedRequest&) {
        return ScriptedResponse::status(503, "Service Unavailable", "Retry-After: 50\r\n");
    });
    RecordingWindow stopped;
    stopped.urls = {busy.origin() + "/"};
    stopped.keywords = {"alpha"};
    stopped.limit = 1;
    TScraper* scraper = stopped.start(tried);
    // Waits until the first request has reached the server, so that the stop doesn't come before
    // the site was tried at all. The loop pumps events because the run can't get that far without
    // them, and the deadline keeps it from looping forever.
    const QDeadlineTimer deadline(10000);
    while (busy.requests().empty() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10); // the run's hand-offs
    QElapsedTimer sinceStop;
    sinceStop.start();
    scraper->requestStop();
    ASSERT_TRUE(stopped.waitForEnd(20000));
    // Tells a run that stopped during its work from one where the loop above merely ran out of
    // time.
    ASSERT_FALSE(busy.requests().empty());
    EXPECT_LT(sinceStop.elapsed(), 5000) << "the pause of 50 s ended with the stop";
    ASSERT_TRUE(stopped.ended);
    EXPECT_EQ(stopped.ended->outcome, RunEnded::Outcome::Stopped);
}

// With no lines there is still a start, a scan and an end. Progress is reported twice, at the
// start and at the reset, which is the 1 + 0 + 1 form of the count in the first test.
TEST_F(RunTest, EmptyUrlListStillLogsAndWritesTheLogFile) {
    window.keywords = {"x"};
    runToEnd();
    EXPECT_TRUE(window.results.isEmpty());
    const QStringList texts = window.logTexts();
    EXPECT_EQ(texts.mid(0, 3),
              (QStringList{"Начинаем работу.", "Запускаем поиск ключевых слов по списку ссылок",
                           "Сбор данных завершен"}));
    ASSERT_EQ(window.progress.size(), 2u);
    EXPECT_EQ(window.progress[0].hint, "0 из 0, осталось 0");
    QFile file(folder.filePath(logFiles().value(0)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // texts[3] is the line that names the log file. Finding it at the end of the file shows that
    // it is logged before the file is written.
    EXPECT_TRUE(file.readAll().endsWith(windows1251().encode(texts[3]) + "\r\n"));
}

// The limit of 3 leaves two places for three links. /a.html comes first on the page but matches no
// marker, so the two marked links take the places.
TEST_F(RunTest, PriorityMarkersAndPageLimitChooseTheFurtherPages) {
    Site site("127.0.0.2");
    site.pages["/"] =
        ScriptedResponse::ok(utf8Page("<a href=\"/a.html\">a</a><a href=\"/b.html\">b</a><a "
                                      "href=\"/%D0%BA%D0%B0%D1%82.html\">c</a>"));
    for (const char* page : {"/a.html", "/b.html", "/%D0%BA%D0%B0%D1%82.html"})
        site.pages[page] = ScriptedResponse::ok(utf8Page(page));
    // Written before the run starts, in windows-1251 with CRLF. The marker "кат" has to match a
    // link that spells it as %D0%BA%D0%B0%D1%82, so matching works on the decoded address.
    QFile markers(folder.filePath("prioritymarkers.txt"));
    ASSERT_TRUE(markers.open(QIODevice::WriteOnly));
    markers.write(windows1251().encode(u"кат\r\nb.html\r\n"));
    markers.close();
    window.urls = {site.url("/")};
    // A word that none of the pages holds; this test is about requests, not results.
    window.keywords = {"никогда"};

    window.limit = 3;
    runToEnd();
    // "/b.html" goes first although "кат" is the first marker in the file: among marked links the
    // order on the page decides.
    EXPECT_EQ(site.targets(),
              (std::vector<QByteArray>{"/", "/b.html", "/%D0%BA%D0%B0%D1%82.html"}));

    // A second run with the same window and server. Its start page is requested again, 3 + 1 = 4,
    // so the cache of pages doesn't outlive a run.
    window.limit = 1;
    runToEnd();
    EXPECT_EQ(site.targets().size(), 4u); // the start page only
}

// A folder under the marker file's name exists but can't be opened as a file. The message must
// come between the line that opens the log and the one that starts the scan, and must not end the
// run.
TEST_F(RunTest, UnreadableMarkerFileIsLoggedAndTheRunGoesOn) {
    ASSERT_TRUE(QDir(folder.path()).mkdir("prioritymarkers.txt"));
    window.urls = {};
    runToEnd();
    EXPECT_TRUE(window.logTexts()[1].startsWith("Не удалось прочитать файл prioritymarkers.txt"));
    EXPECT_EQ(window.logTexts()[2], "Запускаем поиск ключевых слов по списку ссылок");
}

TEST_F(RunTest, PagesAreReadInTheCharsetTheyDeclareOrThatTheirBytesProve) {
    // The same word is encoded in several ways below. It is found only when a page is decoded with
    // the charset its bytes were written in, so a hit shows which charset the run chose.
    const QString word = "каталоги";
    const QByteArray utf8 = word.toUtf8();
    const QByteArray cp1251 = windows1251().encode(word);
    const QByteArray koi8r = SingleByteCodec("KOI8-R").encode(word);
    // The http-equiv form of the declaration. Rows for the HTML5 form write their tag out
    // themselves, because the two forms rank differently against the response header.
    const auto meta = [](const QByteArray& charset) {
        return "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + charset + "\">";
    };
    // One row is one page and one URL line. A lone \xFF makes the bytes invalid as UTF-8, so they
    // no longer prove that charset and the word is lost. A declared windows-1251 or koi8-r wins
    // even over bytes that are valid UTF-8, which loses it too. New rows go before the last one,
    // which gets its expectation separately.
    const struct {
        QByteArray path;
        QByteArray contentType;
        QByteArray body;
        // Whether the Cyrillic word must be found. It is false for the last row although that page
        // does match the other keyword.
        bool found;
    } pages[] = {
        {"/cp1251-declared", "text/html", meta("windows-1251") + cp1251, true},
        {"/cp1251-undeclared", "text/html", "<p>" + cp1251 + "</p>", true},
        {"/utf8-html5-meta", "text/html", "<meta charset=\"utf-8\"><p>" + utf8 + "</p>", true},
        {"/utf8-unquoted-meta", "text/html",
         "<meta http-equiv=Content-Type content=text/html;charset=utf-8><p>" + utf8, true},
        {"/utf8-header-charset", "text/html; charset=utf-8", "<p>" + utf8 + "</p>", true},
        {"/utf8-undeclared", "text/html", "<p>" + utf8 + "</p>", true},
        {"/utf8-bom", "text/html", "\xEF\xBB\xBF<p>" + utf8 + "</p>", true},
        {"/utf8-one-invalid-byte", "text/html", "<p>" + utf8 + "\xFF</p>", false},
        {"/utf8-declared-windows-1251", "text/html", meta("windows-1251") + utf8, false},
        {"/utf8-label-without-hyphen", "text/html", meta("UTF8") + utf8, true},
        {"/koi8-r-meta", "text/html", meta("koi8-r") + koi8r, true},
        {"/koi8-r-header", "text/html; charset=koi8-r", "<p>" + koi8r + "</p>", true},
        {"/koi8_r-header-any-case", "text/html; charset=KOI8_R", "<p>" + koi8r + "</p>", true},
        // The page names its Content-Type, so its own declaration decides.
        {"/header-koi8-r-meta-iso-8859-5", "text/html; charset=koi8-r",
         meta("iso-8859-5") + SingleByteCodec("ISO-8859-5").encode(word), true},
        {"/ibm866-header", "text/html; charset=ibm866",
         "<p>" + SingleByteCodec("IBM866").encode(word) + "</p>", true},
        {"/koi8-r-declared-utf8-bytes", "text/html", meta("koi8-r") + utf8, false},
        // An HTML5 <meta charset> declares as a Content-Type declaration does, quoted or not;
        // a charset in the response header still wins.
        {"/koi8-r-html5-meta", "text/html", "<META Charset=\"koi8-r\"><p>" + koi8r + "</p>", true},
        {"/cp1251-html5-meta", "text/html", "<meta charset='windows-1251'/><p>" + cp1251, true},
        {"/iso-8859-5-html5-meta", "text/html",
         "<meta name=\"x\"><meta charset=iso-8859-5><p>" +
             SingleByteCodec("ISO-8859-5").encode(word),
         true},
        {"/html5-meta-beside-content-type-without-charset", "text/html",
         "<meta http-equiv=\"Content-Type\" content=\"text/html\"><meta charset=\"koi8-r\">" +
             koi8r,
         true},
        {"/header-charset-wins-over-html5-meta", "text/html; charset=koi8-r",
         "<meta charset=\"iso-8859-5\"><p>" + koi8r + "</p>", true},
        {"/unknown-name", "text/html", meta("x-bogus") + cp1251, true},     // the ANSI page
        {"/utf-7-not-honoured", "text/html", meta("utf-7") + cp1251, true}, // the ANSI page
        {"/utf-16-read-as-utf-8", "text/html", meta("utf-16") + utf8, true},
        {"/windows-1252-for-western-pages", "text/html; charset=windows-1252",
         "<p>Caf\xE9 " + cp1251 + "</p>", false},
    };
    Site site("127.0.0.2");
    QStringList expected;
    for (const auto& page : pages) {
        // The path is both the key in the site and the tail of the URL line, so paths must differ;
        // a repeated one would replace the earlier page.
        site.pages[page.path] = ScriptedResponse::ok(page.body, page.contentType);
        window.urls << site.url(QString::fromLatin1(page.path));
        expected << (page.found ? word : QString());
    }
    // The last page is read as windows-1252, where \xE9 is "é", so "Café" matches the keyword
    // "CAFÉ" in spite of the case. The Cyrillic bytes on it turn into other letters, so this is
    // its only key. If another row becomes the last, this line sets the wrong expectation.
    expected.back() = "cafÉ"; // the line as listed: lower-cased in A-Z only
    window.keywords = {word, "CAFÉ"};
    // Only the start page of each line is wanted here, since each row tests the decoding of a
    // single page.
    window.limit = 1;
    runToEnd();
    EXPECT_EQ(window.results, expected);
}

// A keyword line finds its text in any letter case, as a reader would: Cyrillic, Latin and every
// other script, with the letters that are not plain pairs treated as PosText treats them.
TEST_F(RunTest, KeywordLinesAreFoundInAnyLetterCase) {
    Site site("127.0.0.2");
    site.pages["/"] = ScriptedResponse::ok(utf8Page(
        "<h2>Почему КАТАЛОГИ?</h2> относящиеся К Делу. Ёлка, 5\u212A, \u0131stanbul, SPA-салон "
        "№ 12"));
    window.urls = {site.url("/")};
    window.keywords = {
        "почему",      // capitalised on the page
        "Каталоги",    // all capitals on the page
        "ОТНОСЯЩИЕСЯ", // small letters on the page
        "к делу",      // mixed
        "ёлка",        // Ёлка
        "елка",        // ё and е stay different letters
        "5k",          // the Kelvin sign upper-cases to itself, not to K
        "istanbul",    // dotless ı upper-cases to I
        "spa-САЛОН",   // Latin and Cyrillic in one line
        "№ 12",        // digits and signs exactly
        "почему",      // a repeated line is listed once
        "Почему",      // one that differs in Cyrillic case is a line of its own
    };
    window.limit = 1;
    runToEnd();
    // Nine of the twelve lines remain: "елка" and "5k" aren't found, and the second "почему" is a
    // repeat. With a single page the order is that of the keyword lines, and only A-Z is made
    // small, so "spa-САЛОН" keeps its Cyrillic capitals.
    EXPECT_EQ(window.results, QStringList{"почему,Каталоги,ОТНОСЯЩИЕСЯ,к делу,ёлка,istanbul,"
                                          "spa-САЛОН,№ 12,Почему"});
}

// Where each key was found: the page, in page order and then keyword-line order, and the words
// around its first occurrence there, honest about a hit inside markup or a script.
TEST_F(RunTest, HitsNameThePageAndTheWordsAroundEachKey) {
    Site site("127.0.0.2");
    // "shokolad" occurs here in a link's address alone, and the entities around "Лето" must come
    // out as quotation marks in the context.
    site.pages["/"] = ScriptedResponse::ok(
        cp1251Page("<h1>Салон &laquo;Лето&raquo;</h1><p>Эпиляция воском и сахаром.</p>"
                   "<a href=\"/uslugi.html\">Услуги</a> <a href=\"/ceny-shokolad.html\">Цены</a> "
                   "<a href=\"/kontakty.html\">Контакты</a>"));
    site.pages["/uslugi.html"] = ScriptedResponse::ok(utf8Page("<p>Наша эпиляция воском</p>"));
    // "мезотерапия" stands inside the script and nowhere in the visible text, so its hit has to
    // say so.
    site.pages["/ceny-shokolad.html"] =
        ScriptedResponse::ok(utf8Page("<script>var акция = 'мезотерапия';</script><p>Цены</p>"));
    site.pages["/kontakty.html"] = ScriptedResponse::ok(utf8Page("<p>Лечение акне у нас</p>"));
    // The same address twice: the second line is answered from the cache and must still report
    // full hits, with page and context.
    window.urls = {site.url("/"), site.url("/")};
    window.keywords = {"эпиляция воском", "лечение акне", "мезотерапия", "shokolad"};
    window.limit = 4;
    // Gathers the hits of the finished lines, one entry per line, from the events recorded so far.
    // It reads them anew at each call; after the second run it must again give two entries, so
    // starting a run has to begin a new event list.
    const auto linesHits = [this] {
        std::vector<std::vector<KeyHit>> hits;
        for (const RunEvent& event : window.events)
            if (const auto* line = std::get_if<LineFinished>(&event.what))
                hits.push_back(line->hits);
        return hits;
    };
    runToEnd();

    const std::vector<std::vector<KeyHit>> hits = linesHits();
    // The key is spelled as in the results, while the text inside [[ ]] is spelled as on the page,
    // hence "[[Эпиляция воском]]" for a key in small letters. A key found on two pages has a hit
    // for each, unlike in the results, where it is listed once.
    const std::vector<KeyHit> expected = {
        {"эпиляция воском", site.url("/"),
         "Салон «Лето» [[Эпиляция воском]] и сахаром. Услуги "
         "Цены Контакты"},
        // On the start page inside a link's address: the attribute shows why.
        {"shokolad", site.url("/"), "в атрибуте href: /ceny-[[shokolad]].html"},
        {"эпиляция воском", site.url("/uslugi.html"), "Наша [[эпиляция воском]]"},
        {"мезотерапия", site.url("/ceny-shokolad.html"),
         "в скрипте: var акция = '[[мезотерапия]]';"},
        {"лечение акне", site.url("/kontakty.html"), "[[Лечение акне]] у нас"},
    };
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0], expected);
    EXPECT_EQ(hits[1], expected); // the repeated line, from the run's cache
    EXPECT_EQ(window.results[0], "эпиляция воском,shokolad,мезотерапия,лечение акне");

    // A front end that keeps no words around gets the same hits without them.
    ProgramSettings withoutWords = settings();
    withoutWords.wordsAroundHits = false;
    window.start(withoutWords);
    ASSERT_TRUE(window.waitForEnd());
    // Derived from the first expectation by clearing the contexts, so key, page and order are
    // required to stay the same.
    std::vector<KeyHit> bare = expected;
    for (KeyHit& hit : bare)
        hit.context.clear();
    EXPECT_EQ(linesHits(), (std::vector<std::vector<KeyHit>>{bare, bare}));
    EXPECT_EQ(window.results[0], "эпиляция воском,shokolad,мезотерапия,лечение акне");
}

// Compares the raw bytes of both requests, so the order of the headers, their spelling and the
// blanks count. A change to any header the run sends has to be made here as well.
TEST_F(RunTest, RequestsCarryExactlyTheRunsHead) {
    Site site("127.0.0.2");
    // The cookie set with the start page must be absent from the first request and present in the
    // second.
    site.pages["/"] = ScriptedResponse::ok(utf8Page("<a href=\"/next.html\">next</a>"), "text/html",
                                           "Set-Cookie: sid=42\r\n");
    site.pages["/next.html"] = ScriptedResponse::ok(utf8Page("next"));
    window.urls = {site.url("/")};
    window.keywords = {"next"};
    window.limit = 2;
    runToEnd();

    const auto requests = site.server.requests();
    ASSERT_EQ(requests.size(), 2u);
    const QByteArray host = "127.0.0.2:" + QByteArray::number(site.server.port());
    // Builds the expected bytes. The Referer is the requested address itself, not the page that
    // linked to it. The cookie argument brings its own line end, so an empty one leaves no header
    // line, and the final CRLF is the blank line that closes the head.
    const auto head = [&](const QByteArray& path, const QByteArray& cookie) {
        return "GET " + path + " HTTP/1.1\r\nHost: " + host +
               "\r\nAccept-Encoding: deflate, gzip, br, zstd\r\nAccept: text/html, */*\r\nReferer: "
               "http://" +
               host + path +
               "\r\nUser-Agent: Mozilla/5.0 (Windows NT 6.1; Win64; x64; rv:105.0) "
               "Gecko/20100101 Firefox/105.0\r\n" +
               cookie + "\r\n";
    };
    // libcurl always puts Host right after the request line, and its Accept-Encoding after it.
    EXPECT_EQ(requests[0].raw, head("/", {}));
    EXPECT_EQ(requests[1].raw, head("/next.html", "Cookie: sid=42; \r\n"));
}

// The same address with a zero character in its host comes once as a link and once as a URL line.
// Were either cut at the zero, what remains would be this very server, and a further request for
// "/" would show up.
TEST_F(RunTest, HostileLinksAndHeadersAreHandledAsTheirTextSays) {
    Site site("127.0.0.2");
    const QByteArray port = QByteArray::number(site.server.port());
    // A link whose host part holds "&#0;": never requested from the host before it.
    site.pages["/"] = ScriptedResponse::ok(utf8Page("<a href=\"http://127.0.0.2:" + port +
                                                    "&#0;.evil.test/p.html\">x</a>"
                                                    "<a href=\"/next.html\">next</a>"),
                                           "text/html", "\x01Set-Cookie: sid=1\r\n");
    site.pages["/next.html"] = ScriptedResponse::ok(utf8Page("next"));
    window.urls = {site.url("/"), "http://127.0.0.2:" + QString::fromLatin1(port) + QChar(0) +
                                      ".evil.test/p.html"};
    window.keywords = {"next"};
    // Room for the start page and both of its links, so the limit can't be the reason why the
    // first link isn't requested.
    window.limit = 3;
    runToEnd();

    std::vector<QByteArray> targets;
    for (const auto& request : site.server.requests())
        targets.push_back(request.target);
    // The exact list proves two things: the link after the odd one is still followed, and the
    // second URL line brings no request to this server.
    EXPECT_EQ(targets, (std::vector<QByteArray>{"/", "/next.html"}));
    // A control character before the header name is trimmed as the cookie rules say.
    EXPECT_EQ(site.server.requests().at(1).header("Cookie"), "sid=1;");
}

// Two loopback addresses act as two hosts, so it can be seen which cookies go where when the first
// redirects to the second.
TEST_F(RunTest, CookiesFollowTheFilingRulesAcrossRedirectsAndPages) {
    Site target("127.0.0.3");
    Site site("127.0.0.2");
    ScriptedResponse hop;
    // Written out as raw bytes because the place of each Set-Cookie matters. The one before
    // Location is filed for the redirecting host, the one after it for the host redirected to, as
    // the Cookie headers checked below show.
    hop.bytes = "HTTP/1.1 302 Found\r\nSet-Cookie: before=1; Path=/\r\nLocation: " +
                target.url("/landing").toUtf8() +
                "\r\nSet-Cookie: after=2\r\nContent-Length: 0\r\n\r\n";
    site.pages["/"] = hop;
    // Another target with the same answer. A plain repeat of the first line would come from the
    // cache and send no requests.
    site.pages["/?again"] = hop;
    target.pages["/landing"] = ScriptedResponse::ok(utf8Page("<a href=\"/next.html\">next</a>"),
                                                    "text/html", "Set-Cookie: third=3\r\n");
    site.pages["/next.html"] = ScriptedResponse::ok(utf8Page("next"));
    window.urls = {site.url("/"), site.url("/?again")};
    window.keywords = {"next"};
    // Start page and one further page per line; the redirect in between doesn't take up a place.
    window.limit = 2;
    runToEnd();

    const auto siteRequests = site.server.requests();
    const auto targetRequests = target.server.requests();
    // For each of the two lines the site gets the start request and /next.html, 2 x 2 = 4, and the
    // target gets /landing once. Index 2 is therefore the start of the second line.
    ASSERT_EQ(siteRequests.size(), 4u);
    ASSERT_EQ(targetRequests.size(), 2u);
    EXPECT_FALSE(siteRequests[0].hasHeader("Cookie"));
    EXPECT_EQ(targetRequests[0].header("Cookie"), "after=2;"); // the server trims the value
    EXPECT_EQ(siteRequests[1].target, "/next.html");           // resolved against the line's host
    // The cookie third=3 was set by the other host and must not appear here.
    EXPECT_EQ(siteRequests[1].header("Cookie"), "before=1;");
    EXPECT_FALSE(siteRequests[2].hasHeader("Cookie")); // a new URL line starts without cookies
    // Checked in the raw bytes because header() trims the value and would hide the blank after the
    // last semicolon. It also shows that third=3 from the first line was dropped.
    EXPECT_TRUE(targetRequests[1].raw.contains("\r\nCookie: after=2; \r\n"));
    EXPECT_EQ(window.results, (QStringList{"next", "next"}));
}

// The blank line ahead gives the one result that may exist at the end. The page that was in flight
// arrives but is no longer searched, and its line gets neither a result nor an entry in
// Data_OrigUrl.
TEST_F(RunTest, StopDuringARequestEndsTheRunAfterIt) {
    Site site("127.0.0.2");
    TScraper* scraper = nullptr;
    site.pages["/slow"] = ScriptedResponse::ok(utf8Page("slow"));
    // Keeps the answer back for a while after the stop, yet well within the grace, so the request
    // ends by itself.
    site.pages["/slow"].delayMs = 300;
    // Replaces the Site's own handler. It takes scraper by reference because the pointer is filled
    // in only when start() returns, after the handler was installed.
    site.server.setHandler([&](const RecordedRequest& request) {
        if (request.target == "/slow")
            scraper->requestStop(); // while the request is in flight
        return site.answer(request);
    });
    window.urls = {"", site.url("/slow"), site.url("/never")};
    window.keywords = {"slow"};
    scraper = start();
    ASSERT_TRUE(window.waitForEnd());

    EXPECT_EQ(site.targets(), std::vector<QByteArray>{"/slow"}); // completed, then no more
    EXPECT_EQ(window.results, QStringList{""});
    EXPECT_EQ(window.Data_OrigUrl.count(), 1);
    const QStringList texts = window.logTexts();
    EXPECT_FALSE(texts.contains("Сбор данных завершен"));
    EXPECT_FALSE(texts.contains("Найден ключ: slow"));
    EXPECT_TRUE(texts.last().startsWith("Работа завершена, лог записан в "));
    // A stopped run writes its log file just like a finished one.
    EXPECT_EQ(logFiles().size(), 1);
    EXPECT_EQ(window.buttonStates.back(), true);
    EXPECT_NE(window.progress.back().position, 0); // the run does not reset it after a stop
}

TEST_F(RunTest, RequestThatOutlastsTheStopGraceIsAbortedAndTheRunEnds) {
    Site site("127.0.0.2");
    TScraper* scraper = nullptr;
    QElapsedTimer sinceStop;
    ScriptedResponse dripping;
    // A million bytes at one every 500 ms would take 500,000 s, so the body can't complete and the
    // run ends only if the request is aborted.
    dripping.bytes = "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n";
    dripping.drip = "x"; // a byte every half second: the idle time-out never fires
    dripping.dripEveryMs = 500;
    site.server.setHandler([&](const RecordedRequest& request) {
        if (request.target == "/dripping") {
            scraper->requestStop();
            // The stopwatch starts just after the stop was asked for, which is one reason for the
            // 100 ms of slack in the lower bound below.
            sinceStop.start();
            return dripping;
        }
        return site.answer(request);
    });
    site.pages["/"] = ScriptedResponse::ok(utf8Page("first"));
    window.urls = {site.url("/"), site.url("/dripping"), site.url("/never")};
    window.keywords = {"first"};
    scraper = start();
    ASSERT_TRUE(window.waitForEnd());
    const qint64 stopToEnd = sinceStop.elapsed();

    // The lower bound shows that the request was given its grace, the upper one that the abort
    // followed it without waiting for more of the body.
    EXPECT_GE(stopToEnd, TScraper::StopGraceMs - 100);
    EXPECT_LT(stopToEnd, TScraper::StopGraceMs + 3000);
    EXPECT_EQ(window.results, QStringList{"first"}); // none for the aborted line
    const QStringList texts = window.logTexts();
    EXPECT_FALSE(texts.contains("Сбор данных завершен"));
    // Aborting after a stop isn't reported as a failure of the site.
    EXPECT_TRUE(texts.filter("Ошибка").isEmpty());
    // The finished site and the aborted one were announced; "/never" was not reached.
    EXPECT_EQ(texts.filter("Загружаем сайт").size(), 2);
    EXPECT_EQ(logFiles().size(), 1);
    EXPECT_EQ(window.buttonStates, (std::vector<bool>{false, true}));
}

// With one site at a time, a further page is fetched while the page before it is read: its
// request still goes out after that page's, with that page's cookies, after the wait that follows
// a failure, and the log tells the pages in their order.
TEST_F(RunTest, PagesFetchedAheadKeepTheOrderOfRequestsAndLog) {
    Site site("127.0.0.2");
    site.pages["/"] =
        ScriptedResponse::ok(utf8Page("alpha <a href=\"/a.html\">a</a> <a href=\"/b.html\">b</a> "
                                      "<a href=\"/c.html\">c</a> <a href=\"/d.html\">d</a>"));
    site.pages["/a.html"] =
        ScriptedResponse::ok(utf8Page("beta"), "text/html", "Set-Cookie: seen=a\r\n");
    site.pages["/b.html"] = ScriptedResponse::status(500, "Internal Server Error");
    site.pages["/c.html"] = ScriptedResponse::ok(utf8Page("gamma alpha"));
    site.pages["/d.html"] = ScriptedResponse::ok(utf8Page("nothing"));
    // Counts the requests inside the handler at the same time. Two that overlap would raise
    // mostAtOnce to 2, and the 20 ms sleep makes such an overlap visible.
    std::atomic<int> inProgress{0};
    std::atomic<int> mostAtOnce{0};
    std::map<QByteArray, qint64> requestedAtMs;
    QElapsedTimer clock;
    clock.start();
    site.server.setHandler([&](const RecordedRequest& request) {
        mostAtOnce = std::max(mostAtOnce.load(), ++inProgress);
        requestedAtMs[request.target] = clock.elapsed();
        QThread::msleep(20); // long enough for a request that came early to overlap
        --inProgress;
        return site.answer(request);
    });
    window.urls = {site.url("/")};
    window.keywords = {"alpha", "beta", "gamma"};
    window.limit = 5;
    runToEnd();

    std::vector<QByteArray> requests;
    for (const RecordedRequest& request : site.server.requests())
        requests.push_back(request.target + " | " + request.header("Cookie"));
    // /a.html sets the cookie and /b.html already carries it, so even a page fetched ahead is
    // requested only once the answer before it has delivered its cookies.
    EXPECT_EQ(requests, (std::vector<QByteArray>{"/ | ", "/a.html | ", "/b.html | seen=a;",
                                                 "/c.html | seen=a;", "/d.html | seen=a;"}));
    EXPECT_EQ(mostAtOnce, 1);
    // settings() leaves the wait after a failure at its default here, unlike the test of repeated
    // tries, which sets it to 0.
    EXPECT_GE(requestedAtMs["/c.html"] - requestedAtMs["/b.html"], 1000); // the failure's wait
    const QString origin = site.url();
    // The filter keeps the lines about pages, keys and failures. /d.html holds no keyword, so its
    // line is the last one with no key after it.
    EXPECT_EQ(
        window.logTexts().filter(QRegularExpression("^(Загружаем|и страницу|Найден|Ошибка)")),
        (QStringList{"Загружаем сайт: " + origin + "/", "Найден ключ: alpha",
                     "и страницу: " + origin + "/a.html", "Найден ключ: beta",
                     "и страницу: " + origin + "/b.html", "Ошибка: HTTP 500 Internal Server Error",
                     "и страницу: " + origin + "/c.html", "Найден ключ: alpha",
                     "Найден ключ: gamma", "и страницу: " + origin + "/d.html"}));
    EXPECT_EQ(window.results, QStringList{"alpha,beta,gamma"});
}

// While the visit is held up on a page, the further pages after it are requested one after the
// other, but no more than one is kept at each step: one read, one being read, one arrived.
TEST_F(RunTest, PagesFetchedAheadGoNoFurtherThanThreeAhead) {
    Site site("127.0.0.2");
    QString links;
    // Eight links and a limit of 9 with the start page: more pages than may be fetched ahead, so
    // it is the bound on fetching ahead that shows, not the end of the list.
    for (int p = 1; p <= 8; ++p) {
        links += QStringLiteral("<a href=\"/%1.html\">%1</a> ").arg(p);
        site.pages["/" + QByteArray::number(p) + ".html"] = ScriptedResponse::ok(utf8Page("beta"));
    }
    site.pages["/"] = ScriptedResponse::ok(utf8Page("alpha " + links));
    std::size_t requestedWhileHeld = 0;
    // The hook runs where the window takes its events, so sleeping in it blocks the run's
    // hand-offs while pages can still be fetched. The number of requests is read at the end of the
    // sleep, when fetching ahead has gone as far as it may.
    window.onEvent = [&](const RunEvent& event) {
        const auto* started = std::get_if<PageStarted>(&event.what);
        if (started && started->url.endsWith("/1.html")) {
            QThread::msleep(1000); // the visit waits for its keyword lines meanwhile
            requestedWhileHeld = site.server.requests().size();
        }
    };
    window.urls = {site.url("/")};
    window.keywords = {"alpha", "beta"};
    window.limit = 9;
    runToEnd();

    EXPECT_GE(requestedWhileHeld, 4u); // the start page, /1.html, and more than the next one
    EXPECT_LE(requestedWhileHeld, 5u); // ... up to /4.html
    // Holding back was only temporary: once the window answers again, all the pages are requested,
    // 1 + 8 = 9.
    EXPECT_EQ(site.server.requests().size(), 9u);
    EXPECT_EQ(window.results, QStringList{"alpha,beta"});
}

// A stop while a page fetched ahead has not answered ends the run at the visit's next check
// point: the page is dropped without its grace, and the log never names it.
TEST_F(RunTest, StopWhileAPageFetchedAheadHangsEndsTheRunAtOnce) {
    Site site("127.0.0.2");
    site.pages["/"] = ScriptedResponse::ok(utf8Page("alpha <a href=\"/slow.html\">slow</a>"));
    site.pages["/slow.html"] = ScriptedResponse::ok(utf8Page("beta"));
    // Far longer than the test may take, so an early end can't be due to the page having answered.
    site.pages["/slow.html"].delayMs = 60000;
    std::atomic<bool> slowRequested{false};
    site.server.setHandler([&](const RecordedRequest& request) {
        // Keeps its value once set, so a later request for another target can't clear it.
        slowRequested = slowRequested || request.target == "/slow.html";
        return site.answer(request);
    });
    TScraper* scraper = nullptr;
    QElapsedTimer sinceStop;
    window.onEvent = [&](const RunEvent& event) {
        const auto* ended = std::get_if<PageEnded>(&event.what);
        // Acts at the end of the start page, and once only: sinceStop is valid as soon as the stop
        // was asked for.
        if (ended && ended->startPage && !sinceStop.isValid()) {
            QElapsedTimer waiting; // for the request of the page fetched ahead
            waiting.start();
            // Makes sure the page fetched ahead is really under way before the stop. Without this
            // wait the stop could come first and the test would pass without a hanging request.
            while (!slowRequested && waiting.elapsed() < 5000)
                QThread::msleep(5);
            scraper->requestStop();
            sinceStop.start();
        }
    };
    window.urls = {site.url("/"), site.url("/never")};
    window.keywords = {"alpha", "beta"};
    window.limit = 2;
    scraper = start();
    ASSERT_TRUE(window.waitForEnd());

    EXPECT_TRUE(slowRequested);
    // Half the grace is the proof that it wasn't waited for. A page being read when the stop comes
    // would be given it, as in the test with the dripping body.
    EXPECT_LT(sinceStop.elapsed(), TScraper::StopGraceMs / 2);
    EXPECT_TRUE(window.logTexts().filter("slow.html").isEmpty());
    // The start page did hold "alpha", but a line gives its result when it is finished, and this
    // one was cut off.
    EXPECT_TRUE(window.results.isEmpty());
    EXPECT_FALSE(window.logTexts().contains("Сбор данных завершен"));
}

// The stop is requested before the 500 is sent, so it is already pending when the failure arrives.
// The failure is still logged and the line gets its empty result.
TEST_F(RunTest, StopDuringTheFailureWaitStillLogsTheFailureAndEndsAtTheNextCheckPoint) {
    Site site("127.0.0.2");
    TScraper* scraper = nullptr;
    site.server.setHandler([&](const RecordedRequest&) {
        scraper->requestStop();
        return ScriptedResponse::status(500, "Internal Server Error");
    });
    // The blank line shows where the check point lies: it still gets a result because it needs no
    // request, while "/other" is no longer fetched.
    window.urls = {site.url("/"), "", site.url("/other")};
    window.keywords = {"x"};
    scraper = start();
    ASSERT_TRUE(window.waitForEnd());
    EXPECT_EQ(window.results, (QStringList{"", ""})); // the failed site and the blank line
    EXPECT_TRUE(window.logTexts().contains("Ошибка: HTTP 500 Internal Server Error"));
    EXPECT_EQ(site.targets(), std::vector<QByteArray>{"/"});
}

TEST_F(RunTest, PauseHoldsTheRunAtTheNextCheckPointUntilResumedOrStopped) {
    Site site("127.0.0.2");
    site.pages["/"] = ScriptedResponse::ok(utf8Page("page"));
    window.urls = {site.url("/")};
    window.keywords = {"page"};
    TScraper* scraper = nullptr;
    // The pause comes as the scan starts: the run holds before its first site.
    bool heldWhilePaused = false;
    // The hook uses scraper, so it depends on the event being delivered after start() has returned
    // the pointer.
    window.onEvent = [&](const RunEvent& event) {
        if (!std::holds_alternative<ScanStarted>(event.what))
            return;
        scraper->setPauseRequested(true);
        // Fires inside the event loop that waitForEnd() runs. The lambda refers to locals of the
        // test; they are still alive, because the paused run can't end before this timer resumes
        // it.
        QTimer::singleShot(400, [&] {
            // Held at the check point before the site: its line taken up, nothing requested.
            heldWhilePaused = site.targets().empty() &&
                              std::holds_alternative<LineStarted>(window.events.back().what);
            scraper->setPauseRequested(false);
        });
    };
    scraper = start();
    ASSERT_TRUE(window.waitForEnd());
    EXPECT_TRUE(heldWhilePaused);
    EXPECT_EQ(window.results, QStringList{"page"});
    ASSERT_TRUE(window.ended);
    EXPECT_EQ(window.ended->outcome, RunEnded::Outcome::Finished);

    // A stop releases a paused run, which ends where it waits.
    window.onEvent = [&](const RunEvent& event) {
        if (!std::holds_alternative<ScanStarted>(event.what))
            return;
        // Pause and stop are both set before the first site, so the run meets them together at its
        // check point and the stop has to win.
        scraper->setPauseRequested(true);
        scraper->requestStop();
    };
    scraper = start();
    ASSERT_TRUE(window.waitForEnd());
    // The one request is from the first run. The results are empty for the same reason, and
    // because a new run clears those of the one before.
    EXPECT_EQ(site.targets().size(), 1u); // nothing fetched by the stopped run
    EXPECT_TRUE(window.results.isEmpty());
    EXPECT_FALSE(window.logTexts().contains("Сбор данных завершен"));
    ASSERT_TRUE(window.ended);
    EXPECT_EQ(window.ended->outcome, RunEnded::Outcome::Stopped);
}

// The window throws when the run asks for its second line, which is outside the work on any one
// site. The run then ends at once, but still resets the progress and enables the buttons.
TEST_F(RunTest, RunLevelFailureEndsWithErrorStatus) {
    window.urls = {"", "second"};
    window.beforeOperation = [&](const QString& operation) {
        // One result exists after the blank first line, so the condition holds exactly when the
        // second line is asked for.
        if (operation == "urlLine" && window.results.size() == 1)
            throw Failure("окно недоступно");
    };
    runToEnd();
    EXPECT_EQ(window.results, QStringList{""});
    const QStringList texts = window.logTexts();
    // Index 2 follows the two opening lines. The ERROR_ prefix marks a failure of the run as a
    // whole; failures of a single page are logged without it.
    EXPECT_EQ(texts[2], "Ошибка: ERROR_окно недоступно");
    EXPECT_EQ(window.progress.back().position, 0);
    EXPECT_EQ(window.buttonStates.back(), true);
}

TEST_F(RunTest, FailureOfAPostedLogLineComesBackAtTheNextHandOff) {
    Site site("127.0.0.2");
    site.pages["/"] = ScriptedResponse::ok(utf8Page("page"));
    window.urls = {site.url("/"), "second"};
    window.keywords = {"page"};
    bool thrown = false;
    window.onEvent = [&](const RunEvent& event) {
        // Throws at the first key only, so that later events, among them the one logging this
        // failure, get through.
        if (std::holds_alternative<KeyFound>(event.what) && !thrown) {
            thrown = true; // the page's hit, handed over with the page's end
            throw Failure("журнал недоступен");
        }
    };
    runToEnd();
    const QStringList texts = window.logTexts();
    EXPECT_TRUE(texts.contains("Ошибка: журнал недоступен")) << texts.join(u'\n').toStdString();
    // The exception took the place of this log line, and the line isn't sent again.
    EXPECT_FALSE(texts.contains("Найден ключ: page"));
    EXPECT_EQ(window.buttonStates.back(), true);
    EXPECT_TRUE(window.finished);
}

// Two failures in one run: the set-up fails, so no scan starts, and then the log file can't be
// written. The closing steps must still come in order, down to enabling the buttons.
TEST_F(RunTest, SetUpFailureAndUnwritableLogStillEndInOrder) {
    window.beforeOperation = [&](const QString& operation) {
        if (operation == "clearResults")
            throw Failure("results box gone");
    };
    ProgramSettings unwritable = settings();
    // A folder that isn't there; the run doesn't create it, so writing the log fails.
    unwritable.filesFolder = folder.filePath("missing-folder") + "/";
    window.start(unwritable);
    ASSERT_TRUE(window.waitForEnd());
    const QStringList texts = window.logTexts();
    EXPECT_EQ(texts[1], "Ошибка: results box gone");
    // The line naming the log file comes before the attempt to write it, because it belongs in the
    // file itself. The message about the failed write therefore follows it.
    EXPECT_TRUE(texts[2].startsWith("Работа завершена, лог записан в log-"));
    EXPECT_TRUE(texts[3].startsWith("Не удалось записать лог в файл log-"));
    EXPECT_EQ(window.buttonStates, (std::vector<bool>{false, true}));
    EXPECT_TRUE(window.finished);
}

TEST_F(RunTest, KeywordLinesEditedWhileAPageIsFetchedReachThatPage) {
    // These two flags tie the server's handler and the window's timer together: the further page
    // is held back until the keywords were edited, and they are edited only once that page was
    // requested.
    std::atomic<bool> requested{false};
    std::atomic<bool> edited{false};
    LoopbackServer server([&](const RecordedRequest& request) {
        if (request.target == "/")
            return ScriptedResponse::ok(utf8Page("alpha <a href=\"/more.html\">more</a>"));
        requested = true;
        QElapsedTimer waiting;
        waiting.start();
        // Holds the answer until the edit is done. The 5 s limit lets the request end even if the
        // timer never fires.
        while (!edited && waiting.elapsed() < 5000)
            QThread::msleep(5);
        return ScriptedResponse::ok(utf8Page("beta"));
    });
    window.urls = {server.origin() + "/"};
    window.keywords = {"alpha", "gamma"};
    window.limit = 2;
    // Needs a running event loop, which waitForEnd() provides. It polls every 5 ms and makes its
    // edit once.
    QTimer editor; // the user, on the UI thread, while the further page is on its way
    QObject::connect(&editor, &QTimer::timeout, [&] {
        if (requested && !edited) {
            window.keywords = {"alpha", "beta"};
            edited = true;
        }
    });
    editor.start(5);
    runToEnd();
    // "alpha" was found on the start page with the old lines and "beta" on the further page with
    // the new ones, so the keywords are read again for each page after it has arrived.
    EXPECT_EQ(window.results, QStringList{"alpha,beta"});
}

TEST_F(RunTest, LinesEditedDuringTheRunAreReadWhenReached) {
    Site site("127.0.0.2");
    site.pages["/"] = ScriptedResponse::ok(utf8Page("alpha beta"));
    window.urls = {site.url("/"), "old line", "third"};
    window.keywords = {"alpha"};
    window.beforeOperation = [&](const QString& operation) {
        // Just before the first result is stored, when the first page has already been searched.
        // That is why "alpha" stays although the keywords change here.
        if (operation == "appendResult" && window.results.isEmpty()) {
            window.urls = {window.urls[0], "  "}; // the user shortens the list
            window.keywords = {"beta"};
        }
    };
    runToEnd();
    // Three results although only two lines are left: the number of lines is taken at the start,
    // and a line past the end of the shortened list reads as empty. The blank second line is
    // recorded as it stands, with its two spaces.
    EXPECT_EQ(window.results, (QStringList{"alpha", "", ""}));
    EXPECT_EQ(entriesOf(window.Data_OrigUrl), (std::vector<QString>{site.url("/"), "  ", ""}));
}

} // namespace
