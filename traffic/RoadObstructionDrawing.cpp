// What an obstruction draws in place of the road surface it covers.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>
#include <tuple>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/GLDrawing.h"
#include "foundation/helpers/ZvVector.h"
#include "platform/Bitmap.h"
#include "roads/RoadClass.h"
#include "traffic/RoadObstructionClass.h"
#include "view/opengl/ContextLists.h"
#include "view/opengl/Texture.h"
#include "view/opengl/ZvOpenGL.h"

namespace {

// Sort order of the edge table: right carriageway before left, then by lane, station and slot. The
// near edge (slot 0) of a station comes directly before its far edge (slot 1), so walking the
// sorted table walks each strip along the road. Two edges with equal keys count as the same edge.
auto EdgeKey(const CoveredEdgeType& e) {
    return std::make_tuple(e.leftCarriageway, e.lane, e.modelIndex, e.slot);
}

bool SameStrip(const CoveredEdgeType& e, const CoveredEdgeType& f) {
    return e.leftCarriageway == f.leftCarriageway && e.lane == f.lane;
}

// Exact float comparison without tolerance: two quads share an edge only if both deliver bit-equal
// coordinates. Edges that differ by rounding both stay in the strip.
bool SamePoints(const CoveredEdgeType& e, const ZvPointType& a, const ZvPointType& b) {
    return e.a.x == a.x && e.a.y == a.y && e.a.z == a.z && e.b.x == b.x && e.b.y == b.y && e.b.z == b.z;
}

double PointGap(const ZvPointType& p, const ZvPointType& q) {
    return std::sqrt(double(VectorDistanceSquared(p, q)));
}

// y points up. The argument is a copy, so the caller's point keeps its height.
ZvPointType Lowered(ZvPointType p, double by) {
    p.y = float(p.y - by);
    return p;
}

// Edge points k of a strip and its texture coordinates on both edges.
struct StripVertex {
    ZvPointType a, b;
    float ta[2], tb[2];
};

// The normal of the triangle of the strip's first quad, turned to face up.
ZvPointType UpNormal(const ZvPointType& a0, const ZvPointType& b0, const ZvPointType& a1) {
    // Which way the cross product points depends on whether b lies left or right of a along the
    // road. Turning it by the sign of y gives both carriageways the same upward lighting.
    ZvPointType n = VectorCross(VectorSubtract(b0, a0), VectorSubtract(a1, a0));
    if (n.y < 0) n = ZvPointType{-n.x, -n.y, -n.z, 0};
    return VectorNormalise(n);
}

void DrawStrip(const std::vector<StripVertex>& strip, bool textured) {
    // One edge spans no quad, and the normal below reads strip[1]. That single normal lights the
    // whole strip, so bends and slopes further along do not change its shading.
    if (strip.size() < 2) return;
    const ZvPointType n = UpNormal(strip[0].a, strip[0].b, strip[1].a);
    glNormal3f(n.x, n.y, n.z);
    glBegin(DisplaySwitches[_WireFrame] ? GL_LINE_STRIP : GL_QUAD_STRIP);
    for (const StripVertex& v : strip) {
        if (textured) glTexCoord2fv(v.ta);
        glVertex3f(v.a.x, v.a.y, v.a.z);
        if (textured) glTexCoord2fv(v.tb);
        glVertex3f(v.b.x, v.b.y, v.b.z);
    }
    glEnd();
}

void UseTexture(TZvOpenGL& view, TextureClass* texture) {
    // A texture without a name in this context is treated like none: the strip is drawn plain
    // rather than with whatever texture was bound before.
    if (texture && texture->GetGLName(view)) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture->GetGLName(view));
    } else {
        glDisable(GL_TEXTURE_2D);
    }
}

