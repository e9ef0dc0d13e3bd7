#include "support/LoopbackServer.h"
#include "text/CodePage.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace {

// Pages a browser fills: the keys and the links exist only once their scripts have run.
QByteArray pageAt(const QByteArray& target) {
    const QByteArray path = target.split('?').first();
    const QByteArray head = "<!doctype html><html><head><meta charset=\"utf-8\">";
    if (path == "/shell")
        return head +
               "<script>addEventListener('DOMContentLoaded', () => {"
               "document.getElementById('root').innerHTML = '<p>' + ['шуга', 'ринг'].join('') +"
               " '</p><a href=\"/later\">дальше</a>';});</script></head>"
               "<body><div id=\"root\"></div><noscript>Включите JavaScript</noscript></body>"
               "</html>";
    if (path == "/later")
        return head + "<script>setTimeout(() => { document.body.innerHTML = '<p>' + "
                      "['эпил', 'яция'].join('') + '</p>'; }, 300);</script></head><body></body>"
                      "</html>";
    // A shell in Windows-1251, as it declares: the browser decodes it, its script writes capitals.
    if (path == "/cp1251")
        return windows1251().encode(
            u"<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
            u"charset=windows-1251\"><script>addEventListener('DOMContentLoaded', () => { "
            u"document.body.innerHTML = '<p>ЭПИЛЯЦИЯ ВОСКОМ — ёлки</p>'; });</script></head>"
            u"<body></body></html>");
    // Filled from a request its script makes, answered late.
    if (path == "/fetching")
        return head + "<script>fetch('/data').then(r => r.text()).then(t => "
                      "document.body.innerHTML = t);</script></head><body></body></html>";
    if (path == "/data")
        return "<p>воск</p>";
    // Asks the visitor, then sends the browser elsewhere.
    if (path == "/away")
        return head +
               "<script>alert('Уходим'); setTimeout(() => { location.href = '/shell'; }, 50);"
               "</script></head><body><p>Переходим</p></body></html>";
    if (path == "/endless")
        return head + "</head><body><p>кол</p><script>document.body.append(['вос', 'к'].join(''));"
                      "while (true) {}</script></body></html>";
    // Loaded, then stuck in a timer's endless loop.
    if (path == "/stuck")
        return head + "</head><body><p>кол</p><script>document.body.append(['вос', 'к'].join(''));"
                      "setTimeout(() => { while (true) {} }, 10);</script></body></html>";
    // Filled by a timer a second and a half after its load.
    if (path == "/late")
        return head + "<script>setTimeout(() => { document.body.innerHTML = '<p>' + "
                      "['во', 'ск'].join('') + '</p>'; }, 1500);</script></head><body></body>"
                      "</html>";
    // A shell in UTF-8 that declares no charset anywhere (its Content-Type neither): its script
    // writes Cyrillic keys.
    if (path == "/undeclared")
        return QString("<html><head><script>addEventListener('DOMContentLoaded', () => { "
                       "document.getElementById('app').textContent = ['шуга', 'ринг'].join('') + "
                       "' и эпиляция'; });</script></head><body><div id=\"app\"></div></body>"
                       "</html>")
            .toUtf8();
    // Its script writes lone halves of surrogate pairs on both sides of the key.
    if (path == "/halves")
        return head + "</head><body><script>document.body.innerText = "
                      "String.fromCharCode(0xDEDE).repeat(300) + ['во', 'ск'].join('') + "
                      "String.fromCharCode(0xD83D).repeat(300);</script></body></html>";
    // Built on the server: its text is in the HTML, its script only counts visits.
    QByteArray text;
    for (int i = 0; i < 20; ++i)
        text += "<p>Салон красоты: шугаринг, эпиляция воском и уход за кожей лица.</p>";
    return head + "<script>var visits = 1;</script></head><body>" + text + "</body></html>";
}

class RenderTest : public testing::Test {
protected:
    struct Run {
        int exitCode = -1;
        QByteArray out;
        QByteArray err;
        qint64 ms = 0;
    };

    // The command line over the URL lines, its temporary files (the browser's profile among
    // them) in a folder of the test's own.
    Run run(const QStringList& urls, const QStringList& options, const QString& path = {}) {
        QFile keys(folder.filePath("keys.txt"));
        EXPECT_TRUE(keys.open(QIODevice::WriteOnly));
        keys.write("шугаринг\nэпиляция\nвоск\n");
        keys.close();
        QProcess cli;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TMPDIR", temporary.path());
        if (!path.isNull())
            environment.insert("PATH", path);
        cli.setProcessEnvironment(environment);
        QStringList arguments{"--no-history", "-f", "jsonl", "-k", keys.fileName()};
        cli.start(QStringLiteral(SITEKEYS_CLI), arguments + options + QStringList{"-"});
        cli.write(urls.join('\n').toUtf8());
        cli.closeWriteChannel();
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(cli.waitForFinished(120000));
        return {cli.exitCode(), cli.readAllStandardOutput(), cli.readAllStandardError(),
                clock.elapsed()};
    }

