#pragma once
#include "foundation/helpers/ZvUtils.h"
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/objectmodel/DBObject.h"
#include "terrain/GroundLists.h"
#include "terrain/TerrainGrid.h"
#include "terrain/TerrainPolygon.h"

class DelaunayClass;
class IZvProgress;
class TextureClass;
class TStream;
class TZvPaintBox;
class TerrainTextureClass;
class TZvTextureUploader;
class TZvOpenGL;

// The grid values of the program: one set, read and written by the current terrain and read by
// roads, intersections, the project and the plan views. TerrainPlanDepth (GridSizeZ x gridDeltaZ)
// lives with the plan helpers that flip positions by it.
extern int32_t GridSizeX;
extern int32_t GridSizeZ;
extern double gridDeltaX;
extern double gridDeltaZ;
// GridSizeX x gridDeltaX.
extern double TerrainPlanWidth;

// Vertices and cells per side that a terrain can hold.
constexpr int32_t TerrainGridCapacity = 401;

using DegreesMinutesSecondsType = TDMSRecord;

// The scene's ground: a regular grid of height points with one cell per grid square.
class TerrainClass : public DBObjectClass {
    ZV_DECLARE_CLASS(TerrainClass)
public:
    // Reading caps: a file cannot ask for more than these.
    static constexpr int32_t MaxStoredFaceCount = 1 << 26;

    explicit TerrainClass(TObject* owner);
    ~TerrainClass() override;

    std::array<double, 2> origin{};
    std::array<double, 2> topLeft{};
    std::array<double, 2> bottomRight{};
    std::array<double, 2> topRight{};
    DegreesMinutesSecondsType east;
    DegreesMinutesSecondsType north;
    // Per-texture batches of the visible cells' triangles, 1-based: batch b holds batchCounts[b]
    // triangles from place 1 of batchPolygons[b]. Filled only for a frame that the ground's lists
    // cannot draw (FillBatches). listBatch: display lists of the visible patch cells, 1-based.
    std::vector<int32_t> batchCounts{0};
    std::vector<TextureClass*> batchTextures{nullptr};
    std::vector<std::vector<PolygonClass*>> batchPolygons{{}};
    std::vector<int32_t> listBatch{0};
    // Lists of the base triangles by block; the walk marks the blocks it draws.
    GroundListCache groundLists;
    // The walk's visible cells with base triangles, in the walk's order, and whether the batches
    // hold them yet.
    std::vector<TerrainGridClass*> visibleCells;
    bool batchesFilled = false;
    // Where the grid's vertex counts were read: a patch on a ground too small for cells names them.
    ImportPlace gridSizeXPlace, gridSizeZPlace;
    // Number of values in storedFaces ("polygonGrid.size").
    int32_t storedFaceCount = 0;
    // 1-based.
    SingleArray storedFaces;
    // 1-based; the top level of the culling hierarchy, owned with the sub-blocks under it.
    std::vector<VisibleClass*> cullingBlocks{nullptr};
    bool JGD = true;
    double alphaValue = 0.75;
    int32_t coordinateSystem = 0;
    double viewDistance = 0;
    std::unique_ptr<TextureClass> positionMapTexture;
    std::unique_ptr<TerrainTextureClass> textureRules;
    std::array<double, 2> planOrigin{};
    bool moreThanOnePlot = false;
    std::string loadedTerrainFile;
    // 1-based rows of 1-based texture numbers, as "polygonGrid.texture" lines gave them.
    std::vector<std::vector<int32_t>> textureRows{1};

    // 1 <= i, j <= TerrainGridCapacity; anything else is a range error. The grid's memory is
    // taken on first use. The caller may write the vertex: the height records of the cells that meet
    // there are dropped, and heights come from their triangles until the planes are worked out again.
    VertexType& Vertex(int32_t i, int32_t j);
    const VertexType& Vertex(int32_t i, int32_t j) const;
    // The cell of column i and row j; nullptr where none exists, also outside the capacity.
    TerrainGridClass* Cell(int32_t i, int32_t j) const;
    // The base triangle of cell (i, j) under the plan position, as TerrainGridClass::PolygonAt
    // finds it; nullptr when the cell does not exist.
    PolygonClass* BasePolygonAt(int32_t i, int32_t j, double x, double z) const;
    // That triangle's height at the plan position; 0 where there is none. Inline: height queries over
    // many points cost what their steps cost.
    [[gnu::always_inline]] inline double BaseHeightAt(int32_t i, int32_t j, double x, double z) const;

