// The surface of an intersection in 3D: roadway, kerbs, sidewalks and banking from its contours.
#include <GL/gl.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/GLDrawing.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/helpers/ZvVector.h"
#include "foundation/objectmodel/Visible.h"
#include "intersections/IntersectionBase.h"
#include "models/instances/ModelInstance.h"
#include "platform/ZvAssert.h"
#include "view/opengl/ContextLists.h"
#include "view/opengl/Texture.h"
#include "view/opengl/ZvOpenGL.h"

namespace {

// The roadway's texture parameters, read by the median polygon's tessellator vertex routine.
TextureStateType tessellationState;

// The tessellator hands over nothing but a pointer to coordinates, so the texture parameters have
// to come from the file-level state, which must be set before tessellation starts.
void TexturedVertex(const double* xyz) {
    if (tessellationState.Textured)
        glTexCoord2d((xyz[0] - tessellationState.OriginX) / tessellationState.Scale,
                     -(xyz[2] - tessellationState.OriginZ) / tessellationState.Scale);
    glVertex3d(xyz[0], xyz[1], xyz[2]);
}

// Uses the same mapping as TexturedVertex, so the texture runs on without a seam from the bands
// into the median polygon. With OriginX 80 and Scale 40, x = 100 gives 0.5; the second coordinate
// is negated, so it falls as z grows.
void StateVertex(const TextureStateType& state, const ZvPointType& p) {
    if (state.Textured)
        glTexCoord2d((p.x - state.OriginX) / state.Scale, -(p.z - state.OriginZ) / state.Scale);
    glVertex3f(p.x, p.y, p.z);
}

void Normal(const ZvPointType& n) {
    glNormal3d(n.x, n.y, n.z);
}

// Sets both the material and the current colour, so the result holds with lighting on or off.
void SetColour(uint32_t colour) {
    const ZvPointType c = ColourToGLPoint(colour);
    const float rgba[4] = {c.x, c.y, c.z, 1};
    SetMaterialColour(rgba);
    glColor4fv(rgba);
}

// Which textures BeginTexture switches on depends on the render pass, so a list recorded in pass 0
// would not suit every other pass. Those passes and offscreen views issue their commands at once.
bool DirectDrawing(const TZvOpenGL& view) {
    return view.Offscreen || CurrentRenderPass != 0;
}

// The texture matrix of one band list: turned by rotate degrees, scaled by scale (0 leaves it unscaled).
void PushBandTextureTransform(const TextureStateType& state, double rotate, double scale) {
    // An untextured state pushes nothing. The pop makes the same test, so the state must not
    // change between the two calls or the texture matrix stack goes out of balance.
    if (!state.Textured) return;
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glRotated(rotate, 0, 0, 1);
    // A factor of 0 would collapse all texture coordinates into one point. A factor of 2 makes
    // them run twice as fast, so the pattern appears at half its size.
    if (scale != 0) glScaled(scale, scale, scale);
    glMatrixMode(GL_MODELVIEW);
}

// Also switches off the texturing that BeginTexture enabled, and leaves the modelview matrix
// current for whatever is drawn next.
void PopBandTextureTransform(const TextureStateType& state) {
    if (!state.Textured) return;
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glDisable(GL_TEXTURE_2D);
}

// Wireframe turns filled primitives into outlines.
uint32_t BandPrimitive() {
    // Both primitives take a closed outline in the same vertex order, so DrawBand needs no
    // separate path for wireframe.
    return DisplaySwitches[_WireFrame] ? GL_LINE_LOOP : GL_POLYGON;
}

} // namespace

// A placeholder goes in front, so points count from 1 and size() - 1 is their number. A null
// contour gives just the placeholder, which callers treat as no points.
GLPointArray IntersectionBaseClass::ContourDrawpoints(IntersectionContourClass* contour) {
    GLPointArray points;
    if (contour) contour->GetDrawpointsAsGLPoints(points);
    points.insert(points.begin(), ZvPointType{});
    return points;
}