    // The keys of each record, "|" between them, and "*" after a record that names rendered
    // pages.
    static QStringList keysOf(const QByteArray& out) {
        QStringList records;
        for (const QByteArray& line : out.trimmed().split('\n')) {
            const QJsonObject record = QJsonDocument::fromJson(line).object();
            QStringList keys;
            for (const QJsonValue key : record["keys"].toArray())
                keys << key.toString();
            records << keys.join('|') + (record.contains("rendered") ? "*" : "");
        }
        return records;
    }

    // The command line started over the URL lines with the key "воск", its temporary files in the
    // test's folder; it reads the lines from a file.
    void start(QProcess& cli, const QString& urlLines, const QStringList& options) {
        QFile keys(folder.filePath("keys.txt"));
        ASSERT_TRUE(keys.open(QIODevice::WriteOnly));
        keys.write("воск\n");
        keys.close();
        QFile urls(folder.filePath("urls.txt"));
        ASSERT_TRUE(urls.open(QIODevice::WriteOnly));
        urls.write(urlLines.toUtf8());
        urls.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TMPDIR", temporary.path());
        cli.setProcessEnvironment(environment);
        cli.start(QStringLiteral(SITEKEYS_CLI), QStringList{"--no-history", "-k", keys.fileName()} +
                                                    options + QStringList{urls.fileName()});
    }

    // Whether every browser process has gone within a few seconds.
    bool browserGone() const {
        QElapsedTimer clock;
        clock.start();
        while (browserProcesses() > 0 && clock.elapsed() < 10000)
            QThread::msleep(50);
        return browserProcesses() == 0;
    }

    // Processes whose command line names the test's temporary folder: the browser and its
    // helpers.
    int browserProcesses() const {
        int count = 0;
        for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
            QFile cmdline("/proc/" + pid + "/cmdline");
            if (cmdline.open(QIODevice::ReadOnly) &&
                cmdline.readAll().contains(temporary.path().toUtf8()))
                ++count;
        }
        return count;
    }

    // The browser's own process (not its starting script nor one of its helpers), 0 while there
    // is none.
    pid_t browserPid() const {
        for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
            QFile cmdline("/proc/" + pid + "/cmdline");
            if (!cmdline.open(QIODevice::ReadOnly))
                continue;
            const QByteArray command = cmdline.readAll();
            if (command.contains(temporary.path().toUtf8()) &&
                command.contains("--remote-debugging-pipe") && !command.contains("--type=") &&
                QFile::symLinkTarget("/proc/" + pid + "/exe").contains("chromium"))
                return pid_t(pid.toInt());
        }
        return 0;
    }

    LoopbackServer server{[](const RecordedRequest& request) {
        // The Windows-1251 page names its charset in its meta tag alone.
        ScriptedResponse response = ScriptedResponse::ok(
            pageAt(request.target), request.target == "/cp1251" || request.target == "/undeclared"
                                        ? "text/html"
                                        : "text/html; charset=utf-8");
        if (request.target == "/data")
            response.delayMs = 300;
        return response;
    }};
    QTemporaryDir folder;
    QTemporaryDir temporary;
};

TEST_F(RenderTest, ScriptFilledPagesAreReadAsTheBrowserShowsThem) {
    const QStringList urls{server.origin() + "/shell", server.origin() + "/plain"};
    for (const char* parallel : {"1", "2"}) {
        const QStringList limit{"-l", "2", "--parallel", parallel};
        EXPECT_EQ(keysOf(run(urls, limit + QStringList{"--javascript", "never"}).out),
                  QStringList({"", "шугаринг|эпиляция|воск"}));
        const Run automatic = run(urls, limit + QStringList{"--javascript", "auto"});
        EXPECT_EQ(automatic.exitCode, 0) << automatic.err.toStdString();
        // The shell's key, and the key a timer adds to the page its script linked.
        EXPECT_EQ(keysOf(automatic.out),
                  QStringList({"шугаринг|эпиляция*", "шугаринг|эпиляция|воск"}));
        const QByteArray rendered = "Выполнены скрипты страницы: " + server.origin().toUtf8();
        EXPECT_TRUE(automatic.err.contains(rendered + "/shell\n"));
        EXPECT_FALSE(automatic.err.contains(rendered + "/plain\n"));
        EXPECT_EQ(keysOf(run(urls, limit + QStringList{"--javascript", "always"}).out),
                  QStringList({"шугаринг|эпиляция*", "шугаринг|эпиляция|воск*"}));
    }
    EXPECT_EQ(browserProcesses(), 0);
}

