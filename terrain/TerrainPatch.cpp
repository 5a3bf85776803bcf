/*
 * Turns the points of terrain patches into triangles and links those into the cells of the ground
 * grid. Reading fills points and counts, triangulating builds triangles and sums normals at their
 * corners, normalising finishes these sums, and inserting hides the base ground and registers the
 * triangles. A patch owns its triangles while cells hold bare pointers, so triangles must leave
 * the cell lists before they are freed. The patch list runs these steps over its patches, and the
 * terrain methods at the end edit the cell lists and vertex heights. Points, triangles and patches
 * are stored from index 1.
 */
#include "terrain/TerrainPatch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/helpers/ZvVector.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Export.h"
#include "foundation/objectmodel/Import.h"
#include "platform/DebugLog.h"
#include "platform/ZvAssert.h"
// Patches live in the project and work on its terrain.
#include "project/ProjectClass.h"
#include "terrain/DelaunayMesh.h"
#include "terrain/TerrainClass.h"
#include "view/controls/ZvProgressState.h"
#include "view/opengl/Texture.h"
#include "view/plan/ZvPaintBox.h"

ZV_DEFINE_CLASS(DelaunayClass, DBObjectClass)
ZV_DEFINE_CLASS(TerrainPatchsClass, DBObjectClass)

int32_t DelaunayClass::patchCounter = 0;

namespace terrain_patch {

// The project that owns the object comes first, then the current one. The result is null when
// there is no project or it has no terrain, so callers test it.
TerrainClass* ProjectTerrain(const DBObjectClass& object) {
    ProjectClass* project = const_cast<DBObjectClass&>(object).FindOwner<ProjectClass>();
    if (!project) project = CurrentProject;
    return project ? project->terrain.get() : nullptr;
}

// Reads the k-th index given with a field. The limit is exclusive and slot 0 is refused: for an
// array of size 12 the indices 1 to 11 pass, and a missing index throws like one out of range.
int32_t IndexAt(const ImportIndexList& indices, size_t k, size_t limit) {
    if (indices.size() <= k || indices[k] < 1 || size_t(indices[k]) >= limit) throw ERangeError();
    return indices[k];
}

int32_t CheckedCount(const ImportVariantClass& value, int32_t cap, int64_t bytesEach) {
    return ImportCount(value, cap, bytesEach);
}

// Cell index of a plan coordinate for the patch ranges, clamped; an unusable spacing gives 0.
int32_t Nearest(double v) {
    return std::isfinite(v) ? RoundHalfEven(v) : 0;
}
int32_t Truncated(double v) {
    if (!std::isfinite(v)) return 0;
    // The clamp comes before the conversion because casting a double outside the range of int32_t
    // is undefined. Truncation goes towards zero, so -0.5 and 0.5 both give 0.
    return int32_t(std::clamp(std::trunc(v), -2147483647.0, 2147483646.0));
}

} // namespace terrain_patch

DelaunayClass::DelaunayClass(TObject* owner) : DBObjectClass(owner) {}

DelaunayClass::~DelaunayClass() {
    // The vector is empty before the first triangulation and holds just slot 0 after
    // FreeTriangles; in both cases there is nothing to take out of the cells.
    if (!triangles.empty() && triangles.size() > 1) RemoveFromTerrain();
    FreeTriangles();
    // Cells that show the patch's street map must not keep the texture.
    if (TerrainClass* terrain = overlayTexture ? Terrain() : nullptr)
        for (int32_t i = 1; i < GridSizeX; ++i)
            for (int32_t j = 1; j < GridSizeZ; ++j)
                if (TerrainGridClass* cell = terrain->Cell(i, j);
                    cell && cell->overlayTexture == overlayTexture.get()) {
                    cell->SetOverlayTexture(nullptr);
                    cell->dirty = true;
                }
    overlayTexture.reset();
    points.clear();
}

TerrainClass* DelaunayClass::Terrain() const {
    return terrain_patch::ProjectTerrain(*this);
}