// A pit wall along one edge: from the surface down to 0.5 m inside the strip and 1 m lower.
void DrawWall(const std::vector<ZvPointType>& edge, const std::vector<ZvPointType>& other) {
    // Both vectors must have the same length, since other[k] is the point across the strip from
    // edge[k].
    if (edge.size() < 2) return;
    std::vector<StripVertex> wall;
    double along = 0;
    for (size_t k = 0; k < edge.size(); ++k) {
        if (k > 0) along += PointGap(edge[k], edge[k - 1]);
        const double width = PointGap(edge[k], other[k]);
        // Fraction of the way across the strip that gives 0.5 m: for a width of 4 m it is 0.125.
        // Strips narrower than 0.5 m clamp to 1, which puts the foot on the opposite edge, and a
        // zero width gives a vertical wall instead of a division by zero.
        const double f = width > 0 ? std::min(0.5 / width, 1.0) : 0;
        ZvPointType inside{float(edge[k].x + (other[k].x - edge[k].x) * f), float(edge[k].y - 1),
                           float(edge[k].z + (other[k].z - edge[k].z) * f), 1};
        // The picture repeats once per metre along the wall, measured as the running sum of the
        // edge's segments, and fits once from the foot (0) to the surface (1).
        wall.push_back(StripVertex{edge[k], inside, {float(along), 1}, {float(along), 0}});
    }
    const ZvPointType n = VectorNormalise(
        VectorCross(VectorSubtract(wall[0].b, wall[0].a), VectorSubtract(wall[1].a, wall[0].a)));
    glNormal3f(n.x, n.y, n.z);
    glBegin(DisplaySwitches[_WireFrame] ? GL_LINE_STRIP : GL_QUAD_STRIP);
    for (const StripVertex& v : wall) {
        glTexCoord2fv(v.ta);
        glVertex3f(v.a.x, v.a.y, v.a.z);
        glTexCoord2fv(v.tb);
        glVertex3f(v.b.x, v.b.y, v.b.z);
    }
    glEnd();
}

std::unique_ptr<TextureClass> BuiltInPicture(bool wall) {
    // Drawn here rather than shipped: a brick course for walls, a speckled gravel for floors.
    constexpr int size = 64;
    TBitmap picture;
    picture.SetSize(size, size);
    uint32_t s = wall ? 0x2545F491u : 0x9E3779B9u;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // A linear congruential step that relies on unsigned wrap-around. The seeds are fixed,
            // so the pictures come out the same in each run.
            s = s * 134775813u + 1;
            // The top four bits give 0 to 15, hence a grain of -8 to 7. With the factors below the
            // channels stay within a byte (brick red 134 to 164, gravel blue 51 to 96), so the
            // shifts in SetPixel's argument cannot spill into a neighbouring channel.
            const int grain = int(s >> 28) - 8;
            uint32_t r, g, b;
            if (wall) {
                // Courses are 16 rows high and bricks 32 pixels wide, with odd courses shifted by
                // half a brick: joints lie at x = 0 and 32 in rows 0 to 15, and at x = 16 and 48
                // in rows 16 to 31. Four courses and two bricks fill the 64 pixels exactly, so the
                // pattern continues across repeats.
                const bool mortar = y % 16 == 0 || (x + (y / 16 % 2) * 16) % 32 == 0;
                r = mortar ? 190 : uint32_t(150 + grain * 2);
                g = mortar ? 185 : uint32_t(70 + grain);
                b = mortar ? 175 : uint32_t(50 + grain);
            } else {
                r = uint32_t(110 + grain * 3);
                g = uint32_t(95 + grain * 3);
                b = uint32_t(75 + grain * 3);
            }
            picture.SetPixel(x, y, 0xFF000000u | (r << 16) | (g << 8) | b);
        }
    return TextureClass::CreateFromPicture(nullptr, picture);
}

} // namespace

namespace {
// The two pictures are shared by all obstructions. The flags let the first caller build a picture
// while others wait for it; the pointers stay null until then.
std::once_flag wallMade, floorMade;
std::unique_ptr<TextureClass> wallPicture, floorPicture;
} // namespace

TextureClass* RoadObstructionClass::WallTexture() {
    std::call_once(wallMade, [] { wallPicture = BuiltInPicture(true); });
    return wallPicture.get();
}

TextureClass* RoadObstructionClass::FloorTexture() {
    std::call_once(floorMade, [] { floorPicture = BuiltInPicture(false); });
    return floorPicture.get();
}

void RoadObstructionClass::ReleaseBuiltInTextures(TZvTextureUploader& view) {
    // Reads the pointers directly instead of calling WallTexture and FloorTexture, which would
    // create the pictures just to release them. The picture objects remain, and Draw uploads them
    // again where a context has no name for them.
    for (TextureClass* t : {wallPicture.get(), floorPicture.get()})
        if (t) t->ReleaseGLTexture(view);
}

