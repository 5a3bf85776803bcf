#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "foundation/objectmodel/ObjectList.h"
#include "foundation/objectmodel/ZvPoint.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/InputEvents.h"
#include "view/plan/Click.h"
#include "foundation/helpers/ZvUtils.h"

// Cursors of the zoom modes: the library's own and the program's three pictures.
constexpr int32_t crDefault = 0;
constexpr int32_t crHandPoint = -21;
constexpr int32_t crZoomWindow = 150; // "ZOOM_WINDOW"
constexpr int32_t crZoomIn = 151;     // "ZOOM_IN"
constexpr int32_t crZoomOut = 152;    // "ZOOM_OUT"

// What a shown window does for the box: show its pixels, its cursor and run its timer.
class IPaintBoxFront {
public:
    virtual ~IPaintBoxFront() = default;
    virtual void SurfaceChanged() = 0;
    virtual void CursorChanged(int32_t cursor) = 0;
    virtual void ZoomTimerChanged(bool enabled) = 0;
};

// A plan canvas: maps a rectangle of world coordinates (x east, y north) onto
// its pixels with one common scale, draws through a canvas and answers clicks
// on the regions registered for what it drew. Its pixels live in a bitmap of
// its own (the control's canvas); a window shows them only when one is attached.
class TZvPaintBox {
public:
    using TNotifyEvent = std::function<void(TZvPaintBox& sender)>;
    using TClickedEvent = std::function<void(TZvPaintBox& sender, TMouseButton button, TShiftState shift,
                                             int32_t listIndex, int32_t clickThing)>;
    using TNothingClickedEvent =
        std::function<void(TZvPaintBox& sender, TMouseButton button, TShiftState shift)>;
    using TMouseEvent = std::function<void(TZvPaintBox& sender, TMouseButton button, TShiftState shift,
                                           int32_t x, int32_t y)>;
    using TMouseMoveEvent = std::function<void(TZvPaintBox& sender, TShiftState shift, int32_t x, int32_t y)>;

    static constexpr double MinExtent = 1e-50;
    static constexpr double MaxExtent = 1e50;
    static constexpr int HistorySize = 20;
    static constexpr double ZoomStep = 2; // percent

    TZvPaintBox();
    ~TZvPaintBox();
    TZvPaintBox(const TZvPaintBox&) = delete;
    TZvPaintBox& operator=(const TZvPaintBox&) = delete;