int32_t DelaunayClass::UsablePointCount() const {
    // Slot 0 holds no point, hence the size less one. With numberOfPoints 10 and an array of 6 the
    // answer is 5, and a negative count gives 0.
    return std::clamp(numberOfPoints, 0, std::max(0, int32_t(points.size()) - 1));
}

// The flag spares patches that were never inserted a walk over the whole grid. The triangles must
// still exist here, because the walk follows their next pointers.
void DelaunayClass::UnlinkTriangles() {
    if (!linked_) return;
    linked_ = false;
    TerrainClass* terrain = Terrain();
    if (!terrain || triangles.size() <= 1) return;
    // The set makes the membership test for each list entry a single lookup instead of a search
    // through all triangles.
    std::unordered_set<const PolygonClass*> own;
    for (size_t k = 1; k < triangles.size(); ++k)
        own.insert(triangles[k].get());
    terrain->UnlinkPatchPolygons([&](const PolygonClass* t) { return own.count(t) != 0; });
}

// Unlinking has to come before the clear, or cells would keep pointers to freed triangles. The
// empty slot 0 is put back so that the next triangle pushed gets index 1.
void DelaunayClass::FreeTriangles() {
    UnlinkTriangles();
    triangles.clear();
    triangles.emplace_back();
    triangleCount = 0;
}

void DelaunayClass::SetPointCount(int32_t n) {
    if (n < 0 || n > MaxPointCount) throw ERangeError();
    // Five points give seven places, 0 to 6, which is the size Triangulate demands for that count.
    // It hands out the addresses of these elements, so the array needs its final size before that.
    points.resize(size_t(n) + 2);
}

// Rebuilds the triangles from the points and adds each triangle's normal to its corners.
// NormaliseNormals has to follow before the normals are used, and InsertIntoTerrain before the
// cells know the new triangles.
void DelaunayClass::Triangulate(IZvProgress* progress) {
    FreeTriangles();
    // Stays false when anything below throws, and DrawTriangles then draws nothing for this patch.
    triangulated = false;
    // Counts beyond the points read make a corrupt patch, never a read past them.
    if (numberOfPoints < 0 || size_t(numberOfPoints) + 2 > points.size() || edgePoints < 0 ||
        edgePoints > numberOfPoints)
        throw DelaunayException("Patch point counts exceed its points");
    const int32_t n = numberOfPoints;
    // A plane triangulation of n points has fewer than 2n triangles, and one more place is for
    // slot 0, so the vector does not grow during the walk.
    triangles.reserve(2 * size_t(n) + 1);
    DelaunayMeshClass work(n, -1000, -1000, 25000, 25000);
    // The mesh is a local of this call, so both the normal and the failing exit set the pointer
    // back to null.
    mesh = &work;
    int32_t missing = 0;
    try {
        for (int32_t c = 1; c <= n; ++c) {
            mesh->InsertSite(&points[size_t(c)]);
            // Inserting points fills the first half of the progress and making triangles the
            // second. With 100 points, point 50 reports 25 percent and triangle 100 reports 75; as
            // there are fewer than 200 triangles, the end stays below 100.
            if (progress) progress->SetPercent(double(c) / n / 2 * 100);
        }
        mesh->WalkFaces([&](DelaunayEdgeClass* e, DelaunayEdgeClass* e2, DelaunayEdgeClass* e3) {
            // Faces with a vertex flagged as corner are passed over before the record test, so
            // they do not count as missing.
            if (Org(e)->corner || Org(e2)->corner || Org(e3)->corner) return;
            if (!Org(e)->record || !Org(e2)->record || !Org(e3)->record) {
                ++missing;
                return;
            }
            auto t = std::make_unique<PolygonClass>(id);
            // The corners are stored against the order of the walk. Their order decides which way
            // the triangle's normal points, so swapping two of them would turn the surface over.
            t->corners = {Org(e3)->record, Org(e2)->record, Org(e)->record};
            t->ComputePlaneAndNormals();
            triangles.push_back(std::move(t));
            ++triangleCount;
            if (progress) progress->SetPercent((double(triangleCount) / (2.0 * n) / 2 + 0.5) * 100);
        });
    } catch (...) {
        mesh = nullptr;
        throw;
    }
    mesh = nullptr;
    ZV_ASSERT(missing == 0, "Assertion failure");
    triangulated = true;
}

