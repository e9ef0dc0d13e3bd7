/*
 * Runs the built command-line program as a child process against loopback web servers living in
 * the test process, and checks its exit code, both output streams, the files it writes and the
 * requests the servers saw. The base fixture owns a temporary folder for the input files and has
 * two ways to run the program: one runs it to its end and hands back what it printed, the other
 * only starts it, for tests that must kill, signal or watch it midway. For the main format test
 * the expected values come from a run of the window's engine over the same input, so that both
 * front ends are held to one result. Where a test has to hold a site's answer back, atomic flags
 * pass between the server's handler and the test body. The parameterised suites repeat their tests
 * with one site at a time and with eight at once.
 */
#include "report/CsvExport.h"
#include "support/LoopbackServer.h"
#include "support/OnTerminal.h"
#include "support/RecordingWindow.h"
#include "support/TestHelpers.h"
#include "support/TestTls.h"
#include "support/Workbook.h"
#include "text/CodePage.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

// What a finished child process left behind. run() fills it by position, so the order of the
// fields is part of the contract: exit code, then standard output, then standard error.
struct CliRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// GoogleTest makes a new fixture object for each test, so each has a folder of its own, removed
// with the fixture. File names such as keys.txt can therefore be the same in many tests without
// one run seeing another's input.
class CliTest : public testing::Test {
protected:
    QTemporaryDir folder;

    // Writes the bytes as given, with no line end translation, and returns the full path for use
    // as an argument. The file is closed when the local QFile goes out of scope at the return, so
    // a program started afterwards reads the complete content. A name with a subfolder in it, such
    // as bin/prioritymarkers.txt, needs that subfolder to be there already.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    }
    // The program is the built one unless a copy of it is named (a copy keeps its files, such
    // as the priority markers, in its own folder).
    static void startCli(QProcess& process, const QStringList& arguments,
                         const QString& program = QStringLiteral(SITEKEYS_CLI)) {
        // The process comes in by reference because the ASSERT below needs a function that returns
        // void. When it fails it leaves only this helper, not the test that called it.
        process.setProgram(program);
        process.setArguments(arguments);
        process.start();
        ASSERT_TRUE(process.waitForStarted());
    }
    // Runs the program to its end with the given standard input.
    static CliRun run(const QStringList& arguments, const QByteArray& input = {},
                      const QString& program = QStringLiteral(SITEKEYS_CLI)) {
        QProcess process;
        startCli(process, arguments, program);
        // Closing the write channel after the input gives the program an end of file on standard
        // input. Without it a run with "-" as its URL list would go on waiting for more lines
        // until the time-out. With the default empty input the program sees an end of file at
        // once.
        process.write(input);
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(120000));
        // The process has ended by now, so these reads return all that it printed. QProcess keeps
        // the two channels apart by default, which lets the tests tell records from log lines.
        return {process.exitCode(), process.readAllStandardOutput(),
                process.readAllStandardError()};
    }
};

// A farm of loopback sites: a path per answer, 404 elsewhere.
struct Farm {
    // Targets are compared exactly, letter case included, so a request for /KEYS would get the
    // 404. Only /keys has a link, to /more.html, and the second and third key of the format test
    // stand on that further page: finding them shows that the link was followed.
    LoopbackServer server{[](const RecordedRequest& request) {
        if (request.target == "/keys")
            return ScriptedResponse::ok("<p>alpha and beta</p><a href=\"/more.html\">m</a>");
        if (request.target == "/more.html")
            return ScriptedResponse::ok("<p>gamma, \"quoted\"</p>");
        if (request.target == "/none")
            return ScriptedResponse::ok("<p>nothing here</p>");
        return ScriptedResponse::status(404, "Not Found");
    }};
    QStringList urls() const {
        const QString o = server.origin();
        return {o + "/keys", "", o + "/none", o + "/gone", "  " + o + "/KEYS", "\t", o + "/none"};
    }
};

// What the window's run gives for the same input: the result lists.
struct WindowResults {
    // The lists run in parallel: index i is the same URL line in all five. The first three are
    // copied from the window's lists, the other two are gathered from its events.
    std::vector<QString> orig, parsed, found;
    std::vector<std::vector<KeyHit>> hits;
    std::vector<FailureMessage> failures;
};

// Runs the window's engine to its end over the lists and copies out what it found, so the results
// outlive the window and the temporary folder. The limit of five pages is more than the two that a
// farm site has, so it cuts nothing off there.
WindowResults windowRun(const QStringList& urls, const QStringList& keys) {
    QTemporaryDir folder;
    RecordingWindow window;
    window.urls = urls;
    window.keywords = keys;
    window.limit = 5;
    ProgramSettings settings;
    settings.filesFolder = folder.path() + "/";
    window.start(settings);
    EXPECT_TRUE(window.waitForEnd());
    WindowResults results{entriesOf(window.Data_OrigUrl),
                          entriesOf(window.Data_UrlParsed),
                          entriesOf(window.Data_ICQ),
                          {},
                          {}};
    // The window's lists do not hold the hits and failures by line, so they are taken from the
    // LineFinished events; other kinds of event are passed over. The index matches that of the
    // lists as long as one such event comes for each line, in the order of the list.
    for (const RunEvent& event : window.events)
        if (const auto* line = std::get_if<LineFinished>(&event.what)) {
            results.hits.push_back(line->hits);
            results.failures.push_back(line->failure);
        }
    return results;
}

// Quotes a field only when it holds a comma or a quote, and doubles the quotes within. So
// alpha,gamma,"quoted" becomes "alpha,gamma,""quoted""", while alpha stays as it is. The parameter
// is taken by value because replace() changes it in place.
QString csvField(QString value) {
    if (value.contains(u',') || value.contains(u'"'))
        return '"' + value.replace("\"", "\"\"") + '"';
    return value;
}

// Builds the complete expected output of four formats from the window's results and compares it
// byte for byte with what the program prints. A change to a header, a separator, a line end or an
// encoding therefore shows up here.
TEST_F(CliTest, RecordsInEveryFormatAreTheWindowsResults) {
    Farm farm;
    // The keys cover a plain word, a word in other letter case than the page (reported as gamma),
    // one whose quotes are part of the key, a blank line that is no key, and a word that no page
    // has.
    const QStringList keys = {"alpha", "Gamma", "\"quoted\"", "", "missing"};
    const QString urlsFile = writeFile("urls.txt", farm.urls().join("\r\n").toUtf8());
    // The URL list has CRLF line ends, this file has LF and starts with a UTF-8 byte order mark.
    // If the mark were taken as text, the first key would no longer be plain alpha and would not
    // be found.
    const QString keysFile = writeFile("keys.txt", "\xEF\xBB\xBF" + keys.join("\n").toUtf8());
    const WindowResults expected = windowRun(farm.urls(), keys);
    // Stops here on a wrong count, before the fixed indexes 0 and 4 below are used and before
    // output is compared against too few lines.
    ASSERT_EQ(expected.orig.size(), 7u);
    EXPECT_EQ(expected.found[0], "alpha,gamma,\"quoted\""); // keys found, two pages
    EXPECT_EQ(expected.found[4], expected.found[0]);        // a cache hit

    QByteArray csv = "URL из списка,URL загруженный,Найденные ключи,Ошибка\r\n";
    QByteArray hitRows = "URL из списка,URL загруженный,Ключ,Страница,Слова вокруг\r\n";
    QByteArray jsonl;
    // This format's expected text comes from the program's own header and line functions, encoded
    // as Windows-1251. So the check is that the command line writes what those functions give,
    // whereas the other formats are spelled out by hand.
    QByteArray excel = windows1251().encode(resultsCsvHeader());
    for (std::size_t i = 0; i < expected.orig.size(); ++i) {
        const QString failure = failureColumn(expected.failures[i]);
        csv += (csvField(expected.orig[i]) + ',' + csvField(expected.parsed[i]) + ',' +
                csvField(expected.found[i]) + ',' + csvField(failure) + "\r\n")
                   .toUtf8();
        QJsonArray found;
        // The found keys arrive as one comma-separated text. Skipping empty parts makes a line
        // without keys an empty array and not an array with one empty string. The split holds only
        // because no key of this test has a comma; keys with commas have a test of their own.
        for (const QString& key : expected.found[i].split(',', Qt::SkipEmptyParts))
            found.append(key);
        QJsonArray hits;
        for (const KeyHit& hit : expected.hits[i]) {
            hits.append(
                QJsonObject{{"key", hit.key}, {"page", hit.page}, {"context", hit.context}});
            // One row for each hit, not for each URL line: a line without hits adds nothing here,
            // though it still has its row in the csv text.
            hitRows += (csvField(expected.orig[i]) + ',' + csvField(expected.parsed[i]) + ',' +
                        csvField(hit.key) + ',' + csvField(hit.page) + ',' + csvField(hit.context) +
                        "\r\n")
                           .toUtf8();
        }
        // The order in which members are given does not matter: QJsonObject keeps them sorted by
        // name, so the compact text reads hits, keys, line, url, with error before them when there
        // is one.
        QJsonObject record{{"line", expected.orig[i]},
                           {"url", expected.parsed[i]},
                           {"keys", found},
                           {"hits", hits}};
        // A record has an error member only when its line failed. It is left out otherwise, not
        // written as null or as an empty string.
        if (expected.failures[i])
            record.insert("error", *expected.failures[i]);
        jsonl += QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
        excel += windows1251().encode(
            resultsCsvLine(expected.orig[i], expected.parsed[i], expected.found[i], failure));
    }
    const struct {
        const char* format;
        QByteArray expected;
    } formats[] = {{"csv", csv}, {"jsonl", jsonl}, {"excel", excel}, {"hits", hitRows}};
    // Without a history only the formats that show the words around read them.
    const QStringList ways[] = {{"--parallel", "1"}, {"--parallel", "8", "--no-history"}};
    // Four formats in two ways make eight runs against the same expected bytes, so neither eight
    // sites at once nor a run without history may change the order or content of the records.
    for (const auto& f : formats) {
        for (const QStringList& way : ways) {
            const CliRun cli =
                run(QStringList{"-k", keysFile, "-f", f.format} + way + QStringList{urlsFile});
            EXPECT_EQ(cli.exitCode, 0) << f.format << cli.err.toStdString();
            EXPECT_EQ(cli.out, f.expected) << f.format << ' ' << way.join(' ').toStdString();
        }
    }
    // The hits name the page of each key and the words around it.
    EXPECT_TRUE(hitRows.contains(
        ("," + farm.server.origin() + "/more.html,\"gamma, [[\"\"quoted\"\"]]\"").toUtf8()))
        << hitRows.toStdString();
    // No -f is given, so this also shows that csv is the default format. With -o the records go to
    // the file and standard output stays empty.
    const CliRun toFile = run({"-q", "-k", keysFile, "-o", folder.filePath("out.csv"), urlsFile});
    QFile written(folder.filePath("out.csv"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), csv);
    EXPECT_TRUE(toFile.out.isEmpty());
    EXPECT_TRUE(toFile.err.isEmpty()); // quiet, and no terminal for a progress line
}

