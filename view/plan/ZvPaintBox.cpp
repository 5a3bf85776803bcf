/*
 * Maps a world window onto pixels, draws through that mapping, and turns mouse input into region
 * clicks or zooms. requested_ is the window asked for and shown_ the one visible after aspect
 * correction; UpdateMapping derives scales and offsets from them and has to follow a change of
 * size, border or aspect. Drawing goes to the back image while buffered, but the zoom band goes
 * straight to the control's surface. Zooms pass through SetWorldWindow, which refuses windows
 * outside the limits, and on into the history, whose recording pauses during resizing and timed
 * zooming.
 */
#include "view/plan/ZvPaintBox.h"

#include <algorithm>
#include <cmath>

#include "platform/ZvAssert.h"

namespace zvpaintbox {

constexpr int32_t DefaultSize = 105;

// Nearest integer, halves to even, held inside the int range so that far-away
// world points never overflow.
int32_t ClampToInt(double v) {
    // NaN would pass both comparisons below, and converting it or an out-of-range double to an
    // integer is undefined.
    if (std::isnan(v)) return 0;
    if (v >= double(INT32_MAX)) return INT32_MAX;
    if (v <= double(INT32_MIN)) return INT32_MIN;
    return static_cast<int32_t>(v);
}
int32_t RoundClamp(double v) {
    return ClampToInt(std::nearbyint(v));
}
int32_t AddClamp(int64_t a, int64_t b) {
    // Added in 64 bits and then clamped, so INT32_MAX plus 1 stays INT32_MAX.
    return static_cast<int32_t>(std::clamp<int64_t>(a + b, INT32_MIN, INT32_MAX));
}

bool SameWindowExactly(const WorldWindowType& a, const WorldWindowType& b) {
    // Practically exact equality, far stricter than WorldWindowsEqual, so even a tiny zoom step
    // gets its own history entry.
    return std::fabs(a.Top - b.Top) < 1e-50 && std::fabs(a.Left - b.Left) < 1e-50 &&
           std::fabs(a.Bottom - b.Bottom) < 1e-50 && std::fabs(a.Right - b.Right) < 1e-50;
}

double Sign(double v) {
    return v > 0 ? 1 : v < 0 ? -1 : 0;
}

} // namespace zvpaintbox

using namespace zvpaintbox;

TZvPaintBox::TZvPaintBox() : controlCanvas_(surface_), backCanvas_(back_), clickLists_(true) {
    clickLists_.ItemClass = &ClickListClass::Class;
    // The last size starts equal to the size, so the first Paint sees no pending change.
    width_ = height_ = lastWidth_ = lastHeight_ = DefaultSize;
    surface_.SetSize(width_, height_);
    controlCanvas_.Font = font_;
    UpdateMapping();
}

TZvPaintBox::~TZvPaintBox() = default;

// A new front hears the current cursor and timer state at once, since it missed earlier changes.
// Null detaches, after which Repaint paints directly.
void TZvPaintBox::SetFront(IPaintBoxFront* front) {
    front_ = front;
    if (front_) {
        front_->CursorChanged(cursor_);
        front_->ZoomTimerChanged(timerEnabled_);
    }
}

void TZvPaintBox::SetBorderStyle(TBorderStyle value) {
    if (value == borderStyle_) return;
    borderStyle_ = value;
    // The border changes both the usable size and the offsets, so the mapping and clip are renewed
    // before the repaint.
    UpdateMapping();
    RebuildInnerClip();
    Repaint();
}

void TZvPaintBox::SetFont(const TFont& font) {
    font_ = font;
    // A font set explicitly stops the box from following its parent's.
    ParentFont = false;
    GetCanvas().Font = font;
}

void TZvPaintBox::ParentFontChanged(const TFont& parentFont) {
    if (!ParentFont) return;
    font_ = parentFont;
    GetCanvas().Font = parentFont;
}

