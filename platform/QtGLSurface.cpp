/*
 * Puts an OpenGL context on a QWindow and hands Qt's events on as callbacks with Windows-style key
 * codes and shift states. Formats() probes once which pixel formats can be had; a surface then
 * picks one by id, makes a window or takes over another surface's, and creates its context last.
 * Events find their surface through the window's owner pointer, which is cleared when the surface
 * goes but the window lives on. The window belongs to the surface until CreateContainer gives it
 * to a container. When a surface is torn down, its context goes before its window.
 */
#include "platform/QtGLSurface.h"

#include <QExposeEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <mutex>
#include <optional>
#include <stdexcept>
#include <tuple>

#include "platform/DebugLog.h"

namespace qtglsurface {

// Up to 16 colour bits asks for 5-6-5 without alpha; above that each channel gets 8 bits, and 32
// differs from 24 only in its 8 alpha bits. This is a wish: the context may come out with other
// sizes, which is why Formats() describes what it really got.
QSurfaceFormat RequestFormat(int colourBits, int depthBits, int samples) {
    QSurfaceFormat f;
    f.setRenderableType(QSurfaceFormat::OpenGL);
    f.setProfile(QSurfaceFormat::CompatibilityProfile);
    f.setSwapBehavior(QSurfaceFormat::DoubleBuffer);
    if (colourBits <= 16) {
        f.setRedBufferSize(5), f.setGreenBufferSize(6), f.setBlueBufferSize(5), f.setAlphaBufferSize(0);
    } else {
        f.setRedBufferSize(8), f.setGreenBufferSize(8), f.setBlueBufferSize(8);
        f.setAlphaBufferSize(colourBits >= 32 ? 8 : 0);
    }
    f.setDepthBufferSize(depthBits);
    f.setStencilBufferSize(0);
    f.setSamples(samples);
    return f;
}

// Qt answers -1 for a size that was never set, which counts as 0 here. One sample is no
// multisampling, so it becomes 0 as well. ColourBits includes alpha: 8 + 8 + 8 + 8 gives 32.
TGLPixelFormat Describe(const QSurfaceFormat& f) {
    TGLPixelFormat p;
    p.RedBits = std::max(f.redBufferSize(), 0);
    p.GreenBits = std::max(f.greenBufferSize(), 0);
    p.BlueBits = std::max(f.blueBufferSize(), 0);
    p.AlphaBits = std::max(f.alphaBufferSize(), 0);
    p.ColourBits = p.RedBits + p.GreenBits + p.BlueBits + p.AlphaBits;
    p.DepthBits = std::max(f.depthBufferSize(), 0);
    p.StencilBits = std::max(f.stencilBufferSize(), 0);
    p.Samples = f.samples() > 1 ? f.samples() : 0;
    p.SampleBuffers = p.Samples > 0 ? 1 : 0;
    p.DrawToWindow = true;
    // Off-screen targets are framebuffer objects in the window's own context.
    p.DrawToPbuffer = true;
    p.DoubleBuffer = f.swapBehavior() != QSurfaceFormat::SingleBuffer;
    return p;
}

struct Probed {
    TGLConfigChooser chooser;
    std::vector<QSurfaceFormat> requests; // what to ask for to get each format again
};

// Creates a throwaway context for each of the 27 combinations of samples, colour and depth, on the
// first call only, and keeps one entry for each distinct result. Qt needs its application object
// before a context can be made, so the first call must come after that.
Probed& Formats() {
    static Probed probed;
    static std::once_flag once;
    std::call_once(once, [] {
        std::vector<TGLPixelFormat> formats;
        for (int samples : {0, 2, 4})
            for (int colour : {32, 24, 16})
                for (int depth : {32, 24, 16}) {
                    QSurfaceFormat request = RequestFormat(colour, depth, samples);
                    QOpenGLContext context;
                    context.setFormat(request);
                    if (!context.create()) continue;
                    TGLPixelFormat got = Describe(context.format());
                    bool seen = false;
                    for (const auto& f : formats)
                        seen =
                            seen || std::tie(f.ColourBits, f.DepthBits, f.StencilBits, f.Samples) ==
                                        std::tie(got.ColourBits, got.DepthBits, got.StencilBits, got.Samples);
                    // Different requests can end in the same format: if depths 32 and 24 both
                    // yield 24 bits, the second is dropped and the request for 32 stands for both.
                    if (seen) continue;
                    // The two lists grow together, so a format and the request that gave it share
                    // an index; RequestOf relies on that.
                    formats.push_back(got);
                    probed.requests.push_back(request);
                }
        probed.chooser = TGLConfigChooser(std::move(formats));
    });
    return probed;
}

TShiftState ShiftOf(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons) {
    TShiftState s = 0;
    if (modifiers & Qt::ShiftModifier) s |= ssShift;
    if (modifiers & Qt::AltModifier) s |= ssAlt;
    if (modifiers & Qt::ControlModifier) s |= ssCtrl;
    if (buttons & Qt::LeftButton) s |= ssLeft;
    if (buttons & Qt::RightButton) s |= ssRight;
    if (buttons & Qt::MiddleButton) s |= ssMiddle;
    return s;
}

// Any button other than right and middle, the side buttons included, counts as left.
TMouseButton ButtonOf(Qt::MouseButton button) {
    return button == Qt::RightButton    ? TMouseButton::mbRight
           : button == Qt::MiddleButton ? TMouseButton::mbMiddle
                                        : TMouseButton::mbLeft;
}

// Qt's values for A to Z and 0 to 9 are the same as the virtual key codes and pass unchanged.
// Function keys are counted from F1, so F5 gives 0x70 + 4 = 0x74. The answer 0 means no
// counterpart, and the key handlers then make no callback.
int VirtualKeyOf(int key) {
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9)) return key;
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0x70 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace:
        return 0x08;
    case Qt::Key_Tab:
        return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 0x0D;
    case Qt::Key_Shift:
        return 0x10;
    case Qt::Key_Control:
        return 0x11;
    case Qt::Key_Alt:
        return 0x12;
    case Qt::Key_Pause:
        return 0x13;
    case Qt::Key_Escape:
        return 0x1B;
    case Qt::Key_Space:
        return 0x20;
    case Qt::Key_PageUp:
        return 0x21;
    case Qt::Key_PageDown:
        return 0x22;
    case Qt::Key_End:
        return 0x23;
    case Qt::Key_Home:
        return 0x24;
    case Qt::Key_Left:
        return 0x25;
    case Qt::Key_Up:
        return 0x26;
    case Qt::Key_Right:
        return 0x27;
    case Qt::Key_Down:
        return 0x28;
    case Qt::Key_Insert:
        return 0x2D;
    case Qt::Key_Delete:
        return 0x2E;
    case Qt::Key_Plus:
        return 0xBB;
    case Qt::Key_Comma:
        return 0xBC;
    case Qt::Key_Minus:
        return 0xBD;
    case Qt::Key_Period:
        return 0xBE;
    default:
        return 0;
    }
}

