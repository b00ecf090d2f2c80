#include "widgets/TextBoxes.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QLineEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <limits>

namespace widgets {

QLineEdit* makeLineBox(QWidget* parent, const QString& name)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setMaxLength(std::numeric_limits<int>::max());
    return box;
}

namespace {

// A character that a text document keeps only as a block break is shown by a stand-in that
// carries the character it stands for in its format.
constexpr int kStandsFor = QTextFormat::UserProperty + 1;

bool breaksBlock(QChar c)
{
    return c == u'\r' || c == u'\n' || c == QChar::ParagraphSeparator || c == QChar(0xFDD0) || c == QChar(0xFDD1);
}

QChar standInFor(QChar c)
{
    // A line break looks like one; the frame marks are not characters anyone reads.
    return c == QChar(0xFDD0) || c == QChar(0xFDD1) ? QChar(QChar::ReplacementCharacter) : QChar(QChar::LineSeparator);
}

} // namespace

MemoBox::MemoBox(QWidget* parent)
    : QPlainTextEdit(parent)
{
}

void MemoBox::setText(const QString& text)
{
    QTextDocument* doc = document();
    doc->clear();
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    const QTextCharFormat plain;
    qsizetype run = 0;
    const auto flush = [&](qsizetype end) {
        if (end > run)
            cursor.insertText(text.mid(run, end - run), plain);
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!breaksBlock(c))
            continue;
        flush(i);
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            cursor.insertBlock();
            ++i;
        } else {
            QTextCharFormat standIn;
            standIn.setProperty(kStandsFor, QString(c));
            cursor.insertText(QString(standInFor(c)), standIn);
        }
        run = i + 1;
    }
    flush(text.size());
    cursor.endEditBlock();
    // Loading is not an edit: nothing to undo, the view at the start.
    doc->clearUndoRedoStacks();
    doc->setModified(false);
    setTextCursor(QTextCursor(doc));
}

QString MemoBox::text() const
{
    QString out;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block != document()->begin())
            out += QStringLiteral("\r\n");
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QString chars = fragment.text();
            const QVariant standsFor = fragment.charFormat().property(kStandsFor);
            if (!standsFor.isValid()) {
                out += chars;
                continue;
            }
            const QString original = standsFor.toString();
            for (QChar c : chars)
                out += original.size() == 1 && c == standInFor(original[0]) ? original : QString(c);
        }
    }
    return out;
}

void MemoBox::plainInsertion()
{
    // With a selection the format would go onto the selected text: leave it as it is.
    if (!textCursor().hasSelection() && currentCharFormat().hasProperty(kStandsFor))
        setCurrentCharFormat(QTextCharFormat());
}

void MemoBox::keyPressEvent(QKeyEvent* event)
{
    plainInsertion();
    if (event->matches(QKeySequence::InsertLineSeparator)) {
        // A typed line break is a line break of the memo, whatever the modifier.
        textCursor().insertBlock();
        ensureCursorVisible();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void MemoBox::inputMethodEvent(QInputMethodEvent* event)
{
    plainInsertion();
    QPlainTextEdit::inputMethodEvent(event);
}

void MemoBox::insertFromMimeData(const QMimeData* source)
{
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock(); // one step to undo
    if (source && source->hasText() && cursor.hasSelection()) {
        cursor.removeSelectedText();
        setTextCursor(cursor);
    }
    plainInsertion();
    QPlainTextEdit::insertFromMimeData(source);
    cursor.endEditBlock();
}

} // namespace widgets
