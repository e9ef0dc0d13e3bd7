/*
 * Turns the command line into either options to run with or a text and an exit code to leave with.
 * A single set of option objects drives the parser, the help and the list of names, so these three
 * agree on what exists. Arguments pass through the Qt parser first, then help and version are
 * answered, and only then are values checked, converted and tested for combinations that cannot
 * work together. The first problem found ends the reading and is the only one reported. Nothing
 * here prints, exits or opens a file; that is left to the caller.
 */
#include "cli/CliOptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace {

// Leaves the options of the result empty, which is how the caller tells this outcome from a run.
CliParse usageError(const QString& message) {
    CliParse result;
    result.text = QStringLiteral("sitekeys-cli: %1\nПодробнее: sitekeys-cli --help\n").arg(message);
    result.exitCode = 2;
    return result;
}

// "от 1 до 9999".
QString rangeText(const ScanLimit& limit) {
    // Used by both the help and the error messages, so the range a user reads comes from the same
    // ScanLimit that readNumber checks against.
    return QStringLiteral("от %1 до %2").arg(limit.minimum).arg(limit.maximum);
}

// The options the command line knows, with their help texts.
struct OptionSet {
    OptionSet();
    // The order here is the order of the help. An option with a member but no entry in this list
    // would be unknown to the parser and absent from the help.
    [[nodiscard]] QList<QCommandLineOption> all() const {
        return {keys,      limit,          output,      format,      log,       quiet,
                parallel,  connectTimeout, idleTimeout, pageTimeout, userAgent, retries,
                wordForms, visibleText,    operators,   javaScript,  shard,     resume,
                insecure,  history,        noHistory,   help,        version};
    }
    // The reading functions query the parser through these members and not through spelled names,
    // so a lookup cannot fail over a mistyped name.
    QCommandLineOption keys, limit, output, format, log, quiet, parallel, connectTimeout,
        idleTimeout, pageTimeout, userAgent, retries, wordForms, visibleText, operators, javaScript,
        shard, resume, insecure, history, noHistory, help, version;
};