// A site that fails without a reason phrase is a failure in every format and at any number of
// sites at once: the log says so, the jsonl record carries it.
TEST_F(CliTest, SiteFailureWithoutAReasonPhraseIsReported) {
    LoopbackServer server([](const RecordedRequest& request) {
        ScriptedResponse answer;
        // The answer is written out as raw bytes because the status line must end right after the
        // code and a blank, with no reason phrase. The failure text is then made from the code
        // alone: HTTP 500.
        answer.bytes = request.target == "/bare"
                           ? QByteArray("HTTP/1.1 500 \r\nContent-Length: 0\r\n\r\n")
                           : QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nalpha");
        return answer;
    });
    const QString bare = server.origin() + "/bare";
    const QString ok = server.origin() + "/ok";
    const QString urlsFile = writeFile("urls.txt", (bare + "\n" + ok + "\n").toUtf8());
    const QString keysFile = writeFile("keys.txt", "alpha\n");
    for (const char* parallel : {"1", "8"}) {
        const CliRun jsonl = run({"-f", "jsonl", "--parallel", parallel, "-k", keysFile, urlsFile});
        EXPECT_EQ(jsonl.exitCode, 0);
        // Trimming takes off the last line end; otherwise the split would give a third, empty
        // element and the count of two would not hold.
        const QList<QByteArray> records = jsonl.out.trimmed().split('\n');
        ASSERT_EQ(records.size(), 2) << jsonl.out.toStdString();
        EXPECT_EQ(QJsonDocument::fromJson(records[0]).object().value("error").toString(),
                  "HTTP 500");
        EXPECT_FALSE(QJsonDocument::fromJson(records[1]).object().contains("error"));
        // The log goes to standard error also when the records are jsonl. Without its time stamp
        // the line must match as a whole, so extra text after the code, even a trailing blank,
        // would fail the check.
        EXPECT_TRUE(withoutTimeStamps(QString::fromUtf8(jsonl.err).split('\n'))
                        .contains("Ошибка: HTTP 500"))
            << jsonl.err.toStdString();
        const CliRun csv = run({"--parallel", parallel, "-k", keysFile, urlsFile});
        EXPECT_EQ(csv.exitCode, 0);
        // The failed line has an empty key field followed by the error, the good one has its key
        // followed by an empty error. Both keep four fields, so the columns stay in line with the
        // header.
        EXPECT_EQ(csv.out, ("URL из списка,URL загруженный,Найденные ключи,Ошибка\r\n" + bare +
                            ',' + bare + ",,HTTP 500\r\n" + ok + ',' + ok + ",alpha,\r\n")
                               .toUtf8());
        EXPECT_TRUE(QString::fromUtf8(csv.err).contains(": Ошибка: HTTP 500\n"));
    }
}

TEST_F(CliTest, LogLinesGoToStandardErrorAndToTheLogFile) {
    Farm farm;
    const QString keysFile = writeFile("keys.txt", "alpha\n");
    const QString logFile = folder.filePath("run.log");
    // The "-" makes the program read its URL list from standard input, here a single line for a
    // page without keys.
    const CliRun cli =
        run({"-k", keysFile, "--log", logFile, "-"}, (farm.server.origin() + "/none\n").toUtf8());
    EXPECT_EQ(cli.exitCode, 0);
    const QStringList lines = withoutTimeStamps(QString::fromUtf8(cli.err).split('\n'));
    // The first four messages are compared in order. The closing message is only looked for
    // anywhere in the log, as this test does not fix what stands between them.
    EXPECT_EQ(
        lines.mid(0, 4),
        (QStringList{"Начинаем работу.", "Запускаем поиск ключевых слов по списку ссылок",
                     "Загружаем сайт: " + farm.server.origin() + "/none", "Сбор данных завершен"}));
    EXPECT_TRUE(lines.contains("Работа завершена")) << cli.err.toStdString();
    QFile log(logFile);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The log file is in the system's ANSI code page with CRLF line ends, while standard error is
    // UTF-8 with LF. Each is decoded in its own way before the two are compared as lists of lines.
    const QStringList logged =
        withoutTimeStamps(ansiCodePage().decode(log.readAll()).split("\r\n"));
    EXPECT_EQ(logged.mid(0, 4), lines.mid(0, 4));
    // The window's advice about its export button is the window's alone.
    EXPECT_TRUE(lines.filter("кнопк").isEmpty()) << cli.err.toStdString();
    EXPECT_TRUE(logged.filter("кнопк").isEmpty());
    // No log file of its own beside the program, with --log or without.
    const QDir programFolder = QFileInfo(SITEKEYS_CLI).dir();
    // Taken after the run with --log and before the one without. That it is empty shows that the
    // first run left no log file beside the program, and that it is unchanged afterwards shows the
    // same for the second.
    const QStringList before = programFolder.entryList({"log-*.txt"});
    ASSERT_EQ(
        run({"-q", "-k", keysFile, "-"}, (farm.server.origin() + "/none\n").toUtf8()).exitCode, 0);
    EXPECT_EQ(programFolder.entryList({"log-*.txt"}), before);
    EXPECT_TRUE(before.isEmpty()) << before.join(' ').toStdString();
}

// A keyword line is one key, whatever it holds: a comma in it does not split it.
TEST_F(CliTest, JsonlKeysAreTheKeywordLinesFound) {
    LoopbackServer server([](const RecordedRequest&) {
        return ScriptedResponse::ok(QString("<p>Вид шаблона, теперь и всегда: y</p>").toUtf8(),
                                    "text/html; charset=utf-8");
    });
    // Three lines for three rules: the comma stays inside the first key, the blank before the
    // second is dropped, and the third is reported in lower case. The record has to list them in
    // this order, each as one array element.
    const QString keysFile = writeFile("keys.txt", "шаблона, теперь\n теперь\nY\n");
    const CliRun cli =
        run({"-q", "-f", "jsonl", "-k", keysFile, "-"}, (server.origin() + "/\n").toUtf8());
    EXPECT_EQ(cli.exitCode, 0) << cli.err.toStdString();
    // value(0) gives an empty array of bytes when there is no such element, so a run without
    // output fails the comparison below and does not end the test program.
    const QJsonObject record = QJsonDocument::fromJson(cli.out.split('\n').value(0)).object();
    EXPECT_EQ(record["keys"].toArray(), (QJsonArray{"шаблона, теперь", "теперь", "y"}));
}