// Brings the normals summed by Triangulate to unit length. Only the direction of the sum matters:
// (1, 1, 0) becomes about (0.71, 0.71, 0) whether two or ten triangles added to it, so normalCount
// is no divisor and is just reset.
void DelaunayClass::NormaliseNormals() {
    for (int32_t i = 1; i <= UsablePointCount(); ++i) {
        VertexType& p = points[size_t(i)];
        p.normal = VectorNormalise(p.normal);
        p.normalCount = 0;
    }
}

// Edge points come first in the array: with 10 points and edgePoints 4, points 5 to 10 are inner
// ones. Both boxes start inverted so that the first point sets both ends; a box that receives no
// point stays inverted.
void DelaunayClass::ComputeBounds() {
    const double big = 2147483647;
    innerMin = outerMin = {big, big, big};
    innerMax = outerMax = {-big, -big, -big};
    const int32_t n = UsablePointCount();
    const int32_t edges = std::clamp(edgePoints, 0, n);
    for (int32_t i = edges + 1; i <= n; ++i) {
        const ZvPointType& p = points[size_t(i)].position;
        AddInnerPoint(p.x, p.y, p.z);
    }
    for (int32_t i = 1; i <= edges; ++i) {
        const ZvPointType& p = points[size_t(i)].position;
        AddEdgePoint(p.x, p.y, p.z);
    }
}

void DelaunayClass::AddInnerPoint(double x, double y, double z) {
    const double v[3] = {x, y, z};
    for (size_t k = 0; k < 3; ++k) {
        innerMin[k] = std::min(innerMin[k], v[k]);
        innerMax[k] = std::max(innerMax[k], v[k]);
    }
    // Inner points widen the outer box too, so it encloses both kinds of point.
    AddEdgePoint(x, y, z);
}

void DelaunayClass::AddEdgePoint(double x, double y, double z) {
    const double v[3] = {x, y, z};
    for (size_t k = 0; k < 3; ++k) {
        outerMin[k] = std::min(outerMin[k], v[k]);
        outerMax[k] = std::max(outerMax[k], v[k]);
    }
}

// Cells under the inner box, rounded to the nearest and cut to the grid. With a spacing of 10, an
// inner box from 34 to 58 gives 3 and 6 + 1, so cells 3 to 7. An inverted box puts the start
// behind the end, and loops over the range do nothing.
void DelaunayClass::InnerCellRange(int32_t& i1, int32_t& i2, int32_t& j1, int32_t& j2) const {
    using terrain_patch::Nearest;
    i1 = std::max(1, Nearest(innerMin[0] / gridDeltaX));
    i2 = std::min(GridSizeX, Nearest(innerMax[0] / gridDeltaX) + 1);
    j1 = std::max(1, Nearest(innerMin[2] / gridDeltaZ));
    j2 = std::min(GridSizeZ, Nearest(innerMax[2] / gridDeltaZ) + 1);
}

// Grid vertices around the outer box. With a spacing of 10, a box from 34 to 58 gives 3 + 1 and 5
// + 2, so vertices 4 to 7.
void DelaunayClass::OuterVertexRange(int32_t& i1, int32_t& i2, int32_t& j1, int32_t& j2) const {
    using terrain_patch::Truncated;
    i1 = std::max(1, Truncated(outerMin[0] / gridDeltaX) + 1);
    i2 = std::min(GridSizeX, Truncated(outerMax[0] / gridDeltaX) + 2);
    j1 = std::max(1, Truncated(outerMin[2] / gridDeltaZ) + 1);
    j2 = std::min(GridSizeZ, Truncated(outerMax[2] / gridDeltaZ) + 2);
}

