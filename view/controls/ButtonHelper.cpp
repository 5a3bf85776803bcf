/*
 * Runs buttons that are painted inside a line edit and have no widget of their own. A helper that
 * is its own target filters the edit's events, and DispatchMouse passes the mouse events on to
 * MouseDown, MouseMove and MouseUp. A press is held in pressed_, while down_ follows whether the
 * pointer is still over the button, and only a release with down_ set clicks. The drop-down
 * variant acts on the press instead and can hand a held mouse button over to its list. Attach and
 * PlaceButton must come first, since hits are tested against the placed rectangle.
 */
#include "view/controls/ButtonHelper.h"

#include "platform/ZvAssert.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <algorithm>
#include <atomic>

namespace {
std::atomic<int> g_controlBeeps{0};
} // namespace

QRect ClientRectOf(const QLineEdit* edit) {
    if (!edit->hasFrame()) return edit->rect();
    // The common styles draw the focus as an outline and a glow inside it, two
    // pixels in all, where the frame metric counts one.
    int frame = std::max(edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit), 2);
    // A style metric of 1 is raised to 2, so an edit of 100 by 24 pixels leaves 96 by 20; a metric
    // of 3 is used as it is.
    return edit->rect().adjusted(frame, frame, -frame, -frame);
}

void ControlBeep() {
    // Counted before the test for an application, so beeps that make no sound are included.
    ++g_controlBeeps;
    if (qApp) QApplication::beep(); // core code may refuse an edit with no application running
}

int ControlBeepCount() {
    return g_controlBeeps.load();
}

TButtonHelper::TButtonHelper(ISupportButtonHelpers* host) : host_(host), control_(nullptr) {
    ZV_ASSERT(host != nullptr, "Assertion failure");
    // The host is asked for its control right here, so it must be able to answer while the helper
    // is being constructed.
    control_ = host->HostControl();
    ZV_ASSERT(control_ != nullptr, "Assertion failure");
}

TButtonHelper::~TButtonHelper() {
    // Also reached by a helper that never installed its filter; Qt ignores the removal then.
    if (window_) window_->removeEventFilter(this);
}

void TButtonHelper::Attach(QLineEdit* window, TButtonHelper* target) {
    window_ = window;
    target_ = target ? target : this;
    // With another helper as target, no filter is installed here, and the edit's events do not
    // reach this helper by themselves.
    if (target_ == this) window->installEventFilter(this);
}

int TButtonHelper::PlaceButton(int right, int width) {
    QRect client = window_ ? ClientRectOf(window_) : control_->rect();
    // A QRect made from two points includes both corners, hence the - 1. With right 100 and width
    // 16 the button covers 84 to 99, and the returned 84 can serve as the right edge of the next
    // button to its left.
    rect_ = QRect(QPoint(right - width, client.top()), QPoint(right - 1, client.bottom()));
    return rect_.left();
}

bool TButtonHelper::HitTest(const QPoint& p) const {
    return !hidden_ && rect_.contains(p);
}

bool TButtonHelper::IsDisabledHit(const QPoint& p) const {
    return !hidden_ && rect_.contains(p) && disabled_;
}

void TButtonHelper::InvalidateButton() {
    if (window_) window_->update(rect_);
}

void TButtonHelper::Press(const QPoint& p) {
    if (!HitTest(p) || disabled_) return;
    host_->SetMouseCapture(true);
    pressed_ = true;
    // The point is known to be on the button, so this sets down_ and asks for the repaint.
    Track(p);
}

void TButtonHelper::Track(const QPoint& p) {
    if (!pressed_) return;
    // Leaving the button clears down_ but not pressed_, so moving back with the mouse still held
    // pushes it in again.
    bool nowDown = HitTest(p);
    if (nowDown != down_) {
        down_ = nowDown;
        InvalidateButton();
    }
}

void TButtonHelper::Release() {
    // A point outside the button lets Track clear down_ and repaint. It must run before pressed_
    // is cleared, because Track does nothing without a press.
    Track(QPoint(-1, -1));
    pressed_ = false;
    host_->SetMouseCapture(false);
}

void TButtonHelper::Click() {
    // The callback is picked before Release, which clears down_, and is called after it, so the
    // mouse capture has ended by then. On the way back DispatchMouse still uses the host pointer,
    // so the callback must not destroy this helper.
    ClickCallback cb = down_ ? onClick_ : ClickCallback();
    Release();
    if (cb) cb(this);
}

bool TButtonHelper::MouseDown(const QPoint& p) {
    // True keeps the press from the edit, so a click on a disabled button does not move the caret.
    // In the other cases the edit handles the press as well.
    if (IsDisabledHit(p)) return true;
    if (!hidden_) Press(p);
    return false;
}

bool TButtonHelper::MouseMove(const QPoint& p) {
    if (!hidden_) Track(p);
    return false;
}

bool TButtonHelper::MouseUp(const QPoint&) {
    if (!hidden_) Click();
    return false;
}

void TButtonHelper::TextSet(QString&) {}
bool TButtonHelper::KeyInput(QKeyEvent*) {
    return false;
}
void TButtonHelper::FocusLost() {}
void TButtonHelper::Paint(QPainter&, bool) {}

void TButtonHelper::MouseEnter() {
    if (hidden_) return;
    hot_ = true;
    host_->PaintWindow();
}

void TButtonHelper::MouseLeave() {
    if (hidden_) return;
    hot_ = false;
    host_->PaintWindow();
}

void TButtonHelper::SendSetText(QString text) {
    // The target gets the text by reference and can change it before the edit receives it.
    if (!hidden_) target_->TextSet(text);
    if (window_) window_->setText(text);
}