    // Published properties.
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle value);
    double ZoomLimit = 0;
    // For attached rulers, which no window of this program creates.
    bool TrackMouseOnRulers = false;
    TColor Color = clBtnFace;
    bool ParentFont = true;
    const TFont& Font() const { return font_; }
    void SetFont(const TFont& font);
    void ParentFontChanged(const TFont& parentFont);
    TNotifyEvent OnPaint, OnWindowZoomed, OnZoomFull, OnDynamicZoom, OnRulerDrag, OnAppendZoomHistory,
        OnClearHistory;
    TNotifyEvent OnZoomModeChanged;
    TClickedEvent OnClicked;
    TNothingClickedEvent OnNothingClicked;
    TMouseEvent OnMouseDown, OnMouseUp;
    TMouseMoveEvent OnMouseMove;

    // Size of the control; a change runs the resize rules.
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    void SetSize(int32_t width, int32_t height);

    // Mapping.
    const WorldWindowType& RequestedWindow() const { return requested_; }
    const WorldWindowType& ShownWindow() const { return shown_; }
    void SetWorldWindow(const WorldWindowType& window);
    bool FreeAspect() const { return freeAspect_; }
    void SetFreeAspect(bool value);
    bool IsWindowAllowed(const WorldWindowType& w) const;
    double ScaleX() const { return scaleX_; }
    double ScaleY() const { return scaleY_; }
    int32_t OffsetX() const { return offsetX_; }
    int32_t OffsetY() const { return offsetY_; }

    void WorldToPixel(double X, double Y, int32_t& PX, int32_t& PY) const;
    TPoint PointToPixel(const TPoint2D& p) const;
    int32_t WorldXToPixel(double X) const;
    int32_t WorldYToPixel(double Y) const;
    int32_t WorldToPixelLength(double length) const;
    void PixelToWorld(int32_t PX, int32_t PY, double& X, double& Y) const;

    // Drawing in world coordinates on the drawing canvas.
    void MoveTo(double X, double Y);
    void MoveToPoint(const TPoint2D& p) { MoveTo(p.x, p.y); }
    void LineTo(double X, double Y);
    void LineToPoint(const TPoint2D& p) { LineTo(p.x, p.y); }
    void Rectangle(const TPoint2D& corner1, const TPoint2D& corner2);
    void Ellipse(const TPoint2D& corner1, const TPoint2D& corner2);
    void Arc(const TPoint2D& corner1, const TPoint2D& corner2, const TPoint2D& start, const TPoint2D& end);
    void FillRect(const WorldWindowType& window);
    void Polygon(const std::vector<TPoint2D>& points);
    void Polyline(const std::vector<TPoint2D>& points);

    // The back bitmap's canvas while buffered, else the control's.
    TCanvas& GetCanvas();
    TCanvas& GetControlCanvas() { return controlCanvas_; }
    const TBitmap& ControlSurface() const { return surface_; }
    bool Buffered() const { return buffered_; }
    void SetBuffered(bool value);
    void FlushBuffer();
    void ClearDrawing(bool fill);

    // Click regions: ListIndex from 1; the list takes the region.
    int32_t AddClickRegion(int32_t listIndex, std::unique_ptr<ClickClass> click);
    void ClearClickRegions();
    int32_t ClickListCount() const { return clickLists_.Count(); }
    ClickListClass* ClickList(int32_t listIndex) const;
    void DispatchClick(TMouseButton button, TShiftState shift, int32_t X, int32_t Y);

    // The control's own event handling.
    void Paint();
    // Paints now, or through the shown window when there is one.
    void Repaint();
    bool NeedsPaint() const { return needsPaint_; }
    void MouseDown(TMouseButton button, TShiftState shift, int32_t X, int32_t Y);
    void MouseMove(TShiftState shift, int32_t X, int32_t Y);
    void MouseUp(TMouseButton button, TShiftState shift, int32_t X, int32_t Y);
    void DblClick() { swallow_ = true; }

    // Zooming.
    int32_t ZoomMode() const { return zoomMode_; }
    void SetZoomMode(int32_t mode);
    int32_t Cursor() const { return cursor_; }
    void ZoomBy(double factor);
    void ZoomIn() { ZoomBy(1 / (1 + ZoomStep / 100)); }
    void ZoomOut() { ZoomBy(1 + ZoomStep / 100); }
    bool ZoomTimerEnabled() const { return timerEnabled_; }
    void ZoomTimerTick();
    void AppendZoomHistory(const WorldWindowType& window, bool notify, bool force);
    void ClearZoomHistory(bool notify);
    int32_t HistoryCurrent() const { return historyCurrent_; }
    int32_t HistoryLast() const { return historyLast_; }
    const WorldWindowType& HistoryEntry(int32_t i) const { return history_.at(static_cast<size_t>(i)); }

    void SetFront(IPaintBoxFront* front);

private:
    void UpdateMapping();
    void Resize(int32_t oldWidth, int32_t oldHeight);
    void ResizeBack();
    void RebuildInnerClip();
    void SetCursor(int32_t cursor);
    void DrawBand();
    void SuspendBuffering();
    void ResumeBuffering();
    void StartContinuousZoom(int32_t step);
    void StopContinuousZoom();
    void SetTimer(bool enabled);
    TRect BandRect() const;

    int32_t width_ = 0, height_ = 0;
    int32_t lastWidth_ = 0, lastHeight_ = 0; // at the last resize
    TBorderStyle borderStyle_ = TBorderStyle::bsNone;
    TFont font_;

    WorldWindowType requested_{0, 0, 1, 1};
    WorldWindowType shown_{0, 0, 1, 1};
    double scaleX_ = 1, scaleY_ = -1;
    int32_t offsetX_ = 0, offsetY_ = 0;
    bool freeAspect_ = false;

    TBitmap surface_;
    TCanvas controlCanvas_;
    bool buffered_ = false;
    TBitmap back_;
    TCanvas backCanvas_;
    std::optional<TRect> innerClip_;

    ObjectListClass clickLists_;

    int32_t zoomMode_ = 0;
    int32_t bandState_ = 0; // 0 idle, 1 pressed, 2 drawing
    TPoint bandStart_, bandCurrent_;
    bool bandSuspendedBuffering_ = false;
    bool timerEnabled_ = false;
    int32_t timerStep_ = 0; // 3 in, 4 out
    std::array<WorldWindowType, HistorySize> history_{};
    int32_t historyCurrent_ = -1, historyLast_ = -1;
    bool historyAppending_ = true;
    bool swallow_ = false;
    bool needsPaint_ = true;
    int32_t cursor_ = crDefault;

    IPaintBoxFront* front_ = nullptr;
};