class Window : public QWindow {
public:
    // The surface that receives the events. It is null between owners and after the surface has
    // gone while a container keeps the window, so each handler tests it first.
    TQtGLSurface* owner = nullptr;

protected:
    bool event(QEvent* e) override {
        // RequestPaint arrives here: requestUpdate leads to one UpdateRequest, however many times
        // it was called before delivery.
        if (e->type() == QEvent::UpdateRequest && owner && owner->OnPaintRequest) {
            owner->OnPaintRequest();
            return true;
        }
        return QWindow::event(e);
    }
    // Qt tells a double click only after the press that belongs to it, while
    // the view expects the double click first and that press after it (it
    // starts no drag). So a press waits until Qt has said whether a double
    // click follows: that is settled by the next event, or by the time the
    // event loop turns.
    void mousePressEvent(QMouseEvent* e) override {
        // A press still waiting goes out before the new one takes its place; otherwise it would be
        // lost.
        FlushPress();
        pendingPress_ = {ButtonOf(e->button()), ShiftOf(e->modifiers(), e->buttons()), int(e->position().x()),
                         int(e->position().y())};
        // Sends a press that no other event follows. With the window as the timer's context, the
        // call is dropped if the window is destroyed first.
        QTimer::singleShot(0, this, [this] { FlushPress(); });
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        FlushPress();
        if (owner && owner->OnMouseMove)
            owner->OnMouseMove(ShiftOf(e->modifiers(), e->buttons()), int(e->position().x()),
                               int(e->position().y()));
    }
    // Qt's buttons() no longer holds the button just released, so the shift state passed here
    // lacks it. The context menu comes after OnMouseUp.
    void mouseReleaseEvent(QMouseEvent* e) override {
        FlushPress();
        if (owner && owner->OnMouseUp)
            owner->OnMouseUp(ButtonOf(e->button()), ShiftOf(e->modifiers(), e->buttons()),
                             int(e->position().x()), int(e->position().y()));
        if (e->button() == Qt::RightButton && owner && owner->OnContextMenu)
            owner->OnContextMenu(int(e->position().x()), int(e->position().y()));
    }
    // Only the left button double-clicks; with the others the press is an ordinary one.
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        // With no press waiting, the press has already been delivered, and a double click reported
        // now would come after it, the wrong way round for the view.
        if (e->button() != Qt::LeftButton || !pendingPress_) {
            FlushPress();
            return;
        }
        TPendingPress press = *pendingPress_;
        // Cleared before the callbacks: if one of them lets further events in, FlushPress must not
        // send this press a second time.
        pendingPress_.reset();
        if (owner && owner->OnDoubleClick) owner->OnDoubleClick();
        if (owner && owner->OnMouseDown)
            owner->OnMouseDown(press.button, press.shift | ssDouble, press.x, press.y);
    }
    void keyPressEvent(QKeyEvent* e) override {
        FlushPress();
        int key = VirtualKeyOfQt(*e);
        if (owner && owner->OnKeyDown && key) owner->OnKeyDown(key, ShiftStateOfQt(*e));
    }
    void keyReleaseEvent(QKeyEvent* e) override {
        FlushPress();
        int key = VirtualKeyOfQt(*e);
        // A held key repeats as pairs of release and press. Dropping the repeated releases gives
        // the owner many OnKeyDown calls but a single OnKeyUp, when the key really goes up.
        if (owner && owner->OnKeyUp && key && !e->isAutoRepeat())
            owner->OnKeyUp(key, ShiftStateOfQt(*e));
    }
    void exposeEvent(QExposeEvent*) override {
        // Qt also sends this event when the window becomes hidden, and then there is nothing to
        // paint on.
        if (owner && isExposed() && owner->OnPaintRequest) owner->OnPaintRequest();
    }
    void resizeEvent(QResizeEvent* e) override {
        // These sizes are in Qt's device-independent units, unlike Width() and Height(): at a
        // pixel ratio of 1.5, a window reported here as 800 wide has a Width() of 1200.
        if (owner && owner->OnResize) owner->OnResize(e->size().width(), e->size().height());
    }

