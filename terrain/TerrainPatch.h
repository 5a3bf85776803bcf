#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/objectmodel/DBObject.h"
#include "terrain/TerrainPolygon.h"

class DelaunayMeshClass;
class IZvProgress;
class TerrainClass;
class TextureClass;
class TZvTextureUploader;
class TZvPaintBox;
class TZvOpenGL;

// A terrain patch: an irregular surface of edge points and inner points over part of the ground,
// triangulated in the plan; its triangles hide the grid's base triangles of the cells they cover.
class DelaunayClass : public DBObjectClass {
    ZV_DECLARE_CLASS(DelaunayClass)
public:
    explicit DelaunayClass(TObject* owner);
    ~DelaunayClass() override;

    // Reading caps: a file cannot ask for more than these.
    static constexpr int32_t MaxPointCount = 1 << 20;
    static constexpr int32_t MaxOldTerrainRows = 4096;
    static constexpr int32_t MaxOldTerrainRowSize = 4096;
    // What triangulating a patch takes per point: its triangles and the mesh that makes them.
    static constexpr int64_t TriangulationBytesPerPoint = 1024;

    // Set only while Triangulate runs.
    DelaunayMeshClass* mesh = nullptr;
    // 1-based.
    VertexArrayType points{1};
    bool triangulated = false;
    int32_t id = 0;
    // 1-based, owned.
    std::vector<std::unique_ptr<PolygonClass>> triangles{};
    int32_t numberOfPoints = 0;
    int32_t triangleCount = 0;
    int32_t edgePoints = 0;
    int32_t pointCountAtLoad = 0;
    bool oldTerrainDataSet = false;
    // 1-based rows of 1-based values.
    std::vector<std::vector<double>> oldTerrainData{1};
    std::array<double, 3> innerMin{}, innerMax{}, outerMin{}, outerMax{};
    std::unique_ptr<TextureClass> overlayTexture;

    // Points that cannot be triangulated (counts beyond the points read, a mesh failure) throw.
    void Triangulate(IZvProgress* progress);
    void NormaliseNormals();
    void ComputeBounds();
    void AddInnerPoint(double x, double y, double z);
    void AddEdgePoint(double x, double y, double z);
    void InnerCellRange(int32_t& i1, int32_t& i2, int32_t& j1, int32_t& j2) const;
    void OuterVertexRange(int32_t& i1, int32_t& i2, int32_t& j1, int32_t& j2) const;
    void InsertIntoTerrain(TZvTextureUploader* view);
    void RemoveFromTerrain();
    void UpdateEdgePointHeight(const ZvPointType& vertex);
    void SetPointCount(int32_t n);
    // The project's street maps over the patch's outer box, drawn into the box (s x s pixels, s the
    // smaller of 2048 and maxTextureSize), become the patch's overlay texture.
    void BuildOverlayTexture(TZvPaintBox& box, int32_t maxTextureSize);
    int32_t TriangleCount() const { return triangleCount; }
    // The triangles, for a view that renders offscreen only (anything else is an assertion failure).
    void DrawTriangles(TZvOpenGL& view);
    // The selected patch's outer box as a yellow frame with posts, and its inner points as markers
    // named by their index; a patch of more than 2000 points shows none.
    void DrawBounds();
    void DrawPoints(TZvOpenGL& view, int32_t selectedPoint);

    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    void Export(ExportClass&) override {}
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;

    // The program-wide counter that gives patches their ids.
    static int32_t patchCounter;

private:
    TerrainClass* Terrain() const;
    // Takes every triangle of this patch out of the cell lists, wherever it was registered.
    void UnlinkTriangles();
    void FreeTriangles();
    // Points 1..n that exist: numberOfPoints, unless the points read are fewer.
    int32_t UsablePointCount() const;
    bool linked_ = false;
};

// The project's terrain patches ("groundPatchs").
class TerrainPatchsClass : public DBObjectClass {
    ZV_DECLARE_CLASS(TerrainPatchsClass)
public:
    explicit TerrainPatchsClass(TObject* owner);
    ~TerrainPatchsClass() override;

    static constexpr int32_t MaxPatchCount = 1 << 16;

    // 1-based, owned; places may be empty only while reading.
    std::vector<std::unique_ptr<DelaunayClass>> patches{1};

    int32_t PatchCount() const { return int32_t(patches.size()) - 1; }
    DelaunayClass* Patch(int32_t i) const;
    DelaunayClass* FindPatchById(int32_t id) const;
    // Removes the patches that cannot be triangulated; answers the message it reported, or "".
    std::string TriangulateAll(IZvProgress* progress);
    void RebuildPatches();
    void ReinsertPatches();
    void DrapeTerrainOnPatches();
    void UpdateEdgePointHeight(const ZvPointType& vertex);

    void Export(ExportClass& writer) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;

private:
    TerrainClass* Terrain() const;
};