void TZvPaintBox::SetSize(int32_t width, int32_t height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    surface_.SetSize(width, height);
    // The last size still holds the old dimensions here; Resize needs them to keep the scale and
    // updates them itself.
    Resize(lastWidth_, lastHeight_);
}

// ---- mapping

bool TZvPaintBox::IsWindowAllowed(const WorldWindowType& w) const {
    double W = std::fabs(w.Right - w.Left), H = std::fabs(w.Top - w.Bottom);
    if (!std::isfinite(W) || !std::isfinite(H)) return false;
    // With free aspect both sides must reach MinExtent, as each sets its own scale. Otherwise one
    // flat side is accepted, because the other can supply the scale.
    if (freeAspect_ ? (W < MinExtent || H < MinExtent) : (W < MinExtent && H < MinExtent)) return false;
    if (W > MaxExtent || H > MaxExtent) return false;
    // A ZoomLimit of 0 means no limit.
    if (ZoomLimit != 0 && (W < ZoomLimit || H < ZoomLimit)) return false;
    return true;
}

void TZvPaintBox::UpdateMapping() {
    // On this return, and the one for an empty drawing area, the previous scales and offsets stay
    // in force.
    if (!IsWindowAllowed(requested_)) return;
    int32_t border = borderStyle_ == TBorderStyle::bsSingle ? 2 : 0;
    double width = width_ - border, height = height_ - border;
    if (width <= 0 || height <= 0) return;
    const WorldWindowType& r = requested_;
    double w = r.Right - r.Left, h = r.Top - r.Bottom;
    // A flat side gets a very large scale in place of a division by zero. The Y scale is negative
    // because world Y grows upward and pixel rows downward.
    double sx = std::fabs(w) <= MinExtent ? MaxExtent : width / w;
    double sy = std::fabs(h) <= MinExtent ? -MaxExtent : -height / h;
    if (freeAspect_) {
        scaleX_ = sx;
        scaleY_ = sy;
        offsetX_ = AddClamp(0, -int64_t(RoundClamp(r.Left * sx)));
        offsetY_ = AddClamp(0, -int64_t(RoundClamp(r.Top * sy)));
        shown_ = r;
    } else {
        // The smaller scale serves both axes so that the whole requested window fits, and shown_
        // grows along the other axis. For 200 by 100 pixels and a window from 0 to 10 both ways,
        // sx is 20 and sy is -10: the scales become 10 and -10, and shown_ runs from -5 to 15 in
        // X.
        if (std::fabs(sx) < std::fabs(sy)) {
            scaleX_ = sx;
            scaleY_ = Sign(sy) * std::fabs(sx);
            double cy = (r.Top + r.Bottom) / 2;
            shown_ = {cy + (height / 2) * (-1 / scaleY_), r.Left, cy - (height / 2) * (-1 / scaleY_),
                      r.Right};
        } else {
            scaleY_ = sy;
            scaleX_ = Sign(sx) * std::fabs(sy);
            double cx = (r.Left + r.Right) / 2;
            shown_ = {r.Top, cx - (width / 2) / scaleX_, r.Bottom, cx + (width / 2) / scaleX_};
        }
        // Places the shown left edge at pixel 0 and the bottom edge at the usable height. In the
        // example above offsetX_ is 50 and offsetY_ is 100, so world Y 10 lands on row 0.
        offsetX_ = AddClamp(0, -int64_t(RoundClamp(shown_.Left * scaleX_)));
        offsetY_ = AddClamp(int64_t(height), -int64_t(RoundClamp(scaleY_ * shown_.Bottom)));
    }
    if (border) {
        // Moves the drawing inside the one-pixel frame.
        offsetX_ = AddClamp(offsetX_, 1);
        offsetY_ = AddClamp(offsetY_, 1);
    }
}

