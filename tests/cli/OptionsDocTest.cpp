#include "cli/CliOptions.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

QString sourceFile(const char* path) {
    QFile file(QStringLiteral(SITEKEYS_SOURCE_DIR "/") + path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The long options named at the start of each entry of the manual page's OPTIONS section.
QSet<QString> manualOptions() {
    const QString page = sourceFile("dist/sitekeys-cli.1");
    const qsizetype from = page.indexOf(QStringLiteral(".SH OPTIONS"));
    const QString section = page.mid(from, page.indexOf(QStringLiteral("\n.SH "), from + 1) - from);
    QSet<QString> names;
    const QRegularExpression entry(
        QStringLiteral(R"(\n\.TP\n\.B[IR]? (?:\\-\w (?:"[^"]*" "[^"]*|", " ))?\\-\\-([\w\\-]+))"));
    for (const QRegularExpressionMatch& match : entry.globalMatch(section))
        names << match.captured(1).replace(QStringLiteral("\\-"), QStringLiteral("-"));
    return names;
}

// One table of options: --help, the manual page and the command line's guide name the same ones
// (a new option not described everywhere, or a described one that went, fails here).
TEST(OptionsDocs, HelpManualPageAndGuideNameEveryOptionOfTheParser) {
    const QStringList names = cliOptionNames();
    ASSERT_GT(names.size(), 10);
    QProcess cli;
    cli.start(QStringLiteral(SITEKEYS_CLI), {QStringLiteral("--help")});
    ASSERT_TRUE(cli.waitForFinished(30000));
    const QString help = QString::fromUtf8(cli.readAllStandardOutput());
    const QString guide = sourceFile("docs/command-line.md");
    for (const QString& name : names) {
        EXPECT_TRUE(help.contains("--" + name)) << "--help lacks --" << name.toStdString();
        EXPECT_TRUE(guide.contains("--" + name))
            << "docs/command-line.md lacks --" << name.toStdString();
    }
    EXPECT_EQ(manualOptions(), QSet<QString>(names.begin(), names.end()));
}

// Every key the settings file is read for is described in the README's table and in both
// manual pages of the window.
TEST(OptionsDocs, EverySettingIsDescribed) {
    const QRegularExpression read(
        QStringLiteral(R"re(file\.value\(QStringLiteral\("([\w/]+)"\))re"));
    QStringList keys;
    for (const QRegularExpressionMatch& match :
         read.globalMatch(sourceFile("run/ProgramSettings.cpp")))
        keys << match.captured(1);
    ASSERT_GT(keys.size(), 8);
    const QString readme = sourceFile("README.md");
    const QString english = sourceFile("dist/sitekeys.1");
    const QString russian = sourceFile("dist/man/ru/sitekeys.1");
    for (const QString& key : keys) {
        EXPECT_TRUE(readme.contains("| `" + key + "` |")) << "README lacks " << key.toStdString();
        EXPECT_TRUE(english.contains(".B " + key + "\n"))
            << "sitekeys.1 lacks " << key.toStdString();
        EXPECT_TRUE(russian.contains(".B " + key + "\n"))
            << "ru/sitekeys.1 lacks " << key.toStdString();
    }
}

} // namespace