// List i belongs to contour i, with list 0 left empty. A missing contour still gets a list,
// holding only the placeholder, so that medians and carriageways stay paired by index; DrawBand
// skips such a list.
std::vector<GLPointArray> IntersectionBaseClass::RotatedDrawpoints(IntersectionContoursClass& contours,
                                                                   double angle) {
    std::vector<GLPointArray> lists(1);
    for (int32_t i = 1; i <= contours.GetCount(); ++i) {
        GLPointArray points;
        if (IntersectionContourClass* contour = contours.Item(i))
            contour->AppendTransformedDrawpoints(PlanCentre(), 1, points, false, angle);
        else
            points.resize(1);
        lists.push_back(std::move(points));
    }
    return lists;
}

// Draws the replacement model if there is one, otherwise the surface, normally through a display
// list that is recorded again only when stale or absent. Rebuilding runs in a fixed order: ground
// heights come first because the box and the banking read them, then RaiseKerbs produces the
// raised edges that the box, the sidewalks and the vertical faces all share. The selection box
// stays outside the list, so selecting does not force a new recording.
void IntersectionBaseClass::Draw(TZvOpenGL& view, bool selected) {
    if (ReplacementModel) {
        ReplacementModel->SetSelectNumber(PickName);
        ReplacementModel->Draw(&view, selected);
        return;
    }
    // The name identifies the surface in OpenGL's selection mode and is set back to 0 at the end.
    // The replacement model is given the same number and returns before this point.
    glLoadName(GLuint(PickName));
    // ListsServeView is asked only when direct drawing is not already required. If it runs the
    // callback, DisplayList becomes 0 and a fresh list is made below.
    const bool direct =
        DirectDrawing(view) || !ListsServeView(ListContext, view, [this] { DisplayList = 0; });
    // Drawn at once, the surface is drawn in full whatever the list holds.
    if (direct || DisplayListStale || DisplayList == 0) {
        for (IntersectionContoursClass* list :
             {CarriagewayContours.get(), MedianContours.get(), SidewalkContours.get(), GroundContours.get()})
            for (int32_t i = 1; i <= list->GetCount(); ++i)
                if (IntersectionContourClass* c = list->Item(i)) c->HasDrawpoints();
        for (int32_t i = 1; i <= GroundContours->GetCount(); ++i)
            if (IntersectionContourClass* c = GroundContours->Item(i)) SetHeightsFromTerrain(*c);
        if (!direct) {
            // A negative value still carries a usable list name: -7 becomes 7 and is recorded
            // again under that name. Only 0 asks for a new one.
            if (DisplayList < 0) DisplayList = -DisplayList;
            if (DisplayList == 0) DisplayList = int32_t(MakeContextLists(1, ListContext, view));
            // GL_COMPILE records without drawing, so nothing appears until glCallList runs after
            // the block.
            glNewList(GLuint(DisplayList), GL_COMPILE);
        }
        DrawRoadway(view);
        std::vector<GLPointArray> kerbTops, sidewalkTops;
        RaiseKerbs(*CarriagewayContours, *SidewalkContours, kerbTops, sidewalkTops);
        TakeDrawnBox(kerbTops, sidewalkTops);
        DrawSidewalks(view, sidewalkTops, kerbTops);
        DrawBanking(view);
        // The sidewalk and banking steps leave their own colours and possibly white behind, so the
        // plain vertical faces need their colour set again.
        SetColour(SidewalkColour);
        const uint32_t strip = DisplaySwitches[_WireFrame] ? GL_LINE_STRIP : GL_TRIANGLE_STRIP;
        for (int32_t i = 1; i <= CarriagewayContours->GetCount(); ++i) {
            const GLPointArray C = ContourDrawpoints(CarriagewayContours->Item(i));
            const GLPointArray& K = kerbTops[size_t(i)];
            // K was built from the same contour and has as many points as C, so K[j] stands
            // directly above C[j] and one index serves both.
            const size_t n = C.size() - 1;
            if (n >= 1) {
                glBegin(strip);
                // Each pair gets the normal of the face that follows it. The last pair has no next
                // point, so it is sent after the loop and keeps the previous normal.
                for (size_t j = 1; j < n; ++j) {
                    Normal(TriangleNormal(K[j], C[j], C[j + 1]));
                    glVertex3f(K[j].x, K[j].y, K[j].z);
                    glVertex3f(C[j].x, C[j].y, C[j].z);
                }
                glVertex3f(K[n].x, K[n].y, K[n].z);
                glVertex3f(C[n].x, C[n].y, C[n].z);
                glEnd();
            }
            const GLPointArray S =
                ContourDrawpoints(i <= SidewalkContours->GetCount() ? SidewalkContours->Item(i) : nullptr);
            const GLPointArray& T = sidewalkTops[size_t(i)];
            const size_t m = S.size() - 1;
            if (m >= 1) {
                glBegin(strip);
                for (size_t k = 1; k < m; ++k) {
                    // The triangle runs opposite to the one for the kerb face, and the strip sends
                    // the lower point first. The outer face of the sidewalk therefore looks away
                    // from the carriageway, while the kerb face looks toward it.
                    Normal(TriangleNormal(T[k + 1], S[k + 1], S[k]));
                    glVertex3f(S[k].x, S[k].y, S[k].z);
                    glVertex3f(T[k].x, T[k].y, T[k].z);
                }
                glVertex3f(S[m].x, S[m].y, S[m].z);
                glVertex3f(T[m].x, T[m].y, T[m].z);
                glEnd();
            }
        }
        if (!direct) {
            glEndList();
            // Cleared only once a list has been recorded. Direct drawing leaves the mark, so the
            // outdated list is still replaced the next time it is wanted.
            DisplayListStale = false;
        }
    }
    if (!direct) glCallList(GLuint(DisplayList));
    if (selected) DrawSelectionBox();
    glLoadName(0);
}