    void BuildGrid();

    // Georeference and elevation data. The default georeference of a new scene, then the heights
    // of the built-in block (which this program does not carry: the grid then stays unbuilt).
    void LoadDefaultTerrain();
    // Heights of the 200 x 200 block (bx, bz) from ".rdm" data: the built-in name, a member of the
    // program's "Japan.map" archive, or a plain file; no data gives a flat block. A field that is no
    // integer raises EConvertError, a line beyond the grid ERangeError.
    void LoadElevationFile(const std::string& fileName, int32_t bx, int32_t bz, bool buildGrid,
                           const std::function<void(double)>& progress = nullptr);
    // The lines of ".rdm" data into block (bx, bz); built-in data have neither the first line nor
    // the 9-character prefix of a plain file. No stream gives a flat block.
    void ReadElevationData(TStream* stream, int32_t bx, int32_t bz, bool builtIn,
                           const std::function<void(double)>& progress);
    // Latitude and longitude of a plan position (x, northing).
    void ToLatLong(double px, double py, DegreesMinutesSecondsType& latitude,
                   DegreesMinutesSecondsType& longitude) const;
    void FormatPositionText(std::string& text, double px, double py) const;
    // The position map: the colour of a height in whole metres (red in the lowest byte), and the
    // height picture of the grid painted into the box, size pixels along its longer side, with the
    // project's roads when size is 128. The overlay texture is made again on its next use.
    static uint32_t HeightColour(int32_t h);
    // The view, when given, gets the overlay texture's name back.
    void PaintMiniPlan(TZvPaintBox& box, int32_t size, TZvTextureUploader* view = nullptr);
    // The position map in a corner of the frame, with the eye and its field of view; turned with the
    // heading when rotate is set, except in the satellite mode. The texture comes from the box.
    void DrawMiniPlanOverlay(TZvPaintBox& box, TZvOpenGL& view, bool rotate);
    // The name under which the built-in data are asked for.
    static std::string BuiltInElevationName();
    void RecalculateNormals();
    void BuildCullingTree();
    void UpdateCullingBounds();
    void ResetAllCells();
    void InvalidateAllCells();
    void AddPatchPolygon(int32_t kind, PolygonClass* polygon);
    // Takes out of every cell's patch list the triangles for which belongs answers True.
    void UnlinkPatchPolygons(const std::function<bool(const PolygonClass*)>& belongs);
    // Lifts the grid vertices of the patch's outer range onto the surface that the cells hold.
    void DrapeOnPatch(const DelaunayClass& patch);

    // Textures by the elevation and slope rules; `view` marks the textures used and may be nullptr.
    void AssignPolygonTexture(TZvTextureUploader* view, PolygonClass& triangle);
    // which: 0 every triangle; -1 the patch triangles; any other value those of that pick id.
    void AssignPolygonTextures(TZvTextureUploader* view, int32_t which);
    // Gives the base triangles of cell (i, j) the category's textures at places 2j - 1 (B) and 2j (A)
    // of texture row i. A row, place or texture that is missing keeps the rules' texture.
    void ApplyTextureRows(const std::vector<TextureClass*>& category, TZvTextureUploader* view);

    // Drawing: the visibility walk batches the visible cells, then one of the two passes draws them.
    void CollectVisibleCells(TZvOpenGL* view);
    // Empties the batches and the display lists of the last walk.
    void ClearBatches();
    void AddVisibleCell(TZvOpenGL* view, TerrainGridClass& cell);
    // Sorts the visible cells' triangles into the batches, once a walk, and uploads their textures.
    void FillBatches(TZvOpenGL& view);
    // The cells the last walk found with base triangles to draw; none when the lists drew the frame.
    int32_t VisibleCellCount() const { return static_cast<int32_t>(visibleCells.size()); }
    void Draw(TZvOpenGL& view);
    void DrawTransparent(TZvOpenGL& view);
    int32_t BatchCount() const { return static_cast<int32_t>(batchTextures.size()) - 1; }

    // Cutting roads, rivers and intersections into the ground. ResetCellFaces frees every cell's
    // faces (the panel must be hidden); CutLine cuts previous-current into the cells within radius
    // cells of previous's cell and then moves previous to current. The first row and column of
    // cells are never cut.
    void ResetCellFaces(IZvProgress* progress);
    void CutLine(TPoint2D& previous, const TPoint2D& current, int32_t radius);
    void UpdateCoveredFlags();
    // The stored cut: every cell's base triangles (B, A), then its patch triangles; for each, its
    // face count and ten values a face.
    void ApplyStoredFaces();
    void ClearStoredFaces();
    void ExportStoredFaces(ExportClass& writer);
    // The values ExportStoredFaces writes, 1-based.
    SingleArray CollectStoredFaces() const;

