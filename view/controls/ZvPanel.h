#pragma once
#include <QWidget>
#include <functional>
#include <string>

#include "platform/Canvas.h"

enum class TAlignment { taLeftJustify, taRightJustify, taCenter };
enum class TBevelCut { bvNone, bvLowered, bvRaised };
enum class TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient };

// Draws a 3D frame of the given width inside rect and moves rect inwards past it.
void Frame3D(TCanvas& canvas, TRect& rect, TColor topColor, TColor bottomColor, int32_t width);

// A panel whose caption may carry inline symbol markers; base of the progress
// panel and of the grid's check-box cover-up.
class TZvPanel : public QWidget {
public:
    explicit TZvPanel(QWidget* parent = nullptr);

    std::string Caption;
    TAlignment Alignment = TAlignment::taCenter;
    TBevelCut BevelOuter = TBevelCut::bvRaised;
    TBevelCut BevelInner = TBevelCut::bvNone;
    int32_t BevelWidth = 1;
    int32_t BorderWidth = 0;
    // A single border is a black line round the panel, outside its client area.
    TBorderStyle BorderStyle = TBorderStyle::bsNone;
    TColor Color = clBtnFace;
    TFont Font;
    TAlign Align = TAlign::alNone;
    // When assigned, painting is this event alone.
    std::function<void(TZvPanel& sender, TCanvas& canvas)> OnPaint;

    bool MixedSymbols() const { return mixedSymbols_; }
    void SetMixedSymbols(bool value);

    // The painting rules on any canvas the size of the panel.
    void EraseBackground(TCanvas& canvas);
    void PaintTo(TCanvas& canvas);
    void DrawBevels(TCanvas& canvas);
    // The size that fits the caption; false keeps the size.
    bool CanAutoSize(int32_t& newWidth, int32_t& newHeight);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TRect ClientRect() const {
        int32_t b = BorderStyle == TBorderStyle::bsSingle ? 1 : 0;
        return {b, b, width() - b, height() - b};
    }
    bool mixedSymbols_ = false;
};