// Gathers the bounds that OutsideView tests, from the contours as well as the raised edges, which
// stand higher than the contours they came from.
void IntersectionBaseClass::TakeDrawnBox(const std::vector<GLPointArray>& kerbTops,
                                         const std::vector<GLPointArray>& sidewalkTops) {
    // The box starts inside out, so without any points lo.x stays above hi.x and the box is marked
    // invalid.
    ZvPointType lo{FLT_MAX, FLT_MAX, FLT_MAX, 1}, hi{-FLT_MAX, -FLT_MAX, -FLT_MAX, 1};
    bool finite = true;
    auto take = [&](const GLPointArray& points) {
        for (size_t j = 1; j < points.size(); ++j) {
            const ZvPointType& p = points[j];
            // A NaN coordinate would slip through std::min and std::max, which keep their first
            // argument when the comparison fails. It has to be noted separately to invalidate the
            // box.
            finite = finite && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
            lo = ZvPointType{std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z), 1};
            hi = ZvPointType{std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z), 1};
        }
    };
    // The roadway is drawn turned and turned back: its points stand where the contours put them.
    for (IntersectionContoursClass* list :
         {CarriagewayContours.get(), MedianContours.get(), SidewalkContours.get(), GroundContours.get()})
        for (int32_t i = 1; i <= list->GetCount(); ++i)
            take(ContourDrawpoints(list->Item(i)));
    for (const auto* raised : {&kerbTops, &sidewalkTops})
        for (const GLPointArray& points : *raised)
            take(points);
    DrawnLow = lo;
    DrawnHigh = hi;
    DrawnBoxValid = finite && lo.x <= hi.x;
}