void TZvPaintBox::SetWorldWindow(const WorldWindowType& window) {
    // Compared with the window asked for, not with shown_, which may be wider. A window that is
    // refused or unchanged is dropped silently, with no history entry.
    if (WorldWindowsEqual(window, requested_) || !IsWindowAllowed(window)) return;
    requested_ = window;
    UpdateMapping();
    AppendZoomHistory(shown_, true, false);
}

// Changes only the mapping; the picture stays as drawn until the next repaint.
void TZvPaintBox::SetFreeAspect(bool value) {
    if (value == freeAspect_) return;
    freeAspect_ = value;
    UpdateMapping();
}

void TZvPaintBox::WorldToPixel(double X, double Y, int32_t& PX, int32_t& PY) const {
    PX = WorldXToPixel(X);
    PY = WorldYToPixel(Y);
}
TPoint TZvPaintBox::PointToPixel(const TPoint2D& p) const {
    return {WorldXToPixel(p.x), WorldYToPixel(p.y)};
}
int32_t TZvPaintBox::WorldXToPixel(double X) const {
    // Rounded before the offset is added, so a change of offset moves everything by the same whole
    // number of pixels.
    return AddClamp(RoundClamp(X * scaleX_), offsetX_);
}
int32_t TZvPaintBox::WorldYToPixel(double Y) const {
    return AddClamp(RoundClamp(Y * scaleY_), offsetY_);
}
int32_t TZvPaintBox::WorldToPixelLength(double length) const {
    // Uses the X scale, so with free aspect the result holds for horizontal lengths only.
    return RoundClamp(length * scaleX_);
}

void TZvPaintBox::PixelToWorld(int32_t PX, int32_t PY, double& X, double& Y) const {
    // With an offset of 50 and a scale of 10, pixel 60 gives world 1. The result is not rounded.
    X = (double(PX) - offsetX_) / scaleX_;
    Y = (double(PY) - offsetY_) / scaleY_;
}

// ---- drawing in world coordinates

void TZvPaintBox::MoveTo(double X, double Y) {
    GetCanvas().MoveTo(WorldXToPixel(X), WorldYToPixel(Y));
}
void TZvPaintBox::LineTo(double X, double Y) {
    GetCanvas().LineTo(WorldXToPixel(X), WorldYToPixel(Y));
}

void TZvPaintBox::Rectangle(const TPoint2D& corner1, const TPoint2D& corner2) {
    TPoint a = PointToPixel(corner1), b = PointToPixel(corner2);
    GetCanvas().Rectangle(a.x, a.y, b.x, b.y);
}

void TZvPaintBox::Ellipse(const TPoint2D& corner1, const TPoint2D& corner2) {
    TPoint a = PointToPixel(corner1), b = PointToPixel(corner2);
    GetCanvas().Ellipse(a.x, a.y, b.x, b.y);
}

void TZvPaintBox::Arc(const TPoint2D& corner1, const TPoint2D& corner2, const TPoint2D& start,
                      const TPoint2D& end) {
    TPoint a = PointToPixel(corner1), b = PointToPixel(corner2), s = PointToPixel(start),
           e = PointToPixel(end);
    GetCanvas().Arc(a.x, a.y, b.x, b.y, s.x, s.y, e.x, e.y);
}

void TZvPaintBox::FillRect(const WorldWindowType& window) {
    GetCanvas().FillRect({WorldXToPixel(window.Left), WorldYToPixel(window.Top), WorldXToPixel(window.Right),
                          WorldYToPixel(window.Bottom)});
}

void TZvPaintBox::Polygon(const std::vector<TPoint2D>& points) {
    std::vector<TPoint> pixels;
    pixels.reserve(points.size());
    for (const TPoint2D& p : points)
        pixels.push_back(PointToPixel(p));
    GetCanvas().Polygon(pixels);
}

void TZvPaintBox::Polyline(const std::vector<TPoint2D>& points) {
    std::vector<TPoint> pixels;
    pixels.reserve(points.size());
    for (const TPoint2D& p : points)
        pixels.push_back(PointToPixel(p));
    GetCanvas().Polyline(pixels);
}