// Keyword lines from a pipe that never ends are refused past their bound, with the file named,
// before the memory runs out.
TEST_F(CliTest, AnEndlessKeywordInputIsRefusedPastItsBound) {
    const QString fifo = folder.filePath("keys.fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Opening a named pipe for writing blocks until somebody opens it for reading. The writer
    // therefore needs a thread of its own: in the test's thread it would wait for a program that
    // has not been started yet.
    std::thread writer([&fifo] {
        const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY);
        // Each block is 200000 lines of 5 bytes, which is 1,000,000 bytes. The bound of 64 MiB is
        // 67,108,864 bytes, so it is crossed in the 68th block. The loop has no count of its own,
        // so a program without a bound would be fed on and on.
        const QByteArray lines = QByteArray("word\n").repeated(200000);
        while (fd >= 0 && ::write(fd, lines.constData(), std::size_t(lines.size())) > 0) {
        }
        if (fd >= 0)
            ::close(fd);
    });
    // The URL only gives the list a line. The refusal is about the keyword file and comes with
    // exit code 1, that of a file that cannot be read, not the 2 of a wrong option.
    const CliRun cli = run({"-q", "--no-history", "-k", fifo, "-"}, "http://127.0.0.1:1/\n");
    // The thread uses the path by reference and a std::thread must be joined before it is
    // destroyed, so this comes before the checks.
    writer.join();
    EXPECT_EQ(cli.exitCode, 1);
    EXPECT_TRUE(QString::fromUtf8(cli.err).contains(
        QStringLiteral("не удалось прочитать файл %1: больше 64 МиБ").arg(fifo)))
        << cli.err.toStdString();
}

// --user-agent is what every request says it is; a time-out out of its range is refused before
// anything is visited.
TEST_F(CliTest, UserAgentAndTimeOutsFromTheCommandLine) {
    LoopbackServer server(
        [](const RecordedRequest&) { return ScriptedResponse::ok("<p>word</p>"); });
    const QString keys = writeFile("keys.txt", "word\n");
    const QByteArray urls = (server.origin() + "/\n").toUtf8();
    const CliRun cli = run({"-q", "--no-history", "--user-agent", "sitekeys-test/1.0",
                            "--connect-timeout", "5", "--page-timeout", "60", "-k", keys, "-"},
                           urls);
    ASSERT_EQ(cli.exitCode, 0) << cli.err.toStdString();
    // An ASSERT, since front() on an empty list is undefined.
    ASSERT_FALSE(server.requests().empty());
    EXPECT_EQ(server.requests().front().header("User-Agent"), "sitekeys-test/1.0");
    // One value below the range, one that is no number and one above the range, each with a
    // different time-out option, so all three options are shown to be checked.
    for (const QStringList& wrong :
         {QStringList{"--connect-timeout", "0"}, QStringList{"--idle-timeout", "x"},
          QStringList{"--page-timeout", "3601"}}) {
        const CliRun refused = run(wrong + QStringList{"-k", keys, "-"}, urls);
        EXPECT_EQ(refused.exitCode, 2) << wrong.join(' ').toStdString();
        EXPECT_TRUE(refused.err.contains("задаётся в секундах")) << refused.err.toStdString();
    }
    // The one request is that of the accepted run at the top. The three refused runs had the same
    // URL, so a program that checked its options too late would raise this count.
    EXPECT_EQ(server.requests().size(), 1u);
}

// The page has the first word of the key in another case form. Without the option the record ends
// with two empty fields, keys and error; with it the key is reported as the keyword file spells
// it, not as the page does.
TEST_F(CliTest, WordFormsOptionFindsOtherForms) {
    LoopbackServer server([](const RecordedRequest&) {
        return ScriptedResponse::ok(QString("<p>Эпиляцию воском делаем</p>").toUtf8(),
                                    "text/html; charset=utf-8");
    });
    const QString keysFile = writeFile("keys.txt", "эпиляция воском\n");
    const QByteArray urls = (server.origin() + "/\n").toUtf8();
    EXPECT_TRUE(run({"-q", "-k", keysFile, "-"}, urls).out.endsWith(",,\r\n"));
    const CliRun forms = run({"-q", "--word-forms", "-k", keysFile, "-"}, urls);
    EXPECT_EQ(forms.exitCode, 0) << forms.err.toStdString();
    EXPECT_TRUE(forms.out.endsWith(",эпиляция воском,\r\n")) << forms.out.toStdString();
}

// With --visible-text a key counts only where a visitor sees it, one site at a time, several at
// once and in a shard alike.
TEST_F(CliTest, VisibleTextOptionLooksOnlyInWhatAVisitorSees) {
    // Each key stands in a different kind of place: in an alt attribute, in a script, in a
    // paragraph hidden on all targets but /shown, and in a word that a tag splits in two.
    LoopbackServer server([](const RecordedRequest& request) {
        const QByteArray hidden = request.target == "/shown" ? "" : " hidden";
        return ScriptedResponse::ok("<img alt=\"эпиляция\"><script>var воск;</script><p" + hidden +
                                        ">шугаринг</p><p>Салон <b>кра</b>соты</p>",
                                    "text/html; charset=utf-8");
    });
    const QString keysFile = writeFile("keys.txt", "эпиляция\nвоск\nшугаринг\nкрасоты\n");
    const QByteArray urls = (server.origin() + "/\n" + server.origin() + "/shown\n").toUtf8();
    // The keys of each record, "|" between them.
    const auto keysOf = [this, &keysFile, &urls](const QStringList& options) {
        // Gives one text for each record, with the keys joined by "|", so that a whole run can be
        // compared with a short list. The options go before the "-" that stands for the URL list.
        const CliRun cli = run(
            QStringList{"-q", "-f", "jsonl", "-k", keysFile} + options + QStringList{"-"}, urls);
        EXPECT_EQ(cli.exitCode, 0) << cli.err.toStdString();
        QStringList keys;
        for (const QByteArray& record : cli.out.trimmed().split('\n')) {
            QStringList found;
            for (const QJsonValue key : QJsonDocument::fromJson(record).object()["keys"].toArray())
                found << key.toString();
            keys << found.join('|');
        }
        return keys;
    };
    // The plain search looks at the source: it finds the attribute, the script and the hidden
    // paragraph on both pages, but not the word split by the tag. The visible text turns that
    // round: the split word is whole on both pages and the paragraph counts on /shown only. Shard
    // 2/2 of the two lines is the second line alone.
    EXPECT_EQ(keysOf({}), QStringList({"эпиляция|воск|шугаринг", "эпиляция|воск|шугаринг"}));
    EXPECT_EQ(keysOf({"--visible-text"}), QStringList({"красоты", "шугаринг|красоты"}));
    EXPECT_EQ(keysOf({"--visible-text", "--parallel", "4"}),
              QStringList({"красоты", "шугаринг|красоты"}));
    EXPECT_EQ(keysOf({"--visible-text", "--shard", "2/2"}), QStringList({"шугаринг|красоты"}));
}

