#include "cli/CliOptions.h"
#include "cli/ConsoleWindow.h"
#include "cli/HistoryCommands.h"
#include "cli/RecordWriter.h"
#include "cli/ResumableOutput.h"
#include "cli/StatusOutput.h"
#include "http/TSslHttpCli.h"
#include "report/InputLines.h"
#include "report/LogFile.h"
#include "report/RunOutputs.h"
#include "report/XlsxExport.h"
#include "run/ProgramSettings.h"
#include "scraper/TScraper.h"
#include "text/Failure.h"
#include "text/SystemInfo.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QSocketNotifier>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <optional>
#include <variant>

#include <unistd.h>

namespace {

constexpr int ExitFinished = 0;
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;
constexpr int ExitStopped = 130;
// As a shell reports a tool ended by SIGPIPE: the reader of standard output went away.
constexpr int ExitOutputClosed = 128 + SIGPIPE;

int stopPipe[2] = {-1, -1};
std::atomic<int> stopSignals{0};     // lock-free, so safe in a signal handler
std::atomic<bool> runStarted{false}; // before it, a stop has nothing to keep

// The first Ctrl+C, SIGTERM or SIGHUP (the terminal gone) asks the run to stop, as the window's
// "стоп" does; a second one ends the process at once.
void onStopSignal(int) {
    if (stopSignals.fetch_add(1) > 0 || !runStarted.load())
        _exit(ExitStopped);
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(stopPipe[1], &byte, 1);
}

void installStopSignals() {
    if (::pipe(stopPipe) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
}

void printTo(std::FILE* stream, const QString& text) {
    std::fputs(text.toUtf8().constData(), stream);
    std::fflush(stream);
}

int cannotStart(const QString& message) {
    printTo(stderr, QStringLiteral("sitekeys-cli: %1\n").arg(message));
    return ExitFailure;
}

std::optional<QStringList> readLinesOf(const QString& path, QString& problem,
                                       qint64 maxBytes = MaxListBytes) {
    try {
        return readInputFile(path, maxBytes);
    } catch (const Failure& failure) {
        problem = failure.message();
        return std::nullopt;
    }
}

ProgramSettings settingsFor(const CliOptions& options) {
    ProgramSettings settings = loadProgramSettings(filesFolder());
    if (options.insecure)
        settings.tls.verifyPeer = false;
    if (options.parallel > 0)
        settings.parallelSites = options.parallel;
    if (options.wordForms)
        settings.wordForms = true;
    if (options.visibleText)
        settings.visibleText = true;
    if (options.keyOperators)
        settings.keyOperators = true;
    settings.connectTimeoutS = options.connectTimeout.value_or(settings.connectTimeoutS);
    settings.idleTimeoutS = options.idleTimeout.value_or(settings.idleTimeoutS);
    settings.pageTimeoutS = options.pageTimeout.value_or(settings.pageTimeoutS);
    if (!options.userAgent.isEmpty())
        settings.userAgent = options.userAgent;
    settings.retries = options.retries.value_or(settings.retries);
    if (options.javaScript)
        settings.javaScript = *options.javaScript;
    if (!options.historyFile.isEmpty()) {
        settings.historyFile = options.historyFile;
        settings.keepHistory = true;
    }
    if (options.noHistory)
        settings.keepHistory = false;
    return settings;
}

struct Input {
    QStringList urls;
    QStringList keywords;
};

// The URL and keyword lines, or the exit code (its message told) when they cannot be read or are
// empty.
std::variant<Input, int> readInput(const CliOptions& options) {
    QString problem;
    const std::optional<QStringList> urls = readLinesOf(options.urlsFile, problem);
    if (!urls)
        return cannotStart(problem);
    const std::optional<QStringList> keywords =
        readLinesOf(options.keysFile, problem, MaxKeywordBytes);
    if (!keywords)
        return cannotStart(problem);
    // The window's own refusals, with its texts.
    if (allBlank(*urls)) {
        printTo(stderr, QStringLiteral("Внесите ссылки в список URL!\n"));
        return ExitUsage;
    }
    if (allBlank(*keywords)) {
        printTo(stderr, QStringLiteral("Внесите ключевые слова в список!\n"));
        return ExitUsage;
    }
    return Input{*urls, *keywords};
}

// What is left to write: the URL lines of the shard still to be done, after those an interrupted
// run did.
struct OutputPlan {
    QStringList shardLines;
    int linesDone = 0;
    bool needsHeader = true;

    [[nodiscard]] QStringList linesLeft() const { return shardLines.mid(linesDone); }
};

// Opens the output, resumable where it can be, and plans the URL lines still to be done; the exit
// code, its message told, when it cannot.
std::variant<OutputPlan, int> openOutput(const CliOptions& options, const Input& input,
                                         QFile& output) {
    OutputPlan plan;
    plan.shardLines = options.shard.of(input.urls);
    if (ResumableOutput::appliesTo(options)) {
        output.setFileName(options.outputFile);
        QString problem;
        bool refused = false;
        const std::optional<ResumableOutput::Opened> resumed =
            ResumableOutput::open(output, options, input.urls, input.keywords, problem, refused);
        if (!resumed) {
            printTo(stderr, QStringLiteral("sitekeys-cli: %1\n").arg(problem));
            return refused ? ExitUsage : ExitFailure;
        }
        plan.needsHeader = resumed->needsHeader;
        plan.linesDone = resumed->linesDone;
        return plan;
    }
    const bool opened = options.outputFile.isEmpty()
                            ? output.open(stdout, QIODevice::WriteOnly)
                            : (output.setFileName(options.outputFile),
                               output.open(QIODevice::WriteOnly | QIODevice::Truncate));
    if (!opened)
        return cannotStart(QStringLiteral("не удалось создать файл %1: %2")
                               .arg(options.outputFile, output.errorString()));
    return plan;
}

// How the program ends after the run: its exit code, with the messages it owes, the log file
// written and, once the run has finished, nothing left to resume.
int endOfRun(const RunEnded& ended, const CliOptions& options, const QFile& output,
             const QStringList& log) {
    int exitCode = ExitFinished;
    switch (ended.outcome) {
    case RunEnded::Outcome::Finished:
        // A stopped or failed run keeps its side file: it can be resumed like a killed one.
        if (ResumableOutput::appliesTo(options)) {
            const QString failure = ResumableOutput::finish(output);
            if (!failure.isEmpty())
                printTo(stderr,
                        QStringLiteral("sitekeys-cli: не удалось удалить файл %1.resume: %2\n")
                            .arg(options.outputFile, failure));
        }
        break;
    case RunEnded::Outcome::Stopped:
        exitCode = ExitStopped;
        break;
    case RunEnded::Outcome::Failed:
        exitCode = ExitFailure;
        printTo(stderr, QStringLiteral("sitekeys-cli: %1\n").arg(ended.message));
        break;
    }
    if (!options.logFile.isEmpty()) {
        const QString failure = writeLinesFile(options.logFile, log);
        if (!failure.isEmpty()) {
            printTo(stderr, QStringLiteral("sitekeys-cli: не удалось записать лог в файл %1: %2\n")
                                .arg(options.logFile, failure));
            if (exitCode == ExitFinished)
                exitCode = ExitFailure;
        }
    }
    return exitCode;
}

// Where the run is kept, unless the command line or the settings say nowhere: its options (with
// what `history show` needs to write its records again), URL and keyword lines; a resumed run goes
// on with the entry of the run it resumes. Trouble with the history is one log line (and, with the
// log kept off standard error, a message there); the run goes on.
std::unique_ptr<HistoryRecorder> historyOf(const CliOptions& options,
                                           const ProgramSettings& settings, const Input& input,
                                           const OutputPlan& plan, bool writesHeader,
                                           ConsoleWindow& window) {
    const KeptRunOptions kept{
        options.limit, RecordWriter::nameOf(options.format), writesHeader,
        QStringLiteral("%1/%2").arg(options.shard.index).arg(options.shard.count)};
    return historyFor(settings, kept, plan.shardLines, input.keywords,
                      options.resume ? std::optional<int>(plan.linesDone) : std::nullopt,
                      [&window, quiet = options.quiet](const QString& problem) {
                          window.logLine(problem);
                          if (quiet)
                              printTo(stderr, QStringLiteral("sitekeys-cli: %1\n").arg(problem));
                      });
}

// The xlsx output, once the run has ended; trouble with it is the run's failure.
void writeWorkbook(const CliOptions& options, const Input& input, const RecordWriter& records,
                   RunEnded& ended, qint64 startedMs) {
    const QString outcomes[] = {QStringLiteral("завершён"), QStringLiteral("остановлен"),
                                QStringLiteral("прерван: ") + ended.message};
    QStringList choices{QStringLiteral("страниц на сайте: %1").arg(options.limit)};
    if (options.wordForms)
        choices << QStringLiteral("словоформы");
    if (options.visibleText)
        choices << QStringLiteral("только видимый текст");
    if (options.keyOperators)
        choices << QStringLiteral("операторы в ключах");
    try {
        writeResultsXlsx(options.outputFile, records.gathered(),
                         {startedMs, QDateTime::currentMSecsSinceEpoch(),
                          outcomes[int(ended.outcome)], choices.join(QStringLiteral(", ")),
                          input.keywords});
    } catch (const Failure& failure) {
        ended = {RunEnded::Outcome::Failed, failure.message(), false};
    }
}

// The run on the event loop, with Ctrl+C and SIGTERM as its stop; its exit code.
int runScan(QCoreApplication& app, const CliOptions& options, const ProgramSettings& settings,
            const Input& input, QFile& output, const OutputPlan& plan, RecordWriter& records,
            bool wroteHeader) {
    const QStringList lines = plan.linesLeft();
    StatusOutput status(!options.quiet, ::isatty(STDERR_FILENO) == 1);
    ConsoleWindow window({lines, input.keywords, options.limit}, records, status);
    window.keepHistoryIn(historyOf(options, settings, input, plan, wroteHeader, window));
    const bool keepsHistory = window.keepsHistory();
    ProgramSettings run = settings;
    run.wordsAroundHits = keepsHistory || RecordWriter::writesWordsAround(options.format);
    auto* scraper = new TScraper(window, run);

    QSocketNotifier stopRequests(stopPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopRequests, &QSocketNotifier::activated, scraper, [&] {
        char byte;
        [[maybe_unused]] const ssize_t ignored = ::read(stopPipe[0], &byte, 1);
        scraper->requestStop();
    });
    int exitCode = ExitFinished;
    window.onOutputClosed = [scraper] { scraper->requestStop(); };
    const qint64 startedMs = QDateTime::currentMSecsSinceEpoch();
    window.onRunEnded = [&](const RunEnded& ended) {
        RunEnded outcome = ended;
        // What the run gathered is written however it ended.
        if (options.format == RecordWriter::Format::Xlsx)
            writeWorkbook(options, input, records, outcome, startedMs);
        exitCode = endOfRun(outcome, options, output, window.log());
        if (window.outputClosed())
            exitCode = ExitOutputClosed;
    };
    // The thread's end, not the last hand-off, ends the program: nothing is left running then.
    QObject::connect(scraper, &QThread::finished, &app, [&] { app.exit(exitCode); });
    runStarted = true;
    scraper->start();
    return app.exec();
}

} // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    initHttpLibrary(); // before any thread starts
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sitekeys-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SITEKEYS_VERSION));

    if (isHistoryCommand(QCoreApplication::arguments()))
        return runHistoryCommand(QCoreApplication::arguments());
    const CliParse parse = parseCliArguments(QCoreApplication::arguments());
    if (!parse.options) {
        printTo(parse.exitCode == 0 ? stdout : stderr, parse.text);
        return parse.exitCode;
    }
    const CliOptions& options = *parse.options;
    const ProgramSettings settings = settingsFor(options); // the code page too, before any input
    installStopSignals(); // a stop while the input is read ends the program as a stopped run
    const std::variant<Input, int> read = readInput(options);
    if (const int* exitCode = std::get_if<int>(&read))
        return *exitCode;
    const Input* input = &std::get<Input>(read);
    QFile output;
    const std::variant<OutputPlan, int> opened = openOutput(options, *input, output);
    if (const int* exitCode = std::get_if<int>(&opened))
        return *exitCode;
    const OutputPlan& plan = std::get<OutputPlan>(opened);
    RecordWriter records(output, options.format);
    const bool writesHeader = options.shard.first() && plan.needsHeader;
    try {
        if (writesHeader)
            records.writeHeader();
    } catch (const Failure& failure) {
        return cannotStart(QStringLiteral("не удалось записать результаты: ") + failure.message());
    }
    return runScan(app, options, settings, *input, output, plan, records, writesHeader);
}