// ---- canvases

TCanvas& TZvPaintBox::GetCanvas() {
    // Asked anew by each drawing method, so switching the buffer redirects the next stroke; a
    // reference held across the switch would still point at the old canvas.
    return buffered_ ? backCanvas_ : controlCanvas_;
}

void TZvPaintBox::ResizeBack() {
    back_.SetSize(width_, height_);
}

void TZvPaintBox::SetBuffered(bool value) {
    if (value == buffered_) return;
    buffered_ = value;
    TCanvas& from = value ? controlCanvas_ : backCanvas_;
    TCanvas& to = value ? backCanvas_ : controlCanvas_;
    // Pen, brush and font are carried over so that drawing goes on with the same tools. Pixels are
    // not copied.
    if (value) ResizeBack();
    to.Pen = from.Pen;
    to.Brush = from.Brush;
    to.Font = from.Font;
}

void TZvPaintBox::FlushBuffer() {
    // Paint does not call this itself, so a buffered drawing needs the call to become visible.
    if (buffered_) controlCanvas_.Draw(0, 0, back_);
}

// With fill, the black solid pen and the background brush stay set afterwards; without it, the
// frame uses the brush as it is and the pen's colour and style return. The click regions go too,
// as they describe the erased drawing.
void TZvPaintBox::ClearDrawing(bool fill) {
    TCanvas& c = GetCanvas();
    TColor penColor = c.Pen.Color;
    TPenStyle penStyle = c.Pen.Style;
    c.Pen.Color = clBlack;
    c.Pen.Style = TPenStyle::psSolid;
    if (fill) {
        c.Brush.Style = TBrushStyle::bsSolid;
        c.Brush.Color = Color;
    }
    c.Rectangle(0, 0, width_, height_);
    if (!fill) {
        c.Pen.Color = penColor;
        c.Pen.Style = penStyle;
    }
    ClearClickRegions();
}

// ---- click regions

int32_t TZvPaintBox::AddClickRegion(int32_t listIndex, std::unique_ptr<ClickClass> click) {
    ZV_ASSERT(listIndex >= 1, "click list index below 1");
    // The outer list grows to the index asked for, and an inner list is made on first use, so
    // lower indices may have none.
    if (clickLists_.Count() < listIndex) clickLists_.SetCount(listIndex);
    auto* list = static_cast<ClickListClass*>(clickLists_.GetItem(listIndex));
    if (!list) {
        list = new ClickListClass();
        clickLists_.SetItem(listIndex, list);
    }
    // Ownership passes to the list here; the returned place is the number OnClicked later reports.
    return list->Add(click.release());
}

void TZvPaintBox::ClearClickRegions() {
    clickLists_.Clear();
}

ClickListClass* TZvPaintBox::ClickList(int32_t listIndex) const {
    if (listIndex < 1 || listIndex > clickLists_.Count()) return nullptr;
    return static_cast<ClickListClass*>(clickLists_.GetItem(listIndex));
}

void TZvPaintBox::DispatchClick(TMouseButton button, TShiftState shift, int32_t X, int32_t Y) {
    // The first press was already dispatched, so a double click reports one click, not two.
    if (shift & ssDouble) return;
    for (int32_t i = 1; i <= clickLists_.Count(); ++i) {
        const ClickListClass* list = ClickList(i);
        if (!list) continue;
        // Lower list indices win. A hit ends the search even when no OnClicked is set, and the
        // lists are not touched after the handler, so it may clear or rebuild them.
        if (int32_t n = list->Find(X, Y); n > 0) {
            if (OnClicked) OnClicked(*this, button, shift, i, n);
            return;
        }
    }
    if (OnNothingClicked) OnNothingClicked(*this, button, shift);
}

// ---- painting and resizing

void TZvPaintBox::RebuildInnerClip() {
    if (borderStyle_ == TBorderStyle::bsSingle)
        innerClip_ = TRect{1, 1, width_ - 1, height_ - 1};
    else
        innerClip_.reset();
}

