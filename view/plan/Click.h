/*
 * Models clickable canvas areas as one abstract region with rectangle, line and polygon shapes,
 * plus a list that searches them. A region carries two tags and an optional owner for the caller
 * to read back, while Hit looks only at geometry. The shorter constructors delegate to the full
 * one with a null owner. List places count from 1, which leaves 0 free to mean no hit.
 */
#pragma once
#include <cstdint>
#include <vector>

#include "foundation/objectmodel/ObjectList.h"
#include "foundation/objectmodel/ZvPoint.h"
#include "platform/Canvas.h"

class DBObjectClass;

// A pixel area of a plan canvas that answers clicks, registered by the code that drew it.
class ClickClass : public TObject {
    ZV_DECLARE_CLASS(ClickClass)
public:
    int32_t Tag = 0;
    int32_t SubTag = 0;
    DBObjectClass* Owner = nullptr; // not owned

    virtual bool Hit(int32_t X, int32_t Y) const = 0;

protected:
    ClickClass(DBObjectClass* owner, int32_t tag, int32_t subTag) : Tag(tag), SubTag(subTag), Owner(owner) {}
};

class ClickRectClass : public ClickClass {
    ZV_DECLARE_CLASS(ClickRectClass)
public:
    ClickRectClass(const TRect& rect, int32_t tag, int32_t subTag)
        : ClickRectClass(rect, nullptr, tag, subTag) {}
    ClickRectClass(const TRect& rect, DBObjectClass* owner, int32_t tag, int32_t subTag);

    // Right and Bottom are the first column and row outside the area.
    int32_t Left, Top, Right, Bottom;
    bool Hit(int32_t X, int32_t Y) const override;
};

class ClickLineClass : public ClickClass {
    ZV_DECLARE_CLASS(ClickLineClass)
public:
    ClickLineClass(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t tolerance, int32_t tag,
                   int32_t subTag)
        : ClickLineClass(x1, y1, x2, y2, tolerance, nullptr, tag, subTag) {}
    ClickLineClass(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t tolerance, DBObjectClass* owner,
                   int32_t tag, int32_t subTag);

    // Length, Normal and Degenerate are derived from the end points, so Prepare must run again
    // after these change. Tolerance is read directly by Hit.
    int32_t X1, Y1, X2, Y2, Tolerance;
    double Length = 0;
    // Unit length, or zero when Degenerate is set.
    TPoint2D Normal;
    bool Degenerate = false;

    void Prepare();
    bool Hit(int32_t X, int32_t Y) const override;
};

class ClickPolyClass : public ClickClass {
    ZV_DECLARE_CLASS(ClickPolyClass)
public:
    explicit ClickPolyClass(const std::vector<TPoint>& points) : ClickPolyClass(points, nullptr, 0, 0) {}
    ClickPolyClass(const std::vector<TPoint>& points, int32_t tag, int32_t subTag)
        : ClickPolyClass(points, nullptr, tag, subTag) {}
    // An empty point list is an internal error.
    ClickPolyClass(const std::vector<TPoint>& points, DBObjectClass* owner, int32_t tag, int32_t subTag);

    int32_t PointCount() const { return static_cast<int32_t>(Points.size()); }
    // The region's own copy of the corners, so the caller's vector may change or go.
    std::vector<TPoint> Points;
    bool Hit(int32_t X, int32_t Y) const override;
};

// 1-based list of click regions; owns them.
class ClickListClass : public ObjectListClass {
    ZV_DECLARE_CLASS(ClickListClass)
public:
    ClickListClass();
    // The cast relies on the ItemClass set in the constructor; the result can be null for an empty
    // place.
    ClickClass* GetClick(int32_t i) const { return static_cast<ClickClass*>(GetItem(i)); }
    // Index of the first region hit, empty places skipped; 0 when none.
    int32_t Find(int32_t X, int32_t Y) const;
};
