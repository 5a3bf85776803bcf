// Cutting roads, rivers and intersections into the ground, the covered flags, and the stored cut.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "foundation/helpers/VertexTree.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Export.h"
#include "foundation/settings/ResourceStrings.h"
#include "intersections/IntersectionBase.h" // faces under an intersection are covered
#include "intersections/OneRoadIntersection.h"
#include "platform/DebugLog.h"
#include "platform/ZvAssert.h"
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"
#include "scenery/SceneryCurves.h" // faces under a river are covered
#include "terrain/TerrainClass.h"
#include "terrain/TerrainGrid.h"
#include "terrain/TerrainHeight.h"
#include "terrain/TerrainPolygon.h"
#include "view/controls/ZvProgressState.h"

// FaceClass

namespace {

// Something drawn over the ground holds the plan point: a road, an intersection (the project's or a
// road's own) or a river.
bool CoveredAt(const ProjectClass& project, const TPoint2D& point) {
    for (int32_t i = 1; i <= project.GetRoadCount(); ++i)
        if (project.GetRoad(i)->IsPointOnRoad(point)) return true;
    for (int32_t i = 1; i <= project.GetIntersectionCount(); ++i)
        if (project.GetIntersection(i)->CoversPoint(point)) return true;
    // A road's own intersections are drawn over its stretch like the project's: the ground under them
    // would fight with their surface.
    for (int32_t i = 1; i <= project.GetRoadCount(); ++i)
        for (const auto& intersection : project.GetRoad(i)->oneRoadIntersections)
            if (intersection && !intersection->IsIgnored() && intersection->MakeSucceeded() &&
                intersection->CoversPoint(point))
                return true;
    for (int32_t i = 1; project.rivers && i <= project.rivers->Count(); ++i)
        if (project.rivers->Items(i)->ContainsPoint(point)) return true;
    return false;
}

// A face narrower than the cut's snapping distance (cut points within 0.01 in x and in z of a corner
// become that corner, so up to 0.0142 away) can reach across an outline that passes through its corner: its
// centroid then says nothing about its ends. Two points well inside it, one towards each end of its longest
// edge.
bool SliverEnds(const FaceClass& face, TPoint2D& first, TPoint2D& second) {
    const TPoint2D *a = face.corners[0], *b = face.corners[1], *c = face.corners[2];
    auto length = [](const TPoint2D* p, const TPoint2D* q) { return std::hypot(q->x - p->x, q->y - p->y); };
    if (length(b, c) > length(a, b) && length(b, c) >= length(c, a))
        std::swap(a, c);
    else if (length(c, a) > length(a, b))
        std::swap(b, c);
    const double longest = length(a, b);
    if (longest == 0) return false;
    const double twiceArea = std::fabs((b->x - a->x) * (c->y - a->y) - (b->y - a->y) * (c->x - a->x));
    if (twiceArea / longest >= 0.015) return false;
    first = TPoint2D{0.7 * a->x + 0.15 * b->x + 0.15 * c->x, 0.7 * a->y + 0.15 * b->y + 0.15 * c->y};
    second = TPoint2D{0.15 * a->x + 0.7 * b->x + 0.15 * c->x, 0.15 * a->y + 0.7 * b->y + 0.15 * c->y};
    return true;
}

} // namespace

void FaceClass::UpdateCovered() {
    if (covered || !CurrentProject) return;
    const ProjectClass& project = *CurrentProject;
    TPoint2D first, second;
    // A sliver across an outline is a leftover of the snapping: the faces on the far side of its long
    // edge were cut through the same corner and cover its place, so it is left out.
    covered = CoveredAt(project, centroid) ||
              (SliverEnds(*this, first, second) && (CoveredAt(project, first) || CoveredAt(project, second)));
}

void FaceClass::WriteStored(SingleArray& values) const {
    for (const TPoint2D* c : corners) {
        values.push_back(static_cast<float>(c->x));
        values.push_back(static_cast<float>(c->y));
    }
    for (double h : heights)
        values.push_back(static_cast<float>(h));
    values.push_back(covered ? 1.0f : 0.0f);
}

void FaceClass::ReadStored(const SingleArray& values, size_t& position) {
    VertexTreeClass& tree = GlobalVertexTree();
    for (size_t k = 0; k < 3; ++k)
        corners[k] = tree.AddVertex(TPoint2D{values[position + 2 * k], values[position + 2 * k + 1]});
    for (size_t k = 0; k < 3; ++k)
        heights[k] = values[position + 6 + k];
    covered = std::nearbyint(values[position + 9]) != 0;
    position += 10;
    UpdateCentroid();
}

// PolygonClass

void PolygonClass::UpdateCoveredFlags() {
    for (size_t k = 1; k < faces.size(); ++k) {
        faces[k]->UpdateCovered();
        if (faces[k]->covered) hasCoveredFaces = true;
    }
}

void PolygonClass::WriteStoredFaces(SingleArray& values) const {
    values.push_back(static_cast<float>(FaceCount()));
    for (size_t k = 1; k < faces.size(); ++k)
        faces[k]->WriteStored(values);
}

