#pragma once
#include <QColor>
#include <QListWidget>
#include <QImage>
#include <functional>

enum class TZvListBoxExStyle : uint8_t { flbStandard, flbOwnerDrawFixed, flbOwnerDrawVariable, flbChecks };

class TZvCheckListBoxClass;
using TListCheckClickEvent = std::function<void(TZvCheckListBoxClass* sender, int newIndex)>;
using TListChangingEvent = std::function<void(TZvCheckListBoxClass* sender, int newIndex, bool& canChange)>;
using TGetCheckStateEvent = std::function<void(TZvCheckListBoxClass* sender, int index, bool& checked)>;
using TZvCheckListGetItemFontEvent =
    std::function<void(TZvCheckListBoxClass* sender, int index, QFont& font)>;

// The index a navigation key would move the selection to; -1 for keys that do not navigate.
int CheckListKeyTarget(int key, int index, int count, int pageRows);

// A list whose items carry check boxes whose states the owner keeps: it asks
// OnGetCheckState while drawing and reports clicks through OnCheckClick.
class TZvCheckListBoxClass : public QListWidget {
public:
    explicit TZvCheckListBoxClass(QWidget* parent = nullptr);

    QColor HighLight() const { return highLight_; }
    void SetHighLight(const QColor& c);
    TZvListBoxExStyle ExStyle() const { return exStyle_; }
    void SetExStyle(TZvListBoxExStyle style);
    // Items drawn with the symbol text markers.
    bool MixedSymbols() const { return mixedSymbols_; }
    void SetMixedSymbols(bool value);
    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int h);

    TListCheckClickEvent OnCheckClick;
    TListChangingEvent OnChanging;
    TGetCheckStateEvent OnGetCheckState;
    TZvCheckListGetItemFontEvent OnGetItemFont;

    // Side of one check-box image; the check area of an item is cell + 6 pixels wide.
    static int CheckCell();
    static const QImage& CheckImage(bool checked);

    // Draws one item the way the list does (public for the delegate).
    void DrawItem(QPainter& painter, const QRect& rect, int index, bool selected);
    bool OwnDrawing() const { return exStyle_ == TZvListBoxExStyle::flbChecks || mixedSymbols_; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void RepaintItem(int index);
    void DrawMixedSymbolItem(QPainter& painter, const QRect& rect, int x, const QString& text, const QFont& font,
                             const QColor& colour);

    QColor highLight_ = QColor(0, 0, 128);
    TZvListBoxExStyle exStyle_ = TZvListBoxExStyle::flbStandard;
    bool mixedSymbols_ = false;
    int itemHeight_ = 16;
};
