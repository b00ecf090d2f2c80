#include "widgets/DeferredIcons.h"

#include <QApplication>
#include <QIconEngine>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOption>
#include <QWidget>

#include <optional>

namespace widgets {

namespace {

// Stands for one of the base style's icons and asks the base style for it at the first use.
// Every answer names its device pixel ratio, so the icon is the style's own at any scale.
class DeferredIconEngine : public QIconEngine {
public:
    DeferredIconEngine(QStyle* base, QStyle::StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget)
        : base(base), which(which), widget(widget),
          direction(option ? option->direction : widget ? widget->layoutDirection() : QGuiApplication::layoutDirection())
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // The size asked for is in device pixels already.
        return icon().pixmap((QSizeF(size) / scale).toSize(), scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, 1.0, mode, state).size();
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    QString iconName() override { return icon().name(); }
    bool isNull() override { return icon().isNull(); }
    QString key() const override { return QStringLiteral("DeferredIconEngine"); }
    QIconEngine* clone() const override { return new DeferredIconEngine(*this); }

private:
    const QIcon& icon()
    {
        if (!made) {
            // The style reads only the direction from the option for these icons.
            QStyleOption option;
            option.direction = direction;
            made = base ? base->standardIcon(which, &option, widget) : QIcon();
        }
        return *made;
    }

    QPointer<QStyle> base;
    QStyle::StandardPixmap which;
    QPointer<const QWidget> widget;
    Qt::LayoutDirection direction;
    std::optional<QIcon> made;
};

class DeferredIconStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override
    {
        // Every menu bar asks for its overflow arrow when it is made, and seldom shows it.
        if (which == SP_ToolBarHorizontalExtensionButton || which == SP_ToolBarVerticalExtensionButton)
            return QIcon(new DeferredIconEngine(baseStyle(), which, option, widget));
        return QProxyStyle::standardIcon(which, option, widget);
    }
};

} // namespace

void deferStyleIcons()
{
    // Over the style the program would have had (the desktop's, or the one asked for with
    // -style or QT_STYLE_OVERRIDE).
    QApplication::setStyle(new DeferredIconStyle(QApplication::style()->name()));
}

} // namespace widgets