// Shows the base ground again and empties the triangle lists, but only in the cells of the current
// inner box. Links in cells outside it are left to UnlinkTriangles.
void DelaunayClass::RemoveFromTerrain() {
    TerrainClass* terrain = Terrain();
    if (!terrain) return;
    int32_t i1, i2, j1, j2;
    InnerCellRange(i1, i2, j1, j2);
    terrain->NoteGroundChanged();
    for (int32_t i = i1; i <= i2; ++i)
        for (int32_t j = j1; j <= j2; ++j)
            if (TerrainGridClass* cell = terrain->Cell(i, j)) {
                cell->dirty = true;
                cell->hideBase = false;
                cell->patchTriangles = nullptr;
            }
}

// Needs triangles and bounds to be ready. RemoveFromTerrain must run before the loop that hides
// the base, since it clears hideBase in the same cells, and it empties their lists before the
// triangles are added.
void DelaunayClass::InsertIntoTerrain(TZvTextureUploader* view) {
    TerrainClass* terrain = Terrain();
    if (!terrain) return;
    terrain->InvalidateAllCells();
    RemoveFromTerrain();
    int32_t i1, i2, j1, j2;
    InnerCellRange(i1, i2, j1, j2);
    for (int32_t i = i1; i <= i2; ++i)
        for (int32_t j = j1; j <= j2; ++j)
            if (TerrainGridClass* cell = terrain->Cell(i, j)) cell->hideBase = true;
    // Set before the first triangle is added, so that an exception halfway still lets
    // FreeTriangles unlink those already in the cells.
    linked_ = true;
    const bool within = outerMin[0] >= 0 && outerMin[2] >= 0 && outerMax[0] <= TerrainPlanWidth &&
                        outerMax[2] <= TerrainPlanDepth;
    if (!within && triangles.size() > 1)
        DebugLog("Terrain patch " + std::to_string(id) +
                 " reaches beyond the ground; its triangles there lie on the edge cells");
    for (size_t k = 1; k < triangles.size(); ++k) {
        if (terrain->textureRules) terrain->AssignPolygonTexture(view, *triangles[k]);
        terrain->AddPatchPolygon(1, triangles[k].get());
    }
}

// Takes over the height of a ground vertex at the same x and z, for the first matching edge point.
// Triangle planes and normals are not recomputed here; RebuildPatches does that.
void DelaunayClass::UpdateEdgePointHeight(const ZvPointType& vertex) {
    const int32_t edges = std::clamp(edgePoints, 0, int32_t(points.size()) - 1);
    for (int32_t i = 1; i <= edges; ++i) {
        ZvPointType& p = points[size_t(i)].position;
        if (SameDouble(p.x, vertex.x) && SameDouble(p.z, vertex.z)) {
            p.y = vertex.y;
            return;
        }
    }
}

void DelaunayClass::BuildOverlayTexture(TZvPaintBox& box, int32_t maxTextureSize) {
    ProjectClass* project = FindOwner<ProjectClass>();
    if (!project) project = CurrentProject;
    TerrainClass* terrain = Terrain();
    if (!project || !terrain) return;
    // A limit of 0 or less still gives a bitmap of one pixel.
    const int32_t s = std::clamp(maxTextureSize, 1, 2048);
    box.SetSize(s, s);
    box.SetFreeAspect(true);
    // The window swaps the axes and turns z round. With a plan depth of 1000, origin (500, 200)
    // and an outer minimum of x 50 and z 100, the first pair is 1000 - 100 + 200 = 1100 and 500 +
    // 50 = 550.
    box.SetWorldWindow({TerrainPlanDepth - outerMin[2] + terrain->origin[1], terrain->origin[0] + outerMin[0],
                        TerrainPlanDepth - outerMax[2] + terrain->origin[1],
                        terrain->origin[0] + outerMax[0]});
    box.Color = project->StreetmapBackgroundColour();
    box.ClearDrawing(true);
    project->DrawStreetMaps(box);
    TBitmap bitmap(box.ControlSurface());
    overlayTexture = TextureClass::CreateFromBitmap(this, bitmap);
    if (TextureMainView) overlayTexture->MarkUsed(*TextureMainView);
}