    void Export(ExportClass& writer) override;
    // The ground is the project's (or a file's root, read alone).
    bool MayStandWithin(const DBObjectClass* owner) const override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;

    // The traffic worker reads heights while the user-interface thread may change the grid. The
    // worker's simulation step holds the grid lock shared for the whole step (LockForStep);
    // BuildGrid, RecalculateNormals, ResetAllCells and AddPatchPolygon hold it alone, and so must
    // whoever writes vertex heights: an EditScope holds it across the heights and the
    // RecalculateNormals that follows, so that a step never sees new heights on old planes. The
    // queries take no lock themselves: on the user-interface thread they come between its own
    // edits, and a lock per query would cost more than the query.
    class EditScope {
    public:
        explicit EditScope(const TerrainClass& terrain) : terrain_(terrain), lock_(terrain.gridLock_) {
            ++terrain_.editDepth_;
        }
        ~EditScope() { --terrain_.editDepth_; }
        EditScope(const EditScope&) = delete;
        EditScope& operator=(const EditScope&) = delete;

    private:
        const TerrainClass& terrain_;
        std::unique_lock<std::shared_mutex> lock_;
    };
    std::shared_lock<std::shared_mutex> LockForStep() const { return std::shared_lock(gridLock_); }
    // Counts changes to what the ground's block lists draw (heights, normals, base lists, textures, cuts,
    // overlays), so that a frame re-checks its blocks only after one. The methods here note their own
    // changes; whoever writes a triangle's or a cell's fields directly notes it too.
    void NoteGroundChanged() { ++groundChanges_; }
    uint64_t GroundChanges() const { return groundChanges_; }
    // Moves whenever the culling hierarchy is made, freed or given new bounds.
    uint64_t CullingChanges() const { return cullingChanges_; }
    // A base list or a corner's plan position changed after the build; queries then check every cell's
    // list and its corners.
    void NoteBaseListChanged() { basePristine_ = false; }
    // Whether every base triangle still lies in its own cell, as the grid's build left it.
    bool BasePristine() const { return basePristine_; }
    // How far in plan any patch triangle reaches beyond the cell it is registered in; 0 without patches.
    double PatchReach() const { return patchReach_; }
    // Cells go in squares of this many a side for CornerBox.
    static constexpr int32_t CornerBoxCells = 4;
    // The box of every grid corner of the square of cells that holds cell (i, j), as the last whole pass
    // over the grid left them; false when there is none or a corner in it may have been written since.
    bool CornerBox(int32_t i, int32_t j, ZvPointType& lo, ZvPointType& hi) const;

private:
    struct FreeDeleter {
        void operator()(void* p) const { std::free(p); }
    };
    // What a height query needs of each cell's own pair, in the cells' order, one cache line each: a
    // query anywhere on the grid reads this line and nothing else.
    struct alignas(64) HeightRecord {
        // Triangle B's plane, then triangle A's, and each one's offset through the first corner.
        std::array<float, 3> planes[2];
        double offsets[2];
        float x0, z0; // the first corner's plan position
        // The plan position of the far corner; not a number when the four corners stand on no square
        // (or one of no area), or when a corner may have been written since the record was made.
        float x1, z1;
        double HeightAt(size_t k, double x, double z) const {
            return PolygonClass::PlaneHeightAt(planes[k].data(), offsets[k], x, z);
        }
    };
    // BaseHeightAt by the whole containment rule, for points near an edge; cells without a usable
    // record ask their triangles.
    double BaseHeightAtByRule(int32_t i, int32_t j, double x, double z) const;
    // The cells of one grid build, each beside its two base triangles, in column-major order.
    struct CellArena;
    struct ArenaDeleter {
        void operator()(CellArena* arena) const;
    };
    static size_t CellPlace(int32_t i, int32_t j) {
        return size_t(i - 1) * TerrainGridCapacity + size_t(j - 1);
    }
    // Which of a built cell's pair holds the point: true for B, false for A.
    static bool InFirstBaseTriangle(const VertexType* v00, double x, double z);
    // Copies the planes of cell (i, j)'s own pair and its first corner where height queries read them.
    void MirrorBasePlanes(int32_t i, int32_t j);
    // The records of the cells around vertex (i, j) stop answering, and so do their squares' boxes.
    void DropHeightRecords(int32_t i, int32_t j);
    // Every square's box, from the corners as they stand.
    void MakeCornerBoxes();
    // Vertex without dropping records, for the grid's own passes, which make them again afterwards.
    VertexType& GridVertex(int32_t i, int32_t j);
    void FreeCullingBlocks();
    void FreeCellsAndBlocks();
    void ZeroVertexNormals();
    void AverageVertexNormals();
    void FinishReading();
    void ReadVertexBlock(const ImportIndexList& indices, ImportVariantClass& value, bool metres);
    void ReadTextureRow(ImportVariantClass& value);
    void ReadStoredFaces(ImportVariantClass& value);

