#pragma once

#include <QHash>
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
    // key press, which it takes over by answering true.
    std::function<void()> onClick;
    std::function<bool(QKeyEvent*)> onKeyDown;
    // Called with the path of a local file dropped on the box, in place of the box's own drop.
    std::function<void(const QString& path)> onFileDropped;

    [[nodiscard]] int lineCount() const;
    [[nodiscard]] QString line(int i) const; // empty past the last line
    [[nodiscard]] QStringList lines() const;
    // A line appended with a note is marked (a red tint) and shows the note as its tooltip.
    void appendLine(const QString& text, const QString& note = {});
    [[nodiscard]] QString noteOfLine(int i) const { return notes_.value(i); }
    void clearLines();

    // While the view is deferred, appended lines are kept aside and enter the text all at once
    // at catchUp() (the paint schedule calls it), or before the user's next click or key: a run
    // appending many lines does not pay for the text's layout line by line. The line readers
    // above always include them.
    void setViewDeferred(bool deferred);
    void catchUp();

private:
    [[nodiscard]] int documentLineCount() const;

    bool deferred_ = false;
    QStringList pending_;
    QHash<int, QString> notes_; // by line, pending ones included
    // The document's lines as last read, until the document changes: a run reads the keyword
    // box for every page.
    mutable QStringList documentLines_;
    mutable bool documentLinesValid_ = false;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
