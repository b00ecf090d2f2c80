#include "widgets/Form.h"

#include "platform/Platform.h"
#include "platform/Trace.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMoveEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QShortcutEvent>
#include <QTextEdit>
#include <QStyle>
#include <QTimer>
#include <QWindow>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QVBoxLayout>
#include <algorithm>

namespace widgets {

namespace {
QList<Form*>& registry()
{
    static QList<Form*> forms;
    return forms;
}

// Every window makeForm made, with whether a keeper holds it.
struct Made {
    QPointer<Form> form;
    bool kept = false;
};
QList<Made>& made()
{
    static QList<Made> forms;
    return forms;
}
} // namespace

void adoptForm(Form* form, Form* keeper)
{
    made().removeIf([](const Made& m) { return !m.form; });
    made().append({form, keeper != nullptr});
    // Goes when its keeper goes, whichever way the keeper goes.
    if (keeper)
        QObject::connect(keeper, &QObject::destroyed, form, [form] { delete form; });
}

void disposeForms()
{
    const QList<Made> all = std::exchange(made(), {});
    for (const Made& m : all)
        if (m.form && !m.kept)
            delete m.form.data(); // its kept windows go with it
    // A kept window whose keeper was not made here (a window of a test's own) stays with it.
    for (const Made& m : all)
        if (m.form)
            made().append(m);
}

QFont sansSerif(double pointSize, bool bold)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

namespace {

// A window tells a screen reader it is a frame, or a dialog where it is one; a plain QWidget
// would say "filler".
class FormAccessible : public QAccessibleWidget {
public:
    explicit FormAccessible(QWidget* form)
        : QAccessibleWidget(form, QAccessible::Window)
    {
    }
    QAccessible::Role role() const override
    {
        const Qt::WindowType type = widget()->windowType();
        return type == Qt::Dialog ? QAccessible::Dialog : QAccessible::Window;
    }
};

QAccessibleInterface* formAccessible(const QString&, QObject* object)
{
    if (auto* form = qobject_cast<Form*>(object))
        return new FormAccessible(form);
    return nullptr;
}

} // namespace

Form::Form(const QString& name, QWidget* parent)
    : QWidget(parent, Qt::Window)
{
    static const bool accessible = [] {
        QAccessible::installFactory(formAccessible);
        return true;
    }();
    Q_UNUSED(accessible);
    setObjectName(name);
    setFont(sansSerif(8));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The design sets sizes; the layout only stacks the menu bar over the client area.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    clientArea = new QWidget(this);
    clientArea->setObjectName(name + QStringLiteral("_client"));
    layout->addWidget(clientArea);
}

Form::~Form()
{
    registry().removeAll(this);
}

QSize Form::frameExtra() const
{
    if (!isWindow())
        return {};
    return frameGeometry().size() - geometry().size();
}

bool Form::maximisedOrFullScreen() const
{
    return isWindow() && (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        && normalGeometry().isValid();
}

QRect Form::normalFrame() const
{
    if (!maximisedOrFullScreen())
        return frameGeometry();
    // Full screen drops the frame, and maximised may thin it.
    return normalGeometry().marginsAdded(normalFrameMargins);
}

double Form::leftTw() const
{
    if (heldPlace)
        return heldPlace->x();
    return platform::pixelsToTwipsX(normalFrame().x());
}

double Form::topTw() const
{
    if (heldPlace)
        return heldPlace->y();
    return platform::pixelsToTwipsY(normalFrame().y());
}

double Form::widthTw() const
{
    return platform::pixelsToTwipsX(normalFrame().width());
}

double Form::heightTw() const
{
    return platform::pixelsToTwipsY(normalFrame().height());
}

void Form::moveTw(double left, double top)
{
    if (!canBePlaced()) {
        heldPlace = QPointF(left, top);
        return;
    }
    move(platform::twipsToPixelsX(left), platform::twipsToPixelsY(top));
}

bool Form::canBePlaced() const
{
    // A Wayland client neither sets nor learns where its windows are; what Qt reports there is
    // the frame's offset from the client, or nothing.
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

QSizeF Form::smallestSizeTw() const
{
    const QSize smallest = minimumSize() + frameExtra();
    return {platform::pixelsToTwipsX(smallest.width()), platform::pixelsToTwipsY(smallest.height())};
}

void Form::resizeTw(double width, double height)
{
    wantedWidth = width;
    wantedHeight = height;
    applyOuterSize();
}

double Form::titleBarHeightTw() const
{
    if (frameExtra().isNull()) {
        // Not framed yet: a usual title bar, until the window manager tells.
        return platform::pixelsToTwipsY(style()->pixelMetric(QStyle::PM_TitleBarHeight));
    }
    return platform::pixelsToTwipsY(geometry().y() - frameGeometry().y());
}

void Form::setLeftTw(double left)
{
    if (!canBePlaced()) {
        heldPlace = QPointF(left, topTw());
        return;
    }
    move(platform::twipsToPixelsX(left), frameGeometry().y());
}

void Form::setTopTw(double top)
{
    if (!canBePlaced()) {
        heldPlace = QPointF(leftTw(), top);
        return;
    }
    move(frameGeometry().x(), platform::twipsToPixelsY(top));
}

void Form::setWidthTw(double width)
{
    wantedWidth = width;
    applyOuterSize();
}

void Form::setHeightTw(double height)
{
    wantedHeight = height;
    applyOuterSize();
}

void Form::applyOuterSize()
{
    const QSize extra = frameExtra();
    // Unframed, a usual title bar is left room for: a window as large as the screen when it is
    // mapped is one some window managers maximise.
    const QSize taken = extra.isNull() ? QSize(0, platform::twipsToPixelsY(titleBarHeightTw())) : extra;
    QSize size = this->size();
    if (wantedWidth)
        size.setWidth(qMax(0, platform::twipsToPixelsX(*wantedWidth) - taken.width()));
    if (wantedHeight)
        size.setHeight(qMax(0, platform::twipsToPixelsY(*wantedHeight) - taken.height()));
    lastExtra = extra;
    if (!extra.isNull()) {
        // Framed: this size is final; later changes are the user's.
        wantedWidth.reset();
        wantedHeight.reset();
    }
    resize(size);
}

void Form::redoWhenFramed(std::function<void()> placement)
{
    if (frameExtra().isNull())
        placementToRedo = std::move(placement);
}

double Form::clientWidthTw() const
{
    return platform::pixelsToTwipsX(maximisedOrFullScreen() ? normalGeometry().width() : width());
}

double Form::innerHeightTw() const
{
    return platform::pixelsToTwipsY(maximisedOrFullScreen() ? normalGeometry().height() : height());
}

double Form::clientHeightTw() const
{
    return platform::pixelsToTwipsY(clientArea->height());
}

void Form::setClientSizeTw(double width, double height)
{
    const int menuHeight = bar ? bar->sizeHint().height() : 0;
    wantedWidth.reset();
    wantedHeight.reset();
    resize(platform::twipsToPixelsX(width), platform::twipsToPixelsY(height) + menuHeight);
}

QMenuBar* Form::menuBar()
{
    if (!bar) {
        // Menus stay in their windows. Said before the first bar is made, or making it asks the
        // session bus whether the desktop shows menus itself: a round trip before the window can
        // show, or with no bus, a bus started.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
        bar = new QMenuBar(this);
        bar->setObjectName(objectName() + QStringLiteral("_menuBar"));
        bar->setNativeMenuBar(false);
        static_cast<QVBoxLayout*>(layout())->setMenuBar(bar);
        // F10 opens the first menu, as on the other desktops.
        auto* f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
        connect(f10, &QShortcut::activated, this, [this] {
            for (QAction* menu : bar->actions()) {
                if (menu->isVisible() && menu->isEnabled() && menu->menu()) {
                    bar->setActiveAction(menu);
                    return;
                }
            }
        });
    }
    return bar;
}

QMenu* Form::addMenu(const QString& name, const QString& caption)
{
    QMenu* menu = menuBar()->addMenu(caption);
    menu->setObjectName(name);
    menu->menuAction()->setObjectName(name);
    return menu;
}

QAction* Form::addEntry(QMenu* menu, const QString& name, const QString& caption)
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    return action;
}

void Form::place(QWidget* child, double left, double top, double width, double height)
{
    child->setGeometry(platform::twipsToPixelsX(left), platform::twipsToPixelsY(top), platform::twipsToPixelsX(width), platform::twipsToPixelsY(height));
}

void Form::setFrame(Frame frame)
{
    const Qt::WindowFlags titled = Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    switch (frame) {
    case Frame::Window:
        setWindowFlags(Qt::Window | titled | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                       | Qt::WindowCloseButtonHint);
        break;
    case Frame::Dialog:
        setWindowFlags(Qt::Dialog | titled | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
        break;
    case Frame::PlainDialog:
        setWindowFlags(Qt::Dialog | titled);
        break;
    case Frame::PlainTool:
        setWindowFlags(Qt::Tool | titled);
        break;
    }
}

QLabel* Form::makeLabel(QWidget* parent, const QString& name, const QString& caption, double left, double top,
                        double width, double height)
{
    auto* label = new QLabel(caption, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    place(label, left, top, width, height);
    return label;
}

QList<Form*> Form::loadedForms()
{
    return registry();
}

namespace {

bool isTextBox(const QObject* o)
{
    return qobject_cast<const QLineEdit*>(o) || qobject_cast<const QPlainTextEdit*>(o)
        || qobject_cast<const QTextEdit*>(o);
}

bool isEnter(const QKeyEvent* key)
{
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
        && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// The first control inside a frame that Tab would reach.
QWidget* firstInFrame(QWidget* frame)
{
    for (QWidget* w = frame->nextInFocusChain(); w && w != frame; w = w->nextInFocusChain())
        if (frame->isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(frame) && w->isEnabled())
            return w;
    return nullptr;
}

} // namespace

void Form::watchAccessKeys()
{
    for (QWidget* w : findChildren<QWidget*>())
        if (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QGroupBox*>(w)
            || isTextBox(w))
            w->installEventFilter(this);
}

bool Form::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Expose && watched == windowHandle() && isVisible()
        && QGuiApplication::platformName() == QLatin1String("xcb")) {
        // Framed on X11 where it stands (as KWin and mutter do when the frame fits there), the
        // window is not moved: the widget may keep the frame it read before there was one, or
        // take in the frame with no event to say so. Exposed, it is in its frame: a move to
        // where it is has it read the frame again.
        if (frameExtra().isNull() && !windowHandle()->frameMargins().isNull()) {
            QMoveEvent stays(windowHandle()->position(), windowHandle()->position());
            QCoreApplication::sendEvent(windowHandle(), &stays);
        }
        takeInFrame();
    }
    // A control whose access key is also a menu title's hands the key to the menu: Alt+F opens
    // File, as people expect, even beside a "&Fax:" label.
    if (event->type() == QEvent::Shortcut && bar && watched != bar) {
        auto* shortcut = static_cast<QShortcutEvent*>(event);
        if (shortcut->isAmbiguous()) {
            for (QAction* menu : bar->actions()) {
                if (menu->isVisible() && QKeySequence::mnemonic(menu->text()) == shortcut->key()) {
                    bar->setActiveAction(menu);
                    return true;
                }
            }
        }
    }
    // A frame's access key goes to its first control, not to the one used there last.
    if (event->type() == QEvent::Shortcut) {
        if (auto* frame = qobject_cast<QGroupBox*>(watched); frame && !frame->isCheckable()) {
            if (QWidget* first = firstInFrame(frame)) {
                first->setFocus(Qt::ShortcutFocusReason);
                return true;
            }
        }
    }
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (enterPressesButton && isEnter(key)) {
            if (auto* button = qobject_cast<QPushButton*>(watched); button && button->isEnabled()) {
                button->click();
                return true;
            }
        }
        // Alt with a key that is no access key here would type the bare letter into the box.
        // AltGr arrives without Alt, or as Ctrl+Alt, and still types.
        const Qt::KeyboardModifiers mods = key->modifiers();
        if (isTextBox(watched) && (mods & Qt::AltModifier) && !(mods & Qt::ControlModifier) && !key->text().isEmpty()
            && key->text().front().isPrint())
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

void Form::load()
{
    if (loaded)
        return;
    loaded = true;
    watchAccessKeys();
    registry().append(this);
    Form_Load();
    fitCaptions();
    fitFrames();
}

namespace {

bool fits(const QWidget* w)
{
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        if (label->text().isEmpty() || !label->pixmap().isNull())
            return true;
        if (label->wordWrap())
            return label->heightForWidth(label->width()) <= label->height();
        return label->sizeHint().width() <= label->width();
    }
    if (const auto* check = qobject_cast<const QCheckBox*>(w))
        return check->sizeHint().width() <= check->width();
    if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
        // The text and a little room for the frame; a button's size hint adds a minimum width.
        QString text = button->text();
        text.remove(u'&');
        return text.isEmpty() || button->fontMetrics().horizontalAdvance(text) + 10 <= button->width();
    }
    return true;
}

} // namespace

int Form::roomToTheRight(const QWidget* w)
{
    // Up to the parent's edge or the first control beside it, whichever comes first.
    const QWidget* parent = w->parentWidget();
    const QRect r = w->geometry();
    int right = parent->width() - 4;
    for (const QWidget* s : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const QRect g = s->geometry();
        if (s == w || s->isHidden() || g.left() <= r.left() || g.top() >= r.bottom() + 1 || r.top() >= g.bottom() + 1)
            continue;
        right = qMin(right, g.left() - 2);
    }
    return right - r.left();
}

void Form::fitLabel(QLabel* label, double smallestPointSize)
{
    if (fits(label) || label->wordWrap() || !label->parentWidget())
        return;
    if (QLayout* layout = label->window()->layout())
        layout->activate(); // the room beside it is known once the client area has its size
    const int room = roomToTheRight(label);
    label->resize(qMax(label->width(), qMin(room, label->sizeHint().width())), label->height());
    QFont font = label->font();
    while (!fits(label) && font.pointSizeF() - 0.5 >= smallestPointSize) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
        label->setFont(font);
    }
    if (fits(label))
        label->resize(qMin(label->width(), qMax(label->sizeHint().width(), 1)), label->height());
}

void Form::fitCaptions()
{
    // The layouts were drawn for a narrow face; the system's may be wider. A caption that does
    // not fit its box first takes room to its right where there is some (labels and check
    // boxes), else a slightly smaller size of the same face, never smaller than 6.5 points.
    layout()->activate(); // the client area takes its size
    for (QWidget* w : findChildren<QWidget*>()) {
        const auto* label = qobject_cast<QLabel*>(w);
        const bool button = qobject_cast<QAbstractButton*>(w) != nullptr;
        if ((!label && !button) || fits(w))
            continue;
        const bool canWiden = (label && !label->wordWrap()) || qobject_cast<QCheckBox*>(w);
        if (canWiden && w->parentWidget()) {
            const int wanted = w->sizeHint().width();
            const int room = w->parentWidget()->width() - w->x() - 4;
            if (wanted <= room) {
                w->resize(wanted, w->height());
                continue;
            }
        }
        QFont font = w->font();
        while (!fits(w) && font.pointSizeF() > 6.5) {
            font.setPointSizeF(font.pointSizeF() - 0.5);
            w->setFont(font);
        }
    }
}

void Form::fitFrames()
{
    // The boxes of a frame were drawn for a caption on the border line; the style's caption may
    // sit above the border and take more room. Keep them inside the frame: move them down,
    // and closer together or shorter where the frame has no room below.
    for (QGroupBox* frame : findChildren<QGroupBox*>()) {
        QList<QWidget*> boxes;
        QRect spanned;
        for (QWidget* w : frame->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!w->isHidden()) {
                boxes << w;
                spanned |= w->geometry();
            }
        }
        const QRect inside = frame->contentsRect().adjusted(0, 1, 0, -1);
        if (boxes.isEmpty() || (spanned.top() >= inside.top() && spanned.bottom() <= inside.bottom()))
            continue;
        const int top = qMax(spanned.top(), inside.top());
        const int lastHeight = std::max_element(boxes.begin(), boxes.end(), [](QWidget* a, QWidget* b) {
                                   return a->y() < b->y();
                               })[0]->height();
        const int oldReach = spanned.height() - lastHeight;
        const int newReach = qMax(0, qMin(oldReach, inside.bottom() + 1 - top - lastHeight));
        for (QWidget* w : boxes) {
            const int y = top + (oldReach > 0 ? (w->y() - spanned.top()) * newReach / oldReach : 0);
            w->setGeometry(w->x(), y, w->width(), qMin(w->height(), inside.bottom() + 1 - y));
        }
    }
}