// Copies points, boxes and old terrain data but no triangles, because those refer to the source's
// own points. The copy has to be triangulated and inserted by itself.
std::unique_ptr<DBObjectClass> DelaunayClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                    ClassRef classRef) {
    auto copy = DBObjectClass::Clone(newOwner, referencesAsIndices, classRef);
    auto* patch = ZvAs<DelaunayClass>(copy.get());
    if (!patch) return copy;
    patch->points = points;
    // The copy keeps the number and patchCounter does not advance, so source and copy answer to
    // the same id.
    patch->id = id;
    patch->numberOfPoints = numberOfPoints;
    patch->triangleCount = 0;
    patch->edgePoints = edgePoints;
    patch->pointCountAtLoad = pointCountAtLoad;
    patch->oldTerrainDataSet = oldTerrainDataSet;
    patch->oldTerrainData = oldTerrainData;
    patch->innerMin = innerMin;
    patch->innerMax = innerMax;
    patch->outerMin = outerMin;
    patch->outerMax = outerMax;
    if (overlayTexture) {
        auto texture = overlayTexture->Clone(patch, referencesAsIndices, nullptr);
        patch->overlayTexture.reset(static_cast<TextureClass*>(texture.release()));
    }
    return copy;
}

bool DelaunayClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                ImportVariantClass& value) {
    using terrain_patch::CheckedCount;
    using terrain_patch::IndexAt;
    // The file counts axes from 1: index 3 writes slot 2, the z value, and index 4 throws.
    auto box = [&](std::array<double, 3>& target) {
        target[size_t(IndexAt(indices, 0, 4) - 1)] = ImportDistance(value);
    };
    if (name == "numberOfPoints") {
        numberOfPoints = value.AsInteger();
        triangulated = false;
        triangleCount = 0;
        // Reading a point count gives the patch a fresh id. The count itself is not checked
        // against the points until Triangulate.
        id = ++patchCounter;
    } else if (name == "edgePoints") {
        edgePoints = value.AsInteger();
    } else if (name == "point.size") {
        // Each point is paid for with its share of the triangulation the scene's set-up makes.
        SetPointCount(CheckedCount(value, MaxPointCount, sizeof(points[0]) + TriangulationBytesPerPoint));
    } else if (name == "point.point") {
        const int32_t i = IndexAt(indices, 0, points.size());
        const int32_t k = IndexAt(indices, 1, 5);
        ZvPointType& p = points[size_t(i)].position;
        const float v = float(ImportDistance(value));
        (k == 1 ? p.x : k == 2 ? p.y : k == 3 ? p.z : p.w) = v;
    } else if (name == "oldTerrainDataSet") {
        oldTerrainDataSet = value.AsBoolean();
    } else if (name == "oldTerrainData.size") {
        // One place more than the count, for slot 0. Sizes must be read before values: a row that
        // has no size yet accepts no index, and its values throw.
        oldTerrainData.assign(size_t(CheckedCount(value, MaxOldTerrainRows, sizeof(oldTerrainData[0]))) + 1,
                              {});
    } else if (name == "oldTerrainData.row.size") {
        const int32_t i = IndexAt(indices, 0, oldTerrainData.size());
        oldTerrainData[size_t(i)].assign(
            size_t(CheckedCount(value, MaxOldTerrainRowSize, sizeof(double))) + 1, 0.0);
    } else if (name == "oldTerrainData") {
        const int32_t i = IndexAt(indices, 0, oldTerrainData.size());
        const int32_t j = IndexAt(indices, 1, oldTerrainData[size_t(i)].size());
        oldTerrainData[size_t(i)][size_t(j)] = ImportDistance(value);
    } else if (name == "innerMin") {
        box(innerMin);
    } else if (name == "innerMax") {
        box(innerMax);
    } else if (name == "outerMin") {
        box(outerMin);
    } else if (name == "outerMax") {
        box(outerMax);
    } else {
        if (name == "end") {
            // An outer maximum still at its initial zeroes means that no bounds were read, so they
            // are worked out from the points, which have all arrived by now.
            if (outerMax[0] == 0 && outerMax[1] == 0 && outerMax[2] == 0) ComputeBounds();
            pointCountAtLoad = numberOfPoints;
        }
        return DBObjectClass::ImportField(name, indices, value);
    }
    return true;
}

