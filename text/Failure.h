#pragma once

#include <QString>

#include <exception>

// The one exception type of the program: a failure that carries the message shown to the user.
// The run catches it at three levels (further page, site, run) and logs its text.
class Failure : public std::exception {
public:
    explicit Failure(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}

    [[nodiscard]] const QString& message() const noexcept { return message_; }
    [[nodiscard]] const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};
