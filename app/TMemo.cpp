/*
 * Lets a plain-text editor be read and extended line by line. An empty last block stands for the
 * end of the text and not for a line, and appending leaves such a block behind. Mouse releases and
 * key presses also go to optional callbacks.
 */
#include "TMemo.h"

#include <QScrollBar>
#include <QTextBlock>

TMemo::TMemo(QWidget* parent) : QPlainTextEdit(parent) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTabChangesFocus(true);
}

// "a\nb\n" makes three blocks with the last one empty, so this gives 2; an empty document gives 0.
int TMemo::lineCount() const {
    const int blocks = document()->blockCount();
    return document()->lastBlock().text().isEmpty() ? blocks - 1 : blocks;
}

QString TMemo::line(int i) const {
    if (i < 0 || i >= lineCount())
        return {};
    return document()->findBlockByNumber(i).text();
}

QStringList TMemo::lines() const {
    QStringList result;
    const int count = lineCount();
    QTextBlock block = document()->firstBlock();
    for (int i = 0; i < count; ++i, block = block.next())
        result << block.text();
    return result;
}

void TMemo::appendLine(const QString& text) {
    QScrollBar* scroll = verticalScrollBar();
    // Taken before the insertion, which raises the maximum; a reader who has scrolled up is left
    // in place.
    const bool atBottom = scroll->value() == scroll->maximum();
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    if (!document()->lastBlock().text().isEmpty())
        cursor.insertBlock();
    cursor.insertText(text);
    cursor.insertBlock();
    if (atBottom)
        scroll->setValue(scroll->maximum());
}

void TMemo::mouseReleaseEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseReleaseEvent(event);
    if (onClick)
        onClick();
}

void TMemo::keyPressEvent(QKeyEvent* event) {
    // The callback runs first, so it sees the text before the key changes it.
    if (onKeyDown)
        onKeyDown(event);
    QPlainTextEdit::keyPressEvent(event);
}