// Answers true only when the whole box lies beyond a single frustum plane. A box that is out of
// sight but not fully behind any one plane still counts as visible, which costs drawing time but
// never hides anything.
bool IntersectionBaseClass::OutsideView() const {
    // With a replacement model, a pending rebuild or an unusable box, the stored bounds say
    // nothing about what will be drawn, so the surface must not be skipped.
    if (ReplacementModel || DisplayListStale || !DrawnBoxValid) return false;
    // Room for the turn and turn back of the roadway in single precision.
    const double margin = 0.01 + 1e-6 * std::max({std::fabs(DrawnLow.x), std::fabs(DrawnHigh.x),
                                                  std::fabs(DrawnLow.z), std::fabs(DrawnHigh.z)});
    for (const FrustumPlaneType& p : FrustumPlanes) {
        // The corner of the box farthest along the plane's inner side.
        const double x = p.a >= 0 ? DrawnHigh.x : DrawnLow.x, y = p.b >= 0 ? DrawnHigh.y : DrawnLow.y,
                     z = p.c >= 0 ? DrawnHigh.z : DrawnLow.z;
        // The plane's normal need not have length 1, so the margin is scaled to the units of the
        // plane equation. At a largest coordinate of 5000 the margin is 0.015, and a normal of
        // length 2 makes the reach 0.03.
        const double reach = std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c) * margin;
        if (p.a * x + p.b * y + p.c * z + p.d < -reach) return true;
    }
    return false;
}

// The points are turned about the centre in plan and the matrix turns them back, so the geometry
// stays in place. Texture coordinates are computed from the turned points, so only the pattern
// ends up rotated.
void IntersectionBaseClass::DrawRoadway(TZvOpenGL& view) {
    const double angle = TextureRotateInfo.Rotation;
    glPushMatrix();
    glTranslatef(Centre.x, Centre.y, Centre.z);
    glRotated(angle * 180 / std::numbers::pi, 0, 1, 0);
    glTranslatef(-Centre.x, -Centre.y, -Centre.z);
    const std::vector<GLPointArray> medians = RotatedDrawpoints(*MedianContours, angle);
    const std::vector<GLPointArray> carriageways = RotatedDrawpoints(*CarriagewayContours, angle);
    // A reference, not a copy: BeginTexture fills the shared state here and DrawMedianPolygon
    // reads it afterwards, so the order of the two calls matters.
    TextureStateType& state = TextureRotateInfo.RoadwayTextureState;
    BeginTexture(state, view, angle, RoadwayTexture.get(), 0x808080);
    ZV_ASSERT(medians.size() == carriageways.size(), "Assertion failure");
    for (size_t i = 1; i < medians.size(); ++i)
        DrawBand(medians[i], carriageways[i], state, BandPrimitive());
    DrawMedianPolygon(PlanCentre(), angle);
    if (state.Textured) glDisable(GL_TEXTURE_2D);
    glPopMatrix();
}

// Fills the area enclosed by the median contours, joined into one outline. It goes through the
// tessellator because GL_POLYGON is only reliable for convex shapes and this outline may be
// concave.
void IntersectionBaseClass::DrawMedianPolygon(const TPoint2D& centre, double angle) {
    if (DisplaySwitches[_WireFrame]) return;
    tessellationState = TextureRotateInfo.RoadwayTextureState;
    std::unique_ptr<PiecewiseBezierCurveClass> combined =
        IntersectionMedianContourClass::CreateCombined(nullptr, 0, *MedianContours);
    if (!combined || !combined->HasDrawpoints()) return;
    GLPointArray points;
    combined->AppendTransformedDrawpoints(centre, 0, points, true, angle);
    // One upward normal serves the entire polygon, whatever slope its points have.
    glNormal3d(0, 1, 0);
    TessellatePolygon(points, &TexturedVertex);
}

