/*
 * Tests whether a pixel lies in a rectangle, near a line or in a polygon, and searches a list of
 * such regions. Each shape answers from fields filled at construction, where the line also works
 * out its length and unit normal. The list asks its regions in order and stops at the first hit,
 * so list order decides between overlapping ones.
 */
#include "view/plan/Click.h"

#include <cmath>

#include "platform/ZvAssert.h"
#include "foundation/helpers/ZvUtils.h"

ZV_DEFINE_ABSTRACT_CLASS(ClickClass, TObject)
ZV_DEFINE_ABSTRACT_CLASS(ClickRectClass, ClickClass)
ZV_DEFINE_ABSTRACT_CLASS(ClickLineClass, ClickClass)
ZV_DEFINE_ABSTRACT_CLASS(ClickPolyClass, ClickClass)
ZV_DEFINE_ABSTRACT_CLASS(ClickListClass, ObjectListClass)

ClickRectClass::ClickRectClass(const TRect& rect, DBObjectClass* owner, int32_t tag, int32_t subTag)
    : ClickClass(owner, tag, subTag), Left(rect.Left), Top(rect.Top), Right(rect.Right), Bottom(rect.Bottom) {
}

bool ClickRectClass::Hit(int32_t X, int32_t Y) const {
    // Right and Bottom are excluded: from 0 to 10, pixel 9 hits and 10 does not.
    return Left <= X && X < Right && Top <= Y && Y < Bottom;
}

ClickLineClass::ClickLineClass(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t tolerance,
                               DBObjectClass* owner, int32_t tag, int32_t subTag)
    : ClickClass(owner, tag, subTag), X1(x1), Y1(y1), X2(x2), Y2(y2), Tolerance(tolerance) {
    Prepare();
}

void ClickLineClass::Prepare() {
    // Converted to double before subtracting, so distant end points cannot overflow.
    double nx = double(Y1) - Y2, ny = double(X2) - X1;
    Length = std::hypot(nx, ny);
    Degenerate = Length < 1e-10;
    Normal = Degenerate ? TPoint2D{} : TPoint2D{nx / Length, ny / Length};
}

bool ClickLineClass::Hit(int32_t X, int32_t Y) const {
    if (Degenerate) return X == X1 && Y == Y1;
    double px = double(X) - X1, py = double(Y) - Y1;
    // Tolerance widens the line sideways but not past its ends. For (0,0) to (10,0) the normal is
    // (0,1): (5,3) is 3 away, while (11,0) fails on length.
    if (std::fabs(px * Normal.x + py * Normal.y) > Tolerance) return false;
    // The unit direction is the normal turned back a quarter.
    double along = px * Normal.y - py * Normal.x;
    return along >= 0 && along <= Length;
}

ClickPolyClass::ClickPolyClass(const std::vector<TPoint>& points, DBObjectClass* owner, int32_t tag,
                               int32_t subTag)
    : ClickClass(owner, tag, subTag), Points(points) {
    ZV_ASSERT(!points.empty(), "polygon with no points???  clicked() will explode");
}

bool ClickPolyClass::Hit(int32_t X, int32_t Y) const {
    std::vector<TIntPoint> pts;
    pts.reserve(Points.size());
    for (const TPoint& p : Points)
        pts.push_back({p.x, p.y});
    // The last argument is the last index, not the count.
    return PointInPolygon({X, Y}, pts, PointCount() - 1);
}

ClickListClass::ClickListClass() : ObjectListClass(true) {
    ItemClass = &ClickClass::Class;
}

int32_t ClickListClass::Find(int32_t X, int32_t Y) const {
    for (int32_t i = 1; i <= Count(); ++i)
        if (const ClickClass* c = GetClick(i); c && c->Hit(X, Y)) return i;
    return 0;
}
