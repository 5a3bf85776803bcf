#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct VertexType;

class DelaunayException : public std::runtime_error {
public:
    explicit DelaunayException(const std::string& message) : std::runtime_error(message) {}
};

// A site of the mesh in the plan: x and the plan z (called y here).
class DelaunayPointClass {
public:
    static constexpr double EPS = 1e-6;

    DelaunayPointClass(double x, double y, bool corner) : x(x), y(y), corner(corner) {}
    static DelaunayPointClass CreateFromVertex(VertexType* record);
    static DelaunayPointClass CreateCopy(const DelaunayPointClass& site);

    // The patch point the site came from; nullptr for the corner sites.
    VertexType* record = nullptr;
    double x = 0;
    double y = 0;
    bool corner = false;

    void Add(const DelaunayPointClass& p) { x += p.x, y += p.y; }
    void Subtract(const DelaunayPointClass& p) { x -= p.x, y -= p.y; }
    void Scale(double f) { x *= f, y *= f; }
    void Assign(const DelaunayPointClass& p) { record = p.record, x = p.x, y = p.y; }
    double Dot(const DelaunayPointClass& p) const { return x * p.x + y * p.y; }
    double Norm() const;
    bool IsWithin(const DelaunayPointClass& p, double d) const;
    bool SameAs(const DelaunayPointClass& p) const;
    double DistanceToLine(const DelaunayPointClass& a, const DelaunayPointClass& b) const;
    void SnapToSegment(const DelaunayPointClass& a, const DelaunayPointClass& b);
};

// The line a x + b y + c = 0 with (a, b) of unit length.
class DelaunayLineClass {
public:
    DelaunayLineClass(const DelaunayPointClass& p, const DelaunayPointClass& q);
    double a = 0, b = 0, c = 0;
    double Eval(const DelaunayPointClass& p) const { return a * p.x + b * p.y + c; }
    bool PassesThrough(const DelaunayPointClass& p) const;
};

class DelaunayQuadEdgeClass;

// One directed edge of a quad-edge.
struct DelaunayEdgeClass {
    int32_t number = 0;
    DelaunayEdgeClass* onext = nullptr;
    // Set on the primal edges 0 and 2.
    DelaunayPointClass* origin = nullptr;
    DelaunayQuadEdgeClass* quadEdge = nullptr;
    int32_t visited = 0;
};

class DelaunayQuadEdgeClass {
public:
    DelaunayQuadEdgeClass();
    DelaunayQuadEdgeClass(const DelaunayQuadEdgeClass&) = delete;
    DelaunayQuadEdgeClass& operator=(const DelaunayQuadEdgeClass&) = delete;
    std::array<DelaunayEdgeClass, 4> edges;
};

// Edge algebra of Guibas and Stolfi.
inline DelaunayEdgeClass* Rot(DelaunayEdgeClass* e) {
    return &e->quadEdge->edges[size_t((e->number + 1) & 3)];
}
inline DelaunayEdgeClass* InvRot(DelaunayEdgeClass* e) {
    return &e->quadEdge->edges[size_t((e->number + 3) & 3)];
}
inline DelaunayEdgeClass* Sym(DelaunayEdgeClass* e) {
    return &e->quadEdge->edges[size_t((e->number + 2) & 3)];
}
inline DelaunayEdgeClass* Onext(DelaunayEdgeClass* e) {
    return e->onext;
}
inline DelaunayEdgeClass* Oprev(DelaunayEdgeClass* e) {
    return Rot(Onext(Rot(e)));
}
inline DelaunayEdgeClass* Dnext(DelaunayEdgeClass* e) {
    return Sym(Onext(Sym(e)));
}
inline DelaunayEdgeClass* Dprev(DelaunayEdgeClass* e) {
    return InvRot(Onext(InvRot(e)));
}
inline DelaunayEdgeClass* Lnext(DelaunayEdgeClass* e) {
    return Rot(Onext(InvRot(e)));
}
inline DelaunayEdgeClass* Lprev(DelaunayEdgeClass* e) {
    return Sym(Onext(e));
}
inline DelaunayPointClass* Org(DelaunayEdgeClass* e) {
    return e->origin;
}
inline DelaunayPointClass* Dest(DelaunayEdgeClass* e) {
    return Sym(e)->origin;
}
void SetEndPoints(DelaunayEdgeClass* e, DelaunayPointClass* org, DelaunayPointClass* dest);
void Splice(DelaunayEdgeClass* a, DelaunayEdgeClass* b);

double TriArea(const DelaunayPointClass& a, const DelaunayPointClass& b, const DelaunayPointClass& c);
bool CCW(const DelaunayPointClass& a, const DelaunayPointClass& b, const DelaunayPointClass& c);
bool CW(const DelaunayPointClass& a, const DelaunayPointClass& b, const DelaunayPointClass& c);
bool InCircle(const DelaunayPointClass& a, const DelaunayPointClass& b, const DelaunayPointClass& c,
              const DelaunayPointClass& d);

// An incremental Delaunay triangulation inside a rectangle made of four corner sites.
class DelaunayMeshClass {
public:
    DelaunayMeshClass(int32_t n, double xMin, double yMin, double xMax, double yMax);
    ~DelaunayMeshClass();
    DelaunayMeshClass(const DelaunayMeshClass&) = delete;
    DelaunayMeshClass& operator=(const DelaunayMeshClass&) = delete;

    double xMin, yMin, xMax, yMax;
    DelaunayEdgeClass* startEdge = nullptr;
    // 1-based; every quad-edge made.
    std::vector<std::unique_ptr<DelaunayQuadEdgeClass>> quadEdges{};
    int32_t capacity = 0;
    int32_t count = 0;
    int32_t growth = 1;

    DelaunayEdgeClass* MakeEdge(DelaunayPointClass* org, DelaunayPointClass* dest);
    DelaunayEdgeClass* Connect(DelaunayEdgeClass* a, DelaunayEdgeClass* b);
    void Swap(DelaunayEdgeClass* e);
    void SplitEdge(DelaunayEdgeClass* e, const DelaunayPointClass& p);

    bool RightOf(const DelaunayPointClass& p, DelaunayEdgeClass* e) const;
    bool LeftOf(const DelaunayPointClass& p, DelaunayEdgeClass* e) const;
    bool OnEdge(const DelaunayPointClass& p, DelaunayEdgeClass* e) const;
    bool HasLeftFace(DelaunayEdgeClass* e) const;
    bool HasRightFace(DelaunayEdgeClass* e) const { return HasLeftFace(Sym(e)); }

    // The edge near which p lies, or nullptr outside the rectangle.
    DelaunayEdgeClass* Locate(const DelaunayPointClass& p);
    // nullptr when the site lies outside the rectangle; a site within EPS of an existing one is merged.
    DelaunayEdgeClass* InsertSite(VertexType* record);
    void Legalise(DelaunayEdgeClass* e);

    // Visits every face whose three edges the walk reaches unmarked, from startEdge over the
    // neighbours; visit gets the face's edges e, Lnext(e), Lnext(Lnext(e)).
    void
    WalkFaces(const std::function<void(DelaunayEdgeClass*, DelaunayEdgeClass*, DelaunayEdgeClass*)>& visit);

private:
    DelaunayPointClass* NewSite(const DelaunayPointClass& p);
    // Sites belong to the mesh, so no edge has to know whether it is the last at its origin.
    std::vector<std::unique_ptr<DelaunayPointClass>> sites_;
    int32_t expected_;
};