void TZvPaintBox::Resize(int32_t oldWidth, int32_t oldHeight) {
    // The history starts over at the new size. Recording is off while the window is recomputed, so
    // the append near the end leaves a single entry.
    ClearZoomHistory(true);
    historyAppending_ = false;
    if (buffered_) ResizeBack();
    if (freeAspect_) {
        shown_ = requested_;
        UpdateMapping();
    } else {
        const WorldWindowType& s = shown_;
        double w = s.Right - s.Left, h = s.Top - s.Bottom;
        double cx = (s.Left + s.Right) / 2, cy = (s.Top + s.Bottom) / 2;
        // Scales the window with the control so that the zoom stays the same: going from 100 to
        // 200 pixels, a window 10 wide gets a half width of 10 and so becomes 20 wide. An old size
        // of 0 gives 0 instead of a division by zero.
        double halfW = oldWidth == 0 ? 0 : width_ * w / (2.0 * oldWidth);
        double halfH = oldHeight == 0 ? 0 : height_ * h / (2.0 * oldHeight);
        SetWorldWindow({cy + halfH, cx - halfW, cy - halfH, cx + halfW});
        // The window may come out unchanged and be ignored, yet the pixels moved.
        UpdateMapping();
    }
    lastWidth_ = width_;
    lastHeight_ = height_;
    AppendZoomHistory(shown_, false, false);
    historyAppending_ = true;
    RebuildInnerClip();
    needsPaint_ = true;
}

void TZvPaintBox::Paint() {
    needsPaint_ = false;
    if (width_ != lastWidth_ || height_ != lastHeight_) {
        UpdateMapping();
        if (buffered_) ResizeBack();
    }
    TCanvas& c = GetCanvas();
    c.Font = font_;
    c.Brush.Color = Color;
    std::optional<TRect> savedClip;
    bool single = borderStyle_ == TBorderStyle::bsSingle;
    if (single) {
        c.Pen.Color = clBlack;
        c.Pen.Style = TPenStyle::psSolid;
        c.Pen.Width = 1;
        c.Brush.Style = TBrushStyle::bsSolid;
        c.Rectangle(0, 0, width_, height_);
        // The clip keeps OnPaint off the frame just drawn; the earlier clip is put back after the
        // handler.
        savedClip = c.ClipRect();
        c.SetClipRect(innerClip_);
    }
    if (OnPaint) OnPaint(*this);
    if (single) GetCanvas().SetClipRect(savedClip);
}

void TZvPaintBox::Repaint() {
    needsPaint_ = true;
    // With a front the painting waits for its paint event; without one it happens before this call
    // returns.
    if (front_)
        front_->SurfaceChanged();
    else
        Paint();
}

// ---- mouse and zooming

TRect TZvPaintBox::BandRect() const {
    TRect r{std::min(bandStart_.x, bandCurrent_.x), std::min(bandStart_.y, bandCurrent_.y),
            std::max(bandStart_.x, bandCurrent_.x), std::max(bandStart_.y, bandCurrent_.y)};
    // In mode 5 the band spans the full height, so only its left and right edges are chosen.
    if (zoomMode_ == 5) {
        r.Top = 0;
        r.Bottom = height_;
    }
    return r;
}

void TZvPaintBox::DrawBand() {
    TCanvas& c = controlCanvas_;
    TPen pen = c.Pen;
    TBrush brush = c.Brush;
    // Inverting the pixels means that drawing the same rectangle again erases it. Calls must
    // therefore come in pairs with the band points unchanged in between.
    c.Pen = {clBlack, TPenStyle::psSolid, 0, TPenMode::pmNot};
    c.Brush.Style = TBrushStyle::bsClear;
    c.Rectangle(BandRect());
    c.Pen = pen;
    c.Brush = brush;
    if (front_) front_->SurfaceChanged();
}