// The history gives back a rendered run's records whole, "rendered" among them, and so does a
// run imported from them.
TEST_F(RenderTest, TheHistoryKeepsWhichPagesWereRendered) {
    const QString history = folder.filePath("history.sqlite");
    QFile keys(folder.filePath("keys.txt"));
    ASSERT_TRUE(keys.open(QIODevice::WriteOnly));
    keys.write("шугаринг\n");
    keys.close();
    const QString out = folder.filePath("out.jsonl");
    const auto cli = [&](const QStringList& arguments, const QByteArray& input = {}) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("TMPDIR", temporary.path());
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(SITEKEYS_CLI), arguments);
        process.write(input);
        process.closeWriteChannel();
        EXPECT_TRUE(process.waitForFinished(120000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
        return process.readAllStandardOutput();
    };
    cli({"-q", "--history", history, "-f", "jsonl", "-l", "1", "--javascript", "always", "-k",
         keys.fileName(), "-o", out, "-"},
        (server.origin() + "/shell\n" + server.origin() + "/plain\n").toUtf8());
    QFile written(out);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray records = written.readAll();
    EXPECT_TRUE(records.contains("\"rendered\":[")) << records.toStdString();
    EXPECT_EQ(cli({"history", "show", "1", "--history", history}), records);
    EXPECT_EQ(cli({"history", "import", out, "--history", history}), "2\n");
    EXPECT_EQ(cli({"history", "show", "2", "--history", history}), records);
}

// Content a timer adds seconds after the load is there, in the page's own time rather than the
// wall clock's; a page that declares no charset is read by the browser as the run read it, in
// UTF-8, from the bytes fetched (the site is not asked for it again).
TEST_F(RenderTest, LateContentAndUndeclaredCharsetsAreReadAsAVisitorSeesThem) {
    for (const char* mode : {"auto", "always"}) {
        SCOPED_TRACE(mode);
        const std::size_t requestsBefore = server.requests().size();
        const Run late = run({server.origin() + "/late", server.origin() + "/undeclared"},
                             {"-l", "1", "--javascript", mode});
        EXPECT_EQ(late.exitCode, 0) << late.err.toStdString();
        EXPECT_EQ(keysOf(late.out), QStringList({"воск*", "шугаринг|эпиляция*"}))
            << late.err.toStdString();
        EXPECT_LT(late.ms, 10000) << "read once settled, not at the budget's end";
        EXPECT_EQ(server.requests().size(), requestsBefore + 2) << "each page asked for once";
    }
}

// The words around a key read from a rendered DOM that holds lone surrogates.
TEST_F(RenderTest, LoneSurrogatesInTheRenderedPageAreCharactersOfTheirOwn) {
    for (const char* parallel : {"1", "2"}) {
        const Run halves = run({server.origin() + "/halves", server.origin() + "/halves?2"},
                               {"-l", "1", "--javascript", "always", "--parallel", parallel});
        EXPECT_EQ(halves.exitCode, 0) << halves.err.toStdString();
        EXPECT_EQ(keysOf(halves.out), QStringList({"воск*", "воск*"})) << halves.err.toStdString();
    }
}

// The page is read once what it does after its load is done: a request answered late, a dialog
// and a move to another page.
TEST_F(RenderTest, PagesAreReadOnceSettled) {
    const Run settled = run({server.origin() + "/fetching", server.origin() + "/away"},
                            {"-l", "1", "--javascript", "always"});
    EXPECT_EQ(settled.exitCode, 0) << settled.err.toStdString();
    EXPECT_EQ(keysOf(settled.out), QStringList({"воск*", "шугаринг*"}))
        << settled.err.toStdString();
    EXPECT_LT(settled.ms, 10000); // not at a budget's end
}

