// What a river draws: its chunks of textured quads between rows, rows read from a stored model, and
// its plan.
#include <algorithm>
#include <cmath>

#include "alignment/curves/TurningPoint.h"
#include "foundation/helpers/ZvVector.h"
#include "foundation/objectmodel/Errors.h"
#include "platform/Canvas.h"
// The rivers-changed flag lives on the current project.
#include "project/ProjectClass.h"
#include "roads/RoadChunk.h"
#include "scenery/RiverClass.h"
#include "view/opengl/Texture.h"
#include "view/plan/Click.h"
#include "view/plan/ZvPaintBox.h"

namespace {

constexpr uint32_t White = 0xFFFFFF;
constexpr int32_t RiverClickList = 61;
constexpr int32_t TurningPointClickList = 2;
constexpr int32_t QuadsPerChunk = 20;

// Splits the quad along the diagonal from a[1] to b[1] and takes the triangle that holds the
// longer of the two row edges. Where one row's points coincide, the triangle on that edge has no
// area, so the other one supplies the normal. Both triangles run the same way round, so the choice
// doesn't flip the normal. Each array needs at least two points.
ZvPointType QuadNormal(const GLPointArray& a, const GLPointArray& b) {
    if (VectorDistance(b[1], b[0]) > VectorDistance(a[1], a[0])) return TriangleNormal(a[1], b[1], b[0]);
    return TriangleNormal(a[0], a[1], b[1]);
}

} // namespace

// Turns consecutive rows into quads and groups them in chunks. With no rows it returns early,
// leaving the old chunks and the project's riversNeedMaking flag as they were.
void RiverClass::BuildChunks(TZvOpenGL*) {
    const int32_t count = RowCount();
    if (count < 1) return;
    double aspect = texture && texture->width > 0 ? double(texture->height) / texture->width : 1;
    // A texture without an image has no size: the water then repeats once per width.
    if (!(aspect > 0) || !std::isfinite(aspect)) aspect = 1;
    // Drops the chunks of an earlier build but keeps slot 0 as a placeholder, so the new ones
    // start at 1.
    chunks.resize(1);
    ZvPointType lastNormal{0, 1, 0, 0};
    // Two rows at the same distance give no usable direction, so the last computed normal is
    // repeated; before any has been computed, that is straight up.
    auto normalOf = [&](int32_t i) {
        if (rows[size_t(i)].distance != rows[size_t(i + 1)].distance)
            lastNormal = QuadNormal(rows[size_t(i)].points, rows[size_t(i + 1)].points);
        return lastNormal;
    };
    // Without a vertical curve the path lies at height 0, and the plan's y becomes the scene's z.
    auto pathPoint = [&](double d) {
        if (verticalCurve) return PointAtDistance(d);
        const TPoint2D p = PlanPointAtDistance(d);
        return ZvPointType{float(p.x), 0, float(p.y), 1};
    };
    int32_t f = 1;
    while (f < count) {
        // Neighbouring chunks share their boundary row, which leaves no gap: 45 rows give chunks
        // over rows 1 to 21, 21 to 41 and 41 to 45.
        const int32_t l = std::min(f + QuadsPerChunk, count);
        auto chunk = std::make_unique<RoadChunkClass>(this);
        chunk->startPoint = pathPoint(rows[size_t(f)].distance);
        chunk->endPoint = pathPoint(rows[size_t(l)].distance);
        for (int32_t b = f; b <= l - 1; ++b) {
            const RiverModelType& r0 = rows[size_t(b)];
            const RiverModelType& r1 = rows[size_t(b + 1)];
            // Stored rows may hold fewer than the two edge points a quad needs.
            if (r0.points.size() < 2 || r1.points.size() < 2) continue;
            QuadType q;
            q.colour = White;
            q.texture = texture;
            q.corner1 = r0.points[0];
            q.corner2 = r0.points[1];
            q.corner3 = r1.points[1];
            q.corner4 = r1.points[0];
            // The image spans the river's width once and repeats along it every width * aspect: at
            // width 4 and aspect 2, distance 16 gives 2.
            double t1 = r0.distance / width / aspect, t2 = r1.distance / width / aspect;
            // Takes the same whole number of repeats off both ends, which leaves a repeating
            // texture in place and keeps the floats small and precise: 7.3 and 7.8 lose 6 and
            // become 1.3 and 1.8.
            if (std::isfinite(t2) && t2 > 2) {
                const double whole = std::ceil(t2 - 2);
                t1 -= whole;
                t2 -= whole;
            }
            q.texCoord1[0] = 0;
            q.texCoord1[1] = float(t1);
            q.texCoord2[0] = 1;
            q.texCoord2[1] = float(t1);
            q.texCoord3[0] = 1;
            q.texCoord3[1] = float(t2);
            q.texCoord4[0] = 0;
            q.texCoord4[1] = float(t2);
            q.startNormal = normalOf(b);
            q.endNormal = q.startNormal;
            // Ending on the next quad's normal makes the shading meet at the shared row. The last
            // quad of a chunk keeps its own normal to the end.
            if (b + 2 <= l && r1.distance != rows[size_t(b + 2)].distance &&
                rows[size_t(b + 2)].points.size() >= 2)
                q.endNormal = normalOf(b + 1);
            chunk->quads.push_back(q);
        }
        chunk->UpdateBoundsFromGeometry();
        chunks.push_back(std::move(chunk));
        f = l;
    }
    if (CurrentProject) CurrentProject->riversNeedMaking = false;
}

