/*
 * Ties an output file to a text describing the run that writes it, and works out from the file's
 * own line breaks where an interrupted run stopped. A fresh start stores that text in the side
 * file before it creates the output. A resume rebuilds the text from the current options and lists
 * and goes on only if the two match byte for byte. The record count is stored nowhere, so it
 * relies on formats that write one line per URL line.
 */
#include "cli/ResumableOutput.h"

#include <QCryptographicHash>

namespace {

// The line break hashed after each line keeps the list's division in the digest: "ab", "c" and
// "a", "bc" give different results.
QString digest(const QStringList& lines) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& line : lines) {
        hash.addData(line.toUtf8());
        hash.addData("\n");
    }
    return QString::fromLatin1(hash.result().toHex());
}

// What wrote the records: every option that changes them.
QByteArray description(const CliOptions& options, const QStringList& urls,
                       const QStringList& keywords) {
    // Compared as raw bytes on resume, so changing a label, the order or the spacing here makes
    // side files already on disk refuse to resume.
    QString text =
        QStringLiteral("sitekeys-cli --resume 1\n"
                       "format=%1\nshard=%2/%3\nlimit=%4\nwordForms=%5\nurls=%6\nkeys=%7\n")
            .arg(RecordWriter::nameOf(options.format))
            .arg(options.shard.index)
            .arg(options.shard.count)
            .arg(options.limit)
            .arg(options.wordForms ? 1 : 0)
            .arg(digest(urls), digest(keywords));
    // Named only when on, so that a file left before the option existed still goes on.
    if (options.visibleText)
        text += QStringLiteral("visibleText=1\n");
    if (options.keyOperators)
        text += QStringLiteral("operators=1\n");
    // Tests whether the option was given, not its value: a timeout typed out differs from one left
    // to the settings, even if both are equal.
    if (options.connectTimeout)
        text += QStringLiteral("connectTimeout=%1\n").arg(*options.connectTimeout);
    if (options.idleTimeout)
        text += QStringLiteral("idleTimeout=%1\n").arg(*options.idleTimeout);
    if (options.pageTimeout)
        text += QStringLiteral("pageTimeout=%1\n").arg(*options.pageTimeout);
    if (options.retries)
        text += QStringLiteral("retries=%1\n").arg(*options.retries);
    if (!options.userAgent.isEmpty())
        text += QStringLiteral("userAgent=%1\n").arg(options.userAgent);
    // An explicit Never gives the same text as leaving the option out, so either can resume the
    // other.
    if (options.javaScript && *options.javaScript != JavaScript::Never)
        text += QStringLiteral("javaScript=%1\n").arg(javaScriptName(*options.javaScript));
    return text.toUtf8();
}

QString sideFileName(const QFile& file) {
    return file.fileName() + QStringLiteral(".resume");
}

} // namespace

// Hits writes a row per key and page, so its line count does not give the URL lines done; Xlsx is
// written only at the run's end. Standard output has no file to return to.
bool ResumableOutput::appliesTo(const CliOptions& options) {
    return !options.outputFile.isEmpty() && options.format != RecordWriter::Format::Hits &&
           options.format != RecordWriter::Format::Xlsx;
}

namespace {

// The records an interrupted run left in file, its side file naming the options wanted: the
// complete ones kept, one cut short at the end removed.
std::optional<ResumableOutput::Opened> continued(QFile& file, const CliOptions& options,
                                                 const QByteArray& wanted, QString& problem,
                                                 bool& usageProblem) {
    QFile side(sideFileName(file));
    QByteArray written;
    if (side.open(QIODevice::ReadOnly))
        written = side.readAll();
    // The wanted text is never empty, so a side file that is missing or unreadable always lands
    // here, and the empty text picks the first message.
    if (written != wanted) {
        usageProblem = true;
        problem = written.isEmpty()
                      ? QStringLiteral("файл %1 продолжать нечего: его запуск завершён "
                                       "полностью или файл записан не этой программой")
                            .arg(file.fileName())
                      : QStringLiteral("файл %1 записан с другими параметрами (формат, часть "
                                       "списка, число страниц, словоформы, списки URL или "
                                       "ключевых слов): продолжать его нельзя")
                            .arg(file.fileName());
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadWrite)) {
        problem = QStringLiteral("не удалось открыть файл %1: %2")
                      .arg(file.fileName(), file.errorString());
        return std::nullopt;
    }
    // Every record is one line (no list line holds a line break): what follows the last line
    // break is a record cut short.
    const QByteArray content = file.readAll();
    // Without a line break lastIndexOf gives -1, so nothing is kept. For "h\na\nb" the last break
    // is at 3: 4 bytes stay, "b" goes, and lines is 2, which means 1 URL line done with a header
    // and 2 without.
    const qsizetype kept = content.lastIndexOf('\n') + 1;
    const int lines = int(content.first(kept).count('\n'));
    const bool hasHeader = options.format != RecordWriter::Format::Jsonl && options.shard.first();
    ResumableOutput::Opened opened;
    opened.needsHeader = lines == 0;
    // A run killed before its header was complete has 0 lines, which must not become -1.
    opened.linesDone = hasHeader ? qMax(lines - 1, 0) : lines;
    // The next record has to start right after the last complete one, so the position moves to the
    // cut as well.
    if (!file.resize(kept) || !file.seek(kept)) {
        problem = QStringLiteral("не удалось обрезать файл %1: %2")
                      .arg(file.fileName(), file.errorString());
        return std::nullopt;
    }
    return opened;
}

} // namespace

std::optional<ResumableOutput::Opened> ResumableOutput::open(QFile& file, const CliOptions& options,
                                                             const QStringList& urls,
                                                             const QStringList& keywords,
                                                             QString& problem, bool& usageProblem) {
    usageProblem = false;
    const QByteArray wanted = description(options, urls, keywords);
    if (options.resume && file.exists())
        return continued(file, options, wanted, problem, usageProblem);
    // The side file first: a run killed at any moment after its output exists leaves one.
    QFile side(sideFileName(file));
    // Flushed and checked for its full length before the output is touched, since a partial text
    // would never match on resume.
    if (!side.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        side.write(wanted) != wanted.size() || !side.flush()) {
        problem = QStringLiteral("не удалось создать файл %1: %2")
                      .arg(side.fileName(), side.errorString());
        return std::nullopt;
    }
    side.close();
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        problem = QStringLiteral("не удалось создать файл %1: %2")
                      .arg(file.fileName(), file.errorString());
        return std::nullopt;
    }
    return Opened{};
}

// A side file that is already gone counts as success.
QString ResumableOutput::finish(const QFile& file) {
    QFile side(sideFileName(file));
    if (side.exists() && !side.remove())
        return side.errorString();
    return {};
}