// A list split into N shards run one by one: their outputs, concatenated in order, are the output
// of one run over the whole list, in every format.
TEST_F(CliTest, ShardsConcatenateToTheWholeRun) {
    Farm farm;
    int deadPort;
    {
        // This server is started only to get a free port. It is gone at the end of the block, so
        // that a connection to the port fails afterwards and the list has a site that cannot be
        // reached.
        LoopbackServer gone([](const RecordedRequest&) { return ScriptedResponse::ok(""); });
        deadPort = gone.port();
    }
    // Blank lines, repeats of earlier lines, failing sites. A repeat in other letter case is left
    // out: the run's cache answers it with its first spelling, a shard without that line fetches
    // it.
    // Priority markers choose the further pages: the copy of the program keeps them beside it.
    LoopbackServer marked([](const RecordedRequest& request) {
        // With -l 2 only one page besides the first can be read. The plain link comes first and
        // its page has gamma; the marker file names "special", whose page has alpha. So the key in
        // the record tells which of the two was chosen.
        if (request.target == "/")
            return ScriptedResponse::ok(
                "<a href=\"/plain.html\">p</a> <a href=\"/special.html\">s</a>");
        return ScriptedResponse::ok(request.target == "/special.html" ? "alpha" : "gamma");
    });
    ASSERT_TRUE(QDir(folder.path()).mkpath("bin"));
    const QString program = folder.filePath("bin/sitekeys-cli");
    // The marker file has to lie beside the program, so a copy is run from the temporary folder
    // and the build folder stays untouched. QFile::copy does not create the target folder, hence
    // the mkpath before it; it keeps the permissions, so the copy can be executed.
    ASSERT_TRUE(QFile::copy(QStringLiteral(SITEKEYS_CLI), program));
    writeFile("bin/prioritymarkers.txt", "special\n");
    const QStringList kinds = farm.urls() << QStringLiteral("127.0.0.1:%1/").arg(deadPort)
                                          << marked.origin() + "/";
    QStringList urls;
    // Of the nine kinds the /KEYS line is left out, so one pass adds eight lines. Three passes
    // give 24, which are cut to 20. As 20 divides by neither 3 nor 7, the shards of those runs
    // cannot all be of the same length.
    while (urls.size() < 20)
        for (const QString& line : kinds)
            if (!line.contains("/KEYS"))
                urls << line;
    urls = urls.mid(0, 20);
    const QString urlsFile = writeFile("urls.txt", urls.join('\n').toUtf8());
    const QString keysFile = writeFile("keys.txt", "alpha\nGamma\n\"quoted\"\n");
    for (const char* format : {"csv", "jsonl", "excel"}) {
        const CliRun whole =
            run({"-q", "-l", "2", "-f", format, "-k", keysFile, urlsFile}, {}, program);
        ASSERT_EQ(whole.exitCode, 0) << whole.err.toStdString();
        if (QByteArray(format) == "csv") {
            const QByteArray site = marked.origin().toUtf8() + "/";
            EXPECT_TRUE(whole.out.contains(site + "," + site + ",alpha,\r\n"))
                << "the marked page comes first";
        }
        // The parts are joined with nothing between them. That works only if the header is written
        // by the first part alone and each part ends with a complete line.
        for (const int count : {1, 3, 7}) {
            QByteArray joined;
            for (int index = 1; index <= count; ++index) {
                const CliRun part =
                    run({"-q", "-l", "2", "-f", format, "--shard",
                         QStringLiteral("%1/%2").arg(index).arg(count), "-k", keysFile, urlsFile},
                        {}, program);
                EXPECT_EQ(part.exitCode, 0) << part.err.toStdString();
                joined += part.out;
            }
            EXPECT_EQ(joined, whole.out) << format << " in " << count << " shards";
        }
    }
    // In turn: an index of zero, an index above the count, no slash, no numbers, a count that is
    // too large, a count of zero, a third part, and a minus sign. All must be refused as wrong
    // usage before anything is printed to standard output.
    for (const char* bad : {"0/3", "4/3", "3", "a/b", "1/10001", "1/0", "2/2/2", "-1/2"}) {
        const CliRun refused = run({"--shard", bad, "-k", keysFile, urlsFile});
        EXPECT_EQ(refused.exitCode, 2) << bad;
        EXPECT_TRUE(refused.err.startsWith("sitekeys-cli: часть списка задаётся как K/N"))
            << refused.err.toStdString();
        EXPECT_TRUE(refused.out.isEmpty());
    }
}

// A run killed after some records and then resumed leaves the file an uninterrupted run writes,
// whether the killed run was started with --resume or not; a finished run leaves nothing to
// resume.
class CliResumeTest : public CliTest, public testing::WithParamInterface<int> {
protected:
    // Starts a run, kills it once its output holds the given number of lines, and cuts its last
    // record short as a machine that went down mid-write would.
    void killAfterLines(const QStringList& arguments, const QString& output, int lines) {
        QProcess killed;
        startCli(killed, arguments);
        QElapsedTimer clock;
        clock.start();
        // Looks at the file every 20 ms and gives up after 30 seconds. The file is opened anew in
        // each round, since it may not exist in the first ones. In csv the header line counts
        // towards the number of lines.
        while (clock.elapsed() < 30000) {
            QFile partial(output);
            if (partial.open(QIODevice::ReadOnly) && partial.readAll().count('\n') >= lines)
                break;
            QThread::msleep(20);
        }
        ::kill(pid_t(killed.processId()), SIGKILL);
        // SIGKILL cannot be caught, so the program has no chance to tidy up its files. Waiting for
        // its end makes sure that it writes nothing more before the broken record is appended
        // below.
        ASSERT_TRUE(killed.waitForFinished(10000));
        EXPECT_TRUE(QFile::exists(output + ".resume")) << "a killed run leaves its side file";
        QFile partial(output);
        // The added text has an open quote and no line end. The resumed run has to drop it and go
        // on from the last complete record, or the file would differ from the uninterrupted one.
        ASSERT_TRUE(partial.open(QIODevice::Append));
        partial.write("\"a record cut sho");
    }
    // The text for a file that cannot be read makes that case stand out in a failed comparison,
    // where an empty result would look like an empty file.
    static QByteArray contentOf(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }
};

