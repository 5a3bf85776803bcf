// The view in a window: the window's events reach the view's handlers.
#include "platform/QtGLSurface.h"
#include "view/opengl/ZvOpenGL.h"

TZvGLSurfaceSource WindowSurfaceSource() {
    TZvGLSurfaceSource source;
    source.Formats = []() -> const TGLConfigChooser& { return TQtGLSurface::Formats(); };
    source.Create = [](int formatId, int width, int height, TGLSurface* previous,
                       TGLSurface* shareWith) -> std::unique_ptr<TGLSurface> {
        // A null shareWith or one that is not a Qt window gives a null group.
        const auto* group = dynamic_cast<TQtGLSurface*>(shareWith);
        // A previous Qt window is passed on in place of the size, so width and height count only
        // for a fresh window, where 0 by 0 is raised to 1 by 1.
        if (auto* window = dynamic_cast<TQtGLSurface*>(previous))
            return std::make_unique<TQtGLSurface>(formatId, *window, group);
        return std::make_unique<TQtGLSurface>(formatId, std::max(width, 1), std::max(height, 1), group);
    };
    return source;
}

// Sets the handlers on the present surface only; each captures this. A surface that is not a Qt
// window is left unconnected.
void TZvOpenGL::ConnectWindow() {
    auto* window = dynamic_cast<TQtGLSurface*>(surface_.get());
    if (!window) return;
    window->OnPaintRequest = [this] { PaintForEvent(); };
    // Only records the new size; no drawing starts from here.
    window->OnResize = [this](int width, int height) {
        width_ = width;
        height_ = height;
    };
    window->OnMouseDown = [this](TMouseButton button, TShiftState shift, int x, int y) {
        MouseDown(button, shift, x, y);
    };
    window->OnMouseMove = [this](TShiftState shift, int x, int y) { MouseMove(shift, x, y); };
    window->OnMouseUp = [this](TMouseButton button, TShiftState shift, int x, int y) {
        MouseUp(button, shift, x, y);
    };
    window->OnDoubleClick = [this] { DblClick(); };
    window->OnContextMenu = [this](int x, int y) {
        // IgnoreMouse is checked here because this event goes straight to the user's handler, not
        // through a view method.
        if (!IgnoreMouse && OnContextPopup) OnContextPopup(x, y);
    };
    window->OnKeyDown = [this](int key, TShiftState shift) {
        // Tested at each key press, so the handler may be set or cleared after connecting.
        if (OnKeyDown) OnKeyDown(key, shift);
    };
    window->OnKeyUp = [this](int key, TShiftState shift) {
        if (OnKeyUp) OnKeyUp(key, shift);
    };
}

void TZvOpenGL::RequestWindowPaint() {
    if (auto* window = dynamic_cast<TQtGLSurface*>(surface_.get())) window->RequestPaint();
}

void TZvOpenGL::ResizeWindow(int width, int height) {
    // Sizes of zero or less are ignored.
    if (auto* window = dynamic_cast<TQtGLSurface*>(surface_.get()); window && width > 0 && height > 0)
        window->Resize(width, height);
}