// Prepares colour and texturing and records in state what the vertex routines and the matching
// clean-up need. With a texture the colour is white, so the image is not tinted; without one, the
// given colour is used.
void IntersectionBaseClass::BeginTexture(TextureStateType& state, TZvOpenGL& view, double angle,
                                         TextureClass* texture, uint32_t colour) {
    // The roadway's state outlives the frame, so a Textured flag from an earlier pass must not
    // survive into a pass that leaves texturing off.
    state = TextureStateType{};
    const uint32_t name = texture ? texture->GetGLName(view) : 0;
    if (name != 0) {
        SetColour(0xFFFFFF);
        if (CurrentRenderPass == 0 || CurrentRenderPass == 6) {
            glEnable(GL_TEXTURE_2D);
            glBindTexture(GL_TEXTURE_2D, name);
            state.Textured = true;
            state.TextureName = name;
        }
        TextureExtents(angle, state);
    } else {
        const ZvPointType c = ColourToGLPoint(colour);
        state.Colour = {c.x, c.y, c.z, 1};
        SetColour(colour);
    }
}

// Fits the texture to a square around the plan centre that covers the bounding box. For centre
// (100, 200) and a box of x 80 to 110 and z 195 to 215, h is 20, Scale 40 and the origin (80,
// 180).
void IntersectionBaseClass::TextureExtents(double angle, TextureStateType& state) const {
    double loX = MinCorner.x, loZ = MinCorner.z, hiX = MaxCorner.x, hiZ = MaxCorner.z;
    const TPoint2D c = PlanCentre();
    // The roadway's points are turned before they get texture coordinates, so the square must
    // enclose the turned box. A box reaching 10 by 5 from its centre needs h = 10 unturned, but
    // about 10.6 at 45 degrees.
    if (angle != 0) {
        const TPoint2D corners[4] = {{loX, loZ}, {hiX, loZ}, {hiX, hiZ}, {loX, hiZ}};
        loX = loZ = 1e300;
        hiX = hiZ = -1e300;
        for (const TPoint2D& p : corners) {
            const TPoint2D r = RotatePoint2D(p, c, angle);
            loX = std::min(loX, r.x);
            hiX = std::max(hiX, r.x);
            loZ = std::min(loZ, r.y);
            hiZ = std::max(hiZ, r.y);
        }
    }
    const double h = std::max({hiX - c.x, c.x - loX, hiZ - c.y, c.y - loZ});
    state.Scale = float(2 * h);
    state.OriginX = c.x - h;
    state.OriginZ = c.y - h;
}

namespace {

// A contour's points (from place 1) in runs of a few neighbours, each run with its box: a search for
// the point nearest to another tries only the runs whose box lies within the nearest distance so far.
// For finite points only.
class ContourRuns {
public:
    explicit ContourRuns(const GLPointArray& points) {
        const int32_t high = int32_t(points.size()) - 1;
        // Rounds up to count a shorter last run: 25 points make three runs, 1 to 12, 13 to 24 and
        // 25 alone.
        runs_.reserve(size_t((high + kRun - 1) / kRun));
        for (int32_t first = 1; first <= high; first += kRun) {
            Run run{first, std::min(first + kRun - 1, high), {}, {}, {}, {}, {}, {}};
            const ZvPointType& p = points[size_t(first)];
            run.x0 = run.x1 = p.x, run.y0 = run.y1 = p.y, run.z0 = run.z1 = p.z;
            for (int32_t b = first + 1; b <= run.last; ++b) {
                const ZvPointType& q = points[size_t(b)];
                run.x0 = std::min(run.x0, double(q.x)), run.x1 = std::max(run.x1, double(q.x));
                run.y0 = std::min(run.y0, double(q.y)), run.y1 = std::max(run.y1, double(q.y));
                run.z0 = std::min(run.z0, double(q.z)), run.z1 = std::max(run.z1, double(q.z));
            }
            runs_.push_back(run);
        }
    }

