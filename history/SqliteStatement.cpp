/*
 * Carries one use of a prepared statement: the constructor clears what an earlier use left, the <<
 * operators bind values in placeholder order, and run or next steps it. Bind everything before the
 * first step, as SQLite refuses to bind to a statement under way. Columns are read only while next
 * has returned true.
 */
#include "history/SqliteStatement.h"

#include "text/Failure.h"

#include <QJsonDocument>

SqliteStatement::SqliteStatement(sqlite3* db, sqlite3_stmt* statement)
    : db_(db), statement_(statement) {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

// Leaves the statement reset, so that it holds no read lock between uses, and its texts unbound
// before their bytes go.
SqliteStatement::~SqliteStatement() {
    // The result of the reset is ignored: it repeats the error of the last step, which run or next
    // has already thrown.
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
}

// As UTF-8, the file's own encoding, kept here until the statement is done: SQLite neither
// converts nor copies it.
SqliteStatement& SqliteStatement::operator<<(const QString& text) {
    return *this << text.toUtf8();
}

SqliteStatement& SqliteStatement::operator<<(QByteArray utf8) {
    // Growing the vector moves the QByteArray objects but not their heap bytes, so pointers bound
    // earlier stay valid.
    const QByteArray& kept = texts_.emplace_back(std::move(utf8));
    check(
        sqlite3_bind_text(statement_, ++index_, kept.constData(), int(kept.size()), SQLITE_STATIC));
    return *this;
}

SqliteStatement& SqliteStatement::operator<<(qint64 number) {
    // Placeholders count from 1, columns from 0.
    check(sqlite3_bind_int64(statement_, ++index_, number));
    return *this;
}

SqliteStatement& SqliteStatement::operator<<(const std::optional<QString>& text) {
    if (text)
        return *this << *text;
    check(sqlite3_bind_null(statement_, ++index_));
    return *this;
}

void SqliteStatement::run() {
    if (sqlite3_step(statement_) != SQLITE_DONE)
        throw Failure(QString::fromUtf8(sqlite3_errmsg(db_)));
}

bool SqliteStatement::next() {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW)
        return true;
    if (result != SQLITE_DONE)
        throw Failure(QString::fromUtf8(sqlite3_errmsg(db_)));
    return false;
}

qint64 SqliteStatement::number(int column) const {
    return sqlite3_column_int64(statement_, column);
}

QString SqliteStatement::text(int column) const {
    // The text is fetched before its size, so that the size is that of the UTF-8 form. NULL reads
    // as an empty string here; isNull or optionalText tells the two apart.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return QString::fromUtf8(bytes, sqlite3_column_bytes(statement_, column));
}

bool SqliteStatement::isNull(int column) const {
    return sqlite3_column_type(statement_, column) == SQLITE_NULL;
}

std::optional<QString> SqliteStatement::optionalText(int column) const {
    if (isNull(column))
        return std::nullopt;
    return text(column);
}

// Parsed where SQLite keeps the text.
QJsonArray SqliteStatement::array(int column) const {
    // The bytes are valid only until the next step or reset, and parsing ends before that. NULL,
    // or text that is no JSON array, gives an empty array.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement_, column));
    return QJsonDocument::fromJson(
               QByteArray::fromRawData(bytes, sqlite3_column_bytes(statement_, column)))
        .array();
}

QStringList SqliteStatement::list(int column) const {
    QStringList items;
    for (const QJsonValue item : array(column))
        items << item.toString();
    return items;
}

void SqliteStatement::check(int result) const {
    if (result != SQLITE_OK)
        throw Failure(QString::fromUtf8(sqlite3_errmsg(db_)));
}