private:
    struct TPendingPress {
        TMouseButton button;
        TShiftState shift;
        int x, y;
    };
    void FlushPress() {
        if (!pendingPress_) return;
        TPendingPress press = *pendingPress_;
        pendingPress_.reset();
        if (owner && owner->OnMouseDown) owner->OnMouseDown(press.button, press.shift, press.x, press.y);
    }
    std::optional<TPendingPress> pendingPress_;
};

} // namespace qtglsurface

struct TQtGLSurface::Impl {
    // A container, once made, owns the window and may delete it first.
    QPointer<qtglsurface::Window> window;
    std::unique_ptr<QOpenGLContext> context;
    int formatId = 0;
    // Set by CreateContainer. From then on the container deletes the window, and the surface only
    // detaches itself from it.
    bool containerOwnsWindow = false;
};

const TGLConfigChooser& TQtGLSurface::Formats() {
    return qtglsurface::Formats().chooser;
}

TQtGLSurface::TQtGLSurface(int formatId, int width, int height, const TQtGLSurface* shareWith)
    : impl_(std::make_unique<Impl>()) {
    // Surface type and format have to be set before create(), since the window system's window is
    // made from them.
    const QSurfaceFormat request = RequestOf(formatId);
    impl_->window = new qtglsurface::Window;
    impl_->window->owner = this;
    impl_->window->setSurfaceType(QSurface::OpenGLSurface);
    impl_->window->setFormat(request);
    impl_->window->resize(width, height);
    impl_->window->create();
    CreateContext(request, shareWith);
}

// Takes the window over from previous, which is left with neither window nor context but can still
// be destroyed. As its context goes before the new one is made, passing previous as shareWith
// shares nothing.
TQtGLSurface::TQtGLSurface(int formatId, TQtGLSurface& previous, const TQtGLSurface* shareWith)
    : impl_(std::make_unique<Impl>()) {
    // Looked up before anything is taken from previous, so an unknown id throws while that surface
    // is still whole.
    const QSurfaceFormat request = RequestOf(formatId);
    Impl& old = *previous.impl_;
    // The old context goes first: it must not outlive the window system's window it was made for.
    if (previous.IsCurrent()) previous.DoneCurrent();
    old.context.reset();
    impl_->window = old.window;
    impl_->containerOwnsWindow = old.containerOwnsWindow;
    old.window = nullptr;
    old.containerOwnsWindow = false;
    if (!impl_->window) {
        // Its container took the window with it: start afresh.
        impl_->containerOwnsWindow = false;
        impl_->window = new qtglsurface::Window;
        impl_->window->setSurfaceType(QSurface::OpenGLSurface);
        impl_->window->resize(640, 480);
    }
    impl_->window->owner = this;
    // A window just made above has no handle yet, so it gets its format and its window system
    // window here too.
    if (impl_->window->format() != request || !impl_->window->handle()) {
        // A window system window keeps the format it was made with. The
        // QWindow stays, with its parent, geometry and container.
        const bool visible = impl_->window->isVisible();
        impl_->window->destroy();
        impl_->window->setFormat(request);
        impl_->window->create();
        if (visible) impl_->window->setVisible(true);
    }
    CreateContext(request, shareWith);
}

