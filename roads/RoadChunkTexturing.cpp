// The look of swept quads and their texture coordinates, continued from span to span.
#include <cmath>

#include "foundation/helpers/Angles.h"
#include "foundation/helpers/ZvVector.h"
#include "roads/RoadChunk.h"
#include "roads/RoadChunkBuilder.h"
#include "roads/RoadClass.h"

namespace {

constexpr uint32_t TexturedQuadColour = 0xFFFFFF;

// A length of 0 would make t infinite; lengths that small count as the usual 10 m.
double UsableLength(double length) {
    return std::fabs(length) < 0.001 ? 10.0 : length;
}

std::array<float, 2> ST(double s, double t) {
    return {float(s), float(t)};
}

} // namespace

// The placeholder texture counts as no texture, so the quad then keeps the plain colour.
void RoadChunkBuilder::SetQuadColourAndTexture(uint32_t colour, TextureClass* texture) {
    QuadType& q = Quad();
    q.texture = texture == noTexture_ ? nullptr : texture;
    q.colour = q.texture ? TexturedQuadColour : colour;
}

// Corners 1 and 2 must be set before the call: without useScale or stretch the texture length is
// the quad's width, so a strip 3.5 m wide gets a length of 3.5.
void RoadChunkBuilder::ApplyBitToQuad(const SectionBitType& point) {
    SetQuadColourAndTexture(uint32_t(point.colour), point.texture);
    QuadType& q = Quad();
    q.alphaTested = point.transparent;
    q.textureMoves = point.textureMovement;
    if (q.textureMoves) Chunk().hasMovingTextures = true;
    q.textureSpeed = point.textureSpeed;
    if (point.useScale)
        q.textureLength = point.scale;
    else if (point.stretch)
        q.textureLength = 10.0;
    else
        q.textureLength = VectorDistance(q.corner1, q.corner2);
}

void RoadChunkBuilder::ApplyBitWithTexture(const SectionBitType& point, TextureClass* texture) {
    ApplyBitToQuad(point);
    Quad().texture = texture == noTexture_ ? nullptr : texture;
}

void RoadChunkBuilder::SetPolygonAppearance(uint32_t colour, TextureClass* texture) {
    TessellateType& polygon = Chunk().polygons[size_t(state.polygon)];
    polygon.texture = texture;
    polygon.colour = texture ? TexturedQuadColour : colour;
}

// Besides the look, this stores the texture length and slope angle that ColumnTextureCoords reads
// next. The outermost columns take the cutting or banking look when their two points differ in
// height; level ones fall through to the profile point.
void RoadChunkBuilder::SetColumnAppearance(int32_t p, int32_t g) {
    const GLPointArray& P = Record(p).points;
    const SectionClass* section = Record(p).section;
    const int32_t n = static_cast<int32_t>(P.size()) - 2;
    if (section && g == 1 && P[0].y != P[1].y) {
        // Point 0 is the outer end here: at 12 m against 10 m for point 1 the ground rises
        // outwards, a cutting. On the right the outer end is point n + 1, which turns the
        // comparison round.
        const bool cutting = P[0].y > P[1].y;
        SetQuadColourAndTexture(uint32_t(cutting ? section->leftCuttingColour : section->leftBankingColour),
                                cutting ? section->leftCuttingTexture : section->leftBankingTexture);
        state.columnLengths[1] = cutting ? section->leftCuttingScale : section->leftBankingScale;
        state.slopeAngle = cutting ? section->leftCuttingAngle : section->leftBankingAngle;
        return;
    }
    if (section && g == n + 1 && P[size_t(n)].y != P[size_t(n + 1)].y) {
        const bool cutting = P[size_t(n)].y < P[size_t(n + 1)].y;
        SetQuadColourAndTexture(uint32_t(cutting ? section->rightCuttingColour : section->rightBankingColour),
                                cutting ? section->rightCuttingTexture : section->rightBankingTexture);
        state.columnLengths[size_t(g)] = cutting ? section->rightCuttingScale : section->rightBankingScale;
        state.slopeAngle = cutting ? section->rightCuttingAngle : section->rightBankingAngle;
        return;
    }
    ApplyBitToQuad(ProfilePoint(p, g - 1));
    state.columnLengths[size_t(g)] = 10.0;
    // Small but not 0, so that a level outer column divides a height of 0 by a real sine and gets
    // s = 0 instead of 0 / 0.
    state.slopeAngle = 0.001;
}