void TZvPaintBox::SuspendBuffering() {
    // A repeated call must not replace the remembered state with the false set below.
    if (bandSuspendedBuffering_) return;
    bandSuspendedBuffering_ = buffered_;
    buffered_ = false;
}

void TZvPaintBox::ResumeBuffering() {
    if (bandSuspendedBuffering_) buffered_ = true;
    bandSuspendedBuffering_ = false;
}

void TZvPaintBox::MouseDown(TMouseButton button, TShiftState shift, int32_t X, int32_t Y) {
    if (swallow_) return;
    if (zoomMode_ == 0) {
        // Regions are served before the raw mouse event, so OnMouseDown runs after any OnClicked
        // handler.
        DispatchClick(button, shift, X, Y);
        if (OnMouseDown) OnMouseDown(*this, button, shift, X, Y);
        return;
    }
    if (button == TMouseButton::mbRight) {
        SetZoomMode(0);
        return;
    }
    switch (zoomMode_) {
    case 1:
    case 5:
        bandState_ = 1;
        // Only notes the start; nothing is drawn until MouseMove sees a real drag.
        bandStart_ = bandCurrent_ = {X, Y};
        break;
    case 2:
        // The mode is reset first, so the handler runs in normal mode and may choose another.
        SetZoomMode(0);
        if (OnZoomFull) OnZoomFull(*this);
        break;
    case 3:
    case 4:
        StartContinuousZoom(zoomMode_);
        break;
    default:
        break;
    }
}

void TZvPaintBox::MouseMove(TShiftState shift, int32_t X, int32_t Y) {
    if (swallow_) return;
    if (zoomMode_ != 1 && zoomMode_ != 5) {
        if (OnMouseMove) OnMouseMove(*this, shift, X, Y);
        return;
    }
    if (bandState_ == 1) {
        // A drag starts at 4 pixels in either direction: a move of (3,3) is ignored, (4,0) counts.
        if (std::abs(int64_t(X) - bandStart_.x) < 4 && std::abs(int64_t(Y) - bandStart_.y) < 4) return;
        SuspendBuffering();
        bandCurrent_ = {X, Y};
        DrawBand();
        bandState_ = 2;
    } else if (bandState_ == 2) {
        // Erases the band at its old place, which must happen before bandCurrent_ changes.
        DrawBand();
        bandCurrent_ = {X, Y};
        DrawBand();
    }
}

void TZvPaintBox::MouseUp(TMouseButton button, TShiftState shift, int32_t X, int32_t Y) {
    if (swallow_) {
        // The release ends the swallowing and is itself dropped.
        swallow_ = false;
        return;
    }
    switch (zoomMode_) {
    case 0:
        if (OnMouseUp) OnMouseUp(*this, button, shift, X, Y);
        break;
    case 1:
    case 5:
        if (bandState_ == 2) {
            DrawBand();
            ResumeBuffering();
            TRect r = BandRect();
            WorldWindowType w;
            // Both corners are converted before SetWorldWindow, which changes the mapping they
            // depend on.
            PixelToWorld(r.Left, r.Top, w.Left, w.Top);
            PixelToWorld(r.Right, r.Bottom, w.Right, w.Bottom);
            // Cleared before SetZoomMode(0), which would otherwise draw the already erased band
            // again.
            bandState_ = 0;
            SetWorldWindow(w);
            SetZoomMode(0);
            if (OnWindowZoomed) OnWindowZoomed(*this);
            Repaint();
        }
        // A press without a drag leaves the zoom mode on, so the user can try again.
        bandState_ = 0;
        break;
    case 3:
    case 4:
        StopContinuousZoom();
        break;
    default:
        break;
    }
}

void TZvPaintBox::SetCursor(int32_t cursor) {
    cursor_ = cursor;
    if (front_) front_->CursorChanged(cursor);
}

