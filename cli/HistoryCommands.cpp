/*
 * Carries out the commands that read the run history or add to it. The arguments are parsed into a
 * Command, the history file is opened, and one function per command writes its records to standard
 * output and gives the exit code. A null history pointer means that there is no file yet, and the
 * reading commands treat it as a history without runs. Wrong calls are told on standard error
 * where they are noticed and end in exit code 2. A Failure travels up to the entry function, which
 * tells it and gives 1.
 */
#include "cli/HistoryCommands.h"

#include "cli/Csv.h"
#include "cli/RecordWriter.h"
#include "history/HistoryDatabase.h"
#include "history/HistoryTexts.h"
#include "history/RunChanges.h"
#include "history/RunComparison.h"
#include "report/InputLines.h"
#include "run/ProgramSettings.h"
#include "text/Failure.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <optional>
#include <variant>

#include <unistd.h>

namespace {

constexpr int ExitDone = 0;
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

// Each command gives its exit code: a wrong call is told here; a failure of the history file,
// an input file or the output throws Failure, which the caller tells (exit code 1).
int usage(const QString& message) {
    // Returns the code so that a command can tell and leave in one statement. Helpers that give an
    // optional drop it and return none, and their callers then return ExitUsage themselves.
    std::fputs(QStringLiteral("sitekeys-cli: %1\n").arg(message).toUtf8().constData(), stderr);
    return ExitUsage;
}

// For "history show 12" the words are "show" and "12", so a subcommand's argument is at index 1;
// for "changes 3 5" they are the two run numbers, at 0 and 1.
struct Command {
    QString name;       // "history" or "changes"
    QStringList words;  // what follows the name
    QString formatName; // empty: the command's own choice
    QString historyFile;
    QString keysFile;
};

const QString HelpText = QStringLiteral(
    "Использование:\n"
    "  sitekeys-cli history [-f csv|jsonl]           запуски из истории, от старых к новым\n"
    "  sitekeys-cli history show ID [-f FORMAT]      записи запуска ID в формате csv, jsonl,\n"
    "                                                excel или hits (по умолчанию в том, в\n"
    "                                                котором запуск их выводил, а на\n"
    "                                                терминал — в csv)\n"
    "  sitekeys-cli history import FILE.jsonl [-k KEYS_FILE]\n"
    "                                                взять в историю как один запуск записи\n"
    "                                                jsonl (например, склеенные части запуска\n"
    "                                                на кластере); выводит номер запуска\n"
    "  sitekeys-cli changes [OLD NEW] [-f csv|jsonl] строки списка URL, изменившиеся между\n"
    "                                                запусками OLD и NEW (по умолчанию между\n"
    "                                                последним законченным и предыдущим\n"
    "                                                законченным по тем же спискам URL и ключей\n"
    "                                                с теми же параметрами); чем запуски\n"
    "                                                различаются, пишется в stderr\n"
    "  --history FILE                                файл истории (по умолчанию\n"
    "                                                ~/.local/share/sitekeys/history.sqlite)\n"
    "Коды выхода: 0 — готово; 1 — ошибка файла истории или входного файла; 2 — неверный вызов\n"
    "(в том числе номер запуска, которого в истории нет).\n");

// The command the arguments ask for, or its exit code: 0 for --help (the help written), 2 for a
// wrong call (told).
std::variant<Command, int> parseCommand(const QStringList& arguments) {
    // parse() reports a wrong option by its result, where process() would end the program itself,
    // so the exit code stays with this code. Help is declared as a plain option for the same
    // reason.
    QCommandLineParser parser;
    const QCommandLineOption format({QStringLiteral("f"), QStringLiteral("format")}, {},
                                    QStringLiteral("FORMAT"));
    const QCommandLineOption history(QStringLiteral("history"), {}, QStringLiteral("FILE"));
    const QCommandLineOption keys({QStringLiteral("k"), QStringLiteral("keys")}, {},
                                  QStringLiteral("FILE"));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")}, {});
    parser.addOptions({format, history, keys, help});
    if (!parser.parse(arguments))
        return usage(parser.unknownOptionNames().isEmpty()
                         ? QStringLiteral("неверные параметры: ") + parser.errorText()
                         : QStringLiteral("неизвестный параметр: ") +
                               parser.unknownOptionNames().front());
    // Looked at only after parsing has succeeded: --help next to an unknown option is still a
    // wrong call.
    if (parser.isSet(help))
        return ExitDone;
    Command command;
    command.words = parser.positionalArguments();
    // The parser has already dropped the program's name, so the first positional argument is the
    // command. takeFirst() needs a list that is not empty, which holds because isHistoryCommand
    // found "history" or "changes" right after the program's name; call it first.
    command.name = command.words.takeFirst();
    command.formatName = parser.value(format);
    command.historyFile = parser.isSet(history) ? parser.value(history) : defaultHistoryFile();
    command.keysFile = parser.value(keys);
    return command;
}

// The run a word names, or none (told) when it names none or the history has no such run.
std::optional<RunSummary> namedRun(HistoryDatabase* history, const QString& word) {
    // The flag tells a word that is no number from a real zero, as toLongLong gives 0 for both.
    // "12x", a number too large for 64 bits, "0" and "-3" are all refused here, before the history
    // is asked.
    bool number = false;
    const qint64 id = word.toLongLong(&number);
    if (!number || id <= 0) {
        usage(QStringLiteral("номер запуска — целое число больше нуля: ") + word);
        return std::nullopt;
    }
    // Without a history file each number is unknown, so the user gets the same message as for a
    // run that is not in the file.
    std::optional<RunSummary> run = history ? history->run(id) : std::nullopt;
    if (!run)
        usage(QStringLiteral("в истории нет запуска %1").arg(id));
    return run;
}

// csv or jsonl, csv unless named; none (told) for another.
std::optional<RecordWriter::Format> listFormat(const Command& command) {
    // The lists of runs and of changes have columns of their own, which RecordWriter does not
    // write; from it they take only the format's type, and its other formats are refused.
    if (command.formatName.isEmpty() || command.formatName == u"csv")
        return RecordWriter::Format::Csv;
    if (command.formatName == u"jsonl")
        return RecordWriter::Format::Jsonl;
    usage(QStringLiteral("здесь формат csv или jsonl: ") + command.formatName);
    return std::nullopt;
}

// Counts bytes, not characters, since Cyrillic text is longer in UTF-8 than in the QString. The
// flush is part of the check: QFile buffers, so a full disk or a closed pipe may show only when
// the buffer is handed on.
void put(QFile& output, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    if (output.write(bytes) != bytes.size() || !output.flush())
        throw Failure(QStringLiteral("не удалось вывести: ") + output.errorString());
}

// A run with no end keeps the "ended" key with the value null, so readers find the same keys in
// each record; only "message" is there for failed runs alone. Options that do not parse as a JSON
// object become an empty object.
QJsonObject runObject(const RunSummary& run) {
    QJsonObject object{
        {QStringLiteral("id"), run.id},
        {QStringLiteral("started"), isoTimeText(run.run.startedMs)},
        {QStringLiteral("ended"),
         run.endedMs ? QJsonValue(isoTimeText(*run.endedMs)) : QJsonValue()},
        {QStringLiteral("outcome"), endingName(run.ending)},
        {QStringLiteral("lines"), run.run.urls.size()},
        {QStringLiteral("done"), run.done},
        {QStringLiteral("found"), run.found},
        {QStringLiteral("failed"), run.failed},
        {QStringLiteral("options"), QJsonDocument::fromJson(run.run.options.toUtf8()).object()}};
    if (run.ending == RunSummary::Ending::Failed)
        object.insert(QStringLiteral("message"), run.message);
    return object;
}

// The format is checked before anything is read or written, so a wrong one leaves standard output
// empty. With no runs, csv gives just its header and jsonl gives nothing, and both count as done.
int listRuns(HistoryDatabase* history, const Command& command, QFile& output) {
    const std::optional<RecordWriter::Format> format = listFormat(command);
    if (!format)
        return ExitUsage;
    const std::vector<RunSummary> runs = history ? history->runs() : std::vector<RunSummary>();
    if (*format == RecordWriter::Format::Csv)
        put(output, csvRecord({QStringLiteral("Запуск"), QStringLiteral("Начат"),
                               QStringLiteral("Закончен"), QStringLiteral("Итог"),
                               QStringLiteral("Строк URL"), QStringLiteral("Готово"),
                               QStringLiteral("С ключами"), QStringLiteral("С ошибкой")}));
    for (const RunSummary& run : runs) {
        if (*format == RecordWriter::Format::Jsonl) {
            // The compact form has no line breaks of its own, which is what lets the added one
            // separate the records.
            put(output,
                QString::fromUtf8(QJsonDocument(runObject(run)).toJson(QJsonDocument::Compact)) +
                    u'\n');
            continue;
        }
        // The fields must stay in the order of the captions above. Times are local here and ISO in
        // jsonl; a run with no end leaves its field empty.
        put(output,
            csvRecord({QString::number(run.id), localTimeText(run.run.startedMs),
                       run.endedMs ? localTimeText(*run.endedMs) : QString(), endingWords(run),
                       QString::number(run.run.urls.size()), QString::number(run.done),
                       QString::number(run.found), QString::number(run.failed)}));
    }
    return ExitDone;
}

// A run's records as it wrote them: in its own format unless another is named, with the header
// where the run wrote one.
int showRun(HistoryDatabase* history, const Command& command, QFile& output) {
    // The words include "show" itself, hence two.
    if (command.words.size() != 2)
        return usage(QStringLiteral("задайте номер запуска: history show ID"));
    const std::optional<RunSummary> named = namedRun(history, command.words[1]);
    if (!named)
        return ExitUsage;
    const RunSummary& run = *named;
    const QJsonObject options = QJsonDocument::fromJson(run.run.options.toUtf8()).object();
    // A terminal reads UTF-8 text: the window's Windows-1251 records are for a spreadsheet.
    const QString keptFormat = ::isatty(STDOUT_FILENO) == 1
                                   ? QStringLiteral("csv")
                                   : options.value(u"format").toString(QStringLiteral("csv"));
    // A format named with -f wins, then csv on a terminal, then the format kept in the run's
    // options, then csv. A run kept as "excel" is thus shown as excel through a pipe, as csv on a
    // terminal and as hits with -f hits.
    const QString formatName = command.formatName.isEmpty() ? keptFormat : command.formatName;
    const std::optional<RecordWriter::Format> format = RecordWriter::formatNamed(formatName);
    if (!format)
        return usage(QStringLiteral("неизвестный формат: ") + formatName);
    RecordWriter records(output, *format);
    // Options that say nothing of a header count as having one.
    if (options.value(u"header").toBool(true))
        records.writeHeader();
    // The pointer needs no check here: namedRun gives a run only when there is a history.
    for (const LineFinished& line : history->lines(run.id))
        records.write(line);
    return ExitDone;
}

// These names are part of the jsonl records. The csv fields use Russian words instead and leave
// the field empty for a line in both lists.
QString listedName(LineChange::Listed listed) {
    switch (listed) {
    case LineChange::Listed::InBoth:
        return QStringLiteral("both");
    case LineChange::Listed::Added:
        return QStringLiteral("added");
    case LineChange::Listed::Removed:
        return QStringLiteral("removed");
    }
    return {};
}

// The run numbers before and now are repeated in each record, so a record can be understood apart
// from the others.
QJsonObject changeObject(const LineChange& change, qint64 before, qint64 now) {
    QJsonArray lost;
    for (const KeyHit& hit : change.pagesLost)
        lost.append(QJsonObject{{QStringLiteral("key"), hit.key},
                                {QStringLiteral("page"), hit.page},
                                {QStringLiteral("context"), hit.context}});
    QJsonObject object{
        {QStringLiteral("line"), change.line},
        {QStringLiteral("url"), change.url},
        {QStringLiteral("listed"), listedName(change.listed)},
        {QStringLiteral("appeared"), QJsonArray::fromStringList(change.appeared)},
        {QStringLiteral("disappeared"), QJsonArray::fromStringList(change.disappeared)},
        {QStringLiteral("failedBefore"), change.failedBefore.has_value()},
        {QStringLiteral("failedNow"), change.failedNow.has_value()},
        {QStringLiteral("pagesLost"), lost},
        {QStringLiteral("before"), before},
        {QStringLiteral("now"), now}};
    // The booleans above are in each record, while the error's text is added only where there was
    // an error. An error with an empty text can therefore still be told from none.
    if (change.failedBefore)
        object.insert(QStringLiteral("errorBefore"), *change.failedBefore);
    if (change.failedNow)
        object.insert(QStringLiteral("errorNow"), *change.failedNow);
    return object;
}

// The keys that disappeared one a line each, apart from the pages where a key is no longer found.
QStringList changeFields(const LineChange& change, qint64 before, qint64 now) {
    // Gives ten fields in the order of the captions in showChanges; change both together. Lists
    // are joined by line breaks, so csvRecord quotes such a field and one record may span several
    // lines of the file.
    QStringList lost;
    for (const KeyHit& hit : change.pagesLost)
        lost << hit.key + QStringLiteral(" — ") + hit.page;
    const QString listed = change.listed == LineChange::Listed::Added ? QStringLiteral("новая")
                           : change.listed == LineChange::Listed::Removed ? QStringLiteral("убрана")
                                                                          : QString();
    return {change.line,
            change.url,
            listed,
            change.appeared.join(u'\n'),
            change.disappeared.join(u'\n'),
            change.failedBefore.value_or(QString()),
            change.failedNow.value_or(QString()),
            lost.join(u'\n'),
            QString::number(before),
            QString::number(now)};
}

// The two runs to compare: those named, or the last finished run and the finished one before it
// over the same lists with the same options of what is found; none (told) for a wrong call.
std::optional<std::pair<RunSummary, RunSummary>> runsToCompare(HistoryDatabase* history,
                                                               const Command& command) {
    if (command.words.size() == 2) {
        // OLD is looked up first, and NEW only if OLD was found, so a call with two wrong numbers
        // is told once. The order is kept as typed: "changes 7 4" takes run 7 as the earlier one.
        std::optional<RunSummary> before = namedRun(history, command.words[0]);
        std::optional<RunSummary> now = before ? namedRun(history, command.words[1]) : before;
        if (!now)
            return std::nullopt;
        return std::pair{*std::move(before), *std::move(now)};
    }
    if (!command.words.isEmpty()) {
        usage(QStringLiteral("задайте два номера запусков или ни одного: changes [OLD NEW]"));
        return std::nullopt;
    }
    // Each step passes an empty value on, so the one check below covers a missing file, a history
    // with no finished run and a last run with nothing comparable before it. That is a Failure
    // with exit code 1, whereas a wrong number in the call gives 2.
    const std::optional<qint64> last = history ? history->lastFinishedRun() : std::nullopt;
    const std::optional<qint64> previous = last ? history->previousComparableRun(*last) : last;
    if (!previous)
        throw Failure(QStringLiteral("в истории нет двух законченных запусков по тем же спискам "
                                     "URL и ключей с теми же параметрами"));
    // Relies on both numbers having just come from this same history, so each run is taken without
    // a check.
    return std::pair{*history->run(*previous), *history->run(*last)};
}

// The changes, after the lines that say how the two runs differ (on standard error, so that the
// records stay records).
int showChanges(HistoryDatabase* history, const Command& command, QFile& output) {
    const std::optional<RecordWriter::Format> format = listFormat(command);
    if (!format)
        return ExitUsage;
    const std::optional<std::pair<RunSummary, RunSummary>> runs = runsToCompare(history, command);
    if (!runs)
        return ExitUsage;
    const qint64 before = runs->first.id;
    const qint64 now = runs->second.id;
    // Both runs' lines are loaded whole before the first output. The history is there at this
    // point, since runsToCompare gives a pair only when it found the runs in one.
    const RunComparison comparison =
        compareKeptRuns({runs->first, history->lines(before)}, {runs->second, history->lines(now)});
    for (const QString& note : comparison.notes())
        std::fputs((note + u'\n').toUtf8().constData(), stderr);
    if (*format == RecordWriter::Format::Csv)
        put(output, csvRecord({QStringLiteral("Строка списка"), QStringLiteral("URL"),
                               QStringLiteral("В списке"), QStringLiteral("Появились"),
                               QStringLiteral("Пропали"), QStringLiteral("Ошибка раньше"),
                               QStringLiteral("Ошибка теперь"),
                               QStringLiteral("Страницы, где ключа больше нет"),
                               QStringLiteral("Запуск раньше"), QStringLiteral("Запуск теперь")}));
    for (const LineChange& change : comparison.changes) {
        // The comparison may also hold lines that did not change; they are passed over, so two
        // equal runs give only the header in csv and nothing in jsonl.
        if (!change.changed())
            continue;
        put(output, *format == RecordWriter::Format::Csv
                        ? csvRecord(changeFields(change, before, now))
                        : QString::fromUtf8(QJsonDocument(changeObject(change, before, now))
                                                .toJson(QJsonDocument::Compact)) +
                              u'\n');
    }
    return ExitDone;
}

std::vector<LineFinished> readImported(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(
            QStringLiteral("не удалось прочитать файл %1: %2").arg(path, file.errorString()));
    std::vector<LineFinished> lines;
    for (int number = 1; !file.atEnd(); ++number) {
        const QByteArray record = file.readLine().trimmed();
        if (record.isEmpty())
            continue;
        std::optional<LineFinished> line = RecordWriter::readJsonl(record, int(lines.size()));
        if (!line)
            throw Failure(QStringLiteral("строка %1 файла %2 — не запись формата jsonl")
                              .arg(number)
                              .arg(path));
        lines.push_back(*std::move(line));
    }
    return lines;
}

QStringList readKeywords(const QString& path) {
    return path.isEmpty() ? QStringList() : readInputFile(path);
}

// The records of a run made elsewhere, as one finished run ending when the file was last written;
// all of it lands, or nothing.
int importRun(HistoryDatabase& history, const Command& command, QFile& output) {
    if (command.words.size() != 2)
        return usage(QStringLiteral("задайте файл: history import FILE.jsonl"));
    // The records and the keywords are read in full before the batch begins, so a file that cannot
    // be read or a broken record ends the command before a run is begun.
    const QString path = command.words[1];
    const std::vector<LineFinished> lines = readImported(path);
    const qint64 written = QFileInfo(path).lastModified().toMSecsSinceEpoch();
    RunRecord run;
    run.startedMs = written;
    // The format kept here is what "history show" later takes as the run's own, so an imported run
    // is written as jsonl again unless the output is a terminal or -f names another.
    run.options = QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("imported"), QFileInfo(path).absoluteFilePath()},
                                  {QStringLiteral("format"), QStringLiteral("jsonl")}})
            .toJson(QJsonDocument::Compact));
    // The URL list is rebuilt from the records in their order, so a record's index is also the
    // place of its line in this list.
    for (const LineFinished& line : lines)
        run.urls << line.line;
    run.keywords = readKeywords(command.keysFile);
    run.version = QCoreApplication::applicationVersion();
    HistoryDatabase::Batch batch(history);
    const qint64 id = history.beginRun(run);
    for (const LineFinished& line : lines)
        history.addLine(id, line);
    history.endRun(id, RunEnded{}, written);
    batch.commit();
    // Printed after the commit, so a script that reads the number gets a run the history already
    // keeps.
    put(output, QString::number(id) + u'\n');
    return ExitDone;
}