// A site that fails between rendered ones is reported as always, and the run goes on; a page in
// Windows-1251 is read as the browser decodes it.
TEST_F(RenderTest, AFailingSiteAmongRenderedOnesIsReportedAndTheRunGoesOn) {
    const QStringList urls{server.origin() + "/shell", "http://127.0.0.1:1/",
                           server.origin() + "/cp1251"};
    for (const char* parallel : {"1", "3"}) {
        const Run mixed = run(urls, {"-l", "1", "--javascript", "auto", "--parallel", parallel});
        EXPECT_EQ(keysOf(mixed.out), QStringList({"шугаринг*", "", "эпиляция|воск*"}))
            << mixed.err.toStdString();
        const QList<QByteArray> records = mixed.out.trimmed().split('\n');
        ASSERT_EQ(records.size(), 3);
        EXPECT_TRUE(QJsonDocument::fromJson(records[1]).object().contains("error"));
        EXPECT_TRUE(browserGone());
    }
}

TEST_F(RenderTest, AScriptThatNeverEndsIsCutOffAtTheBudget) {
    const Run endless = run({server.origin() + "/endless", server.origin() + "/stuck"},
                            {"-l", "1", "--javascript", "always", "--parallel", "2"});
    EXPECT_EQ(endless.exitCode, 0) << endless.err.toStdString();
    EXPECT_EQ(keysOf(endless.out), QStringList({"воск*", "воск*"}));
    EXPECT_LT(endless.ms, 60000);
    for (const char* page : {"/endless", "/stuck"})
        EXPECT_TRUE(endless.err.contains(
            "Скрипты страницы не закончились за 10 с: " + server.origin().toUtf8() + page + "\n"))
            << endless.err.toStdString();
    EXPECT_FALSE(endless.err.contains("Выполнены скрипты страницы"));
    EXPECT_EQ(browserProcesses(), 0);
}

TEST_F(RenderTest, WithoutABrowserTheRunReadsTheFetchedPages) {
    const QStringList urls{server.origin() + "/shell", server.origin() + "/plain"};
    const Run missing = run(urls, {"-l", "1", "--javascript", "always"}, "/nonexistent");
    EXPECT_EQ(missing.exitCode, 0) << missing.err.toStdString();
    EXPECT_EQ(keysOf(missing.out), QStringList({"", "шугаринг|эпиляция|воск"}));
    EXPECT_EQ(missing.err.count("Браузер недоступен, страницы читаются без выполнения скриптов"), 1)
        << missing.err.toStdString();
}

// A browser killed while a page renders is started again once and the page rendered in it; killed
// again, it is given up and the run reads the fetched pages.
TEST_F(RenderTest, ABrowserThatDiesIsStartedAgainOnce) {
    for (const int kills : {1, 2}) {
        QProcess cli;
        start(cli, server.origin() + "/endless?1\n" + server.origin() + "/endless?2\n",
              {"-f", "jsonl", "-l", "1", "--javascript", "always"});
        pid_t killed = 0;
        for (int kill = 0; kill < kills; ++kill) {
            QElapsedTimer clock;
            clock.start();
            pid_t browser = 0;
            while ((browser = browserPid()) == 0 || browser == killed) {
                ASSERT_LT(clock.elapsed(), 30000);
                QThread::msleep(20);
            }
            QThread::msleep(500); // the page is rendering
            ::kill(browser, SIGKILL);
            killed = browser;
        }
        ASSERT_TRUE(cli.waitForFinished(120000));
        const QByteArray err = cli.readAllStandardError();
        EXPECT_EQ(cli.exitCode(), 0) << err.toStdString();
        const QByteArray lost = "Браузер недоступен, страницы читаются без выполнения скриптов";
        if (kills == 1) {
            EXPECT_EQ(keysOf(cli.readAllStandardOutput()), QStringList({"воск*", "воск*"}));
            EXPECT_FALSE(err.contains(lost)) << err.toStdString();
        } else {
            EXPECT_EQ(keysOf(cli.readAllStandardOutput()), QStringList({"", ""}));
            EXPECT_EQ(err.count(lost), 1) << err.toStdString();
        }
        EXPECT_TRUE(browserGone());
    }
}

// Killed or stopped while a page renders, the run leaves no browser behind.
TEST_F(RenderTest, NoBrowserOutlivesTheRun) {
    for (const int signal : {SIGTERM, SIGKILL}) {
        QProcess cli;
        start(cli, server.origin() + "/endless\n", {"--javascript", "always"});
        QElapsedTimer clock;
        clock.start();
        while (browserProcesses() == 0 && clock.elapsed() < 30000)
            QThread::msleep(50);
        ASSERT_GT(browserProcesses(), 0);
        QThread::msleep(500); // the page is rendering
        ::kill(pid_t(cli.processId()), signal);
        EXPECT_TRUE(cli.waitForFinished(30000));
        EXPECT_TRUE(browserGone()) << "after signal " << signal;
    }
}

} // namespace