void TButtonHelper::PaintButtons(QPainter& painter) {
    if (!hidden_) Paint(painter, true);
}

bool TButtonHelper::DispatchMouse(int eventType, const QPoint& p) {
    bool result = false;
    switch (eventType) {
    case QEvent::MouseButtonDblClick:
        // A double click on the button is a second press; elsewhere the edit has it.
        if (!HitTest(p)) return false;
        [[fallthrough]];
    case QEvent::MouseButtonPress:
        result = target_->MouseDown(p);
        break;
    case QEvent::MouseMove:
        result = target_->MouseMove(p);
        break;
    case QEvent::MouseButtonRelease:
        result = target_->MouseUp(p);
        break;
    default:
        return false;
    }
    host_->PaintWindow();
    return result;
}

bool TButtonHelper::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_ || hidden_) return false;
    switch (event->type()) {
    case QEvent::FocusOut:
        target_->FocusLost();
        return false;
    case QEvent::KeyPress:
        return target_->KeyInput(static_cast<QKeyEvent*>(event));
    case QEvent::Enter:
        MouseEnter();
        return false;
    case QEvent::Leave:
        MouseLeave();
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        QPoint p = me->position().toPoint();
        if (event->type() == QEvent::MouseMove) {
            // Set on moves without a button held too, so that the pointer changes as soon as it
            // crosses the button's edge.
            window_->setCursor(HitTest(p) ? Qt::ArrowCursor : Qt::IBeamCursor);
            // For a move, Qt reports no single button, so the held buttons are tested; presses and
            // releases are judged by the button that caused them.
            if (!(me->buttons() & Qt::LeftButton)) return false;
        } else if (me->button() != Qt::LeftButton) {
            return false;
        }
        return DispatchMouse(event->type(), p);
    }
    default:
        return false;
    }
}

TDropbuttonHelper::TDropbuttonHelper(ISupportButtonHelpers* host) : TButtonHelper(host) {}

void TDropbuttonHelper::Setup(bool* droppedFlag, CloseUpProc closeUp, DropDownQuery query) {
    // Both callbacks are required, but the flag may be null, in which case MouseDown neither opens
    // nor closes a list. The flag belongs to the caller and must outlive its use here.
    ZV_ASSERT(closeUp && query, "Assertion failure");
    dropped_ = droppedFlag;
    closeUp_ = std::move(closeUp);
    dropDownQuery_ = std::move(query);
}

void TDropbuttonHelper::DropDown() {
    QPoint pos;
    QWidget* list = dropDownQuery_(pos);
    if (!list) return;
    list_ = list;
    list->move(pos);
    // Has to be set before the list is shown, so that showing it does not take activation from the
    // edit's window. The focus then goes to the edit, which keeps receiving the keys.
    list->setAttribute(Qt::WA_ShowWithoutActivating);
    list->show();
    if (dropped_) *dropped_ = true;
    host_->PaintWindow();
    if (window_) window_->setFocus();
}

bool TDropbuttonHelper::MouseDown(const QPoint& p) {
    if (IsDisabledHit(p)) return true;
    if (!hidden_ && dropped_ && closeUp_) {
        // With the list open, a press anywhere in the edit closes it, and the callback is told
        // whether the button was hit. The list pointer is cleared first, so nothing here refers to
        // the list if the callback destroys it.
        if (*dropped_) {
            list_ = nullptr;
            closeUp_(HitTest(p));
            *dropped_ = false;
        } else if (HitTest(p)) {
            DropDown();
            Press(p);
        }
    }
    return false;
}

bool TDropbuttonHelper::MouseMove(const QPoint& p) {
    TButtonHelper::MouseMove(p);
    if (!pressed_ || !ListOpen() || !list_ || !window_) return false;
    QWidget* receiver = list_;
    // A scroll area receives its mouse events in the viewport, so both the hit test and the press
    // must use that widget's coordinates.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(list_)) receiver = area->viewport();
    QPoint inList = receiver->mapFromGlobal(window_->mapToGlobal(p));
    if (!receiver->rect().contains(inList)) return false;
    // Ends the press on the button before the list gets one of its own. With pressed_ cleared,
    // further moves return early above and do not send a second press.
    Release();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(inList), QPointF(receiver->mapToGlobal(inList)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(receiver, &press);
    return true;
}

bool TDropbuttonHelper::MouseUp(const QPoint&) {
    // Releases without a click: the list was already opened or closed by the press.
    if (!hidden_) Release();
    return false;
}

void TDropbuttonHelper::Paint(QPainter& painter, bool draw) {
    if (!draw || !window_) return;
    QStyle* style = window_->style();
    QStyleOption opt;
    opt.initFrom(window_);
    opt.rect = rect_;
    opt.state = QStyle::State_None;
    if (!disabled_) opt.state |= QStyle::State_Enabled;
    // An open list takes precedence over hovering, and a disabled button shows neither state.
    if (!disabled_ && ListOpen())
        opt.state |= QStyle::State_Sunken;
    else if (!disabled_ && hot_)
        opt.state |= QStyle::State_MouseOver;
    if (!ArrowLook || !(opt.state & QStyle::State_Sunken)) opt.state |= QStyle::State_Raised;
    style->drawPrimitive(QStyle::PE_PanelButtonTool, &opt, &painter, window_);
    // The arrow turns up only with ArrowLook set and the list open on an enabled button; otherwise
    // it points down.
    style->drawPrimitive(ArrowLook && (opt.state & QStyle::State_Sunken) ? QStyle::PE_IndicatorArrowUp
                                                                         : QStyle::PE_IndicatorArrowDown,
                         &opt, &painter, window_);
}