void Form::showForm()
{
    load();
    if (!isVisible()) {
        show(); // a window that appears gets the focus from the window manager
        return;
    }
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

bool Form::unload()
{
    if (!loaded)
        return true;
    close();
    return !loaded;
}

void Form::closeEvent(QCloseEvent* event)
{
    if (!loaded || unloading) {
        event->accept();
        return;
    }
    if (!Form_QueryUnload()) {
        event->ignore();
        return;
    }
    unloading = true;
    Form_Unload();
    loaded = false;
    registry().removeAll(this);
    event->accept();
    emit unloaded();
    deleteLater();
}

void Form::traceGeometry(bool unframed)
{
    // Once framed and placed, and at every move or resize after: a test can wait until the
    // program has taken in where the window manager put the window.
    if (!platform::tracing() || !isWindow() || !isVisible() || unframed)
        return;
    const QRect frame = frameGeometry();
    if (frame == tracedFrame)
        return;
    const bool first = tracedFrame.isNull();
    tracedFrame = frame;
    platform::trace(first ? u"framed" : u"moved", objectName(),
                    QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()));
}

void Form::takeInFrame()
{
    // Once the window manager has framed the window, take the frame out of the outer size that
    // was asked for.
    const QSize extra = frameExtra();
    if (!maximisedOrFullScreen()) {
        const QRect frame = frameGeometry();
        const QRect inner = geometry();
        normalFrameMargins = QMargins(inner.left() - frame.left(), inner.top() - frame.top(),
                                      frame.right() - inner.right(), frame.bottom() - inner.bottom());
    }
    if ((wantedWidth || wantedHeight) && extra != lastExtra)
        applyOuterSize();
    if (placementToRedo && !extra.isNull())
        std::exchange(placementToRedo, nullptr)();
    traceGeometry(extra.isNull());
}

bool Form::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show)
        takeInFrame();
    // A window framed where it stands is exposed in its frame, and never moved.
    if (event->type() == QEvent::Show && isWindow() && windowHandle())
        windowHandle()->installEventFilter(this);
    if (event->type() == QEvent::Hide)
        tracedFrame = QRect();
    if (event->type() == QEvent::WindowStateChange && isWindow()
        && (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        && (windowFlags() & Qt::CustomizeWindowHint) && !(windowFlags() & Qt::WindowMaximizeButtonHint)) {
        // Some window managers offer a maximise button the window asked to go without; undo
        // it once the window manager has finished the change.
        QTimer::singleShot(0, this, [this] {
            setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
        });
    }
    return handled;
}

} // namespace widgets