TEST_P(CliResumeTest, KilledRunResumedGivesTheUninterruptedFile) {
    LoopbackServer server([](const RecordedRequest& request) {
        // The delay makes a run last long enough to be killed between its records.
        QThread::msleep(150);
        return ScriptedResponse::ok(("<p>word " + request.target + "</p>"));
    });
    QStringList urls;
    for (int i = 0; i < 12; ++i)
        urls << (i % 5 == 4 ? QString() : server.origin() + "/page" + QString::number(i % 7));
    const QString urlsFile = writeFile("urls.txt", urls.join('\n').toUtf8());
    const QString keysFile = writeFile("keys.txt", "word\npage3\n");
    const QString parallel = QString::number(GetParam());
    const struct {
        const char* format;
        QStringList shard;
        bool killedRunResumes; // the killed run itself was started with --resume
    } cases[] = {
        {"csv", {}, false},
        {"jsonl", {}, false},
        {"csv", {}, true},
        {"jsonl", {}, true},
        // A later part of the list has no header line of its own.
        {"csv", {"--shard", "2/3"}, false},
    };
    for (const auto& c : cases) {
        const QString format = c.format;
        SCOPED_TRACE((format + " " + c.shard.join(' ') + (c.killedRunResumes ? " resumed" : ""))
                         .toStdString());
        const QString whole = folder.filePath("whole." + format);
        const QString resumed = folder.filePath("resumed." + format);
        const QString history = folder.filePath("resumed.sqlite");
        // Several cases share a format and so these file names. The leftovers go first, as a
        // finished file would refuse --resume, and the history must hold this case's run alone for
        // the count of one and for "show 1" below.
        QFile::remove(resumed);
        QFile::remove(resumed + ".resume");
        QFile::remove(history);
        const CliRun uninterrupted =
            run(QStringList{"-q", "-f", format, "-k", keysFile, "-o", whole} + c.shard +
                QStringList{urlsFile});
        ASSERT_EQ(uninterrupted.exitCode, 0);
        EXPECT_FALSE(QFile::exists(whole + ".resume")) << "a finished run leaves no side file";

        // Used unchanged for the killed run and for the resumed ones, because a file is continued
        // only with the options it was begun with. The shared history file lets the test see
        // whether the attempts are kept as one run.
        const QStringList options =
            QStringList{"-q",     "--parallel", parallel, "-f",        format, "-k",
                        keysFile, "-o",         resumed,  "--history", history} +
            c.shard + QStringList{urlsFile};
        // Four lines are enough to be midway through twelve. Shard 2/3 has only about a third of
        // the list, four lines, so it is killed after two.
        killAfterLines(c.killedRunResumes ? QStringList{"--resume"} + options : options, resumed,
                       c.shard.isEmpty() ? 4 : 2);
        const CliRun finished = run(QStringList{"--resume"} + options);
        EXPECT_EQ(finished.exitCode, 0) << finished.err.toStdString();
        // The uninterrupted run was made without --parallel, so the match also shows that the
        // number of sites at once leaves no trace in the file.
        EXPECT_EQ(contentOf(resumed), contentOf(whole));
        EXPECT_FALSE(QFile::exists(resumed + ".resume"));
        // The attempts are one run in the history, finished, ending with the file's records.
        const CliRun listed = run({"history", "-f", "jsonl", "--history", history});
        EXPECT_EQ(listed.out.count('\n'), 1) << listed.out.toStdString();
        EXPECT_TRUE(listed.out.contains("\"outcome\":\"finished\"")) << listed.out.toStdString();
        const QByteArray shown = run({"history", "show", "1", "--history", history}).out;
        // Half the size can fall in the middle of a record, so the tail is cut up to its first
        // line end. What remains is whole records, and the run shown from the history must end
        // with exactly these.
        const QByteArray lastRecords = contentOf(whole).sliced(contentOf(whole).size() / 2);
        EXPECT_TRUE(shown.endsWith(lastRecords.sliced(lastRecords.indexOf('\n') + 1)))
            << shown.toStdString();
        // Once done, there is nothing to resume: refused, nothing visited.
        const std::size_t requests = server.requests().size();
        // A finished file is refused with exit code 2. The request count taken just before shows
        // that no site was asked again, and the file keeps its content.
        const CliRun again = run(QStringList{"--resume"} + options);
        EXPECT_EQ(again.exitCode, 2);
        EXPECT_TRUE(QString::fromUtf8(again.err).contains("завершён полностью"))
            << again.err.toStdString();
        EXPECT_EQ(server.requests().size(), requests);
        EXPECT_EQ(contentOf(resumed), contentOf(whole));
    }

    // A file written with other options, or by a run that finished, is not continued.
    const QString csv = folder.filePath("killed.csv");
    // One killed file serves all the refusals below. Were one of these runs accepted, it would
    // finish the file, and the later ones would be refused for that reason instead of the expected
    // one.
    killAfterLines({"-q", "-k", keysFile, "-o", csv, urlsFile}, csv, 3);
    const QString otherKeys = writeFile("other-keys.txt", "word\n");
    const QString plain = folder.filePath("plain.csv");
    ASSERT_EQ(run({"-q", "-k", keysFile, "-o", plain, urlsFile}).exitCode, 0);
    // Each entry changes one thing against the run that was killed: the format, keys, page limit,
    // shard, word forms, visible text, scripts or operators. The last three are refused for other
    // reasons: a file already finished, no output file to continue, and a format that cannot be
    // resumed.
    const struct {
        QStringList arguments;
        const char* message;
    } refusals[] = {
        {{"--resume", "-f", "jsonl", "-k", keysFile, "-o", csv, urlsFile}, "другими параметрами"},
        {{"--resume", "-k", otherKeys, "-o", csv, urlsFile}, "другими параметрами"},
        {{"--resume", "-l", "2", "-k", keysFile, "-o", csv, urlsFile}, "другими параметрами"},
        {{"--resume", "--shard", "1/2", "-k", keysFile, "-o", csv, urlsFile},
         "другими параметрами"},
        {{"--resume", "--word-forms", "-k", keysFile, "-o", csv, urlsFile}, "другими параметрами"},
        {{"--resume", "--visible-text", "-k", keysFile, "-o", csv, urlsFile},
         "другими параметрами"},
        {{"--resume", "--javascript", "auto", "-k", keysFile, "-o", csv, urlsFile},
         "другими параметрами"},
        {{"--resume", "--operators", "-k", keysFile, "-o", csv, urlsFile}, "другими параметрами"},
        {{"--resume", "-k", keysFile, "-o", plain, urlsFile}, "завершён полностью"},
        {{"--resume", "-k", keysFile, urlsFile}, "задайте -o FILE"},
        {{"--resume", "-f", "hits", "-k", keysFile, "-o", csv, urlsFile}, "формат"},
    };
    for (const auto& refusal : refusals) {
        const CliRun refused = run(refusal.arguments);
        EXPECT_EQ(refused.exitCode, 2) << refusal.arguments.join(' ').toStdString();
        EXPECT_TRUE(QString::fromUtf8(refused.err).contains(QString::fromUtf8(refusal.message)))
            << refused.err.toStdString();
    }
    // Word forms are an option like the others: a file written with them is not continued
    // without them.
    const QString withForms = folder.filePath("forms.csv");
    // The opposite direction of the entry above: there the option is added on resuming, here it is
    // left out.
    killAfterLines({"-q", "--word-forms", "-k", keysFile, "-o", withForms, urlsFile}, withForms, 3);
    const CliRun withoutForms = run({"--resume", "-k", keysFile, "-o", withForms, urlsFile});
    EXPECT_EQ(withoutForms.exitCode, 2);
    EXPECT_TRUE(QString::fromUtf8(withoutForms.err).contains("другими параметрами"));
}

// The value reaches the test through GetParam() and is passed on as --parallel, so each test of
// the suite runs twice, with 1 and with 8.
INSTANTIATE_TEST_SUITE_P(OneOrSeveralSitesAtOnce, CliResumeTest, testing::Values(1, 8));

// Checks that a record is not held in a buffer: the first one must reach the reader while the
// answer for the second site is still held back by the server.
TEST_F(CliTest, EachRecordIsWrittenBeforeTheNextSiteIsRequested) {
    std::atomic<bool> firstRecordRead{false};
    std::atomic<bool> secondHeldUntilRead{false};
    LoopbackServer server([&](const RecordedRequest& request) {
        if (request.target == "/second") {
            QElapsedTimer clock;
            clock.start();
            while (!firstRecordRead && clock.elapsed() < 30000)
                QThread::msleep(10);
            // Tells the two ends of the wait apart: true if the test had read the first record,
            // false if the 30 seconds ran out. A program that printed only at its end would leave
            // it false.
            secondHeldUntilRead = firstRecordRead.load();
        }
        return ScriptedResponse::ok("<p>word</p>");
    });
    const QString urlsFile = writeFile(
        "urls.txt", (server.origin() + "/first\n" + server.origin() + "/second\n").toUtf8());
    const QString keysFile = writeFile("keys.txt", "word\n");
    QProcess process;
    startCli(process, {"-q", "-f", "jsonl", "-k", keysFile, urlsFile});
    QByteArray out;
    QElapsedTimer clock;
    clock.start();
    // Collects the output piece by piece until it has a complete line. Each wait is at most 100
    // ms, so the deadline is looked at even when nothing arrives.
    while (!out.contains('\n') && clock.elapsed() < 30000) {
        process.waitForReadyRead(100);
        out += process.readAllStandardOutput();
    }
    EXPECT_TRUE(
        out.contains("\"keys\":[\"word\"],\"line\":\"" + server.origin().toUtf8() + "/first\""));
    // Set only once the record has been read, as the server's handler waits for it. It has to come
    // before the wait for the program's end, which needs the second answer.
    firstRecordRead = true;
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_TRUE(secondHeldUntilRead);
    EXPECT_EQ(process.exitCode(), 0);
}

// How a run ends when something stops it after its first record: the same at any number of sites
// at once. Only the user's interrupt is a stop; an output that cannot take a record is a failure.
class CliEndingTest : public CliTest, public testing::WithParamInterface<int> {};

