/*
 * Keeps two stores in step: the text document and pending_, the lines handed over but not yet
 * inserted. Readers count the document's lines first and pending_ after them, so a line keeps its
 * number when catchUp() moves it into the text. Notes are keyed by that number, which gives
 * catchUp() the lines to tint and viewportEvent() the tooltip to show. A cached list of the
 * document's lines is dropped on every change of the document. Mouse and key presses insert what
 * is pending before the box handles them, and a single dropped file goes to onFileDropped.
 */
#include "app/LinesEdit.h"

#include <QDragEnterEvent>
#include <QHelpEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolTip>

LinesEdit::LinesEdit(QWidget* parent) : QPlainTextEdit(parent) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setTabChangesFocus(true);
    connect(document(), &QTextDocument::contentsChanged, this,
            [this] { documentLinesValid_ = false; });
}

int LinesEdit::documentLineCount() const {
    const int blocks = document()->blockCount();
    // The block after a final line break is not a line: "a\nb" and "a\nb\n" both count 2, and an
    // empty document, one empty block, counts 0.
    return document()->lastBlock().text().isEmpty() ? blocks - 1 : blocks;
}

int LinesEdit::lineCount() const {
    return documentLineCount() + int(pending_.size());
}

QString LinesEdit::line(int i) const {
    const int inDocument = documentLineCount();
    if (i >= inDocument)
        return pending_.value(i - inDocument);
    if (i < 0)
        return {};
    return document()->findBlockByNumber(i).text();
}

QStringList LinesEdit::lines() const {
    if (!documentLinesValid_) {
        documentLines_.clear();
        const int count = documentLineCount();
        QTextBlock block = document()->firstBlock();
        for (int i = 0; i < count; ++i, block = block.next())
            documentLines_ << block.text();
        documentLinesValid_ = true;
    }
    return pending_.isEmpty() ? documentLines_ : documentLines_ + pending_;
}

void LinesEdit::appendLine(const QString& text, const QString& note) {
    // The note is filed before the line joins pending_, while lineCount() is still the number the
    // line is about to get.
    if (!note.isEmpty())
        notes_.insert(lineCount(), note);
    pending_ << text;
    if (!deferred_)
        catchUp();
}

void LinesEdit::clearLines() {
    // Notes go with the text: they are keyed by line number and would otherwise attach to whatever
    // lines come next.
    pending_.clear();
    notes_.clear();
    clear();
}

void LinesEdit::setViewDeferred(bool deferred) {
    deferred_ = deferred;
    if (!deferred)
        catchUp();
}

void LinesEdit::catchUp() {
    if (pending_.isEmpty())
        return;
    QScrollBar* scroll = verticalScrollBar();
    // Read before the insert, which raises the maximum; a user who has scrolled up is left where
    // they are.
    const bool atBottom = scroll->value() == scroll->maximum();
    // A line break before the first line when the text does not end with one; every line ends
    // with a line break of its own.
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    QString text = document()->lastBlock().text().isEmpty() ? QString() : QStringLiteral("\n");
    for (const QString& line : pending_)
        text += line + u'\n';
    const int first = documentLineCount();
    const int count = int(pending_.size());
    // Emptied before the insert, whose change signals may lead to the line readers: they would
    // count these lines twice, in the text and in pending_.
    pending_.clear();
    cursor.insertText(text);
    QTextBlockFormat marked;
    marked.setBackground(QColor(0xFF, 0xD6, 0xD6));
    for (int i = first; i < first + count; ++i)
        if (notes_.contains(i))
            QTextCursor(document()->findBlockByNumber(i)).setBlockFormat(marked);
    if (atBottom)
        scroll->setValue(scroll->maximum());
}

namespace {

// The local file a drag carries, or empty.
QString droppedFile(const QMimeData* data) {
    // Two or more files do not count as a list file; such a drag is left to the box's own
    // handling.
    if (!data || !data->hasUrls() || data->urls().size() != 1)
        return {};
    const QUrl url = data->urls().first();
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

} // namespace

void LinesEdit::dragEnterEvent(QDragEnterEvent* event) {
    if (onFileDropped && !droppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        QPlainTextEdit::dragEnterEvent(event);
}

void LinesEdit::dragMoveEvent(QDragMoveEvent* event) {
    if (onFileDropped && !droppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        QPlainTextEdit::dragMoveEvent(event);
}

void LinesEdit::dropEvent(QDropEvent* event) {
    const QString path = onFileDropped ? droppedFile(event->mimeData()) : QString();
    if (path.isEmpty()) {
        QPlainTextEdit::dropEvent(event);
        return;
    }
    event->acceptProposedAction();
    onFileDropped(path);
}

bool LinesEdit::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip && !notes_.isEmpty()) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QString note = notes_.value(cursorForPosition(help->pos()).blockNumber());
        // Hides the tooltip of a noted line when the pointer has moved on to one without a note.
        if (note.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), note, viewport());
        return true;
    }
    return QPlainTextEdit::viewportEvent(event);
}

void LinesEdit::mousePressEvent(QMouseEvent* event) {
    catchUp();
    QPlainTextEdit::mousePressEvent(event);
}

void LinesEdit::mouseReleaseEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseReleaseEvent(event);
    if (onClick)
        onClick();
}

void LinesEdit::keyPressEvent(QKeyEvent* event) {
    catchUp(); // what the user selects or copies holds every line handed over
    if (onKeyDown && onKeyDown(event))
        return;
    QPlainTextEdit::keyPressEvent(event);
}