    // Zero-filled and taken on first use, so a terrain object that never gets a grid costs little.
    std::unique_ptr<VertexType[], FreeDeleter> vertices_;
    std::unique_ptr<CellArena, ArenaDeleter> cells_;
    // The grid lock alone, unless the user-interface thread already holds it in an EditScope.
    std::unique_lock<std::shared_mutex> LockAlone() const;

    mutable std::shared_mutex gridLock_;
    // EditScopes open on the user-interface thread; the worker never reads it.
    mutable int32_t editDepth_ = 0;
    // Every cell's base list is still its own pair, with the corners the build gave them.
    bool basePristine_ = false;
    double patchReach_ = 0;
    // Written on the user-interface thread only, like the fields it stands for.
    uint64_t groundChanges_ = 1;
    uint64_t cullingChanges_ = 1;
    // A frame the ground's lists may draw culls their blocks and walks only the patch cells; the walk
    // of every cell waits until something asks for batches, against the planes it would have seen.
    bool cellsWalked_ = true;
    FrustumType walkPlanes_{};
    // The culling hierarchy's path (top block first) to each patch cell, in the walk's order, and
    // the ground and hierarchy they were taken from.
    std::vector<VisibleClass*> patchPathNodes_;
    std::vector<std::pair<uint32_t, uint32_t>> patchPaths_;
    uint64_t patchPathsGround_ = 0, patchPathsCulling_ = 0;
    void MarkVisiblePatchCells(TZvOpenGL* view);
    void WalkAllCells(TZvOpenGL* view);
    // The arena's height records and its size; none without cells.
    HeightRecord* heights_ = nullptr;
    int32_t heightColumns_ = 0, heightRows_ = 0;
};

inline double TerrainClass::BaseHeightAt(int32_t i, int32_t j, double x, double z) const {
    // 1 <= i <= columns and 1 <= j <= rows, a test each.
    if (uint32_t(i) - 1 >= uint32_t(heightColumns_) || uint32_t(j) - 1 >= uint32_t(heightRows_)) return 0;
    if (!basePristine_) [[unlikely]]
        return BaseHeightAtByRule(i, j, x, z);
    const HeightRecord& cell = heights_[size_t(i - 1) * size_t(heightRows_) + size_t(j - 1)];
    // The containment rule (PolygonClass::PlanSide on both triangles) worked out for corners that stand
    // on a square: the same products and comparisons, without the terms that are zero there, and "every
    // edge value beyond the margin" as "the least of them beyond it". Written without branches and short,
    // so that the loads of the next queries overlap this one's (a branch on the record's values that went
    // either way would wait for each load in turn); a point near an edge, or a cell off the square or
    // without a record, goes through the whole rule.
    const double X0 = cell.x0, Z0 = cell.z0, X1 = cell.x1, Z1 = cell.z1;
    const double W = X1 - X0, D = Z1 - Z0;
    const double dx0 = x - X0, dx1 = X1 - x, dz0 = z - Z0, dz1 = Z1 - z;
    const double margin = 1e-4 * (D * W);
    const double left = D * dx0, top = W * dz1, right = D * dx1, bottom = W * dz0;
    // Every edge value beyond the margin puts the point inside the box, and W and D are then positive
    // (not a number fails every test); the diagonal then picks the triangle as the whole rule would.
    const double diagonalB = right - top, diagonalA = left - bottom;
    const bool inB = diagonalB > margin;
    const auto least = [](double a, double b) { return b < a ? b : a; }; // by value, so without a branch
    const bool clear = (least(least(left, right), least(top, bottom)) > margin) &
                       (inB | ((diagonalB < -margin) & (diagonalA > margin)));
    if (!clear) [[unlikely]]
        return BaseHeightAtByRule(i, j, x, z);
    return cell.HeightAt(size_t(!inB), x, z);
}