TEST_P(CliEndingTest, FailureOrInterruptAfterTheFirstRecordEndsTheSameAtAnyParallel) {
    enum class Ending { OutputClosed, FileTooLarge, Interrupt };
    for (const Ending ending : {Ending::OutputClosed, Ending::FileTooLarge, Ending::Interrupt}) {
        SCOPED_TRACE(int(ending));
        // The two flags put the ending at a known point. The first tells that the second site has
        // been asked, the second lets its answer go, so whatever stops the run happens while a
        // request is in progress.
        std::atomic<bool> secondArrived{false};
        std::atomic<bool> release{false};
        LoopbackServer server([&](const RecordedRequest& request) {
            if (request.target == "/second") {
                secondArrived = true;
                while (!release)
                    QThread::msleep(10);
            }
            return ScriptedResponse::ok("<p>word</p>");
        });
        // The first record is longer than the side file an output file has beside it, so that
        // the file size limit below lets both through and stops the second record part of the
        // way.
        const QStringList urls = {server.origin() + "/first?" + QString(300, u'x'),
                                  server.origin() + "/second", server.origin() + "/third"};
        const QString urlsFile = writeFile("urls.txt", urls.join('\n').toUtf8());
        const QString keysFile = writeFile("keys.txt", "word\n");
        // The header and the first record, the only output that each of the endings may leave. Its
        // size also sets the file size limit and tells the pipe reader when to stop.
        const QByteArray firstRecords = "URL из списка,URL загруженный,Найденные ключи,Ошибка\r\n" +
                                        urls[0].toUtf8() + ',' + urls[0].toUtf8() + ",word,\r\n";
        const QString outFile = folder.filePath("out.csv");
        QFile::remove(outFile);

        QStringList arguments = {"--parallel", QString::number(GetParam()), "-k", keysFile};
        int pipeEnds[2] = {-1, -1};
        QProcess process;
        const QString history = folder.filePath("ending.sqlite");
        if (ending == Ending::OutputClosed) {
            // Standard output is a pipe that the test reads and closes after the first record.
            arguments << "--history" << history;
            // With O_CLOEXEC the child loses its copies of both pipe ends when the program starts;
            // only the duplicate made as standard output stays open, since dup2 does not pass the
            // flag on. If the child kept a read end, its writes would not fail after the test
            // closed its own.
            ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC), 0);
            process.setChildProcessModifier([&] { ::dup2(pipeEnds[1], STDOUT_FILENO); });
        } else if (ending == Ending::FileTooLarge) {
            arguments << "-o" << outFile;
            // Ten bytes more than the header and first record need: the second record begins to
            // fit and breaks off, so the program has to take the partial record back out for the
            // file to end with a whole one.
            const rlim_t limit = rlim_t(firstRecords.size() + 10);
            // This runs in the child before the program is started, and both settings carry over
            // to it. With SIGXFSZ ignored, a write past the limit fails with an error that the
            // program can report, where the default action would end it on the spot.
            process.setChildProcessModifier([limit] {
                ::signal(SIGXFSZ, SIG_IGN);
                const rlimit size{limit, limit};
                ::setrlimit(RLIMIT_FSIZE, &size);
            });
        }
        startCli(process, arguments << urlsFile);
        QByteArray piped;
        if (ending == Ending::OutputClosed) {
            ::close(pipeEnds[1]);
            char buffer[4096];
            // A pipe may deliver the text in pieces, so the loop reads until the expected size is
            // there. Zero means that the writer has closed its end, a negative value an error;
            // both end the loop and leave the comparison below to fail.
            while (piped.size() < firstRecords.size()) {
                const ssize_t n = ::read(pipeEnds[0], buffer, sizeof buffer);
                if (n <= 0)
                    break;
                piped.append(buffer, n);
            }
            ::close(pipeEnds[0]);
        }
        QElapsedTimer clock;
        clock.start();
        // Without this wait the interrupt could arrive before the second request, and the count of
        // two requests checked below would not be certain.
        while (!secondArrived && clock.elapsed() < 30000)
            QThread::msleep(10);
        ASSERT_TRUE(secondArrived);
        if (ending == Ending::Interrupt) {
            ::kill(pid_t(process.processId()), SIGINT);
            // Gives the program time to take in the signal before the second answer is released;
            // otherwise the answer could come first and its record be written as in a normal run.
            QThread::msleep(300);
        }
        release = true; // the request in progress completes within the grace
        ASSERT_TRUE(process.waitForFinished(30000));
        const QStringList log =
            withoutTimeStamps(QString::fromUtf8(process.readAllStandardError()).split('\n'));
        // Holds for all three endings: the message that the collecting is complete must be absent,
        // while the closing message of the run is logged all the same.
        EXPECT_FALSE(log.contains("Сбор данных завершен"));
        EXPECT_TRUE(log.contains("Работа завершена"));
        switch (ending) {
        case Ending::OutputClosed: {
            // Quietly, as other tools end when their reader has gone; the run kept as stopped.
            EXPECT_EQ(process.exitCode(), 141);
            EXPECT_EQ(piped, firstRecords);
            EXPECT_TRUE(log.filter(QRegularExpression("^sitekeys-cli: .+")).isEmpty())
                << log.join('\n').toStdString();
            const CliRun listed = run({"history", "-f", "jsonl", "--history", history});
            EXPECT_TRUE(listed.out.contains("\"outcome\":\"stopped\"")) << listed.out.toStdString();
            QFile::remove(history);
            break;
        }
        case Ending::FileTooLarge: {
            // Exit code 1 marks a failure, unlike the interrupt, which counts as a stop. The log
            // has to name the file and the reason.
            EXPECT_EQ(process.exitCode(), 1);
            QFile written(outFile);
            ASSERT_TRUE(written.open(QIODevice::ReadOnly));
            EXPECT_EQ(written.readAll(), firstRecords) << "whole records only";
            EXPECT_FALSE(
                log.filter("sitekeys-cli: файл больше, чем разрешено: " + outFile).isEmpty())
                << log.join('\n').toStdString();
            // A failed run's file is not complete: it can be resumed.
            EXPECT_TRUE(QFile::exists(outFile + ".resume"));
            break;
        }
        case Ending::Interrupt:
            // 130 is 128 + 2, the usual status after SIGINT. The second site's answer does come in
            // after the interrupt, yet the output must end with the first record.
            EXPECT_EQ(process.exitCode(), 130);
            EXPECT_EQ(process.readAllStandardOutput(), firstRecords);
            // One host, one visit at a time, also with several sites at once: the third line was
            // never requested.
            EXPECT_EQ(server.requests().size(), 2u);
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(OneOrSeveralSitesAtOnce, CliEndingTest, testing::Values(1, 8));

// Keyword lines with operators, at one site and at several at once: a phrase with a minus word
// holds on a site's second page only; a line of minus terms only is not found on the site that
// has its word on a further page and is found on the one that has it nowhere; an unreadable line
// is named in the log. The words around are in the jsonl and hits records.
class CliOperatorsTest : public CliTest, public testing::WithParamInterface<int> {};

TEST_P(CliOperatorsTest, LinesHoldOnPagesAndMinusOnlyLinesOnSites) {
    // Site /a/ has the plain word on its first page, the phrase on the second and the minus word
    // on the third. Site /b/ has the phrase and GPL on one page, and its further page gets the
    // last answer, which has none of the words.
    LoopbackServer site([](const RecordedRequest& request) {
        if (request.target == "/a/")
            return ScriptedResponse::ok("<p>Код проекта</p><a href=\"/a/src.html\">src</a>"
                                        "<a href=\"/a/ads.html\">ads</a>",
                                        "text/html; charset=utf-8");
        if (request.target == "/a/src.html")
            return ScriptedResponse::ok("<p>Весь исходный код открыт</p>",
                                        "text/html; charset=utf-8");
        if (request.target == "/a/ads.html")
            return ScriptedResponse::ok("<p>Реклама</p>", "text/html; charset=utf-8");
        if (request.target == "/b/")
            return ScriptedResponse::ok("<p>исходный код под GPL</p><a href=\"/b/x.html\">x</a>",
                                        "text/html; charset=utf-8");
        return ScriptedResponse::ok("<p>ничего</p>", "text/html; charset=utf-8");
    });
    // Four lines of different kinds: a phrase with a minus word, a minus term alone, a regular
    // expression whose parenthesis is not closed, and a plain word. The third must be named in the
    // log without failing the run.
    const QString keys = writeFile("keys.txt", "\"исходный код\" -gpl\n-реклама\n/(цена/\nкод\n");
    const QString urls =
        writeFile("urls.txt", (site.origin() + "/a/\n" + site.origin() + "/b/\n").toUtf8());
    // Three pages are just what site /a/ needs: with a smaller limit its page with the minus word
    // might not be read, and the minus-only line would then hold there too.
    const QStringList common = {
        "--operators", "--no-history", "-l", "3", "--parallel", QString::number(GetParam()), "-k",
        keys};
    const CliRun jsonl = run(common + QStringList{"-f", "jsonl", urls});
    ASSERT_EQ(jsonl.exitCode, 0) << jsonl.err.toStdString();
    EXPECT_TRUE(QString::fromUtf8(jsonl.err).contains(
        "Ключ не разобран: /(цена/ — регулярное выражение: missing closing parenthesis"))
        << jsonl.err.toStdString();
    const QList<QByteArray> lines = jsonl.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    const QJsonObject a = QJsonDocument::fromJson(lines[0]).object();
    const QJsonObject b = QJsonDocument::fromJson(lines[1]).object();
    // The keys stand in the order in which they were found, not in that of the keyword file. The
    // plain word is on the first page of /a/ and the phrase on a later one; for /b/ the minus-only
    // line follows the word, as it can be decided only when all pages are read.
    EXPECT_EQ(a["keys"].toArray(), (QJsonArray{"код", "\"исходный код\" -gpl"}));
    EXPECT_EQ(b["keys"].toArray(), (QJsonArray{"код", "-реклама"}));
    // The second hit, as the plain word on the first page comes before it. The double brackets
    // mark the found words within the text around them.
    const QJsonObject phrase = a["hits"].toArray()[1].toObject();
    EXPECT_EQ(phrase["page"].toString(), site.origin() + "/a/src.html");
    EXPECT_TRUE(phrase["context"].toString().contains("[[исходный код]]"))
        << phrase["context"].toString().toStdString();
    QStringList minusPages;
    // A minus-only line holds because a word is absent, so it has no words to show: it gives one
    // hit for each page read, with an empty context.
    for (const QJsonValue hit : b["hits"].toArray())
        if (hit.toObject()["key"] == "-реклама") {
            minusPages << hit.toObject()["page"].toString();
            EXPECT_EQ(hit.toObject()["context"].toString(), "");
        }
    EXPECT_EQ(minusPages, (QStringList{site.origin() + "/b/", site.origin() + "/b/x.html"}));

    const CliRun hits = run(common + QStringList{"-q", "-f", "hits", urls});
    ASSERT_EQ(hits.exitCode, 0);
    EXPECT_TRUE(QString::fromUtf8(hits.out).contains("[[исходный код]]")) << hits.out.toStdString();
    // The further page of /b/ has no key on it, so its address gets into the hits only through the
    // minus-only line.
    EXPECT_TRUE(hits.out.contains((site.origin() + "/b/x.html").toUtf8()));
}

INSTANTIATE_TEST_SUITE_P(OneOrSeveralSitesAtOnce, CliOperatorsTest, testing::Values(1, 8));

// -f xlsx writes a workbook once the run has ended, with a failed line among its results, at one
// site and at several at once; it needs a file and cannot be resumed.
class CliXlsxTest : public CliTest, public testing::WithParamInterface<int> {};

TEST_P(CliXlsxTest, AWorkbookWithItsThreeSheets) {
    Farm farm;
    const QString urlsFile = writeFile("urls.txt", farm.urls().join('\n').toUtf8());
    const QString keysFile = writeFile("keys.txt", "alpha\nGamma\n");
    const QString book = folder.filePath("out.xlsx");
    const CliRun cli = run({"-q", "--no-history", "--parallel", QString::number(GetParam()), "-f",
                            "xlsx", "-o", book, "-k", keysFile, urlsFile});
    ASSERT_EQ(cli.exitCode, 0) << cli.err.toStdString();
    const QJsonObject workbook = readWorkbook(book);
    EXPECT_EQ(workbook["sheets"].toArray(), (QJsonArray{"Результаты", "Где найдены", "Запуск"}));
    const QJsonArray results = workbook["cells"]["Результаты"].toArray();
    // The header and one row for each of the seven URL lines, blank ones included. Row n of the
    // sheet is therefore line n - 1 of the list, counted from zero.
    ASSERT_EQ(results.size(), 1 + farm.urls().size());
    EXPECT_EQ(results[0].toArray(), (QJsonArray{"№", "URL из списка", "URL загруженный", "Итог",
                                                "Найденные ключи", "Ключей", "Страниц", "Ошибка"}));
    const QJsonArray first = results[1].toArray();
    EXPECT_EQ(first[3], "ключи найдены");
    // The keys are joined by a comma and a blank here, unlike in the csv. The two numbers after
    // them are the keys found and the pages read, compared as text because the workbook helper
    // gives them so.
    EXPECT_EQ(first[4], "alpha, gamma");
    EXPECT_EQ(first[5], "2");
    EXPECT_EQ(first[6], "2");
    const QJsonArray gone = results[4].toArray(); // the fourth URL line: a 404
    EXPECT_EQ(gone[3], "ошибка");
    EXPECT_EQ(gone[7], "HTTP 404 Not Found");
    // Freezing at A2 keeps the row above it, the header, in view while scrolling.
    EXPECT_EQ(workbook["frozen"]["Результаты"], "A2");
    EXPECT_FALSE(workbook["filters"]["Результаты"].toString().isEmpty());
    const QJsonArray hits = workbook["cells"]["Где найдены"].toArray();
    ASSERT_GE(hits.size(), 3);
    EXPECT_EQ(hits[1].toArray()[1], "alpha");
    // The words stand next to each other, so the context in the workbook has no brackets around
    // the key as the hits format has.
    EXPECT_TRUE(hits[1].toArray()[3].toString().contains("alpha and beta"))
        << hits[1].toArray()[3].toString().toStdString();
    const QJsonArray about = workbook["cells"]["Запуск"].toArray();
    ASSERT_GE(about.size(), 6);
    EXPECT_EQ(about[2].toArray()[1], "завершён");
    EXPECT_EQ(about[4].toArray()[1], "alpha");

    // Both are wrong usage and give 2: the first has no file to write the workbook to, the second
    // asks to continue a format that is written only at the end of a run.
    EXPECT_EQ(run({"-f", "xlsx", "-k", keysFile, urlsFile}).exitCode, 2);
    EXPECT_EQ(run({"--resume", "-f", "xlsx", "-o", book, "-k", keysFile, urlsFile}).exitCode, 2);
}

INSTANTIATE_TEST_SUITE_P(OneOrSeveralSitesAtOnce, CliXlsxTest, testing::Values(1, 8));

TEST_F(CliTest, ExitCodesAndMessages) {
    Farm farm;
    const QString urls = writeFile("urls.txt", (farm.server.origin() + "/none\n").toUtf8());
    const QString keys = writeFile("keys.txt", "alpha\n");
    const QString blank = writeFile("blank.txt", " \r\n\t\n\n");
    const QString missing = folder.filePath("missing.txt");
    // The expected text is the start of standard error, and an empty one means that nothing at all
    // may be printed there. Code 1 stands for files that cannot be read or created, 2 for wrong
    // options and empty lists. A run that finds no key still ends with 0, and with both lists
    // blank the URL list is reported first.
    const struct {
        QStringList arguments;
        int exitCode;
        QString errStart;
    } cases[] = {
        {{"-q", "-k", keys, urls}, 0, ""},
        {{"-k", missing, urls}, 1, "sitekeys-cli: не удалось прочитать файл " + missing + ": "},
        {{"-k", keys, missing}, 1, "sitekeys-cli: не удалось прочитать файл " + missing + ": "},
        {{"-k", keys, "-o", folder.filePath("no/such/dir/out.csv"), urls},
         1,
         "sitekeys-cli: не удалось создать файл " + folder.filePath("no/such/dir/out.csv")},
        {{"--bogus", "-k", keys, urls}, 2, "sitekeys-cli: неизвестный параметр: bogus\n"},
        {{urls}, 2, "sitekeys-cli: не задан файл ключевых слов (-k FILE)\n"},
        {{"-k", keys}, 2, "sitekeys-cli: не задан файл со списком URL\n"},
        {{"-k", keys, "-l", "0", urls}, 2, "sitekeys-cli: число страниц должно быть от 1 до 9999"},
        {{"-k", keys, "-l", "10000", urls}, 2, "sitekeys-cli: число страниц"},
        {{"-k", keys, "-l", "five", urls}, 2, "sitekeys-cli: число страниц"},
        {{"-k", keys, "-f", "xml", urls}, 2, "sitekeys-cli: неизвестный формат: xml\n"},
        {{"-k", keys, blank}, 2, "Внесите ссылки в список URL!\n"},
        {{"-k", blank, urls}, 2, "Внесите ключевые слова в список!\n"},
        {{"-k", blank, blank}, 2, "Внесите ссылки в список URL!\n"},
    };
    for (const auto& c : cases) {
        const CliRun cli = run(c.arguments);
        EXPECT_EQ(cli.exitCode, c.exitCode) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(c.errStart.isEmpty() ? cli.err.isEmpty()
                                         : QString::fromUtf8(cli.err).startsWith(c.errStart))
            << c.arguments.join(' ').toStdString() << ": " << cli.err.toStdString();
        // Wrong usage must leave standard output empty, not even a header line, so that a script
        // reading the records gets nothing to mistake for a result.
        if (c.exitCode == 2) {
            EXPECT_TRUE(cli.out.isEmpty());
        }
    }
    const CliRun help = run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith("Использование: sitekeys-cli"));
    const CliRun version = run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_TRUE(version.out.startsWith("sitekeys-cli 1."));
}

