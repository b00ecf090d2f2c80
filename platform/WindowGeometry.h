#pragma once

#include <QSizeF>
#include <QString>
#include <functional>

namespace platform {

// A window's outer position and size in twips, as the placement and main window files see it.
class WindowGeometry {
public:
    virtual ~WindowGeometry() = default;

    virtual QString formName() const = 0;
    virtual double leftTw() const = 0;
    virtual double topTw() const = 0;
    virtual double widthTw() const = 0;
    virtual double heightTw() const = 0;
    virtual void setLeftTw(double left) = 0;
    virtual void setTopTw(double top) = 0;
    // Both at once, so no half-moved place is ever seen.
    virtual void moveTw(double left, double top)
    {
        setTopTw(top);
        setLeftTw(left);
    }
    // From the frame's top edge down to the client area: what the user grabs to move it.
    virtual double titleBarHeightTw() const { return 0; }

    // The smallest outer size the window can be made; a window of one size has only its own.
    virtual QSizeF smallestSizeTw() const { return {widthTw(), heightTw()}; }
    // The outer size, no smaller than smallestSizeTw().
    virtual void resizeTw(double width, double height)
    {
        (void)width;
        (void)height;
    }

    // False where the window system places windows itself and tells nobody where (Wayland):
    // the place set is then only remembered, and is what the place reads back as.
    virtual bool canBePlaced() const { return true; }

    // A window placed before the window manager has framed it does not yet know its outer
    // size; placement that depends on it is done again, once, when the frame is known.
    virtual void redoWhenFramed(std::function<void()> placement) { (void)placement; }
};

} // namespace platform