    // Offers every point that may lie within reach() of p (a single-precision distance as the root of
    // VectorDistanceSquared gives it), runs in order.
    template <class Offer, class Reach>
    void Search(const ZvPointType& p, Offer&& offer, Reach&& reach) const {
        // No point of a run is nearer than its box. Single precision may round a distance down by a few
        // parts in 1e7, or to nothing far below 1e-15: the reach grows by more than that.
        const auto limit = [&] {
            const double r = (double(reach()) + 1e-15) * (1 + 3e-6);
            return r * r;
        };
        double within = limit();
        for (const Run& run : runs_) {
            // Zero while p lies within the box's range on that axis, otherwise the gap to the
            // nearer side. For a box from 10 to 14, p.x = 7 gives 3 and p.x = 12 gives 0.
            const double dx = std::max({run.x0 - p.x, p.x - run.x1, 0.0});
            const double dy = std::max({run.y0 - p.y, p.y - run.y1, 0.0});
            const double dz = std::max({run.z0 - p.z, p.z - run.z1, 0.0});
            // Only a strictly greater distance rules a run out, since a point at an equal distance
            // may still win by its lower index.
            if (dx * dx + dy * dy + dz * dz > within) continue;
            for (int32_t b = run.first; b <= run.last; ++b)
                offer(b);
            // The offers may have brought the nearest distance down, so the limit is taken anew
            // and later runs are easier to skip.
            within = limit();
        }
    }

private:
    static constexpr int32_t kRun = 12;
    struct Run {
        int32_t first, last;
        double x0, x1, y0, y1, z0, z1;
    };
    std::vector<Run> runs_;
};

} // namespace

// Pairs point numbers of A and B so that DrawBand can cut the strip between them into patches. The
// pairs open with (1, 1) and close with both last points. For parallel lines with A at 0, 5, 10
// and B at 0, 2, 4, 6, 10, the middle point ties between 4 and 6 and takes the earlier, giving (1,
// 1), (2, 3), (3, 5).
std::vector<std::pair<int32_t, int32_t>> IntersectionBaseClass::SyncPoints(const GLPointArray& A,
                                                                           const GLPointArray& B) {
    std::vector<std::pair<int32_t, int32_t>> pairs{{1, 1}};
    const int32_t highA = int32_t(A.size()) - 1, highB = int32_t(B.size()) - 1;
    if (highA < 1 || highB < 1) return pairs;
    // Each point of A takes the first point of B at the least distance, the distances compared as
    // single-precision roots: two squares may share a root, and then the earlier point stays.
    auto root = [](float squared) { return std::sqrt(squared); };
    auto finite = [](const GLPointArray& points) {
        for (size_t i = 1; i < points.size(); ++i)
            if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y) || !std::isfinite(points[i].z))
                return false;
        return true;
    };
    std::optional<ContourRuns> runs;
    // Short contours are searched point by point, and so are those with non-finite coordinates,
    // for which box comparisons mean nothing. Both ways apply the same choice rule.
    if (highB >= 16 && finite(A) && finite(B)) runs.emplace(B);
    int32_t previous = 1;
    for (int32_t a = 1; a <= highA; ++a) {
        const ZvPointType& point = A[size_t(a)];
        int32_t best = 1;
        float bestRoot = root(VectorDistanceSquared(point, B[1]));
        auto offer = [&](int32_t b) {
            const float r = root(VectorDistanceSquared(point, B[size_t(b)]));
            // The search offers the previous partner ahead of its turn, so ties need the index
            // test. If point 9 was tried first and point 4 has the same root, 4 must replace it,
            // as in the plain loop.
            if (r < bestRoot || (r == bestRoot && b < best)) {
                bestRoot = r;
                best = b;
            }
        };
        if (!runs) {
            for (int32_t b = 2; b <= highB; ++b)
                offer(b);
        } else {
            // The last point's partner is tried first, as the likely nearest, which only leaves more
            // runs out.
            offer(previous);
            runs->Search(point, offer, [&] { return bestRoot; });
        }
        previous = best;
        // The pair (1, 1) already opens the list; adding it again would produce an empty patch.
        if (a != 1 || best != 1) pairs.emplace_back(a, best);
    }
    // Without the closing pair the band could stop short of B's end. If A's last point 3 is
    // nearest to B's point 4 of 5, (3, 5) follows (3, 4) and DrawBand fills the remaining
    // triangle.
    if (pairs.back() != std::pair{highA, highB}) pairs.emplace_back(highA, highB);
    return pairs;
}

