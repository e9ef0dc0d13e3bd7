#include "app/LinesEdit.h"

#include <QScrollBar>
#include <QTextBlock>

LinesEdit::LinesEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTabChangesFocus(true);
}

int LinesEdit::lineCount() const {
    const int blocks = document()->blockCount();
    return document()->lastBlock().text().isEmpty() ? blocks - 1 : blocks;
}

QString LinesEdit::line(int i) const {
    if (i < 0 || i >= lineCount())
        return {};
    return document()->findBlockByNumber(i).text();
}

QStringList LinesEdit::lines() const {
    QStringList result;
    const int count = lineCount();
    QTextBlock block = document()->firstBlock();
    for (int i = 0; i < count; ++i, block = block.next())
        result << block.text();
    return result;
}

void LinesEdit::appendLine(const QString& text) {
    QScrollBar* scroll = verticalScrollBar();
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

void LinesEdit::mouseReleaseEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseReleaseEvent(event);
    if (onClick)
        onClick();
}

void LinesEdit::keyPressEvent(QKeyEvent* event) {
    if (onKeyDown)
        onKeyDown(event);
    QPlainTextEdit::keyPressEvent(event);
}