// Replaces an id of 0 with the standard choice, in the caller's variable too, and remembers the
// result for PixelFormat(). Ids start at 1, so id 3 finds its request at index 2.
QSurfaceFormat TQtGLSurface::RequestOf(int& formatId) {
    auto& probed = qtglsurface::Formats();
    if (formatId == 0) formatId = probed.chooser.ChooseStandard(32, 24, true);
    if (!probed.chooser.Describe(formatId)) throw std::runtime_error("no such pixel format");
    impl_->formatId = formatId;
    return probed.requests[static_cast<size_t>(formatId) - 1];
}

void TQtGLSurface::CreateContext(const QSurfaceFormat& request, const TQtGLSurface* shareWith) {
    impl_->context = std::make_unique<QOpenGLContext>();
    impl_->context->setFormat(request);
    // The share context counts only if it is set before create().
    if (shareWith && shareWith->impl_->context) impl_->context->setShareContext(shareWith->impl_->context.get());
    if (impl_->context->create()) {
        // Qt makes the context all the same when the share group is refused.
        if (shareWith && !impl_->context->shareContext()) DebugLog("OpenGL: the window context shares nothing");
        return;
    }
    // The window must not call back into a surface that never was.
    impl_->context.reset();
    if (impl_->window) impl_->window->owner = nullptr;
    // Both constructors call this, and a constructor that throws never reaches the destructor, so
    // the window has to be released here unless a container owns it.
    if (!impl_->containerOwnsWindow) delete impl_->window.data();
    throw std::runtime_error("cannot create an OpenGL context for the window");
}

// The context is released and destroyed while its window still exists. A window in a container
// stays, so its owner is cleared to keep later events from calling a dead surface.
TQtGLSurface::~TQtGLSurface() {
    if (IsCurrent()) DoneCurrent();
    impl_->context.reset();
    if (!impl_->containerOwnsWindow)
        delete impl_->window.data();
    else if (impl_->window)
        impl_->window->owner = nullptr;
}

// SetCurrent records the surface only after Qt has made its context current, so a failure leaves
// the earlier record as it was.
bool TQtGLSurface::MakeCurrent() {
    if (!impl_->window || !impl_->context || !impl_->context->makeCurrent(impl_->window.data())) return false;
    SetCurrent(this);
    return true;
}

// Qt's doneCurrent releases whatever context is current on the thread, not just this one, which is
// why the constructor and destructor here ask IsCurrent first.
void TQtGLSurface::DoneCurrent() {
    if (impl_->context) impl_->context->doneCurrent();
    if (Current() == this) SetCurrent(nullptr);
}

// The surface is compared as well, because a context can be current on a surface other than this
// window.
bool TQtGLSurface::IsCurrent() const {
    return impl_->context && QOpenGLContext::currentContext() == impl_->context.get() &&
           impl_->context->surface() == impl_->window.data();
}

void TQtGLSurface::SwapBuffers() {
    if (impl_->window && impl_->context) impl_->context->swapBuffers(impl_->window.data());
}

void* TQtGLSurface::GetProcAddress(const char* name) const {
    return impl_->context ? reinterpret_cast<void*>(impl_->context->getProcAddress(name)) : nullptr;
}

double TQtGLSurface::DevicePixelRatio() const {
    return impl_->window ? impl_->window->devicePixelRatio() : 1.0;
}

// Device pixels, rounded down: 101 units at a ratio of 1.5 make 151. Without a window the answer
// is 0.
int TQtGLSurface::Width() const {
    return impl_->window ? static_cast<int>(impl_->window->width() * impl_->window->devicePixelRatio()) : 0;
}
int TQtGLSurface::Height() const {
    return impl_->window ? static_cast<int>(impl_->window->height() * impl_->window->devicePixelRatio()) : 0;
}

// Describes what the context really got, which may differ from the request; only Id comes from the
// choice made at construction.
TGLPixelFormat TQtGLSurface::PixelFormat() const {
    TGLPixelFormat f = impl_->context ? qtglsurface::Describe(impl_->context->format()) : TGLPixelFormat{};
    f.Id = impl_->formatId;
    return f;
}

