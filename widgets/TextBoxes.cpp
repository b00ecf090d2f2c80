#include "widgets/TextBoxes.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <limits>

namespace widgets {

namespace {

// Shown of a value too long to edit: enough to know it by.
constexpr qsizetype kLineShown = 1000;
constexpr qsizetype kMemoShown = 64 * 1024;
// A run of this many characters without a space is no word: wrap it anywhere.
constexpr qsizetype kLongestWord = 1000;

QString tooLongTip(qsizetype size)
{
    return QStringLiteral("This value is %1 characters long, too long to edit here. It is kept whole.").arg(size);
}

} // namespace

QString cutForShowing(const QString& text, qsizetype shown)
{
    if (text.size() <= shown)
        return text;
    // Never half a surrogate pair or half a line break.
    if (shown > 0 && (text[shown - 1].isHighSurrogate() || text[shown - 1] == u'\r'))
        --shown;
    return text.left(shown) + QChar(0x2026);
}

QString oneLineShown(const QString& text)
{
    return text.size() <= kLineBoxEditable ? text : cutForShowing(text, kLineShown);
}

LineBox::LineBox(QWidget* parent)
    : QLineEdit(parent)
{
    setMaxLength(std::numeric_limits<int>::max());
}

namespace {

// A value longer than `editable` is kept whole in `held`, and its box made read-only with a
// tooltip that says why; a shorter one leaves the box an ordinary one. True when kept.
template <class Box>
bool keepWhole(Box& box, std::optional<QString>& held, const QString& value, qsizetype editable)
{
    const bool tooLong = value.size() > editable;
    if (tooLong)
        held = value;
    else
        held.reset();
    box.setReadOnly(tooLong);
    box.setToolTip(tooLong ? tooLongTip(value.size()) : QString());
    return tooLong;
}

} // namespace

void LineBox::setValue(const QString& value)
{
    if (!keepWhole(*this, held, value, kLineBoxEditable)) {
        setText(value);
        // A value wider than the box shows its start, as it reads; one that fits keeps the
        // cursor at its end, where typing goes on.
        if (!fitsWhole(value))
            setCursorPosition(0);
        return;
    }
    setText(oneLineShown(value));
    setCursorPosition(0);
}

bool LineBox::fitsWhole(const QString& text) const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    // Qt's line edit keeps 2 pixels clear on either side of its text.
    const int room = style()->subElementRect(QStyle::SE_LineEditContents, &option, this).width() - 4;
    return fontMetrics().horizontalAdvance(text) <= room;
}

QString LineBox::value() const
{
    return held ? *held : text();
}

LineBox* makeLineBox(QWidget* parent, const QString& name)
{
    auto* box = new LineBox(parent);
    box->setObjectName(name);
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
    showText(keepWhole(*this, held, text, kMemoBoxEditable) ? cutForShowing(text, kMemoShown) : text);
}

void MemoBox::wrapFor(const QString& text)
{
    qsizetype run = 0;
    bool longWord = false;
    for (QChar c : text) {
        run = c.isSpace() ? 0 : run + 1;
        if (run > kLongestWord) {
            longWord = true;
            break;
        }
    }
    const QTextOption::WrapMode mode = longWord ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere;
    if (wordWrapMode() != mode)
        setWordWrapMode(mode);
}

void MemoBox::showText(const QString& text)
{
    QTextDocument* doc = document();
    doc->clear();
    // After the clear: a new wrap mode lays out again what the document holds.
    wrapFor(text);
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
    if (held)
        return *held;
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
    if (source && source->hasText() && wordWrapMode() != QTextOption::WrapAnywhere)
        wrapFor(source->text());
    QPlainTextEdit::insertFromMimeData(source);
    cursor.endEditBlock();
}

} // namespace widgets
