#pragma once
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <functional>

class QLineEdit;
class QPainter;
class QKeyEvent;
class QWidget;

// Edit controls draw their buttons inside the edit itself. A host control
// implements this so that a helper can take the mouse and have it repainted.
class ISupportButtonHelpers {
public:
    virtual void SetMouseCapture(bool value) = 0;
    virtual void PaintWindow() = 0;
    // The component behind the interface; it must be a control.
    virtual QWidget* HostControl() = 0;

protected:
    ~ISupportButtonHelpers() = default;
};

// An edit's client area in its own coordinates: inside its frame, which
// buttons drawn in the edit must leave alone.
QRect ClientRectOf(const QLineEdit* edit);

// Refused input answers with this beep; the count lets tests hear it.
void ControlBeep();
int ControlBeepCount();

// One button inside an edit: it watches the edit's events, keeps the
// button rectangle, tracks a press and reports a click when the press ends
// on the button.
class TButtonHelper : public QObject {
public:
    using ClickCallback = std::function<void(TButtonHelper*)>;

    explicit TButtonHelper(ISupportButtonHelpers* host);
    ~TButtonHelper() override;

    // Binds the helper to window. With no target it watches the window's
    // events itself; with one, the target watches and calls it.
    virtual void Attach(QLineEdit* window, TButtonHelper* target);
    virtual int PlaceButton(int right, int width);
    virtual bool HitTest(const QPoint& p) const;
    virtual bool IsDisabledHit(const QPoint& p) const;

    virtual void Press(const QPoint& p);
    virtual void Track(const QPoint& p);
    virtual void Release();
    virtual void Click();
    // True swallows the event.
    virtual bool MouseDown(const QPoint& p);
    virtual bool MouseMove(const QPoint& p);
    virtual bool MouseUp(const QPoint& p);
    // A text about to be set into the edit; may replace it.
    virtual void TextSet(QString& text);
    virtual bool KeyInput(QKeyEvent* e);
    virtual void FocusLost();
    virtual void Paint(QPainter& painter, bool draw);

    void MouseEnter();
    void MouseLeave();

    // Sets the edit's text the way every text change must pass: through TextSet.
    void SendSetText(QString text);
    // The host's paint hook: draws the button unless hidden.
    void PaintButtons(QPainter& painter);

    bool Pressed() const { return pressed_; }
    bool Down() const { return down_; }
    bool Hot() const { return hot_; }
    bool Disabled() const { return disabled_; }
    void SetDisabled(bool value) { disabled_ = value; }
    bool Hidden() const { return hidden_; }
    virtual void SetHidden(bool value) { hidden_ = value; }
    const QRect& ButtonRect() const { return rect_; }
    void SetButtonRect(const QRect& r) { rect_ = r; }
    const ClickCallback& OnClick() const { return onClick_; }
    void SetOnClick(ClickCallback cb) { onClick_ = std::move(cb); }
    QLineEdit* Window() const { return window_; }
    ISupportButtonHelpers* Host() const { return host_; }
    QWidget* HostWidget() const { return control_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Runs a left-button message through the handlers as the event filter does.
    bool DispatchMouse(int eventType, const QPoint& p);
    void InvalidateButton();

    TButtonHelper* target_ = this;
    ISupportButtonHelpers* host_;
    QWidget* control_;
    QLineEdit* window_ = nullptr;
    bool pressed_ = false;
    bool down_ = false;
    QRect rect_;
    bool disabled_ = false;
    bool hidden_ = false;
    bool hot_ = false;
    ClickCallback onClick_;
};

// The drop-down button of an editor with a list: a press opens the list, a
// second press closes it; a drag from the button into the list selects there.
class TDropbuttonHelper : public TButtonHelper {
public:
    // The list to open and its top-left corner on the screen; null: nothing to open.
    using DropDownQuery = std::function<QWidget*(QPoint& screenPos)>;
    using CloseUpProc = std::function<void(bool accept)>;

    explicit TDropbuttonHelper(ISupportButtonHelpers* host);

    void Setup(bool* droppedFlag, CloseUpProc closeUp, DropDownQuery query);
    void DropDown();

    bool MouseDown(const QPoint& p) override;
    bool MouseMove(const QPoint& p) override;
    bool MouseUp(const QPoint& p) override;
    void Paint(QPainter& painter, bool draw) override;

    bool ArrowLook = true;
    QWidget* ListWindow() const { return list_; }
    bool ListOpen() const { return dropped_ && *dropped_; }

private:
    bool* dropped_ = nullptr;
    QWidget* list_ = nullptr;
    DropDownQuery dropDownQuery_;
    CloseUpProc closeUp_;
};
