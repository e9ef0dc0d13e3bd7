/*
 * Presses the window's export button and compares the bytes of the CSV file in the fixture's
 * folder with the expected text in code page 1251. Results reach the window as finished-line
 * events made by hand, so no site is visited. The last test leaves the window out and calls the
 * CSV writer and the file naming directly.
 */
#include "WindowFixture.h"
#include "report/CsvExport.h"
#include "text/CodePage.h"
#include "text/Failure.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>

namespace {

// Unless there is exactly one results file, the returned text tells how many there were, so the
// caller's comparison fails with the count in its message. The name is set only when that one file
// is found.
QByteArray exported(const QString& folderPath, QString* name = nullptr) {
    const QStringList files = QDir(folderPath).entryList({"results-*.csv"});
    if (files.size() != 1)
        return "expected one export, found " + QByteArray::number(files.size());
    if (name)
        *name = files[0];
    QFile file(folderPath + "/" + files[0]);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

// A line's result as the export reads it: the line, the URL loaded and the keys found.
LineFinished finishedLine(const QString& line, const QString& url, const QStringList& found,
                          FailureMessage failure = std::nullopt) {
    LineFinished finished;
    finished.line = line;
    finished.url = url;
    finished.found = found;
    finished.failure = std::move(failure);
    return finished;
}

// Fields are quoted and separated by semicolons, and a row ends in CR LF.
const QByteArray Header = windows1251().encode(
    u"\"URL из списка\";\"URL загруженный\";\"Найденные ключи\";\"Ошибка\"\r\n");

TEST_F(WindowTest, ExportBeforeAnyRunHoldsTheHeaderOnly) {
    open();
    form->ExcelButton->click();
    QString name;
    EXPECT_EQ(exported(folder.path(), &name), Header);
    EXPECT_TRUE(QRegularExpression("^results-\\d{14}\\.csv$").match(name).hasMatch());
    EXPECT_EQ(opened, QStringList{folder.path() + "/" + name});
    const QStringList log = form->LogsMemo->lines();
    EXPECT_TRUE(log[log.size() - 2].endsWith(": Сохраняем данные в файл Excel: " + folder.path() +
                                             "/" + name));
    EXPECT_TRUE(log.last().endsWith(": Открываем файл с результатами"));
}

TEST_F(WindowTest, ExportWritesTheResultListsInCodePage1251) {
    open();
    // Keys are written here with commas and must come out joined by "|". The last address has a
    // character that code page 1251 lacks, which becomes "?". In the expected bytes the quotes of
    // an address stand as they are, while those of a failure message are doubled.
    const struct {
        QString orig, parsed, found;
    } rows[] = {
        {"сайт.test\t", "http://сайт.test", "эпиляция воском,spa"},
        {"", "", ""},
        {"http://h.test/?a=1;b=\"2\"", "http://h.test/?a=1;b=\"2\"", "x"},
        {"http://\u4E2D.test", "http://\u4E2D.test", "a,b,c"},
    };
    for (const auto& row : rows)
        form->handle(
            eventNow(finishedLine(row.orig, row.parsed, row.found.split(',', Qt::SkipEmptyParts))));
    // A failed line: its message in the fourth column, Cyrillic, «;» and quotes in it.
    form->handle(eventNow(finishedLine("http://x.test", "http://x.test", {},
                                       QStringLiteral("нет соединения; повторите \"позже\""))));
    // The file must be built from the results handed over, so text put into the box must not reach
    // it.
    form->ResultsMemo->setPlainText("edited by hand");
    form->ExcelButton->click();
    EXPECT_EQ(
        exported(folder.path()),
        Header + windows1251().encode(
                     u"\"сайт.test\t\";\"http://сайт.test\";\"эпиляция воском|spa\";\"\"\r\n"
                     u"\"\";\"\";\"\";\"\"\r\n"
                     u"\"http://h.test/?a=1;b=\"2\"\";\"http://h.test/?a=1;b=\"2\"\";\"x\";\"\"\r\n"
                     u"\"http://?.test\";\"http://?.test\";\"a|b|c\";\"\"\r\n"
                     u"\"http://x.test\";\"http://x.test\";\"\";"
                     u"\"нет соединения; повторите \"\"позже\"\"\"\r\n"));
}

TEST_F(WindowTest, ExportIntoAFolderThatCannotTakeFilesShowsWhyAndStaysUsable) {
    open("/nonexistent-sitekeys-folder/");
    form->ExcelButton->click();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].startsWith("Cannot create file \"/nonexistent-sitekeys-folder/results-"));
    // The reason is Qt's, in Russian like the rest of the window.
    EXPECT_TRUE(errors[0].endsWith("\". Файл или каталог не существует"))
        << errors[0].toStdString();
    // A failed export opens nothing, and the log ends at the line that announced the saving.
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(form->LogsMemo->lines().last().contains(": Сохраняем данные в файл Excel: "));
    EXPECT_TRUE(form->ExcelButton->isEnabled());
}

TEST(CsvExport, WriteFailureIsReported) {
    try {
        // On Linux this device opens for writing but refuses the data, so the failure comes from
        // the write and not from creating the file.
        writeResultsCsv("/dev/full", {finishedLine("line", "line", {"line"})});
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.message(), "Stream write error");
    }
    // Each part is padded with zeros: 3:04:05 gives 030405.
    EXPECT_EQ(exportFileName(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))),
              "results-20260102030405.csv");
}

} // namespace