// Reads each row as its distance, the index of its last point, then x, y and z for each point.
// Values start at index 1 of the stored array.
void RiverClass::BuildFromStoredModel(TZvOpenGL* view) {
    if (storedRowCount < 0) throw ERangeError();
    const SingleArray& v = storedModel;
    RiverModelArrayType read(1);
    size_t p = 1;
    auto next = [&]() {
        if (p >= v.size() || !std::isfinite(v[p])) throw ERangeError();
        return v[p++];
    };
    for (int32_t i = 1; i <= storedRowCount; ++i) {
        RiverModelType row;
        row.distance = next();
        const double highest = std::nearbyint(double(next()));
        // Every point needs its three values: a count beyond what is left is a damaged model.
        if (highest < 0 || highest + 1 > double(v.size() - p) / 3) throw ERangeError();
        // The stored number is the highest index, not the count: 1 means two points, taking six
        // values.
        row.points.resize(size_t(highest) + 1);
        for (ZvPointType& point : row.points) {
            point.x = next();
            point.y = next();
            point.z = next();
            point.w = 0;
        }
        read.push_back(std::move(row));
    }
    // Replaces the rows only once the whole model has been read, so a damaged one throws with the
    // old rows intact.
    rows = std::move(read);
    BuildChunks(view);
}

void RiverClass::DrawPlan(TZvPaintBox& box, TurningPointClass* selected) {
    const int32_t n = TurningPointCount();
    if (n < 2) return;
    TCanvas& c = box.GetCanvas();
    auto plan = [](const ZvPointType& p) { return FlipToPlan(TPoint2D{p.x, p.z}); };
    c.Pen.Width = 0;
    c.Pen.Color = clBlue;
    c.Brush.Color = clBlue;
    for (int32_t i = 1; i <= RowCount() - 1; ++i) {
        const GLPointArray& a = rows[size_t(i)].points;
        const GLPointArray& b = rows[size_t(i + 1)].points;
        if (a.size() < 2 || b.size() < 2) continue;
        // Goes along one bank and back along the other; taking the points row by row would cross
        // the quad.
        box.Polyline({plan(a[0]), plan(b[0]), plan(b[1]), plan(a[1])});
    }
    c.Brush.Color = clWhite;
    c.Pen.Color = clBlue;
    auto clickLine = [&](const TPoint2D& from, const TPoint2D& to, int32_t tag) {
        const TPoint a = box.PointToPixel(from), b = box.PointToPixel(to);
        box.AddClickRegion(RiverClickList,
                           std::make_unique<ClickLineClass>(a.x, a.y, b.x, b.y, 5, this, tag, 0));
    };
    if (n >= 3) {
        std::vector<TPoint2D> tangents;
        for (int32_t i = 1; i <= n; ++i)
            tangents.push_back(FlipToPlan(TurningPoints(i)->position));
        box.Polyline(tangents);
        if (drawpoints.size() > 1) {
            c.Pen.Width = 3;
            std::vector<TPoint2D> line;
            // Slot 0 of drawpoints is skipped while line starts at 0, so the segment tagged k
            // joins drawpoints k and k + 1.
            for (size_t i = 1; i < drawpoints.size(); ++i)
                line.push_back(FlipToPlan(drawpoints[i].position));
            box.Polyline(line);
            for (size_t k = 1; k < line.size(); ++k)
                clickLine(line[k - 1], line[k], int32_t(k));
        }
    } else {
        // Two turning points make a single straight segment, so its click region takes tag 1.
        c.Pen.Width = 3;
        const TPoint2D a = FlipToPlan(TurningPoints(1)->position), b = FlipToPlan(TurningPoints(2)->position);
        box.Polyline({a, b});
        clickLine(a, b, 1);
    }
    c.Pen.Color = clBlack;
    c.Pen.Width = 0;
    // Drawn last so that the turning points lie over the river's lines.
    for (int32_t i = 1; i <= n; ++i)
        TurningPoints(i)->DrawPlan(box, TurningPointClickList, TurningPoints(i) == selected, this);
}
