#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>

#include <optional>

namespace widgets {

// A box lays its whole text out again at every key, so a value longer than these would make
// typing take seconds and memory grow far past the value's own. Such a value is kept whole,
// given back whole, and shown cut and read-only, with a tooltip that says so.
inline constexpr qsizetype kLineBoxEditable = 64 * 1024;
inline constexpr qsizetype kMemoBoxEditable = 2 * 1024 * 1024;

// The start of a value too long to show whole, with an ellipsis.
QString cutForShowing(const QString& text, qsizetype shown);
// A value as a line box shows it: whole, or cut when longer than kLineBoxEditable.
QString oneLineShown(const QString& text);

// A one-line box that takes text of any length: the files hold fields of any length, and a
// box must not cut what it is given.
class LineBox : public QLineEdit {
    Q_OBJECT
public:
    explicit LineBox(QWidget* parent = nullptr);

    // The value, whole; beyond kLineBoxEditable it is shown cut and read-only.
    void setValue(const QString& value);
    QString value() const;
    bool valueIsCut() const { return held.has_value(); }

private:
    bool fitsWhole(const QString& text) const;

    std::optional<QString> held;
};

LineBox* makeLineBox(QWidget* parent, const QString& name);

// A multi-line box whose text is exactly what it was given. Line breaks are CR LF: those it was
// given, and those typed (Enter, Shift+Enter). Every other character comes back as given, also
// the ones a text document would otherwise turn into line breaks (a lone CR or LF, U+2029)
// or into spaces.
class MemoBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit MemoBox(QWidget* parent = nullptr);

    // The text, whole; beyond kMemoBoxEditable it is shown cut and read-only.
    void setText(const QString& text);
    QString text() const;
    bool textIsCut() const { return held.has_value(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    // What is typed or pasted next is the user's own text, never a stand-in.
    void plainInsertion();
    void showText(const QString& text);
    // Wrapping at word boundaries takes time that grows with the square of a word's length.
    void wrapFor(const QString& text);

    std::optional<QString> held;
};

} // namespace widgets