void PolygonClass::ReadStoredFaces(const SingleArray& values, size_t& position) {
    // A damaged file must not make us allocate what it does not hold, nor build faces of NaN.
    if (position >= values.size() || !std::isfinite(values[position])) throw ERangeError();
    const double count = std::nearbyint(double(values[position]));
    const size_t left = values.size() - position - 1;
    if (count < 0 || count > double(left / 10)) throw ERangeError();
    const size_t n = size_t(count);
    for (size_t k = position + 1; k < position + 1 + 10 * n; ++k)
        if (!std::isfinite(values[k])) throw ERangeError();
    position += 1;
    faces.clear();
    faces.resize(n + 1);
    for (size_t k = 1; k <= n; ++k) {
        auto face = std::make_unique<FaceClass>(this);
        face->ReadStored(values, position);
        if (face->covered) hasCoveredFaces = true;
        faces[k] = std::move(face);
    }
    if (n == 0) faces.clear();
}

// TerrainGridClass

void TerrainGridClass::FreeCellFaces() {
    for (PolygonClass* t = patchTriangles; t; t = t->next)
        t->FreeFaces();
    for (PolygonClass* t = baseTriangles; t; t = t->next)
        t->FreeFaces();
    dirty = true;
    NoteChanged();
}

void TerrainGridClass::CutByLine(const TPoint2D& a, const TPoint2D& b) {
    NoteChanged();
    for (PolygonClass* t = ActiveTriangles(); t; t = t->next)
        t->CutByLine(a, b);
}

void TerrainGridClass::UpdateCoveredFlags() {
    NoteChanged();
    for (PolygonClass* t = ActiveTriangles(); t; t = t->next)
        t->UpdateCoveredFlags();
}

// TerrainClass

void TerrainClass::ResetCellFaces(IZvProgress* progress) {
    if (progress) {
        ZV_ASSERT(!progress->Showing(), "Assertion failure");
        progress->Start(SRoadsAndRivers, 1);
        progress->NextSection(SPreparation);
    }
    const int64_t total = int64_t(GridSizeX - 1) * (GridSizeZ - 1);
    int64_t done = 0;
    for (int32_t i = 1; i <= GridSizeX - 1; ++i)
        for (int32_t j = 1; j <= GridSizeZ - 1; ++j) {
            if (TerrainGridClass* cell = Cell(i, j)) cell->FreeCellFaces();
            ++done;
            if (progress) progress->SetPercent(double(done) / double(total) * 100);
        }
    ZV_ASSERT(done == std::max<int64_t>(total, 0), "Assertion failure");
    if (progress) progress->Finish();
}

void TerrainClass::CutLine(TPoint2D& previous, const TPoint2D& current, int32_t radius) {
    int32_t ci = 0, cj = 0;
    TerrainCellOfPoint(previous, ci, cj);
    // Only the cells of the grid: a road as wide as a profile may make it must not walk the cells beyond.
    const int64_t iFirst = std::max<int64_t>(2, int64_t(ci) - radius);
    const int64_t iLast = std::min<int64_t>(GridSizeX - 1, int64_t(ci) + radius);
    const int64_t jFirst = std::max<int64_t>(2, int64_t(cj) - radius);
    const int64_t jLast = std::min<int64_t>(GridSizeZ - 1, int64_t(cj) + radius);
    for (int64_t i = iFirst; i <= iLast; ++i)
        for (int64_t j = jFirst; j <= jLast; ++j) {
            TerrainGridClass* cell = Cell(int32_t(i), int32_t(j));
            if (!cell) {
                DebugLog("no polygonGrid entry at position [" + std::to_string(i) + ", " + std::to_string(j) +
                         "]");
                continue;
            }
            cell->CutByLine(previous, current);
        }
    previous = current;
}

void TerrainClass::UpdateCoveredFlags() {
    for (int32_t i = 1; i <= GridSizeX - 1; ++i)
        for (int32_t j = 1; j <= GridSizeZ - 1; ++j)
            if (TerrainGridClass* cell = Cell(i, j)) cell->UpdateCoveredFlags();
}

namespace {

// The triangles of the stored cut in their order: per cell B, A, then the patch triangles.
template <class Visit> void ForEachStoredTriangle(const TerrainClass& terrain, Visit visit) {
    for (int32_t i = 1; i <= GridSizeX - 1; ++i)
        for (int32_t j = 1; j <= GridSizeZ - 1; ++j) {
            TerrainGridClass* cell = terrain.Cell(i, j);
            if (!cell) continue;
            for (PolygonClass* t = cell->baseTriangles; t; t = t->next)
                visit(*t);
            for (PolygonClass* t = cell->patchTriangles; t; t = t->next)
                visit(*t);
        }
}

} // namespace

void TerrainClass::ApplyStoredFaces() {
    if (storedFaces.size() < 3) return;
    NoteGroundChanged();
    size_t position = 1;
    ForEachStoredTriangle(*this, [&](PolygonClass& t) { t.ReadStoredFaces(storedFaces, position); });
}

void TerrainClass::ClearStoredFaces() {
    storedFaces.clear();
    storedFaceCount = 0;
}

SingleArray TerrainClass::CollectStoredFaces() const {
    SingleArray values(1, 0.0f);
    ForEachStoredTriangle(*this, [&](const PolygonClass& t) { t.WriteStoredFaces(values); });
    return values;
}

void TerrainClass::ExportStoredFaces(ExportClass& writer) {
    const SingleArray values = CollectStoredFaces();
    const int32_t count = int32_t(values.size() - 1);
    writer.WriteNumber("polygonGrid.size", count);
    writer.BeginBinary("polygonGrid.data");
    for (size_t k = 1; k < values.size(); ++k)
        writer.WriteSingle(values[k]);
    writer.EndBinary(count);
}