void RoadObstructionClass::AddCoveredQuad(const QuadType& quad, uint8_t slot, const ZvPointType& a,
                                          const ZvPointType& b, TextureClass* texture, const float (&texA)[2],
                                          const float (&texB)[2]) {
    CoveredEdgeType e;
    e.lane = quad.lane;
    e.leftCarriageway = quad.leftCarriageway;
    e.modelIndex = quad.modelIndex;
    e.slot = slot;
    e.a = a;
    e.b = b;
    e.texA[0] = texA[0];
    e.texA[1] = texA[1];
    e.texB[0] = texB[0];
    e.texB[1] = texB[1];
    e.texture = texture;
    // The search starts behind the placeholder at index 0. upper_bound lands after equal keys, so
    // an edge already held is found at at - 1.
    auto at = std::upper_bound(
        coveredEdges.begin() + 1, coveredEdges.end(), e,
        [](const CoveredEdgeType& x, const CoveredEdgeType& y) { return EdgeKey(x) < EdgeKey(y); });
    if (at != coveredEdges.begin() + 1) {
        const CoveredEdgeType& before = *(at - 1);
        if (EdgeKey(before) == EdgeKey(e)) return;
        // The far edge of station 5 (slot 1) and the near edge of station 6 (slot 0) have
        // different keys but may be the same line across the road. Keeping both would put a quad
        // of zero length into the strip.
        if (SameStrip(before, e) && SamePoints(before, a, b)) return;
    }
    // The same check against the following edge, for chunks that draw out of order: station 6 is
    // already there when the far edge of station 5 arrives.
    if (at != coveredEdges.end() && SameStrip(*at, e) && SamePoints(*at, a, b)) return;
    coveredEdges.insert(at, e);
}

void RoadObstructionClass::InvalidateDisplayList() {
    // Keeps the placeholder, on which the 1-based loops and the search in AddCoveredQuad rely.
    coveredEdges.resize(1);
    // Taking abs first makes repeated calls harmless: 7 becomes -7 and stays -7, and 0 stays 0. No
    // GL call is made, so no context needs to be current here.
    displayList = -std::abs(displayList);
}

void RoadObstructionClass::Draw(TZvOpenGL& view) {
    // Three entries are the placeholder plus two edges, the least that spans a quad.
    if (displayType == ObstructionDisplayType::_DisplayNothing || coveredEdges.size() < 3) return;
    GLint mode = GL_RENDER;
    glGetIntegerv(GL_RENDER_MODE, &mode);
    // Selection, reflection, offscreen and later passes draw directly and leave the list as it is.
    // ListsServeView comes last so that the callback, which forgets the list name, cannot run for
    // one of those draws.
    const bool useList = mode == GL_RENDER && !view.ReflectionPass && !view.Offscreen &&
                         CurrentRenderPass == 0 &&
                         ListsServeView(listContext, view, [this] { displayList = 0; });
    glLoadName(GLuint(pickName));
    // A negative name is stale and falls through to be compiled again.
    if (useList && displayList > 0) {
        glCallList(GLuint(displayList));
        glLoadName(0);
        return;
    }
    // Textures are uploaded outside any list: a list would replay the upload on every call.
    for (TextureClass* t : {WallTexture(), FloorTexture()})
        if (!t->GetGLName(view)) t->UploadCompressed(view);
    bool compiling = false;
    if (useList) {
        // Compiling into an existing name replaces its old content, so -7 is reused as 7 and no
        // new name is needed. Only 0 asks for a fresh one.
        if (displayList < 0) displayList = -displayList;
        if (displayList == 0) displayList = int32_t(MakeContextLists(1, listContext, view));
        glNewList(GLuint(displayList), GL_COMPILE);
        compiling = true;
    }
    DrawGeometry(view);
    if (compiling) {
        glEndList();
        // GL_COMPILE only records, so the list must be called once for the obstruction to appear
        // in this draw too.
        glCallList(GLuint(displayList));
    }
    glLoadName(0);
}