// f0 and f1 are the left and right corner at station p, e0 and e1 those at p + 1. The column's
// position carries t from one span to the next, so spans must be asked in order along the road.
QuadTexCoordsType RoadChunkBuilder::ColumnTextureCoords(int32_t p, int32_t g, bool plain, bool advance,
                                                        const ZvPointType& e1, const ZvPointType& e0,
                                                        const ZvPointType& f1, const ZvPointType& f0) {
    // Station 1 is compared with itself. A change of section restarts the texture, since a
    // position counts repeats of the old section's texture length.
    const int32_t q = std::max(1, p - 1);
    if (Record(p).section != Record(q).section)
        std::fill(state.columnPositions.begin(), state.columnPositions.end(), 0.0);
    double h = f0.y - f1.y;
    const double w = VectorDistance(f0, f1);
    double r = h >= 0 ? -1 : 1;
    const SectionClass* section = Record(p).section;
    const int32_t n = section ? section->PointCount() : static_cast<int32_t>(Record(p).points.size()) - 2;
    const SectionClass* nextSection = Record(p + 1).section;
    const int32_t nNext =
        nextSection ? nextSection->PointCount() : static_cast<int32_t>(Record(p + 1).points.size()) - 2;
    const bool profileColumn = 1 < g && g < n + 1;
    const SectionBitType& point = ProfilePoint(p, g - 1);
    double& length = state.columnLengths[size_t(g)];
    if (profileColumn) {
        if (point.useScale)
            length = point.scale;
        else if (point.stretch)
            length = 10.0;
        else
            length = w != 0 ? w : 1.0;
    }
    double& position = state.columnPositions[size_t(g)];
    // Positions of 1 and more wrap back into [0, 1); negative ones stay as they are.
    if (position >= 1) position -= std::floor(position);
    const double t0 = position;
    const double L = UsableLength(length);
    const bool inTunnel = (Record(p).flags & _rmTunnel) != 0;
    // rr is opposite in sign to hh, so s is zero or negative whichever way the slope falls. A
    // height of 2 m at 30 degrees is 4 m of slope; with L = 10 that gives s = -0.4. A tunnel takes
    // the height as it is, s = -0.2.
    auto slopeS = [&](double hh, double rr, double face) {
        if (inTunnel) return rr * hh / L;
        const double s = rr * hh / std::sin(state.slopeAngle * DegToRad) / L;
        // A slope of 0 degrees that still drops (straight down to the ground it never met) has no length
        // by its angle: its face's own length counts.
        return std::isfinite(s) ? s : -face / L;
    };
    QuadTexCoordsType c{};
    if (plain) {
        c[0] = ST(0, t0);
        c[1] = ST(w / L, t0);
    } else if (profileColumn) {
        // With useScale the texture repeats by length (6 m wide, scale 2: s from 0 to 3);
        // otherwise it is fitted once across the column, mirrored by r.
        c[0] = point.useScale ? ST(0, t0) : ST(0, r * t0);
        c[1] = point.useScale ? ST(w / L, t0) : ST(r, r * t0);
    } else if (g == 1) {
        c[0] = ST(slopeS(h, r, w), t0);
        c[1] = ST(0, t0);
    } else if (g == n + 1) {
        // The inner edge has s = 0 on both sides of the road, so left and right slopes measure
        // outwards; the minus on t mirrors the right one.
        c[0] = ST(0, -t0);
        c[1] = ST(slopeS(h, r, w), -t0);
    }
    h = e0.y - e1.y;
    r = h >= 0 ? -1 : 1;
    // From t0 = 0.8 a 5 m span with L = 10 ends at 1.3. The next call wraps that to 0.3, a shift
    // by one whole repeat, so the texture runs on.
    const double t1 = t0 + (Record(p + 1).distance - Record(p).distance) / L;
    position = t1;
    if (plain) {
        c[2] = ST(w / L, t1);
        c[3] = ST(0, t1);
    } else if (profileColumn) {
        c[2] = point.useScale ? ST(w / L, t1) : ST(r, r * t1);
        c[3] = point.useScale ? ST(0, t1) : ST(0, r * t1);
    } else if (g == 1) {
        c[2] = ST(0, t1);
        c[3] = ST(slopeS(h, r, VectorDistance(e0, e1)), t1);
    } else if (g == nNext + 1) {
        c[2] = ST(slopeS(h, r, VectorDistance(e0, e1)), -t1);
        c[3] = ST(0, -t1);
    }
    // Lets several quads of one span start from the same position.
    if (!advance) position = t0;
    return c;
}

// The same scheme for callers that keep their own position. trunc keeps the sign, so -1.3 goes on
// as -0.3. From 0.9, a 4 m span with L = 8 ends at 1.4, or at 0.4 with topEdgeUpstream.
QuadTexCoordsType RoadChunkBuilder::BitTextureCoords(double& position, double& length,
                                                     const SectionBitType& point, double width,
                                                     double spanLength) {
    if (point.useScale)
        length = point.scale;
    else if (point.stretch)
        length = 10.0;
    else
        length = width == 0 ? 1.0 : width;
    const double L = UsableLength(length);
    position -= std::trunc(position);
    const double k = point.leftEdgeAlongPreviousBit ? -1 : 1;
    QuadTexCoordsType c{};
    c[0] = point.useScale ? ST(0, position) : ST(0, k * position);
    c[1] = point.useScale ? ST(width / L, position) : ST(k, k * position);
    position = point.topEdgeUpstream ? position - spanLength / L : position + spanLength / L;
    c[2] = point.useScale ? ST(width / L, position) : ST(k, k * position);
    c[3] = point.useScale ? ST(0, position) : ST(0, k * position);
    return c;
}
