#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QString>
#include <QStringList>

#include <sqlite3.h>

#include <optional>
#include <vector>

// A prepared statement run once more: its values are bound one after the other from the first,
// then it is stepped row by row (a query) or once (a change). Every failure throws Failure with
// SQLite's message. The statement itself belongs to whoever prepared it.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, sqlite3_stmt* statement);
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;
    ~SqliteStatement();

    SqliteStatement& operator<<(const QString& text);
    SqliteStatement& operator<<(QByteArray utf8); // a text already in UTF-8
    SqliteStatement& operator<<(qint64 number);
    SqliteStatement& operator<<(const std::optional<QString>& text); // none: NULL

    // A statement that changes the file.
    void run();
    // The next row of a query; false after the last.
    bool next();
    [[nodiscard]] qint64 number(int column) const;
    [[nodiscard]] QString text(int column) const;
    [[nodiscard]] bool isNull(int column) const;
    [[nodiscard]] std::optional<QString> optionalText(int column) const;
    // A column holding a JSON array (of strings).
    [[nodiscard]] QJsonArray array(int column) const;
    [[nodiscard]] QStringList list(int column) const;

private:
    void check(int result) const;

    sqlite3* db_;
    sqlite3_stmt* statement_;
    int index_ = 0;
    std::vector<QByteArray> texts_; // the UTF-8 of the bound texts, which SQLite reads in place
};
