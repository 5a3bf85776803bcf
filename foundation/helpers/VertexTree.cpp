/*
 * Orders plan points by x and then y within a tolerance, which lets the AVL tree merge near-equal
 * vertices, and owns the shared tree.
 */
#include "foundation/helpers/VertexTree.h"

#include <cmath>
#include <cstdio>
#include <memory>

ZV_DEFINE_ABSTRACT_CLASS(VertexTreeClass, AVLTree)

namespace vertextree {
std::unique_ptr<VertexTreeClass> globalTree;
} // namespace vertextree

int32_t VertexTreeClass::Compare(const void* a, const void* b) const {
    auto* p = static_cast<const TPoint2D*>(a);
    auto* q = static_cast<const TPoint2D*>(b);
    // x decides only when it differs by more than 0.01: (1.000, 5) against (1.005, 4) goes on to y
    // and gives 2.
    if (std::fabs(p->x - q->x) > 0.01) return p->x > q->x ? 2 : 0;
    if (std::fabs(p->y - q->y) <= 0.01) return 1;
    return p->y > q->y ? 2 : 0;
}

void VertexTreeClass::RecordText(const void* record, std::string& text) const {
    auto* p = static_cast<const TPoint2D*>(record);
    char buf[96];
    std::snprintf(buf, sizeof buf, "( %6.3f, %6.3f )", p->x, p->y);
    text = buf;
}

VertexTreeClass& GlobalVertexTree() {
    if (!vertextree::globalTree) vertextree::globalTree = std::make_unique<VertexTreeClass>();
    return *vertextree::globalTree;
}

void ReplaceGlobalVertexTree() {
    // Destroys the old tree, so record pointers taken from it dangle from here on.
    vertextree::globalTree = std::make_unique<VertexTreeClass>();
}