// Where an option has a short name, it comes first and the long one last: helpText looks at the
// first name to decide on the indent, and cliOptionNames takes the last. An option with a value
// name expects a value; one without is a switch. Only limit and format have a default in the
// parser, so the others yield an empty value when they are not given.
OptionSet::OptionSet()
    : keys({QStringLiteral("k"), QStringLiteral("keys")},
           QStringLiteral("Файл со списком ключевых слов (обязателен)."), QStringLiteral("FILE")),
      limit({QStringLiteral("l"), QStringLiteral("limit")},
            QStringLiteral("Сканировать страниц на каждом сайте, %1 (по умолчанию %2).")
                .arg(rangeText(PageLimit))
                .arg(PageLimit.byDefault),
            QStringLiteral("N"), QString::number(PageLimit.byDefault)),
      output({QStringLiteral("o"), QStringLiteral("output")},
             QStringLiteral("Файл результатов (по умолчанию стандартный вывод)."),
             QStringLiteral("FILE")),
      format(
          {QStringLiteral("f"), QStringLiteral("format")},
          QStringLiteral(
              "Формат результатов: csv (RFC 4180, UTF-8, строка заголовка; по умолчанию), jsonl "
              "(объект JSON на строку: line, url, keys, hits — где найден каждый ключ: key, page, "
              "context; error — ошибка сайта), excel (те же байты, что у кнопки «В Excel»), hits "
              "(CSV, строка на ключ и страницу: строка списка, URL, ключ, страница, слова "
              "вокруг), xlsx (книга Excel с листами «Результаты», «Где найдены», «Запуск»; "
              "только с -o FILE, пишется в конце запуска)."),
          QStringLiteral("FORMAT"), QStringLiteral("csv")),
      log(QStringLiteral("log"), QStringLiteral("Записать лог также в этот файл."),
          QStringLiteral("FILE")),
      quiet({QStringLiteral("q"), QStringLiteral("quiet")},
            QStringLiteral("Не выводить строки лога (строка хода работы остаётся).")),
      parallel(QStringLiteral("parallel"),
               QStringLiteral("Сколько сайтов проверять одновременно, %1 (вывод в порядке "
                              "списка; по умолчанию настройка scan/parallelSites, иначе 1).")
                   .arg(rangeText(ParallelSites)),
               QStringLiteral("N")),
      connectTimeout(QStringLiteral("connect-timeout"),
                     QStringLiteral("Сколько секунд ждать соединения с сайтом, %1 (по умолчанию "
                                    "настройка http/connectTimeout, иначе %2).")
                         .arg(rangeText(ConnectTimeout))
                         .arg(ConnectTimeout.byDefault),
                     QStringLiteral("S")),
      idleTimeout(QStringLiteral("idle-timeout"),
                  QStringLiteral("Сколько секунд запрос может идти без единого байта, %1 (по "
                                 "умолчанию настройка http/idleTimeout, иначе %2).")
                      .arg(rangeText(IdleTimeout))
                      .arg(IdleTimeout.byDefault),
                  QStringLiteral("S")),
      pageTimeout(QStringLiteral("page-timeout"),
                  QStringLiteral("Сколько секунд может грузиться страница вместе с "
                                 "перенаправлениями, %1; 0 — без ограничения (по умолчанию "
                                 "настройка http/pageTimeout, иначе 0).")
                      .arg(rangeText(PageTimeout)),
                  QStringLiteral("S")),
      userAgent(QStringLiteral("user-agent"),
                QStringLiteral("Строка User-Agent запросов и браузера (по умолчанию настройка "
                               "http/userAgent, иначе строка Firefox для Windows)."),
                QStringLiteral("TEXT")),
      retries(QStringLiteral("retries"),
              QStringLiteral("Сколько раз повторять запрос после сбоя соединения, истёкшего "
                             "времени или ответа 408, 429, 500, 502, 503, 504, %1, с паузой 1, "
                             "2, 4 … с или сколько просит Retry-After (по умолчанию настройка "
                             "http/retries, иначе 0).")
                  .arg(rangeText(Retries)),
              QStringLiteral("N")),
      wordForms(QStringLiteral("word-forms"),
                QStringLiteral("Искать ключевые слова и в других словоформах.")),
      visibleText(QStringLiteral("visible-text"),
                  QStringLiteral("Искать ключевые слова только в тексте, который видит посетитель "
                                 "страницы: не в тегах, атрибутах, скриптах, стилях, комментариях "
                                 "и скрытых блоках.")),
      operators(QStringLiteral("operators"),
                QStringLiteral("Читать строки ключей как выражения: слово — целое слово, !слово — "
                               "в этой форме, \"фраза\" и [фраза] — слова подряд (* — любое "
                               "слово), (а | б) — любое из, -слово — на странице его нет, "
                               "/выражение/ — регулярное выражение (/…/c — с учётом регистра).")),
      javaScript(QStringLiteral("javascript"),
                 QStringLiteral("Выполнять скрипты страниц в браузере перед поиском: never (не "
                                "выполнять), auto (при необходимости: страница, которую "
                                "заполняют скрипты), always (всегда)."),
                 QStringLiteral("WHEN")),
      shard(QStringLiteral("shard"),
            QStringLiteral("Взять K-ю из N равных частей списка URL (по номерам строк): вывод "
                           "частей 1..N, склеенный по порядку, равен выводу одного запуска."),
            QStringLiteral("K/N")),
      resume(QStringLiteral("resume"),
             QStringLiteral("Продолжить файл -o FILE, оставленный прерванным запуском с теми же "
                            "параметрами: его полные записи остаются, работа идёт с первой "
                            "строки без записи (не для формата hits).")),
      insecure(QStringLiteral("insecure"),
               QStringLiteral("Не проверять сертификаты https-сайтов в этом запуске.")),
      history(QStringLiteral("history"),
              QStringLiteral("Хранить запуск в этом файле истории (по умолчанию "
                             "~/.local/share/sitekeys/history.sqlite)."),
              QStringLiteral("FILE")),
      noHistory(QStringLiteral("no-history"), QStringLiteral("Не хранить запуск в истории.")),
      help({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Показать эту справку.")),
      version({QStringLiteral("V"), QStringLiteral("version")},
              QStringLiteral("Показать версию программы.")) {}

// Words of text wrapped to lines of at most width characters.
QStringList wrapped(const QString& text, qsizetype width) {
    // Starts with one empty line, so back() is valid from the first word and the result has at
    // least one entry even for an empty text; helpText relies on that when it calls front().
    QStringList lines{QString()};
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        // The 1 stands for the joining space. At width 10, "aaaa bbbb" fits with 4 + 1 + 4 = 9,
        // and a following "cc" would make 12, so it opens a new line. A word longer than the width
        // is not split but gets a line of its own.
        if (!lines.back().isEmpty() && lines.back().size() + 1 + word.size() > width)
            lines << QString();
        if (!lines.back().isEmpty())
            lines.back() += u' ';
        lines.back() += word;
    }
    return lines;
}

// The help: the usage, then every option the parser knows with its description (the one text
// of each option; the manual page is checked against the same names), then the history's
// commands, the signals and the exit codes.
QString helpText(const OptionSet& set) {
    // The column where descriptions begin: 2 spaces of indent, names padded to 22 and 1 space. The
    // URLS_FILE line below is padded to this column by hand, so a change of the width has to be
    // made there too.
    constexpr qsizetype NamesWidth = 25;
    QString text = QStringLiteral(
        "Использование: sitekeys-cli [параметры] URLS_FILE\n"
        "Проверяет сайты из списка на ключевые слова: для каждой строки списка URL выводит одну\n"
        "запись (строка списка, загруженный URL, найденные ключи), в порядке списка, сразу по\n"
        "готовности. Лог пишется в стандартный поток ошибок.\n\n"
        "  URLS_FILE              файл со списком URL, по одному на строку; «-» — стандартный "
        "ввод\n");
    for (const QCommandLineOption& option : set.all()) {
        QString names;
        for (const QString& name : option.names())
            names += (names.isEmpty() ? QString() : QStringLiteral(", ")) +
                     (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        // Four spaces take the place of a short name such as "-k, ", so that the long names stand
        // in one column.
        if (option.names().front().size() > 1)
            names.prepend(QStringLiteral("    "));
        if (!option.valueName().isEmpty())
            names += u' ' + option.valueName();
        // Leaves 79 - 25 = 54 characters for each piece of the description.
        const QStringList description = wrapped(option.description(), 79 - NamesWidth);
        // leftJustified pads but does not cut: "--connect-timeout S" with its indent takes 23
        // characters instead of 22, so its description begins one column further right.
        text += QStringLiteral("  ") + names.leftJustified(NamesWidth - 3) + u' ' +
                description.front() + u'\n';
        for (const QString& line : description.mid(1))
            text += QString(NamesWidth, u' ') + line + u'\n';
    }
    text += QStringLiteral(
        "\n"
        "История запусков: sitekeys-cli history [show ID | import FILE.jsonl] и\n"
        "sitekeys-cli changes [OLD NEW] (подробнее: sitekeys-cli history --help).\n"
        "\n"
        "Ctrl+C останавливает работу, как кнопка «стоп»; повторное нажатие — сразу.\n"
        "Коды выхода: 0 — работа завершена; 1 — работа не началась или прервалась ошибкой\n"
        "(файлы, настройка, запись результатов); 2 — неверный вызов; 130 — работа остановлена;\n"
        "141 — читатель стандартного вывода закрыл его (например, head), работа остановлена.\n");
    return text;
}

// Reads a number of a scan limit; false when it is none or out of range.
bool readNumber(const QString& text, const ScanLimit& range, int& value) {
    // toInt gives 0 and clears the flag for text that is not a number or does not fit an int. The
    // value is overwritten even when the result is false, so callers must not use it then.
    bool number = false;
    value = text.toInt(&number);
    return number && range.allows(value);
}

// The numbers, the part of the list and the format; the usage error when one is wrong.
std::optional<CliParse> readScanChoices(const QCommandLineParser& parser, const OptionSet& set,
                                        CliOptions& options) {
    // Read without asking whether the option was given, since the parser supplies the default as
    // text. A failed read may leave a wrong number in options, but the error returned here makes
    // readOptions drop them.
    if (!readNumber(parser.value(set.limit), PageLimit, options.limit))
        return usageError(
            QStringLiteral("число страниц должно быть %1: ").arg(rangeText(PageLimit)) +
            parser.value(set.limit));
    // Without the option the value would be an empty text and fail as a number, so it is read only
    // when given; otherwise options.parallel keeps its 0, which leaves the choice to the setting.
    if (parser.isSet(set.parallel) &&
        !readNumber(parser.value(set.parallel), ParallelSites, options.parallel))
        return usageError(QStringLiteral("число одновременных сайтов должно быть %1: ")
                              .arg(rangeText(ParallelSites)) +
                          parser.value(set.parallel));
    // Ties each timeout option to its range and its target, so one loop handles all three. The
    // members are references: storing through value below writes straight into options.
    const struct {
        const QCommandLineOption& option;
        const ScanLimit& limit;
        std::optional<int>& value;
    } seconds[] = {{set.connectTimeout, ConnectTimeout, options.connectTimeout},
                   {set.idleTimeout, IdleTimeout, options.idleTimeout},
                   {set.pageTimeout, PageTimeout, options.pageTimeout}};
    if (parser.isSet(set.retries)) {
        int value = 0;
        if (!readNumber(parser.value(set.retries), Retries, value))
            return usageError(
                QStringLiteral("число повторов должно быть %1: ").arg(rangeText(Retries)) +
                parser.value(set.retries));
        // Assigned only after the check. A filled optional means the user gave the number, so a 0
        // that the range allows stays distinct from no option at all.
        options.retries = value;
    }
    for (const auto& timeout : seconds) {
        if (!parser.isSet(timeout.option))
            continue;
        int value = 0;
        // All three texts go into a single arg call, which replaces the markers in one pass; with
        // chained calls, a "%3" typed by the user could be taken for a marker.
        if (!readNumber(parser.value(timeout.option), timeout.limit, value))
            return usageError(QStringLiteral("--%1 задаётся в секундах, %2: %3")
                                  .arg(timeout.option.names().constFirst(),
                                       rangeText(timeout.limit), parser.value(timeout.option)));
        timeout.value = value;
    }
    if (parser.isSet(set.shard)) {
        // When the option is absent this is skipped and options.shard keeps its default, the whole
        // list.
        const std::optional<Shard> part = Shard::parse(parser.value(set.shard));
        if (!part)
            return usageError(QStringLiteral("часть списка задаётся как K/N, 1 ≤ K ≤ N ≤ %1: %2")
                                  .arg(Shard::MaxCount)
                                  .arg(parser.value(set.shard)));
        options.shard = *part;
    }
    // Needs no test for the option being given: without it the parser returns the default "csv",
    // which goes through the same lookup.
    const std::optional<RecordWriter::Format> named =
        RecordWriter::formatNamed(parser.value(set.format));
    if (!named)
        return usageError(QStringLiteral("неизвестный формат: ") + parser.value(set.format));
    options.format = *named;
    if (parser.isSet(set.javaScript)) {
        // The optional is empty both for an option not given and for a name not recognised. Inside
        // this branch the option was given, so empty can only mean a wrong name.
        options.javaScript = javaScriptNamed(parser.value(set.javaScript));
        if (!options.javaScript)
            return usageError(QStringLiteral("--javascript принимает never, auto или always: ") +
                              parser.value(set.javaScript));
    }
    // No value means that everything was accepted and options now holds the results.
    return std::nullopt;
}

// The options of a run, read once the arguments parsed.
CliParse readOptions(const QCommandLineParser& parser, const OptionSet& set) {
    CliOptions options;
    const QStringList positional = parser.positionalArguments();
    // Exactly one positional argument is allowed. For "a.txt b.txt c.txt" the message names only
    // the surplus, "b.txt c.txt".
    if (positional.size() != 1)
        return usageError(positional.isEmpty() ? QStringLiteral("не задан файл со списком URL")
                                               : QStringLiteral("лишние аргументы: ") +
                                                     positional.mid(1).join(u' '));
    options.urlsFile = positional.front();
    if (!parser.isSet(set.keys))
        return usageError(QStringLiteral("не задан файл ключевых слов (-k FILE)"));
    options.keysFile = parser.value(set.keys);
    if (std::optional<CliParse> wrong = readScanChoices(parser, set, options))
        return *wrong;
    // Copied without a test, because an option that was not given yields an empty text, and empty
    // is what CliOptions defines as the default for these fields. An explicitly empty value
    // therefore counts as not given.
    options.outputFile = parser.value(set.output);
    options.logFile = parser.value(set.log);
    options.quiet = parser.isSet(set.quiet);
    options.insecure = parser.isSet(set.insecure);
    options.wordForms = parser.isSet(set.wordForms);
    options.visibleText = parser.isSet(set.visibleText);
    options.keyOperators = parser.isSet(set.operators);
    // Trimming makes a value of nothing but spaces empty too, so the setting decides then.
    options.userAgent = parser.value(set.userAgent).trimmed();
    options.resume = parser.isSet(set.resume);
    options.historyFile = parser.value(set.history);
    options.noHistory = parser.isSet(set.noHistory);
    // The checks from here on concern combinations, so they come after every field they look at
    // has been filled. Continuing needs the records of an earlier run, and standard output has
    // none to read back.
    if (options.resume && options.outputFile.isEmpty())
        return usageError(QStringLiteral("--resume продолжает файл результатов: задайте -o FILE"));
    if (options.format == RecordWriter::Format::Xlsx && options.outputFile.isEmpty())
        return usageError(QStringLiteral("формат xlsx пишется в файл: задайте -o FILE"));
    if (options.resume && options.format == RecordWriter::Format::Xlsx)
        return usageError(QStringLiteral("--resume не работает с форматом xlsx: книга пишется "
                                         "целиком в конце запуска"));
    // Resuming goes on from the first line without a record. In this format a line with no keys
    // found leaves none, so it could not be told from a line not yet processed.
    if (options.resume && options.format == RecordWriter::Format::Hits)
        return usageError(QStringLiteral("--resume не работает с форматом hits: строка списка "
                                         "без найденных ключей в нём не оставляет записи"));
    CliParse result;
    // Filling this member is what tells the caller to start a run; the text stays empty and the
    // exit code 0.
    result.options = options;
    return result;
}

} // namespace

QStringList cliOptionNames() {
    QStringList names;
    // The temporary OptionSet is gone before the first pass, but all() returns copies in a list
    // that the loop keeps alive.
    for (const QCommandLineOption& option : OptionSet().all())
        names << option.names().back();
    return names;
}

// The first argument must be the program name, as in QCoreApplication::arguments(), because the
// parser skips it. The parser's parse() reports failure by its result, where process() would print
// and end the program itself, so errors can come back as a CliParse.
CliParse parseCliArguments(const QStringList& arguments) {
    QCommandLineParser parser;
    const OptionSet set;
    parser.addOptions(set.all());
    // An unknown option is reported by name, and only the first of several; other failures, such
    // as a missing value, use the parser's own message.
    if (!parser.parse(arguments))
        return usageError(parser.unknownOptionNames().isEmpty()
                              ? QStringLiteral("неверные параметры: ") + parser.errorText()
                              : QStringLiteral("неизвестный параметр: ") +
                                    parser.unknownOptionNames().front());
    // Answered before readOptions, so the help works without a URL file or a keyword file. It also
    // wins over the version when both are asked for, but an unknown option beside it is still an
    // error, since parsing has failed by then.
    if (parser.isSet(set.help)) {
        CliParse result;
        result.text = helpText(set);
        return result;
    }
    if (parser.isSet(set.version)) {
        CliParse result;
        result.text =
            QStringLiteral("sitekeys-cli %1\n").arg(QCoreApplication::applicationVersion());
        return result;
    }
    return readOptions(parser, set);
}