// The patch list

TerrainPatchsClass::TerrainPatchsClass(TObject* owner) : DBObjectClass(owner) {}

TerrainPatchsClass::~TerrainPatchsClass() {
    patches.clear();
}

TerrainClass* TerrainPatchsClass::Terrain() const {
    return terrain_patch::ProjectTerrain(*this);
}

DelaunayClass* TerrainPatchsClass::Patch(int32_t i) const {
    if (i < 1 || i > PatchCount()) ZvAssertFail("Assertion failure", "TerrainPatch", 284);
    return patches[size_t(i)].get();
}

DelaunayClass* TerrainPatchsClass::FindPatchById(int32_t id) const {
    // Searching from the back lets the latest patch win when an id occurs twice. The unsigned
    // index stops at 1, which relies on slot 0 being present.
    for (size_t i = patches.size() - 1; i >= 1; --i)
        if (patches[i] && patches[i]->id == id) return patches[i].get();
    return nullptr;
}

// A patch that fails is logged and dropped while the others go on. Nothing is put into the cells
// here.
std::string TerrainPatchsClass::TriangulateAll(IZvProgress* progress) {
    int32_t corrupt = 0;
    for (size_t j = 1; j < patches.size(); ++j) {
        if (!patches[j]) continue;
        try {
            patches[j]->Triangulate(progress);
            patches[j]->NormaliseNormals();
        } catch (const std::exception& e) {
            DebugLog(std::string("Terrain patch ") + std::to_string(j) + ": " + e.what());
            // Only emptied for now, so that the positions of the later patches hold still during
            // the loop.
            patches[j].reset();
            ++corrupt;
        }
    }
    std::string message;
    if (corrupt == 1)
        message = "Corrupt Patch Detected And Removed";
    else if (corrupt > 1)
        message = std::to_string(corrupt) + " Corrupt Patches Detected And Removed";
    if (!message.empty()) QuietMessageDlg(message, 0, 0, 0);
    // Going backwards keeps the places still to be visited in position: with gaps at 2 and 4,
    // erasing 4 first leaves 2 where it was.
    for (size_t j = patches.size() - 1; j >= 1; --j)
        if (!patches[j]) patches.erase(patches.begin() + std::ptrdiff_t(j));
    return message;
}

// Unlike TriangulateAll, this lets a failed triangulation throw to the caller, leaving the later
// patches as they were.
void TerrainPatchsClass::RebuildPatches() {
    for (size_t j = 1; j < patches.size(); ++j) {
        patches[j]->Triangulate(nullptr);
        patches[j]->NormaliseNormals();
        patches[j]->InsertIntoTerrain(TextureMainView);
    }
}

// Relinks the existing triangles without making them anew. The cells are reset once before the
// loop; doing it per patch would wipe out those just inserted.
void TerrainPatchsClass::ReinsertPatches() {
    TerrainClass* terrain = Terrain();
    if (!terrain) return;
    terrain->ResetAllCells();
    for (size_t j = 1; j < patches.size(); ++j)
        patches[j]->InsertIntoTerrain(TextureMainView);
}

void TerrainPatchsClass::DrapeTerrainOnPatches() {
    TerrainClass* terrain = Terrain();
    if (!terrain) return;
    {
        TerrainClass::EditScope edit(*terrain);
        for (size_t j = 1; j < patches.size(); ++j)
            terrain->DrapeOnPatch(*patches[j]);
        terrain->RecalculateNormals();
    }
    terrain->UpdateCullingBounds();
}

// Goes through all patches without stopping at a match, as neighbouring patches may share the
// vertex.
void TerrainPatchsClass::UpdateEdgePointHeight(const ZvPointType& vertex) {
    for (size_t j = 1; j < patches.size(); ++j)
        patches[j]->UpdateEdgePointHeight(vertex);
}

