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

// The message of any exception a run catches: a Failure's own text, otherwise what() read as
// local 8-bit text.
[[nodiscard]] inline QString failureMessage(const std::exception& failure) {
    if (const auto* own = dynamic_cast<const Failure*>(&failure))
        return own->message();
    return QString::fromLocal8Bit(failure.what());
}
