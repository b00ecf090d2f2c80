/*
 * Paints the record arrows in code instead of loading image files, and makes a label act as a
 * button by swapping two ready-made pictures as the mouse goes down and up.
 */
#include "address/forms/ArrowImage.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace address {

QPixmap arrowPicture(ArrowDirection direction, bool pressed, int size)
{
    const qreal ratio = 2.0; // drawn at twice the size so it stays sharp when scaled
    QPixmap pm(QSize(size, size) * ratio);
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    const qreal shift = pressed ? s * 0.06 : 0;
    // At size 100 the pressed face moves 6 right and down, spanning 7 to 104 less 1, and the arrow
    // follows because it is drawn around the face's centre.
    QRectF face(1 + shift, 1 + shift, s - 3, s - 3);
    p.setPen(QPen(QColor(60, 70, 90), 1));
    p.setBrush(pressed ? QColor(190, 200, 215) : QColor(235, 238, 244));
    p.drawRoundedRect(face, s * 0.15, s * 0.15);

    QPainterPath arrow;
    const qreal cx = face.center().x(), cy = face.center().y(), a = s * 0.28;
    if (direction == ArrowDirection::Left) {
        arrow.moveTo(cx - a, cy);
        arrow.lineTo(cx + a * 0.7, cy - a);
        arrow.lineTo(cx + a * 0.7, cy + a);
    } else {
        arrow.moveTo(cx + a, cy);
        arrow.lineTo(cx - a * 0.7, cy - a);
        arrow.lineTo(cx - a * 0.7, cy + a);
    }
    arrow.closeSubpath();
    p.fillPath(arrow, pressed ? QColor(20, 60, 140) : QColor(40, 90, 180));
    return pm;
}

ArrowImage::ArrowImage(QWidget* parent, QLabel* normal, QLabel* pressed)
    : QLabel(parent), normal(normal), pressed(pressed)
{
    // Both labels are kept as pointers and read again at each press and release, so they must
    // outlive this widget.
    setPixmap(normal->pixmap());
    setAlignment(Qt::AlignCenter);
}

void ArrowImage::mousePressEvent(QMouseEvent* event)
{
    setPixmap(pressed->pixmap());
    event->accept();
}

void ArrowImage::mouseReleaseEvent(QMouseEvent* event)
{
    setPixmap(normal->pixmap());
    event->accept();
    // Qt sends the release to the pressed widget even from outside it, so dragging off cancels the
    // click.
    if (rect().contains(event->position().toPoint()))
        emit clicked();
}

} // namespace address
