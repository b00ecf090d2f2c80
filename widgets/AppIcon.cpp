/*
 * Draws the program's icon with vector shapes instead of loading an image. appIcon() wraps a
 * DrawnIconEngine in a QIcon; the engine paints straight into a given rectangle or makes a pixmap
 * of the wanted size, and both ways end in paintIcon().
 */
#include "widgets/AppIcon.h"

#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>

namespace widgets {

namespace {

// A calendar page with a clock face: the organiser and its clock.
void paintIcon(QPainter& p, const QRectF& r)
{
    p.setRenderHint(QPainter::Antialiasing);
    const double s = qMin(r.width(), r.height());
    const QRectF box(r.center().x() - s / 2, r.center().y() - s / 2, s, s);
    // The design is laid out on a 64 by 64 grid centred in the rectangle, and u is one grid unit:
    // 0.5 for a 32-pixel icon. Pen widths scale with it too.
    const double u = s / 64.0;

    QRectF page = box.adjusted(6 * u, 8 * u, -6 * u, -4 * u);
    p.setPen(QPen(QColor(40, 60, 90), 2.5 * u));
    p.setBrush(QColor(250, 250, 245));
    p.drawRoundedRect(page, 6 * u, 6 * u);

    QPainterPath top;
    QRectF band(page.left(), page.top(), page.width(), 12 * u);
    top.addRoundedRect(band, 6 * u, 6 * u);
    p.fillPath(top, QColor(200, 60, 50));
    p.drawRoundedRect(page, 6 * u, 6 * u);
    p.setBrush(QColor(40, 60, 90));
    for (double x : {20.0, 44.0})
        p.drawEllipse(QPointF(box.left() + x * u, page.top()), 2.5 * u, 4 * u);

    // The clock is centred in what the page has left below its top 12 units. In grid units the
    // page is 52 high, so the centre lies 12 + 40 / 2 = 32 below its top and the radius is 20 - 4
    // = 16.
    const QPointF c(page.center().x(), page.top() + 12 * u + (page.height() - 12 * u) / 2);
    const double rad = (page.height() - 12 * u) / 2 - 4 * u;
    p.setBrush(QColor(255, 255, 255));
    p.setPen(QPen(QColor(40, 60, 90), 2.5 * u));
    p.drawEllipse(c, rad, rad);
    p.setPen(QPen(QColor(40, 60, 90), 3 * u, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c, c + QPointF(0, -rad * 0.7));
    p.drawLine(c, c + QPointF(rad * 0.5, rad * 0.1));
}

class DrawnIconEngine : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override
    {
        paintIcon(*painter, rect);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // Every window asks for the same few sizes; draw each once.
        static QHash<QPair<int, int>, QPixmap> drawn;
        const QPair<int, int> key(size.width(), size.height());
        // The state is left out of the key because paint() ignores it. Modes other than Normal are
        // drawn afresh at each call.
        if (mode == QIcon::Normal && drawn.contains(key))
            return drawn.value(key);
        QPixmap pm(size);
        // A new pixmap's content is undefined until filled, and the drawing leaves the corners
        // uncovered.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        p.end();
        if (mode == QIcon::Normal)
            drawn.insert(key, pm);
        return pm;
    }
    // The engine has no data of its own, so a fresh one equals a copy.
    QIconEngine* clone() const override { return new DrawnIconEngine; }
};

} // namespace

QIcon appIcon()
{
    return QIcon(new DrawnIconEngine);
}

} // namespace widgets
