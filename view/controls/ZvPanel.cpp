/*
 * Paints a panel with bevels, a face and a caption that may hold symbol markers, and works out the
 * size such a caption needs. paintEvent prepares a transparent bitmap, erases it, lets PaintTo
 * draw and copies the result to the widget. An OnPaint handler takes over all but the single
 * border. The insets in PaintTo, DrawBevels and CanAutoSize depend on one another and have to
 * change together.
 */
#include "view/controls/ZvPanel.h"

#include <QImage>
#include <QPainter>

#include "platform/Bitmap.h"
#include "view/controls/ZvMixedSymbols.h"

// Draws width nested one-pixel frames and leaves rect as the area inside them, so calls can be
// chained. A width of 0 or less draws nothing and keeps rect.
void Frame3D(TCanvas& canvas, TRect& rect, TColor topColor, TColor bottomColor, int32_t width) {
    TPen saved = canvas.Pen;
    canvas.Pen.Width = 1;
    canvas.Pen.Style = TPenStyle::psSolid;
    // Right and bottom lie outside the rectangle, so they are pulled in to the last pixel and put
    // back at the end: {0, 0, 100, 50} with width 2 ends as {2, 2, 98, 48}.
    --rect.Bottom;
    --rect.Right;
    for (; width > 0; --width) {
        TPoint topLeft{rect.Left, rect.Top}, topRight{rect.Right, rect.Top};
        TPoint bottomLeft{rect.Left, rect.Bottom}, bottomRight{rect.Right, rect.Bottom};
        canvas.Pen.Color = topColor;
        canvas.Polyline({bottomLeft, topLeft, topRight});
        canvas.Pen.Color = bottomColor;
        --bottomLeft.x;
        canvas.Polyline({topRight, bottomRight, bottomLeft});
        rect = {rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1};
    }
    ++rect.Bottom;
    ++rect.Right;
    canvas.Pen = saved;
}

TZvPanel::TZvPanel(QWidget* parent) : QWidget(parent) {}

void TZvPanel::SetMixedSymbols(bool value) {
    if (value == mixedSymbols_) return;
    mixedSymbols_ = value;
    update();
}

void TZvPanel::EraseBackground(TCanvas& canvas) {
    // Without a colour the bitmap stays transparent and the parent shows through.
    if (Color == clNone) return;
    canvas.Brush.Style = TBrushStyle::bsSolid;
    canvas.Brush.Color = Color;
    canvas.FillRect(ClientRect());
}

// Each Frame3D call shrinks r, so the border lies inside the outer bevel and the inner bevel
// inside the border.
void TZvPanel::DrawBevels(TCanvas& canvas) {
    TRect r = ClientRect();
    auto bevel = [&](TBevelCut cut) {
        if (cut == TBevelCut::bvNone) return;
        bool raised = cut == TBevelCut::bvRaised;
        Frame3D(canvas, r, raised ? clBtnHighlight : clBtnShadow, raised ? clBtnShadow : clBtnHighlight,
                BevelWidth);
    };
    bevel(BevelOuter);
    Frame3D(canvas, r, Color, Color, BorderWidth);
    bevel(BevelInner);
}

void TZvPanel::PaintTo(TCanvas& canvas) {
    if (BorderStyle == TBorderStyle::bsSingle) {
        TRect outer{0, 0, width(), height()};
        Frame3D(canvas, outer, clBlack, clBlack, 1);
    }
    if (OnPaint) {
        OnPaint(*this, canvas);
        return;
    }
    // A panel without a colour gets its bevels but no face and no caption.
    if (Color == clNone) {
        DrawBevels(canvas);
        return;
    }
    canvas.Font = Font;
    if (mixedSymbols_) {
        TRect r = ClientRect();
        r = {r.Left + BevelWidth, r.Top + BevelWidth, r.Right - BevelWidth, r.Bottom - BevelWidth};
        canvas.Brush.Style = TBrushStyle::bsSolid;
        canvas.Brush.Color = Color;
        canvas.FillRect(r);
        // A solid brush would fill the cell behind each piece of text.
        canvas.Brush.Style = TBrushStyle::bsClear;
        uint32_t flags = DT_VCENTER;
        if (Alignment == TAlignment::taLeftJustify)
            r.Left += 2;
        else if (Alignment == TAlignment::taRightJustify)
            r.Right -= 2, flags |= DT_RIGHT;
        else
            flags |= DT_CENTER;
        DrawMixedSymbolText(canvas, Caption, r, flags);
        // Drawn after the face and the caption, so that neither covers the bevels.
        DrawBevels(canvas);
        return;
    }
    // The library's own panel: bevels, the face, then the caption on one line, centred vertically.
    DrawBevels(canvas);
    TRect r = ClientRect();
    // Must equal what DrawBevels takes off, or the face would cover the bevels: BevelWidth 2,
    // BorderWidth 3 and both bevels give 7.
    int32_t inset = (BevelOuter != TBevelCut::bvNone ? BevelWidth : 0) + BorderWidth +
                    (BevelInner != TBevelCut::bvNone ? BevelWidth : 0);
    r = {r.Left + inset, r.Top + inset, r.Right - inset, r.Bottom - inset};
    canvas.Brush.Style = TBrushStyle::bsSolid;
    canvas.Brush.Color = Color;
    canvas.FillRect(r);
    canvas.Brush.Style = TBrushStyle::bsClear;
    TSize size = canvas.TextExtent(Caption);
    int32_t x = Alignment == TAlignment::taLeftJustify    ? r.Left
                : Alignment == TAlignment::taRightJustify ? r.Right - size.cx
                                                          : r.Left + (r.Width() - size.cx) / 2;
    canvas.TextOut(x, r.Top + (r.Height() - size.cy) / 2, Caption);
}

bool TZvPanel::CanAutoSize(int32_t& newWidth, int32_t& newHeight) {
    // Only a coloured panel with symbol text that does not fill its parent gets a new size;
    // otherwise the values pass unchanged.
    if (Align == TAlign::alClient || Color == clNone || !mixedSymbols_) return true;
    TBitmap scratch;
    scratch.SetSize(1, 1);
    TCanvas canvas(scratch);
    canvas.Font = Font;
    TRect r;
    DrawMixedSymbolText(canvas, Caption, r, DT_CALCRECT);
    // Mirrors the insets of PaintTo, with its 2-pixel margin for side alignment. BevelWidth 1 and
    // a left-aligned caption measured as 41 by 17 give 45 by 19.
    newWidth = 2 * BevelWidth + r.Right + (Alignment == TAlignment::taCenter ? 0 : 2);
    newHeight = 2 * BevelWidth + r.Bottom;
    return true;
}

void TZvPanel::paintEvent(QPaintEvent*) {
    TBitmap surface;
    surface.SetSize(width(), height());
    // A widget without width or height has no image to paint.
    if (surface.Image().isNull()) return;
    surface.Image().fill(Qt::transparent);
    TCanvas canvas(surface);
    EraseBackground(canvas);
    PaintTo(canvas);
    QPainter(this).drawImage(0, 0, surface.Image());
}
