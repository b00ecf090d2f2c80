/*
 * Writes a trace line when a top-level window shows, hides, becomes active or is retitled, through
 * one event filter on the application object that watches and never consumes.
 */
#include "widgets/WindowTrace.h"

#include "platform/Trace.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace widgets {

namespace {

class WindowTracer : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        // The filter sees the events of every object in the application, so this cheap test comes
        // before the cast.
        if (type != QEvent::Show && type != QEvent::Hide && type != QEvent::WindowActivate
            && type != QEvent::WindowTitleChange)
            return false;
        auto* w = qobject_cast<QWidget*>(watched);
        // Child widgets get show, hide and activation events too; only windows count.
        if (!w || !w->isWindow() || w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip)
            return false;
        // A title set before the window shows is in its "shown" line.
        if (type == QEvent::WindowTitleChange && !w->isVisible())
            return false;
        const QStringView what = type == QEvent::Show             ? u"shown"
                                 : type == QEvent::Hide           ? u"hidden"
                                 : type == QEvent::WindowActivate ? u"active"
                                                                  : u"titled";
        const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                       : w->objectName();
        platform::trace(what, name, w->windowTitle());
        // True would keep the event from its window.
        return false;
    }
};

} // namespace

void traceWindows()
{
    if (!platform::tracing() || !qApp)
        return;
    // The application owns the tracer; a second call would double every line.
    qApp->installEventFilter(new WindowTracer(qApp));
}

} // namespace widgets