TEST_F(CliTest, BinaryAndBrokenInputIsReadAsTheWindowWould) {
    Farm farm;
    const QString keys = writeFile("keys.txt", "alpha\n");
    // The length is given because the text starts with a zero byte, at which a plain C string
    // would end. It is 4 bytes, the 7 letters of "garbage" and a carriage return, 12 in all. That
    // lone carriage return has to end the line, or the good URL would be part of the garbage.
    const QByteArray urls = QByteArray("\0\xFF\xFE\x01garbage\r", 12) +
                            (farm.server.origin() + "/keys").toUtf8() + "\r";
    const CliRun cli = run({"-q", "-k", keys, "-f", "jsonl", "-"}, urls);
    EXPECT_EQ(cli.exitCode, 0) << cli.err.toStdString();
    const QList<QByteArray> records = cli.out.split('\n');
    ASSERT_EQ(records.size(), 3); // two records and what follows the last line end
    EXPECT_TRUE(records[1].contains("\"keys\":[\"alpha\"]"));
}

// The progress line needs a terminal: on a pseudo-terminal it is drawn, on a pipe it is not.
TEST_F(CliTest, ProgressLineOnlyOnATerminal) {
    Farm farm;
    const QString urls = writeFile("urls.txt", (farm.server.origin() + "/none\n").toUtf8());
    const QString keys = writeFile("keys.txt", "alpha\n");
    // Only standard error is put on the pseudo-terminal, as that is where the progress line goes.
    const auto [exitCode, terminal] =
        runOnTerminal(QStringLiteral(SITEKEYS_CLI), {"-q", "-k", keys, urls}, STDERR_FILENO);
    EXPECT_EQ(exitCode, 0);
    // The carriage return goes back to the start of the line and the escape sequence clears it to
    // its end, so each state of the progress overwrites the last. The same sequence is what the
    // piped run below must not contain.
    EXPECT_TRUE(terminal.contains("\r\x1b[K1/1 строк, сайт: " + farm.server.origin().toUtf8()))
        << terminal.toStdString();
    EXPECT_FALSE(terminal.contains("Загружаем сайт")); // quiet: the progress line only

    const CliRun piped = run({"-k", keys, urls});
    EXPECT_FALSE(piped.err.contains("\x1b[K"));
    EXPECT_TRUE(piped.err.contains("Загружаем сайт"));
}