void TQtGLSurface::Show() {
    if (impl_->window) impl_->window->show();
}
void TQtGLSurface::Hide() {
    if (impl_->window) impl_->window->hide();
}
void TQtGLSurface::Resize(int width, int height) {
    if (impl_->window) impl_->window->resize(width, height);
}
void TQtGLSurface::RequestPaint() {
    if (impl_->window) impl_->window->requestUpdate();
}
bool TQtGLSurface::IsExposed() const {
    return impl_->window && impl_->window->isExposed();
}
QWindow* TQtGLSurface::Window() const {
    return impl_->window.data();
}

// Hands the window to the new container, which deletes it along with itself. The surface notices
// through its QPointer, and its calls then do nothing or answer 0, false or null, apart from a
// pixel ratio of 1.0.
QWidget* TQtGLSurface::CreateContainer(QWidget* parent) {
    impl_->containerOwnsWindow = true;
    return QWidget::createWindowContainer(impl_->window.data(), parent);
}

int VirtualKeyOfQt(int key, Qt::KeyboardModifiers modifiers) {
    // The keypad's digits are keys of their own (VK_NUMPAD0 0x60 and on), whatever Num Lock says.
    if (modifiers & Qt::KeypadModifier) {
        if (key >= Qt::Key_0 && key <= Qt::Key_9) return 0x60 + (key - Qt::Key_0);
        static const struct {
            int key, digit;
        } kUnlocked[] = {{Qt::Key_Insert, 0}, {Qt::Key_End, 1},   {Qt::Key_Down, 2},  {Qt::Key_PageDown, 3},
                         {Qt::Key_Left, 4},   {Qt::Key_Clear, 5}, {Qt::Key_Right, 6}, {Qt::Key_Home, 7},
                         {Qt::Key_Up, 8},     {Qt::Key_PageUp, 9}};
        // With Num Lock off, Qt reports keypad 7 as Key_Home with the keypad modifier, which
        // becomes 0x60 + 7 = 0x67. Keypad keys not in the table, such as Enter, go on to the
        // general mapping.
        for (const auto& k : kUnlocked)
            if (k.key == key) return 0x60 + k.digit;
    }
    return qtglsurface::VirtualKeyOf(key);
}

int VirtualKeyOfQt(const QKeyEvent& event) {
    // X and Wayland number the keys as XKB does: the evdev code + 8, the same on every layout. The digit
    // row's keys 1 to 9 and 0 are 10 to 19 there, whatever character the layout and Shift make of them.
    constexpr quint32 kFirstDigitKey = 10, kLastDigitKey = 19;
    const quint32 code = event.nativeScanCode();
    if (!(event.modifiers() & Qt::KeypadModifier) && code >= kFirstDigitKey && code <= kLastDigitKey) {
        const QString platform = QGuiApplication::platformName();
        // Scan code 12 gives '1' + 2 = '3', even on a layout where that key types another
        // character. The 0 key sits after 9 in the row, so code 19 is a case of its own. Other
        // platforms number their keys differently and use Qt's key below.
        if (platform == "xcb" || platform.startsWith("wayland")) return code == kLastDigitKey ? '0' : int('1' + (code - kFirstDigitKey));
    }
    return VirtualKeyOfQt(event.key(), event.modifiers());
}

TShiftState ShiftStateOfQt(Qt::KeyboardModifiers modifiers) {
    return qtglsurface::ShiftOf(modifiers, {});
}

TShiftState ShiftStateOfQt(const QKeyEvent& event) {
    // Qt reports a modifier key's own modifier as it was before the key went down or up, on X at least;
    // the form asks, as its keys' state always gives it, whether the key is held after the event.
    Qt::KeyboardModifiers modifiers = event.modifiers();
    Qt::KeyboardModifier own = Qt::NoModifier;
    switch (event.key()) {
    case Qt::Key_Shift:
        own = Qt::ShiftModifier;
        break;
    case Qt::Key_Control:
        own = Qt::ControlModifier;
        break;
    case Qt::Key_Alt:
        own = Qt::AltModifier;
        break;
    default:
        break;
    }
    // If Ctrl goes down while Shift is held and Qt reports only Shift, the result is Shift and
    // Ctrl; on its release Ctrl is taken out and Shift stays. Where Qt already reports the new
    // state, this changes nothing.
    if (own != Qt::NoModifier) {
        if (event.type() == QEvent::KeyPress)
            modifiers |= own;
        else
            modifiers &= ~own;
    }
    return ShiftStateOfQt(modifiers);
}