void TZvPaintBox::SetZoomMode(int32_t mode) {
    ZV_ASSERT(mode >= 0 && mode <= 5, "zoom mode out of range");
    bool changed = mode != zoomMode_;
    zoomMode_ = mode;
    switch (mode) {
    case 0:
        // Erases a band left by an unfinished drag before buffering resumes. Mode 0 does its
        // clean-up and repaint even when already set; only the notification depends on a change.
        if (bandState_ == 2) DrawBand();
        bandState_ = 0;
        ResumeBuffering();
        SetCursor(crDefault);
        Repaint();
        break;
    case 1:
    case 5:
        SetCursor(crZoomWindow);
        break;
    case 2:
        SetCursor(crHandPoint);
        break;
    case 3:
        SetCursor(crZoomIn);
        break;
    case 4:
        SetCursor(crZoomOut);
        break;
    }
    if (changed && OnZoomModeChanged) OnZoomModeChanged(*this);
}

void TZvPaintBox::ZoomBy(double factor) {
    const WorldWindowType& s = shown_;
    double cx = (s.Left + s.Right) / 2, cy = (s.Top + s.Bottom) / 2;
    // A factor below 1 zooms in about the centre: from 0 to 10 with 0.5 gives 2.5 to 7.5.
    double hw = (s.Right - s.Left) / 2 * factor, hh = (s.Top - s.Bottom) / 2 * factor;
    SetWorldWindow({cy + hh, cx - hw, cy - hh, cx + hw});
    Repaint();
    // After an accepted zoom SetWorldWindow has already recorded this window, and the equality
    // check drops the repeat.
    AppendZoomHistory(shown_, true, false);
}

void TZvPaintBox::SetTimer(bool enabled) {
    timerEnabled_ = enabled;
    if (front_) front_->ZoomTimerChanged(enabled);
}

void TZvPaintBox::StartContinuousZoom(int32_t step) {
    timerStep_ = step;
    // Recording is paused so that a run of timer ticks does not fill the history; stopping adds
    // one entry for the final window.
    historyAppending_ = false;
    SetTimer(true);
}

void TZvPaintBox::StopContinuousZoom() {
    SetTimer(false);
    // Has to precede the append below, which would otherwise return at once.
    historyAppending_ = true;
    Repaint();
    AppendZoomHistory(shown_, true, false);
}

void TZvPaintBox::ZoomTimerTick() {
    // Ignores a tick that arrives after the zoom was stopped.
    if (!timerEnabled_) return;
    // The step is the zoom mode it was started from, 3 for in and 4 for out.
    if (timerStep_ == 3)
        ZoomIn();
    else
        ZoomOut();
    if (OnDynamicZoom) OnDynamicZoom(*this);
}

// The newest entry is at index 0. Appending keeps the current entry and the older ones behind it
// and drops those in front: with A, B, C and B current, adding D gives D, B, C. When the array is
// full the oldest falls off. Unless forced, a window equal to the current entry is not added.
void TZvPaintBox::AppendZoomHistory(const WorldWindowType& window, bool notify, bool force) {
    if (!historyAppending_) return;
    if (!force && historyCurrent_ >= 0 && SameWindowExactly(window, history_[historyCurrent_])) return;
    // Built in a second array, so no entry is overwritten before it has been moved.
    std::array<WorldWindowType, HistorySize> next{};
    next[0] = window;
    int32_t n = 1;
    for (int32_t i = std::max(historyCurrent_, 0);
         historyCurrent_ >= 0 && i <= historyLast_ && n < HistorySize; ++i)
        next[n++] = history_[i];
    history_ = next;
    historyCurrent_ = 0;
    historyLast_ = n - 1;
    if (notify && OnAppendZoomHistory) OnAppendZoomHistory(*this);
}

void TZvPaintBox::ClearZoomHistory(bool notify) {
    // An index of -1 marks the history as empty; the stored windows are left in place but no
    // longer counted.
    historyCurrent_ = historyLast_ = -1;
    if (notify && OnClearHistory) OnClearHistory(*this);
}