void RoadObstructionClass::DrawGeometry(TZvOpenGL& view) {
    const float white[4] = {1, 1, 1, 1};
    SetMaterialColour(white);
    glEnable(GL_TEXTURE_2D);
    if (displayType == ObstructionDisplayType::_displayDestroyRoad) {
        glDisable(GL_TEXTURE_2D);
        RoadClass* road = Road();
        // Stays empty until chunks have recorded where the covered stretch begins and ends.
        if (road && firstCoveredModel > 0 && lastCoveredModel > 0) {
            glDisable(GL_CULL_FACE);
            for (double at : {StartObstruction, EndObstruction}) {
                const RoadmodelNeighboursType around = road->FindNeighbourModels(at);
                if (around.index == 0) continue;
                const GLPointArray &p = around.previous.points, &q = around.next.points;
                // The two cross-sections are blended point by point, which needs equal counts, and
                // fewer than three points are not worth a face.
                if (p.size() != q.size() || p.size() < 3) continue;
                const double gap = around.next.distance - around.previous.distance;
                // Position between the two stations: with stations at 100 and 110, a distance of
                // 103 gives 0.3. Stations at the same distance use the previous one unchanged.
                const float f =
                    gap > 0 ? float(std::clamp((at - around.previous.distance) / gap, 0.0, 1.0)) : 0;
                std::vector<ZvPointType> face;
                for (size_t k = 0; k < p.size(); ++k)
                    face.push_back(ZvPointType{p[k].x + (q[k].x - p[k].x) * f, p[k].y + (q[k].y - p[k].y) * f,
                                               p[k].z + (q[k].z - p[k].z) * f, 1});
                // The stations keep only the surface line: the face reaches 1 m below it, as deep as a pit.
                float low = face[0].y;
                for (const ZvPointType& v : face)
                    low = std::min(low, v.y);
                // Lowering by the point's own height above low, plus 1, puts both bottom corners
                // at low - 1: a corner at 5.2 with low at 5.0 drops by 1.2 to 4.0. The last
                // point's corner goes first so that the outline runs round the face without
                // crossing itself.
                face.push_back(Lowered(face.back(), face.back().y - low + 1));
                face.push_back(Lowered(face.front(), face.front().y - low + 1));
                TessellatePolygon(face);
            }
            glEnable(GL_CULL_FACE);
        }
        return;
    }

    // The strips: runs of edges of one side and lane.
    struct Strip {
        size_t first, last; // into coveredEdges
        bool left;
        int32_t lane;
    };
    std::vector<Strip> strips;
    for (size_t i = 1; i < coveredEdges.size(); ++i) {
        // The table is sorted by side and lane, so a strip is one contiguous run and comparing
        // with the first edge of the current run is enough.
        if (strips.empty() || !SameStrip(coveredEdges[strips.back().first], coveredEdges[i]))
            strips.push_back(Strip{i, i, coveredEdges[i].leftCarriageway, coveredEdges[i].lane});
        else
            strips.back().last = i;
    }
    auto vertices = [&](const Strip& s) {
        std::vector<StripVertex> out;
        for (size_t i = s.first; i <= s.last; ++i) {
            const CoveredEdgeType& e = coveredEdges[i];
            out.push_back(StripVertex{e.a, e.b, {e.texA[0], e.texA[1]}, {e.texB[0], e.texB[1]}});
        }
        return out;
    };
    auto ownTexture = [&](const Strip& s) {
        // The first edge's texture serves the whole strip, even if later edges were handed over
        // with another one.
        TextureClass* t = coveredEdges[s.first].texture;
        UseTexture(view, t);
        DrawStrip(vertices(s), t != nullptr);
    };
    // The lane strip of a side with the lowest or highest lane number (1 .. 12); nullptr when none.
    auto laneStrip = [&](bool left, bool highest) -> const Strip* {
        const Strip* found = nullptr;
        for (const Strip& s : strips)
            if (s.left == left && s.lane >= 1 && s.lane <= MaxLane &&
                (!found || (highest ? s.lane > found->lane : s.lane < found->lane)))
                found = &s;
        return found;
    };
    // v along each edge: the distance from the edge's first point over the given length.
    auto alongEdges = [](std::vector<StripVertex>& v, double lengthA, double lengthB) {
        for (StripVertex& x : v) {
            // Distances are straight lines from the first point, not sums along the edge, so on a
            // bend they come out slightly shorter than the road.
            x.ta[1] = lengthA > 0 ? float(PointGap(x.a, v[0].a) / lengthA) : 0;
            x.tb[1] = lengthB > 0 ? float(PointGap(x.b, v[0].b) / lengthB) : 0;
        }
    };

    for (const Strip& s : strips) {
        switch (displayType) {
        case ObstructionDisplayType::_DisplayNormalRoad:
            ownTexture(s);
            break;
        case ObstructionDisplayType::_DisplayLaneTexture: {
            // Strips with negative lane numbers keep the road's own look; the chosen texture goes
            // on the others.
            if (s.lane < 0) {
                ownTexture(s);
                break;
            }
            std::vector<StripVertex> v = vertices(s);
            const double la = PointGap(v.front().a, v.back().a), lb = PointGap(v.front().b, v.back().b);
            for (StripVertex& x : v) {
                // Stretches the picture once over the strip's length, with its other axis running
                // from edge a to edge b: on a 40 m strip, an edge 10 m in gets 0.25.
                x.ta[0] = la > 0 ? float(PointGap(x.a, v[0].a) / la) : 0;
                x.tb[0] = lb > 0 ? float(PointGap(x.b, v[0].b) / lb) : 0;
                x.ta[1] = 0;
                x.tb[1] = 1;
            }
            UseTexture(view, Texture);
            DrawStrip(v, Texture != nullptr);
            break;
        }
        case ObstructionDisplayType::_DisplayCarriagewayTexture: {
            const Strip* r = laneStrip(s.left, s.left);
            const Strip* w = laneStrip(s.left, !s.left);
            // Without a strip of lanes 1 to 12 on this side there is no width to scale by, and the
            // strip is not drawn.
            if (!r || !w) break;
            const ZvPointType R = coveredEdges[r->first].a;
            const double W = PointGap(R, coveredEdges[w->first].b);
            std::vector<StripVertex> v = vertices(s);
            const double d = PointGap(R, v[0].a);
            for (StripVertex& x : v) {
                x.ta[0] = W > 0 ? float(d / W) : 0;
                x.tb[0] = W > 0 ? float((d + PointGap(x.b, x.a)) / W) : 0;
            }
            alongEdges(v, PointGap(v.front().a, v.back().a), PointGap(v.front().b, v.back().b));
            UseTexture(view, Texture);
            DrawStrip(v, Texture != nullptr);
            break;
        }
        case ObstructionDisplayType::_DiaplayDefaultHole: {
            const Strip* lowest = laneStrip(s.left, false);
            std::vector<StripVertex> v = vertices(s);
            const double d = lowest ? PointGap(coveredEdges[lowest->first].a, v[0].a) : 0;
            std::vector<ZvPointType> edgeA, edgeB;
            for (StripVertex& x : v) {
                // The surface points are saved before the floor is lowered, because the walls
                // start at surface height. DrawWall goes down by the same 1 m, so wall foot and
                // floor meet.
                edgeA.push_back(x.a);
                edgeB.push_back(x.b);
                // One repeat per 3 m, here and lengthwise through alongEdges: an edge 6 m from the
                // reference point gets 2.
                x.ta[0] = float(d / 3);
                x.tb[0] = float((d + PointGap(x.b, x.a)) / 3);
                x.a = Lowered(x.a, 1);
                x.b = Lowered(x.b, 1);
            }
            alongEdges(v, 3, 3);
            UseTexture(view, FloorTexture());
            DrawStrip(v, true);
            // Strips outside lanes 1 to 12 get a floor but no walls.
            if (s.lane < 1 || s.lane > MaxLane) break;
            // A wall stands only towards a neighbour that is not blocked, so adjoining closed
            // lanes form one pit. Beyond lanes 1 and 12 there is no neighbour to ask, and that
            // side counts as open.
            const bool lowOpen = s.lane == 1 || !IsLaneBlocked(s.left, s.lane - 1);
            const bool highOpen = s.lane == MaxLane || !IsLaneBlocked(s.left, s.lane + 1);
            const bool wallA = s.left ? lowOpen : highOpen;
            const bool wallB = s.left ? highOpen : lowOpen;
            if (!wallA && !wallB) break;
            UseTexture(view, WallTexture());
            // The walls along a and b wind in opposite directions, so with culling on one of them
            // would vanish.
            glDisable(GL_CULL_FACE);
            if (wallA) DrawWall(edgeA, edgeB);
            if (wallB) DrawWall(edgeB, edgeA);
            glEnable(GL_CULL_FACE);
            break;
        }
        default:
            break;
        }
    }
    glDisable(GL_TEXTURE_2D);
}
