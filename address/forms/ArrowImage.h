#pragma once

#include <QLabel>

namespace address {

enum class ArrowDirection { Left, Right };

// The pictures of the record arrows: normal and pressed.
QPixmap arrowPicture(ArrowDirection direction, bool pressed, int size);

// A picture button: it shows its pressed picture while a mouse button is down on it and
// clicks when the button is released over it.
class ArrowImage : public QLabel {
    Q_OBJECT
public:
    ArrowImage(QWidget* parent, QLabel* normal, QLabel* pressed);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QLabel* normal;
    QLabel* pressed;
};

} // namespace address
