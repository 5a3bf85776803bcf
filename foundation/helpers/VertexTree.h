#pragma once
#include "foundation/helpers/ZvAVLTree.h"
#include "foundation/objectmodel/ZvPoint.h"

// Unique plan vertices (x, z) kept as TPoint2D records (x, y = plan z); two
// points within 0.01 in both coordinates share one record, whose address stays
// fixed until the tree is cleared.
class VertexTreeClass : public AVLTree {
    ZV_DECLARE_CLASS(VertexTreeClass)
public:
    VertexTreeClass() : AVLTree(sizeof(TPoint2D), 1) {}
    ~VertexTreeClass() override { AVLTree::Clear(); }

    TPoint2D* AddVertex(const TPoint2D& vertex) { return static_cast<TPoint2D*>(Add(&vertex, 0)); }
    TPoint2D* AddPoint(const ZvPointType& point) { return AddVertex(TPoint2D{point.x, point.z}); }

    void ReleaseRecord(void*) override {}
    int32_t Compare(const void* a, const void* b) const override;
    void RecordText(const void* record, std::string& text) const override;
};

// The program-wide tree; made on first use.
VertexTreeClass& GlobalVertexTree();
// A new, empty tree in place of the old one (before each generation of the scene).
void ReplaceGlobalVertexTree();
