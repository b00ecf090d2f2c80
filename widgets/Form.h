#pragma once

#include "platform/WindowGeometry.h"

#include <QPointer>
#include <QWidget>
#include <optional>

class QMenuBar;
class QMenu;
class QAction;
class QLabel;

namespace widgets {

// A window of the program. It is closed or loaded: load() runs its open steps once, showForm()
// loads it when needed and brings it forward, and closing runs its close steps and unloads it.
// Positions and sizes are in twips; Left/Top/Width/Height are the outer frame's, controls sit
// in twips on the client area below the menu bar.
class Form : public QWidget, public platform::WindowGeometry {
    Q_OBJECT
public:
    explicit Form(const QString& name, QWidget* parent = nullptr);

    // The frames the windows ask of the window manager; every one has a title bar.
    enum class Frame {
        Window,      // system menu, minimise and close
        Dialog,      // system menu and close
        PlainDialog, // a dialog with nothing but its title
        PlainTool,   // a tool window with nothing but its title
    };
    void setFrame(Frame frame);
    ~Form() override;

    QString formName() const override { return objectName(); }
    double leftTw() const override;
    double topTw() const override;
    double widthTw() const override;
    double heightTw() const override;
    void setLeftTw(double left) override;
    void setTopTw(double top) override;
    void moveTw(double left, double top) override;
    double titleBarHeightTw() const override;
    QSizeF smallestSizeTw() const override;
    void resizeTw(double width, double height) override;
    bool canBePlaced() const override;
    void redoWhenFramed(std::function<void()> placement) override;
    void setWidthTw(double width);
    void setHeightTw(double height);
    double clientWidthTw() const;
    // Everything inside the frame, the menu bar included.
    double innerHeightTw() const;
    double clientHeightTw() const;
    void setClientSizeTw(double width, double height);

    void load();
    bool isLoaded() const { return loaded; }
    // Closed for good: it deletes itself as soon as the event loop lets it.
    bool hasUnloaded() const { return unloading && !loaded; }
    void showForm();
    // Closes the window, running its close steps; false when it refused (busy).
    bool unload();

    QWidget* client() const { return clientArea; }
    QMenuBar* menuBar();
    QMenu* addMenu(const QString& name, const QString& caption);
    static QAction* addEntry(QMenu* menu, const QString& name, const QString& caption);

    // Makes a one-line label's text fit when it changes: the label takes room to its right, up
    // to the next control beside it, then smaller sizes of its face down to smallestPointSize.
    static void fitLabel(QLabel* label, double smallestPointSize = 6.5);

    // Puts a child at twip coordinates of its parent.
    static void place(QWidget* child, double left, double top, double width, double height);
    // A label of plain text (what it shows is never markup), named and placed in twips.
    static QLabel* makeLabel(QWidget* parent, const QString& name, const QString& caption, double left, double top,
                             double width, double height);

    // Forms that are loaded now, in load order.
    static QList<Form*> loadedForms();

signals:
    void unloaded();

protected:
    virtual void Form_Load() {}
    virtual void Form_Unload() {}
    // Whether the window may close now; a busy window says no and stays.
    virtual bool Form_QueryUnload() { return true; }
    // Enter presses the focused push button unless the window gives Enter no such job.
    void setEnterPressesFocusedButton(bool presses) { enterPressesButton = presses; }

    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSize frameExtra() const;
    // The frame as the window stands, or as it comes back from maximised or full screen: that
    // state is never what the window's geometry reads as.
    QRect normalFrame() const;
    bool maximisedOrFullScreen() const;
    void watchAccessKeys();
    void fitCaptions();
    void fitFrames();
    static int roomToTheRight(const QWidget* w);
    void applyOuterSize();
    void traceGeometry(bool unframed);
    void takeInFrame();

    QWidget* clientArea = nullptr;
    QMenuBar* bar = nullptr;
    bool loaded = false;
    bool unloading = false;
    bool enterPressesButton = true;
    // Outer sizes asked for before the window manager framed the window; applied again once
    // the frame is known so the outer size comes out as asked.
    std::optional<double> wantedWidth;
    std::optional<double> wantedHeight;
    std::function<void()> placementToRedo;
    // The place last set, where the window system does not let the window know or set it.
    std::optional<QPointF> heldPlace;
    QSize lastExtra;
    QMargins normalFrameMargins; // the frame around the window when neither maximised nor full screen
    QRect tracedFrame;           // the frame last written to the trace, null until framed
};

// Who owns a window. Every window is made by makeForm (or loadForm and showForm, which make it
// when its slot is empty) into a slot, a QPointer its feature keeps, and is deleted the one way
// windows go: when it closes, Form deletes itself once unloaded and the slot reads null again.
// A window kept for the whole run of another (the About box of the main window) is made with
// that window as its keeper and goes when its keeper goes. disposeForms() deletes whatever
// makeForm made that is still there: at the end of the program, and in a test between cases, so
// that afterwards every slot is null. No window is newed or deleted anywhere else.
void adoptForm(Form* form, Form* keeper);
void disposeForms();

template <class T, class... Args>
T* makeForm(QPointer<T>& slot, Args&&... args)
{
    if (slot && slot->hasUnloaded())
        slot.clear(); // on its way out (deleteLater): a new one is made
    if (!slot) {
        slot = new T(std::forward<Args>(args)...);
        adoptForm(slot, nullptr);
    }
    return slot;
}

// Made for `keeper`, kept until the keeper goes.
template <class T>
T* makeKeptForm(QPointer<T>& slot, Form* keeper)
{
    if (!slot) {
        slot = new T;
        adoptForm(slot, keeper);
    }
    return slot;
}

// Loads the form into its slot when the slot is empty or its form has unloaded.
template <class T, class... Args>
T* loadForm(QPointer<T>& slot, Args&&... args)
{
    makeForm(slot, std::forward<Args>(args)...);
    if (!slot->isLoaded())
        slot->load();
    return slot;
}

template <class T, class... Args>
T* showForm(QPointer<T>& slot, Args&&... args)
{
    T* form = loadForm(slot, std::forward<Args>(args)...);
    form->showForm();
    return form;
}

// The system's sans-serif face at a point size.
QFont sansSerif(double pointSize, bool bold = false);

} // namespace widgets