// The history file, or none where there is no file yet and the command only reads.
std::unique_ptr<HistoryDatabase> openHistory(const Command& command, bool writes) {
    // A reading command leaves no empty history behind: the file is not created just to find it
    // has no runs. For an import, the directory is made first, since it may not exist yet.
    if (!writes && !QFileInfo::exists(command.historyFile))
        return nullptr;
    if (writes)
        QDir().mkpath(QFileInfo(command.historyFile).absolutePath());
    try {
        return std::make_unique<HistoryDatabase>(command.historyFile);
    } catch (const Failure& failure) {
        // Thrown anew to put the file's name before the cause, as the path may be a default the
        // user never typed.
        throw Failure(QStringLiteral("не удалось открыть файл истории %1: %2")
                          .arg(command.historyFile, failure.message()));
    }
}

int carryOut(const Command& command, QFile& output) {
    const QString sub = command.words.value(0);
    const bool imports = command.name == u"history" && sub == u"import";
    // Checked before the history is opened, so a mistyped subcommand touches no file. "history"
    // alone has no words and passes on to the list; the words of "changes" are run numbers and are
    // checked later.
    if (command.name != u"changes" && !imports && sub != u"show" && !command.words.isEmpty())
        return usage(QStringLiteral("неизвестная команда истории: ") + sub);
    const std::unique_ptr<HistoryDatabase> history = openHistory(command, imports);
    if (command.name == u"changes")
        return showChanges(history.get(), command, output);
    // The dereference holds because openHistory gives null only to commands that do not write.
    if (imports)
        return importRun(*history, command, output);
    if (sub == u"show")
        return showRun(history.get(), command, output);
    return listRuns(history.get(), command, output);
}

} // namespace

// Only the place right after the program's name counts: with an option before the command word,
// the answer is false.
bool isHistoryCommand(const QStringList& arguments) {
    return arguments.size() > 1 && (arguments[1] == u"history" || arguments[1] == u"changes");
}

int runHistoryCommand(const QStringList& arguments) {
    QFile output;
    // QFile does not own a stream opened this way, so stdout stays open after output is gone.
    output.open(stdout, QIODevice::WriteOnly);
    try {
        const std::variant<Command, int> parsed = parseCommand(arguments);
        // A code in place of a command means there is nothing left to carry out: 0 asks for the
        // help text, and any other was told while parsing. The help goes through put as well, so
        // failing to write it gives exit code 1.
        if (const int* exitCode = std::get_if<int>(&parsed)) {
            if (*exitCode == ExitDone)
                put(output, HelpText);
            return *exitCode;
        }
        return carryOut(std::get<Command>(parsed), output);
    } catch (const Failure& failure) {
        std::fputs(QStringLiteral("sitekeys-cli: %1\n").arg(failure.message()).toUtf8().constData(),
                   stderr);
        return ExitFailure;
    }
}
