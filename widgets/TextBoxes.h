#pragma once

#include <QPlainTextEdit>

class QLineEdit;

namespace widgets {

// A one-line box that takes text of any length: the files hold fields of any length, and a
// box must not cut what it shows.
QLineEdit* makeLineBox(QWidget* parent, const QString& name);

// A multi-line box whose text is exactly what it was given. Line breaks are CR LF: those it was
// given, and those typed (Enter, Shift+Enter). Every other character comes back as given, also
// the ones a text document would otherwise turn into line breaks (a lone CR or LF, U+2029)
// or into spaces.
class MemoBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit MemoBox(QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    // What is typed or pasted next is the user's own text, never a stand-in.
    void plainInsertion();
};

} // namespace widgets