// Each two neighbouring pairs bound one patch, traced forward along A and back along B. Pairs (1,
// 1) and (2, 3) give the outline A1, A2, B3, B2, B1.
void IntersectionBaseClass::DrawBand(const GLPointArray& A, const GLPointArray& B,
                                     const TextureStateType& state, uint32_t primitive) {
    if (A.size() < 2 || B.size() < 2) return;
    const auto pairs = SyncPoints(A, B);
    for (size_t k = 1; k < pairs.size(); ++k) {
        const auto [a1, b1] = pairs[k - 1];
        const auto [a2, b2] = pairs[k];
        glBegin(primitive);
        // When both pairs share the same point of A, a triangle using it twice would have no area
        // and no normal, so two points of B are taken instead. Both choices follow the patch's own
        // winding.
        Normal(a1 == a2 ? TriangleNormal(A[size_t(a1)], B[size_t(b2)], B[size_t(b1)])
                        : TriangleNormal(A[size_t(a1)], A[size_t(a2)], B[size_t(b2)]));
        for (int32_t a = a1; a <= a2; ++a)
            StateVertex(state, A[size_t(a)]);
        for (int32_t b = b2; b >= b1; --b)
            StateVertex(state, B[size_t(b)]);
        glEnd();
    }
}

// Computes the upper edges of the kerb and of the sidewalk's outer side. Entry i of each result
// belongs to contour i and entry 0 is empty, which Draw and DrawSidewalks rely on when indexing.
void IntersectionBaseClass::RaiseKerbs(IntersectionContoursClass& carriageways,
                                       IntersectionContoursClass& sidewalks,
                                       std::vector<GLPointArray>& kerbTops,
                                       std::vector<GLPointArray>& sidewalkTops) {
    ZV_ASSERT(carriageways.GetCount() == sidewalks.GetCount(), "Assertion failure");
    kerbTops.assign(1, GLPointArray{});
    sidewalkTops.assign(1, GLPointArray{});
    // The kerb height is spread by draw-point index; a contour of one point takes its start height.
    auto step = [](double from, double to, size_t k, size_t n) {
        // From 0.1 to 0.2 over 5 points, the third gets 0.15. The spread ignores the actual
        // distance between points, and the test for n avoids dividing by zero.
        return n > 1 ? from + double(k - 1) * (to - from) / double(n - 1) : from;
    };
    for (int32_t i = 1; i <= carriageways.GetCount(); ++i) {
        IntersectionContourClass* cc = carriageways.Item(i);
        IntersectionContourClass* sc = sidewalks.Item(i);
        const GLPointArray C = ContourDrawpoints(cc), S = ContourDrawpoints(sc);
        const size_t n = C.size() - 1, m = S.size() - 1;
        GLPointArray K(C.size()), T(S.size());
        const double cs = cc ? cc->StartHeight : 0, ce = cc ? cc->EndHeight : 0;
        const double ss = sc ? sc->StartHeight : 0, se = sc ? sc->EndHeight : 0;
        for (size_t j = 1; j <= n; ++j)
            K[j] = OffsetPointY(C[j], float(step(cs, ce, j, n)));
        // The offsets need the first and last point of both contours, so neither may be empty.
        if (n >= 1 && m >= 1) {
            // These differences make the sidewalk's top follow the carriageway's level instead of
            // its own contour's. With C starting at 10, S at 9.5 and a start height of 0.12, the
            // offset is 0.62 and the top stands at 10.12, level with the kerb top. At the end, the
            // carriageway's start height plus the sidewalk's change in height is added to the
            // carriageway's last level.
            const double dS = double(C[1].y) - S[1].y, dE = double(C[n].y) - S[m].y;
            for (size_t k = 1; k <= m; ++k)
                T[k] = OffsetPointY(S[k], float(step(cs + dS, cs + se + dE - ss, k, m)));
        }
        kerbTops.push_back(std::move(K));
        sidewalkTops.push_back(std::move(T));
    }
}

