#pragma once
#include <functional>
#include <memory>

#include <QFlags>
#include <Qt>

#include "platform/GLSurface.h"
#include "platform/InputEvents.h"

class QKeyEvent;
class QSurfaceFormat;
class QWidget;
class QWindow;

// A window with its own rendering context (Qt's QWindow and QOpenGLContext),
// desktop GL of the compatibility profile, double-buffered.
class TQtGLSurface : public TGLSurface {
public:
    // The formats the window system gives, found by asking it for each of
    // the colour, depth and sample counts the view chooses among. Needs a
    // QGuiApplication.
    static const TGLConfigChooser& Formats();

    // formatId: an id of Formats(); 0 takes the standard choice for 32-bit
    // colour and 24-bit depth. Throws std::runtime_error when no context can
    // be made. The window is created hidden.
    // With shareWith, the context shares its display lists and textures.
    explicit TQtGLSurface(int formatId = 0, int width = 640, int height = 480,
                          const TQtGLSurface* shareWith = nullptr);
    // Takes over the window of previous, with its parent, place, container
    // and visibility, and gives it a new context of format formatId; the
    // window system's window is made anew only when the format differs.
    // previous is left without window and context: free it next.
    TQtGLSurface(int formatId, TQtGLSurface& previous, const TQtGLSurface* shareWith = nullptr);
    ~TQtGLSurface() override;

    bool MakeCurrent() override;
    void DoneCurrent() override;
    bool IsCurrent() const override;
    void SwapBuffers() override;
    void* GetProcAddress(const char* name) const override;
    double DevicePixelRatio() const override;
    int Width() const override;
    int Height() const override;
    TGLPixelFormat PixelFormat() const override;
    const TGLConfigChooser& Chooser() const override { return Formats(); }

    void Show();
    void Hide();
    // Sizes, positions and OnResize count the window's own pixels, which on a
    // scaled display are fewer than its device pixels (Width, Height).
    void Resize(int width, int height);
    bool IsExposed() const;
    // Called when the window needs painting (shown, uncovered, resized).
    std::function<void()> OnPaintRequest;
    std::function<void(int width, int height)> OnResize;
    // Mouse and keys of the window; x and y from the top-left corner. Keys
    // are virtual-key codes (letters and digits as their capital ASCII code,
    // VK_LEFT 0x25 and so on); keys without one are not passed on. A left
    // double click arrives as OnDoubleClick followed by its press (with
    // ssDouble); other buttons' second presses are ordinary presses.
    std::function<void(TMouseButton button, TShiftState shift, int x, int y)> OnMouseDown;
    std::function<void(TShiftState shift, int x, int y)> OnMouseMove;
    std::function<void(TMouseButton button, TShiftState shift, int x, int y)> OnMouseUp;
    std::function<void()> OnDoubleClick;
    // A right click, once the button is up: where the window's context menu belongs.
    std::function<void(int x, int y)> OnContextMenu;
    std::function<void(int key, TShiftState shift)> OnKeyDown;
    std::function<void(int key, TShiftState shift)> OnKeyUp;
    // Asks for a paint request soon (invalidate without erasing).
    void RequestPaint();

    QWindow* Window() const;
    // A widget holding the window, for hosts built of widgets.
    QWidget* CreateContainer(QWidget* parent);

private:
    // The format to ask for; sets formatId (0: the standard choice) and records it.
    QSurfaceFormat RequestOf(int& formatId);
    void CreateContext(const QSurfaceFormat& request, const TQtGLSurface* shareWith);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Virtual-key codes of Qt's keys (letters and digits as their capital ASCII code, VK_LEFT 0x25, the
// keypad's digits VK_NUMPAD0 0x60 and on); 0 for keys without one. Every window of the program
// translates its keys here, so that a key means the same wherever it arrives.
int VirtualKeyOfQt(int key, Qt::KeyboardModifiers modifiers);
// The same for a key event of the window system, where the digit row is told by the key itself, as its
// virtual-key codes are: with Shift the key 2 of a US keyboard types "@" and is still '2'.
int VirtualKeyOfQt(const QKeyEvent& event);
TShiftState ShiftStateOfQt(Qt::KeyboardModifiers modifiers);
// The keys held once the event has happened: Ctrl's own release leaves Ctrl out.
TShiftState ShiftStateOfQt(const QKeyEvent& event);
