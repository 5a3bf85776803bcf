#pragma once
#include <cstdint>

#include "foundation/objectmodel/Visible.h"
#include "foundation/objectmodel/ZvPoint.h"

class TerrainClass;
class PolygonClass;
class TextureClass;

// One square of the terrain grid with its two base triangles, and the triangles of terrain
// patches registered under it.
class TerrainGridClass : public VisibleClass {
    ZV_DECLARE_CLASS(TerrainGridClass)
public:
    TerrainGridClass(TerrainClass* terrain, int32_t column, int32_t row);
    ~TerrainGridClass() override;

    // Current triangle of a FirstPolygon/NextPolygon walk; nullptr when none runs.
    PolygonClass* cursor = nullptr;
    int32_t displayList = 0;
    // The context that made the list: it is freed there only.
    uint64_t listContext = 0;
    TextureClass* overlayTexture = nullptr;
    int32_t column;
    int32_t row;
    bool hasOverlay = false;
    // Owned, linked through PolygonClass::next; triangle B first, then A.
    PolygonClass* baseTriangles = nullptr;
    // Linked only: patch triangles belong to their patch.
    PolygonClass* patchTriangles = nullptr;
    bool dirty = false;
    // A patch covers the cell: its base triangles take no part in queries, cutting or drawing.
    bool hideBase = false;

    void UpdateBounds() override;
    // Batches the cell on the project's terrain, once per frame.
    void MarkVisible(TZvOpenGL* view) override;
    // The patch triangles into the cell's display list (drawn at once while the view renders offscreen).
    void CompileDisplayList(TZvOpenGL& view);
    void SetOverlayTexture(TextureClass* texture);
    // Tells the owning terrain that what the cell draws changed.
    void NoteChanged() const;
    // Kind 0 links a base triangle (the cell owns it from then on), kind 1 a patch triangle;
    // any other kind links nothing.
    void AddPolygon(int32_t kind, PolygonClass* polygon);
    // Walks the patch triangles when there are any, else the base triangles (hideBase is not consulted).
    PolygonClass* FirstPolygon();
    PolygonClass* NextPolygon();
    TextureClass* GetOverlayTexture() const { return overlayTexture; }
    // The triangles that queries, cutting and covered flags use: the patch triangles; else the
    // base triangles unless hideBase; else none.
    PolygonClass* ActiveTriangles() const;

    // The cut: faces freed (patch triangles, then base triangles), the active triangles cut along
    // a plan segment, and their faces' covered flags.
    void FreeCellFaces();
    void CutByLine(const TPoint2D& a, const TPoint2D& b);
    void UpdateCoveredFlags();

    // One of the two base triangles: the first of the list that holds the point; for a point
    // that neither holds, the one its position in the cell leans to.
    PolygonClass* PolygonAt(double x, double z) const;
    // Triangle B when the point's fraction across the cell along z exceeds that along x, else A;
    // no containment test.
    PolygonClass* BaseTriangleByPosition(double x, double z) const;
    // Whether that is triangle B, the first of a built cell's pair.
    static bool LeansToFirstBaseTriangle(double x, double z);
    // The first active triangle met by p0-p1 or, failing that, p0-p2.
    bool IntersectSegment(const ZvPointType& p0, const ZvPointType& p1, PolygonClass*& triangle,
                          ZvPointType& hit, const ZvPointType& p2) const;
};
