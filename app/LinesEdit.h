#pragma once

#include <QPlainTextEdit>
#include <QStringList>

#include <functional>

// A multi-line text box read and written as logical lines (separated by line breaks, however
// the box wraps them), the way the program's lists are kept: appending a line ends it with a
// line break, so a final empty line never counts and an empty first line still takes its place.
class LinesEdit : public QPlainTextEdit {
public:
    explicit LinesEdit(QWidget* parent);

    // Called after the box's own handling of a mouse click, and before its own handling of a
    // key press.
    std::function<void()> onClick;
    std::function<void(QKeyEvent*)> onKeyDown;

    [[nodiscard]] int lineCount() const;
    [[nodiscard]] QString line(int i) const; // empty past the last line
    [[nodiscard]] QStringList lines() const;
    void appendLine(const QString& text);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};