// An https site's further pages are asked for over https, as its links resolve against the page
// it came from: a TLS server answers nothing else.
TEST_F(CliTest, AnHttpsSitesFurtherPagesAreFetchedOverHttps) {
    // Declared before the server, which is given a pointer to it: locals are destroyed in reverse
    // order, so the certificates outlive the server.
    const TestTls certificates;
    LoopbackServer secure(
        [](const RecordedRequest& request) {
            if (request.target == "/")
                return ScriptedResponse::ok("<p>home</p><a href=\"a.html\">a</a><a "
                                            "href=\"/b.html\">b</a><a href=\"/\">home</a>");
            return ScriptedResponse::ok("<p>found " + request.target + "</p>");
        },
        LoopbackServer::Options{.tls = &certificates});
    const QString keys = writeFile("keys.txt", "found\n");
    const CliRun cli =
        run({"-q", "--insecure", "--no-history", "-l", "5", "-f", "jsonl", "-k", keys, "-"},
            (secure.origin() + "/").toUtf8());
    EXPECT_EQ(cli.exitCode, 0) << cli.err.toStdString();
    QList<QByteArray> targets; // each once, in the order first asked for
    // Repeated requests for a target are allowed; what counts is which targets were asked for and
    // in what order they first came. The link without a slash and the one with it must both lead
    // to the secure server.
    for (const RecordedRequest& request : secure.requests())
        if (!targets.contains(request.target))
            targets << request.target;
    EXPECT_EQ(targets, (QList<QByteArray>{"/", "/a.html", "/b.html"})) << cli.err.toStdString();
    const QJsonObject record = QJsonDocument::fromJson(cli.out.trimmed()).object();
    const QJsonArray hits = record["hits"].toArray();
    // The start page does not have the word, so the two hits are those of its two further pages,
    // and the address of the first shows the https origin in the record.
    ASSERT_EQ(hits.size(), 2);
    EXPECT_EQ(hits[0].toObject()["page"].toString(), secure.origin() + "/a.html");
}

// A site's pages come over one connection, also when every further page answers with a
// redirect first: a redirect's short body is read, so that its connection stays open. A long one
// still ends the hop's reading (and its connection) at once.
TEST_F(CliTest, ASitesPagesComeOverOneConnectionThroughItsRedirects) {
    const TestTls certificates;
    LoopbackServer secure(
        [](const RecordedRequest& request) {
            if (request.target == "/")
                return ScriptedResponse::ok("<p>home</p><a href=\"a.html\">a</a><a "
                                            "href=\"b.html\">b</a><a href=\"long.html\">c</a>");
            if (request.target.startsWith("/moved/"))
                return ScriptedResponse::ok("<p>found</p>");
            // All targets but the start page and those under /moved/ answer with a redirect. Its
            // body is 180 bytes, or 200000 for /long.html, far more than is worth reading to keep
            // a connection.
            const QByteArray body(request.target == "/long.html" ? 200000 : 180, 'x');
            ScriptedResponse moved;
            moved.bytes = "HTTP/1.1 301 Moved Permanently\r\nLocation: /moved" + request.target +
                          "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" +
                          body;
            return moved;
        },
        LoopbackServer::Options{.tls = &certificates});
    const QString keys = writeFile("keys.txt", "found\n");
    const CliRun cli = run({"-q", "--insecure", "--no-history", "-l", "4", "-k", keys, "-"},
                           (secure.origin() + "/").toUtf8());
    EXPECT_EQ(cli.exitCode, 0) << cli.err.toStdString();
    QStringList seen;
    // Each request is noted as target@connection in the order of arrival, so one comparison covers
    // both the sequence and which connection was used.
    for (const RecordedRequest& request : secure.requests())
        seen << QString::fromLatin1(request.target) + "@" + QString::number(request.connection);
    // The short redirects of a.html and b.html are read to their end, so what follows them stays
    // on connection 1. The long body is not read through, its connection is given up, and the page
    // it leads to comes over connection 2.
    EXPECT_EQ(seen, (QStringList{"/@1", "/a.html@1", "/moved/a.html@1", "/b.html@1",
                                 "/moved/b.html@1", "/long.html@1", "/moved/long.html@2"}));
}

// SIGTERM while the input is still being read ends the program as a stopped run (130); SIGHUP
// stops a run as SIGTERM does, keeping what was finished.
TEST_F(CliTest, SignalsDuringTheInputAndSighupStopTheRun) {
    const QString keys = writeFile("keys.txt", "word\n");
    QProcess reading;
    startCli(reading, {"-q", "--no-history", "-k", keys, "-"});
    reading.write("http://127.0.0.1:1/\n"); // and the input stays open
    QThread::msleep(300);
    ::kill(pid_t(reading.processId()), SIGTERM);
    ASSERT_TRUE(reading.waitForFinished(30000));
    // A normal exit means that the program ended by itself with code 130. Had the signal's default
    // action ended it, QProcess would report a crash exit instead.
    EXPECT_EQ(reading.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(reading.exitCode(), 130);

    std::atomic<int> asked{0};
    LoopbackServer slow([&](const RecordedRequest&) {
        ++asked;
        ScriptedResponse response = ScriptedResponse::ok("<p>word</p>");
        // Each answer takes 300 ms, so the signal, sent as soon as the first request is seen,
        // arrives while that site is still being visited.
        response.delayMs = 300;
        return response;
    });
    const QString urls = writeFile(
        "urls.txt",
        (slow.origin() + "/1\n" + slow.origin() + "/2\n" + slow.origin() + "/3\n").toUtf8());
    QProcess running;
    startCli(running, {"-q", "--no-history", "-k", keys, urls});
    QElapsedTimer clock;
    clock.start();
    while (asked.load() == 0 && clock.elapsed() < 30000)
        QThread::msleep(10);
    ::kill(pid_t(running.processId()), SIGHUP);
    ASSERT_TRUE(running.waitForFinished(30000));
    EXPECT_EQ(running.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(running.exitCode(), 130);
    // At least the header line has to be there: a stop by SIGHUP must not lose what was already
    // written.
    EXPECT_TRUE(running.readAllStandardOutput().startsWith("URL из списка"));
    // Three sites are in the list, so a count below three shows that the run did not simply go on
    // to its end.
    EXPECT_LT(asked.load(), 3);
}

} // namespace
