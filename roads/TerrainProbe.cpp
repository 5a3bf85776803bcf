#include "roads/TerrainProbe.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <exception>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/ZvHelpers.h"
// Roads meet the current project's ground.
#include "project/ProjectClass.h"
#include "terrain/TerrainClass.h"
#include "terrain/TerrainGrid.h"
#include "terrain/TerrainHeight.h"

namespace terrain_probe {

constexpr int32_t Radius = 20;
constexpr int32_t Side = 2 * Radius + 1;
constexpr size_t Cells = size_t(Side) * Side;
constexpr int32_t NearRings = 3;

inline size_t Place(int32_t di, int32_t dj) {
    return size_t(dj + Radius) * Side + size_t(di + Radius);
}

// The ring order of the neighbourhood, and each cell's place in it.
struct RingOrder {
    TableType offsets;
    std::array<int16_t, Cells> rank{};
    RingOrder() {
        BuildSpiralOffsets(Radius, offsets);
        for (size_t k = 1; k < offsets.size(); ++k)
            rank[Place(offsets[k].first, offsets[k].second)] = int16_t(k);
    }
};

const RingOrder& Rings() {
    static const RingOrder order;
    return order;
}

// The cells to search, each once, as bits by their place in the ring order.
struct Band {
    std::array<uint64_t, (Cells + 1 + 63) / 64> bits{};
    void Mark(int16_t rank) { bits[size_t(rank) >> 6] |= uint64_t(1) << (rank & 63); }
    // Visits the marked places from place `from` on, in order, until a visit answers true.
    template <class Visit> bool Walk(size_t from, Visit&& visit) const {
        for (size_t w = from >> 6; w < bits.size(); ++w) {
            uint64_t word = bits[w];
            if (w == from >> 6) word &= ~uint64_t(0) << (from & 63);
            for (; word; word &= word - 1)
                if (visit(w * 64 + size_t(std::countr_zero(word)))) return true;
        }
        return false;
    }
};

// Marks the cells within `rings` rings of (c, r) whose square, grown by margin on every side, meets the
// plan segment from a to b.
void MarkBand(const TPoint2D& a, const TPoint2D& b, int32_t c, int32_t r, double margin, int32_t rings,
              Band& band) {
    const std::array<int16_t, Cells>& rank = Rings().rank;
    const double dx = gridDeltaX, dz = gridDeltaZ;
    for (int32_t di = -rings; di <= rings; ++di) {
        const double column = double(c) + di;
        const double xlo = (column - 1) * dx - margin, xhi = column * dx + margin;
        double t0 = 0, t1 = 1;
        const double run = b.x - a.x;
        if (run == 0) {
            if (a.x < xlo || a.x > xhi) continue;
        } else {
            t0 = (xlo - a.x) / run;
            t1 = (xhi - a.x) / run;
            if (t0 > t1) std::swap(t0, t1);
            t0 = std::max(t0, 0.0);
            t1 = std::min(t1, 1.0);
            if (!(t0 <= t1)) continue;
        }
        const double z0 = a.y + (b.y - a.y) * t0, z1 = a.y + (b.y - a.y) * t1;
        const double zlo = std::min(z0, z1) - margin, zhi = std::max(z0, z1) + margin;
        // Cell row k spans ((k - 1) dz, k dz).
        const double first = std::max(std::floor(zlo / dz), double(r) - rings);
        const double last = std::min(std::floor(zhi / dz) + 1, double(r) + rings);
        for (double k = first; k <= last; ++k)
            band.Mark(rank[Place(di, int32_t(int64_t(k) - r))]);
    }
}

// What one probe found of each square of cells around (c, r).
class SquareVerdicts {
public:
    enum : int8_t { Unknown, Clear, MayMeet };
    SquareVerdicts(int32_t c, int32_t r) : i0_(Square(c - Radius)), j0_(Square(r - Radius)) {}
    // Cell (i, j) lies within Radius of (c, r).
    int8_t& At(int32_t i, int32_t j) {
        return verdicts_[size_t(Square(i) - i0_) * Span + size_t(Square(j) - j0_)];
    }

private:
    static constexpr size_t Span = Side / TerrainClass::CornerBoxCells + 2;
    static_assert(TerrainClass::CornerBoxCells == 4);
    // Rounded down also below the grid's first cell.
    static int32_t Square(int32_t i) { return (i - 1) >> 2; }
    int32_t i0_, j0_;
    std::array<int8_t, Span * Span> verdicts_{};
};

bool SameBits(const ZvPointType& a, const ZvPointType& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace terrain_probe

bool TerrainToProbe() {
    return CurrentProject && CurrentProject->terrain && GridSizeX >= 2 && GridSizeZ >= 2;
}

bool ProbeTerrainAround(const ZvPointType& q, const ZvPointType& below, const ZvPointType& above,
                        PolygonClass*& polygon, ZvPointType& hit) {
    using namespace terrain_probe;
    polygon = nullptr;
    if (!TerrainToProbe()) return false;
    const TerrainClass* terrain = CurrentProject->terrain.get();
    int32_t c, r;
    try {
        TerrainCellIndex(q.x, q.z, c, r);
    } catch (const std::exception&) {
        // Far beyond any grid: no cell to search.
        return false;
    }
    // passBy, when given, may answer for a cell that it cannot be met.
    auto search = [&](int32_t di, int32_t dj, auto&& passBy) {
        const int64_t i = int64_t(c) + di;
        const int64_t j = int64_t(r) + dj;
        if (!(1 < i && i < GridSizeX - 1 && 1 < j && j < GridSizeZ - 1)) return false;
        const TerrainGridClass* cell = terrain->Cell(int32_t(i), int32_t(j));
        if (!cell || passBy(*cell, int32_t(i), int32_t(j))) return false;
        return cell->IntersectSegment(q, below, polygon, hit, above);
    };
    // Only the cells whose triangles can meet either segment are searched, still in ring order, so the
    // first hit is the one the whole neighbourhood would give. A triangle reaches beyond its cell by
    // the patch reach, and the hit test accepts points a little outside a triangle: one cell of margin
    // covers that for any triangle whose edges are shorter than about two hundred cells.
    const double margin = terrain->PatchReach() + std::max(gridDeltaX, gridDeltaZ) + 0.01;
    if (terrain->BasePristine() && margin < Radius * std::min(gridDeltaX, gridDeltaZ) &&
        CellSpiralOffsetCount == Side * Side) {
        const TPoint2D from{q.x, q.z};
        const bool twice = !SameBits(below, above);
        auto mark = [&](int32_t rings, Band& band) {
            MarkBand(from, TPoint2D{below.x, below.z}, c, r, margin, rings, band);
            if (twice) MarkBand(from, TPoint2D{above.x, above.z}, c, r, margin, rings, band);
        };
        // A cell on its own two triangles lies within its square's box: where both segments pass that box
        // by, the box test answers for every cell of the square at once. So does a level square for level
        // segments: each triangle's normal is then upright to the last bit, and the exact test takes a
        // segment square to it for parallel.
        const bool level = q.y == below.y && q.y == above.y &&
                           std::isfinite(q.x + q.z + below.x + below.z + above.x + above.z);
        SquareVerdicts squares(c, r);
        auto passBy = [&](const TerrainGridClass& cell, int32_t i, int32_t j) {
            if (cell.patchTriangles || cell.hideBase) return false;
            int8_t& verdict = squares.At(i, j);
            if (verdict == SquareVerdicts::Unknown) {
                ZvPointType lo, hi;
                const bool clear =
                    terrain->CornerBox(i, j, lo, hi) &&
                    ((level && lo.y == hi.y) || (!SegmentMayMeetBox(q, below, lo, hi) &&
                                                 !(twice && SegmentMayMeetBox(q, above, lo, hi))));
                verdict = clear ? SquareVerdicts::Clear : SquareVerdicts::MayMeet;
            }
            return verdict == SquareVerdicts::Clear;
        };
        const TableType& offsets = Rings().offsets;
        auto visit = [&](size_t rank) { return search(offsets[rank].first, offsets[rank].second, passBy); };
        // Most slopes meet the ground within a few cells: the probe's own cell first (it lies in every
        // band, first in the ring order), then the nearest rings, then the rest of the band, whose places
        // in the ring order all come after theirs.
        if (visit(1)) return true;
        Band near;
        mark(NearRings, near);
        if (near.Walk(2, visit)) return true;
        Band band;
        mark(Radius, band);
        if (band.Walk(size_t(2 * NearRings + 1) * (2 * NearRings + 1) + 1, visit)) return true;
    } else {
        auto none = [](const TerrainGridClass&, int32_t, int32_t) { return false; };
        for (int32_t k = 1; k <= CellSpiralOffsetCount && size_t(k) < CellSpiralOffsets.size(); ++k)
            if (search(CellSpiralOffsets[size_t(k)].first, CellSpiralOffsets[size_t(k)].second, none))
                return true;
    }
    polygon = nullptr;
    return false;
}

void TraceTerrainBetween(const ZvPointType& a, const ZvPointType& b, std::vector<ZvPointType>& points) {
    constexpr int Steps = 500;
    const PolygonClass* previous = TerrainPolygonAtPoint(TPoint2D{a.x, a.z});
    const double dx = (double(b.x) - a.x) / Steps, dy = (double(b.y) - a.y) / Steps,
                 dz = (double(b.z) - a.z) / Steps;
    for (int k = 1; k < Steps; ++k) {
        const ZvPointType q{float(a.x + k * dx), float(a.y + k * dy), float(a.z + k * dz), 1};
        ZvPointType below = q, above = q;
        below.y -= 10000;
        above.y += 10000;
        PolygonClass* polygon = nullptr;
        ZvPointType hit;
        if (ProbeTerrainAround(q, below, above, polygon, hit) && polygon != previous) {
            points.push_back(hit);
            previous = polygon;
        }
    }
}
