#pragma once

#include <QByteArray>
#include <QIODevice>

#include <algorithm>

// A pipe's reading end as a reader meets it: each read gives at most pieceBytes of the bytes.
class PipeInPieces : public QIODevice {
public:
    PipeInPieces(QByteArray bytes, qsizetype pieceBytes)
        : bytes_(std::move(bytes)), pieceBytes_(pieceBytes) {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    [[nodiscard]] bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qsizetype count = std::min({qsizetype(maxSize), pieceBytes_, bytes_.size() - at_});
        std::copy_n(bytes_.constData() + at_, count, data);
        at_ += count;
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray bytes_;
    qsizetype pieceBytes_;
    qsizetype at_ = 0;
};