// Covers the walkway between the two raised edges. The sidewalk tops come first here but second in
// RaiseKerbs; both have the same type, so the compiler will not notice a swap.
void IntersectionBaseClass::DrawSidewalks(TZvOpenGL& view, const std::vector<GLPointArray>& sidewalkTops,
                                          const std::vector<GLPointArray>& kerbTops) {
    TextureStateType state;
    // The angle is 0 because the turn is applied through the texture matrix, not by turning the
    // points as for the roadway.
    BeginTexture(state, view, 0, SidewalkTexture.get(), SidewalkColour);
    PushBandTextureTransform(state, SidewalkTextureRotate, SidewalkTextureScale);
    ZV_ASSERT(kerbTops.size() == sidewalkTops.size(), "Assertion failure");
    for (size_t i = 1; i < kerbTops.size(); ++i)
        DrawBand(kerbTops[i], sidewalkTops[i], state, BandPrimitive());
    PopBandTextureTransform(state);
}

// Spans from the sidewalk contour at its own height, not the raised top, out to the ground
// contour. The vertical outer faces in Draw close the step between the two.
void IntersectionBaseClass::DrawBanking(TZvOpenGL& view) {
    TextureStateType state;
    BeginTexture(state, view, 0, BankingTexture.get(), BankingColour);
    PushBandTextureTransform(state, BankingTextureRotate, BankingTextureScale);
    ZV_ASSERT(SidewalkContours->GetCount() == GroundContours->GetCount(), "Assertion failure");
    for (int32_t i = 1; i <= SidewalkContours->GetCount(); ++i) {
        DrawBand(ContourDrawpoints(SidewalkContours->Item(i)), ContourDrawpoints(GroundContours->Item(i)),
                 state, BandPrimitive());
    }
    PopBandTextureTransform(state);
}

// Outlines the box from MinCorner to MaxCorner in yellow, as two horizontal loops and four
// uprights. Lighting is off so the line colour shows as given.
void IntersectionBaseClass::DrawSelectionBox() {
    if (CurrentRenderPass == 6) glDisable(GL_BLEND);
    glDisable(GL_LIGHTING);
    glEnable(GL_COLOR_MATERIAL);
    glColor3f(1, 1, 0);
    glLineWidth(3);
    for (float y : {MaxCorner.y, MinCorner.y}) {
        glBegin(GL_LINE_LOOP);
        glVertex3f(MaxCorner.x, y, MaxCorner.z);
        glVertex3f(MinCorner.x, y, MaxCorner.z);
        glVertex3f(MinCorner.x, y, MinCorner.z);
        glVertex3f(MaxCorner.x, y, MinCorner.z);
        glEnd();
    }
    glBegin(GL_LINES);
    for (const auto& [x, z] : {std::pair{MaxCorner.x, MaxCorner.z}, std::pair{MinCorner.x, MaxCorner.z},
                               std::pair{MinCorner.x, MinCorner.z}, std::pair{MaxCorner.x, MinCorner.z}}) {
        glVertex3f(x, MaxCorner.y, z);
        glVertex3f(x, MinCorner.y, z);
    }
    glEnd();
    glLineWidth(1);
    // White is set while colour tracking is still on, so the yellow does not stay behind in the
    // material. The state is returned to fixed values rather than to what the caller had: line
    // width 1, lighting on, and blending on in pass 6.
    glColor3f(1, 1, 1);
    glDisable(GL_COLOR_MATERIAL);
    if (CurrentRenderPass == 6) glEnable(GL_BLEND);
    glEnable(GL_LIGHTING);
    const float white[4] = {1, 1, 1, 1};
    SetMaterialColour(white);
}