void TerrainPatchsClass::Export(ExportClass& writer) {
    // The size goes first because ImportField accepts a patch only at a place that already exists.
    writer.WriteNumber("patch.size", PatchCount());
    for (int32_t i = 1; i <= PatchCount(); ++i)
        writer.WriteObject("patch[" + std::to_string(i) + "]", *patches[size_t(i)]);
}

bool TerrainPatchsClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                     ImportVariantClass& value) {
    if (name == "patch.size") {
        patches.clear();
        patches.resize(size_t(terrain_patch::CheckedCount(value, MaxPatchCount, sizeof(patches[0]))) + 1);
        return true;
    }
    if (name == "patch") {
        const int32_t i = terrain_patch::IndexAt(indices, 0, patches.size());
        std::unique_ptr<DBObjectClass> object = value.AsObject();
        // The type is tested while the unique_ptr still owns the object, so a wrong type is freed
        // when this throws; the cast below relies on the test.
        if (!ZvAs<DelaunayClass>(object.get())) throw EInvalidCast();
        patches[size_t(i)].reset(static_cast<DelaunayClass*>(object.release()));
        return true;
    }
    if (name == "end") {
        // A place the file never filled holds no patch.
        for (size_t j = patches.size() - 1; j >= 1; --j)
            if (!patches[j]) patches.erase(patches.begin() + std::ptrdiff_t(j));
    }
    return DBObjectClass::ImportField(name, indices, value);
}

// The terrain's side of the patches.

void TerrainClass::UnlinkPatchPolygons(const std::function<bool(const PolygonClass*)>& belongs) {
    auto guard = LockAlone();
    NoteGroundChanged();
    // Runs to the grid's capacity instead of its current size. A missing cell ends only its own
    // column, and the next i goes on.
    for (int32_t i = 1; i < TerrainGridCapacity; ++i)
        for (int32_t j = 1; j < TerrainGridCapacity; ++j) {
            TerrainGridClass* cell = Cell(i, j);
            if (!cell) break;
            // Pointing at the link instead of the triangle removes the head like any other entry.
            // After a removal the link stays put, so in A, B, C with B and C belonging, A's next
            // becomes C and then null.
            PolygonClass** link = &cell->patchTriangles;
            while (*link) {
                if (belongs(*link)) {
                    *link = (*link)->next;
                    cell->dirty = true;
                } else {
                    link = &(*link)->next;
                }
            }
        }
}

// Moves each grid vertex in the patch's outer range onto the surface straight above or below it.
// The patch supplies only the range; hits come from the cells, so the patches must be inserted
// first. A vertex without a hit keeps its position.
void TerrainClass::DrapeOnPatch(const DelaunayClass& patch) {
    int32_t i1, i2, j1, j2;
    patch.OuterVertexRange(i1, i2, j1, j2);
    for (int32_t i = i1; i <= i2; ++i)
        for (int32_t j = j1; j <= j2; ++j) {
            VertexType& vertex = Vertex(i, j);
            const ZvPointType p0 = vertex.position;
            ZvPointType p1 = p0, p2 = p0;
            p1.y += 100000;
            p2.y -= 100000;
            // Tries the cells around the vertex in the order of the offset table, and the first
            // hit decides.
            for (int32_t k = 1; k <= CellSpiralOffsetCount && size_t(k) < CellSpiralOffsets.size(); ++k) {
                const int32_t ci = i + CellSpiralOffsets[size_t(k)].first;
                const int32_t cj = j + CellSpiralOffsets[size_t(k)].second;
                // Leaves out cells at the border: with GridSizeX 50, ci may run from 2 to 48.
                if (!(1 < ci && ci < GridSizeX - 1 && 1 < cj && cj < GridSizeZ - 1)) continue;
                const TerrainGridClass* cell = Cell(ci, cj);
                PolygonClass* hitTriangle = nullptr;
                ZvPointType hit;
                if (cell && cell->IntersectSegment(p0, p1, hitTriangle, hit, p2)) {
                    vertex.position = hit;
                    break;
                }
            }
        }
}
