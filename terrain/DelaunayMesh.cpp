/*
 * Builds a Delaunay triangulation by adding one site at a time to a rectangle cut into two
 * triangles. InsertSite finds the triangle through Locate, joins the site to its corners, then
 * flips edges until no corner beyond a side lies inside the circle of the triangle on the near
 * side. Edges hang in rings around their origins, and after construction Splice alone relinks them
 * here. startEdge is shared state: Locate and InsertSite leave it at the latest place, and Locate
 * and WalkFaces begin from it. Points no farther apart than EPS count as the same.
 */
#include "terrain/DelaunayMesh.h"

#include <algorithm>
#include <cmath>

#include "terrain/TerrainPolygon.h"

// The vertex's z becomes y. The record is kept as a bare pointer, so the vertex must outlive any
// use of it through the site.
DelaunayPointClass DelaunayPointClass::CreateFromVertex(VertexType* record) {
    DelaunayPointClass p(record->position.x, record->position.z, false);
    p.record = record;
    return p;
}

DelaunayPointClass DelaunayPointClass::CreateCopy(const DelaunayPointClass& site) {
    DelaunayPointClass p(site.x, site.y, false);
    p.record = site.record;
    return p;
}

double DelaunayPointClass::Norm() const {
    return std::sqrt(x * x + y * y);
}

// The box test turns away far points before the squares are compared. The limit itself counts as
// within: (3, 4) is within 5 of (0, 0), as 25 <= 25.
bool DelaunayPointClass::IsWithin(const DelaunayPointClass& p, double d) const {
    const double dx = p.x - x, dy = p.y - y;
    return std::fabs(dx) <= d && std::fabs(dy) <= d && dx * dx + dy * dy <= d * d;
}

bool DelaunayPointClass::SameAs(const DelaunayPointClass& p) const {
    const double dx = p.x - x, dy = p.y - y;
    return std::sqrt(dx * dx + dy * dy) <= EPS;
}

double DelaunayPointClass::DistanceToLine(const DelaunayPointClass& a, const DelaunayPointClass& b) const {
    // Ends that coincide give no direction, so the distance is then taken to the point a.
    if (a.SameAs(b)) return std::hypot(x - a.x, y - a.y);
    return std::fabs(DelaunayLineClass(a, b).Eval(*this));
}

void DelaunayPointClass::SnapToSegment(const DelaunayPointClass& a, const DelaunayPointClass& b) {
    if (SameAs(a)) {
        x = a.x, y = a.y;
        return;
    }
    if (SameAs(b)) {
        x = b.x, y = b.y;
        return;
    }
    // m1 and m2 are the projections from either end, and they add up to the squared length. For a
    // (0, 0), b (10, 0) and the point (3, 1), m1 is 30 and m2 is 70, so the point moves to 10 * 30
    // / 100 = 3 on x and 0 on y.
    const double m1 = (x - a.x) * (b.x - a.x) + (y - a.y) * (b.y - a.y);
    const double m2 = (x - b.x) * (a.x - b.x) + (y - b.y) * (a.y - b.y);
    const double sum = m1 + m2;
    if (sum == 0) return;
    // From the end nearer the projection, for the smaller rounding error.
    if (m1 <= m2) {
        x = a.x + (b.x - a.x) * m1 / sum;
        y = a.y + (b.y - a.y) * m1 / sum;
    } else {
        x = b.x + (a.x - b.x) * m2 / sum;
        y = b.y + (a.y - b.y) * m2 / sum;
    }
}

// The sign of Eval tells the side: negative left of the way from p to q, positive right of it.
// From (0, 0) to (1, 0), a is 0 and b is -1, so (0, 1) gives -1. Equal points leave a, b and c at
// 0, and Eval then gives 0 everywhere.
DelaunayLineClass::DelaunayLineClass(const DelaunayPointClass& p, const DelaunayPointClass& q) {
    const double dx = q.x - p.x, dy = q.y - p.y;
    const double length = std::sqrt(dx * dx + dy * dy);
    if (length > 0) {
        a = dy / length;
        b = -dx / length;
    }
    // The mean over both points shares the rounding error between them instead of leaving it all
    // at one end.
    c = -0.5 * ((a * p.x + b * p.y) + (a * q.x + b * q.y));
}

bool DelaunayLineClass::PassesThrough(const DelaunayPointClass& p) const {
    return std::fabs(Eval(p)) <= DelaunayPointClass::EPS;
}

DelaunayQuadEdgeClass::DelaunayQuadEdgeClass() {
    for (int32_t i = 0; i < 4; ++i) {
        edges[size_t(i)].number = i;
        edges[size_t(i)].quadEdge = this;
    }
    // A lone edge: each end is alone in its ring, while 1 and 3 point to each other because one
    // face lies on both sides. Lnext of edge 0 is therefore edge 2.
    edges[0].onext = &edges[0];
    edges[1].onext = &edges[3];
    edges[2].onext = &edges[2];
    edges[3].onext = &edges[1];
}

void SetEndPoints(DelaunayEdgeClass* e, DelaunayPointClass* org, DelaunayPointClass* dest) {
    e->origin = org;
    Sym(e)->origin = dest;
}

// Exchanges the ring successors of a and b and those of the two dual edges beside them. This joins
// two origin rings or cuts one in two, and the same call again undoes it. Everything is read
// before the first write, since alpha and beta depend on the old onext values.
void Splice(DelaunayEdgeClass* a, DelaunayEdgeClass* b) {
    DelaunayEdgeClass* alpha = Rot(Onext(a));
    DelaunayEdgeClass* beta = Rot(Onext(b));
    DelaunayEdgeClass* t1 = b->onext;
    DelaunayEdgeClass* t2 = a->onext;
    DelaunayEdgeClass* t3 = beta->onext;
    DelaunayEdgeClass* t4 = alpha->onext;
    a->onext = t1;
    b->onext = t2;
    alpha->onext = t3;
    beta->onext = t4;
}

// Twice the signed area, positive for a counterclockwise turn: (0, 0), (1, 0), (0, 1) gives 1.
double TriArea(const DelaunayPointClass& a, const DelaunayPointClass& b, const DelaunayPointClass& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

bool CCW(const DelaunayPointClass& a, const DelaunayPointClass& b, const DelaunayPointClass& c) {
    return TriArea(a, b, c) > 0;
}

bool CW(const DelaunayPointClass& a, const DelaunayPointClass& b, const DelaunayPointClass& c) {
    return TriArea(a, b, c) < 0;
}

// True when d lies strictly inside the circle through a, b, c, which must run counterclockwise;
// the other order turns the sign round. With (0, 0), (1, 0), (0, 1), the point (0.5, 0.5) gives
// 0.5 and passes, while (1, 1), on the circle, gives 0 and does not. Being strict, the test asks
// for no flip when four points share a circle.
bool InCircle(const DelaunayPointClass& a, const DelaunayPointClass& b, const DelaunayPointClass& c,
              const DelaunayPointClass& d) {
    auto sq = [](const DelaunayPointClass& p) { return p.x * p.x + p.y * p.y; };
    return sq(a) * TriArea(b, c, d) - sq(b) * TriArea(a, c, d) + sq(c) * TriArea(a, b, d) -
               sq(d) * TriArea(a, b, c) >
           0;
}

DelaunayMeshClass::DelaunayMeshClass(int32_t n, double xMin, double yMin, double xMax, double yMax)
    : xMin(xMin), yMin(yMin), xMax(xMax), yMax(yMax), expected_(std::max(n, 0)) {
    // At least one place per growth step: a small mesh would otherwise never grow.
    growth = std::max(1, expected_ / 10);
    // A site adds at most three edges. The rectangle with its diagonal takes five more and the
    // empty place 0 one, which the 8 spare places below cover.
    capacity = 3 * expected_;
    quadEdges.reserve(size_t(capacity) + 8);
    // Place 0 stays null so that edges count from 1; a loop over quadEdges must start at 1.
    quadEdges.emplace_back();
    sites_.reserve(size_t(expected_) + 4);
    DelaunayPointClass* a = NewSite(DelaunayPointClass(xMin, yMin, true));
    DelaunayPointClass* b = NewSite(DelaunayPointClass(xMax, yMin, true));
    DelaunayPointClass* c = NewSite(DelaunayPointClass(xMax, yMax, true));
    DelaunayPointClass* d = NewSite(DelaunayPointClass(xMin, yMax, true));
    DelaunayEdgeClass* ea = MakeEdge(a, b);
    DelaunayEdgeClass* eb = MakeEdge(b, c);
    DelaunayEdgeClass* ec = MakeEdge(c, d);
    DelaunayEdgeClass* ed = MakeEdge(d, a);
    // Each splice ties the end of one side to the start of the next, which closes the loop before
    // the diagonal is drawn.
    Splice(Sym(ea), eb);
    Splice(Sym(eb), ec);
    Splice(Sym(ec), ed);
    Splice(Sym(ed), ea);
    // The corners of a rectangle share a circle, so apart from rounding the test is false and the
    // diagonal runs from c to a.
    startEdge = InCircle(*c, *d, *a, *b) ? Connect(ec, eb) : Connect(eb, ea);
}

DelaunayMeshClass::~DelaunayMeshClass() = default;

DelaunayPointClass* DelaunayMeshClass::NewSite(const DelaunayPointClass& p) {
    sites_.push_back(std::make_unique<DelaunayPointClass>(p));
    return sites_.back().get();
}

DelaunayEdgeClass* DelaunayMeshClass::MakeEdge(DelaunayPointClass* org, DelaunayPointClass* dest) {
    // Growing moves only the list of pointers. The quad-edges stay where they are, so edge
    // pointers held elsewhere remain valid.
    if (count >= capacity) {
        capacity += growth;
        quadEdges.reserve(size_t(capacity) + 1);
    }
    quadEdges.push_back(std::make_unique<DelaunayQuadEdgeClass>());
    ++count;
    DelaunayEdgeClass* e = &quadEdges.back()->edges[0];
    SetEndPoints(e, org, dest);
    return e;
}

// Joins Dest(a) to Org(b) so that a, the new edge and b follow one another round one left face. a
// and b must already lie on that face.
DelaunayEdgeClass* DelaunayMeshClass::Connect(DelaunayEdgeClass* a, DelaunayEdgeClass* b) {
    DelaunayEdgeClass* e = MakeEdge(Dest(a), Org(b));
    Splice(e, Lnext(a));
    Splice(Sym(e), b);
    return e;
}

// Turns e into the other diagonal of the quadrilateral made by its two triangles, so it needs a
// face on both sides. The first two splices free both ends, and Lnext must be read after them,
// from the changed rings. The edge object stays the same, but its end points change.
void DelaunayMeshClass::Swap(DelaunayEdgeClass* e) {
    DelaunayEdgeClass* a = Oprev(e);
    DelaunayEdgeClass* b = Oprev(Sym(e));
    Splice(e, a);
    Splice(Sym(e), b);
    Splice(e, Lnext(a));
    Splice(Sym(e), Lnext(b));
    SetEndPoints(e, Dest(a), Dest(b));
}

// e keeps its origin and now ends at the new site; Connect adds the second half from there to the
// old end. t is read first because it marks the place in the old end's ring.
void DelaunayMeshClass::SplitEdge(DelaunayEdgeClass* e, const DelaunayPointClass& p) {
    DelaunayPointClass* s = NewSite(DelaunayPointClass::CreateCopy(p));
    DelaunayEdgeClass* t = Lnext(e);
    Splice(Sym(e), t);
    SetEndPoints(e, Org(e), s);
    Connect(e, t);
}

// Strict, like LeftOf: a point exactly on the line is on neither side.
bool DelaunayMeshClass::RightOf(const DelaunayPointClass& p, DelaunayEdgeClass* e) const {
    return CCW(p, *Dest(e), *Org(e));
}

bool DelaunayMeshClass::LeftOf(const DelaunayPointClass& p, DelaunayEdgeClass* e) const {
    return CW(p, *Dest(e), *Org(e));
}

bool DelaunayMeshClass::OnEdge(const DelaunayPointClass& p, DelaunayEdgeClass* e) const {
    const DelaunayPointClass& a = *Org(e);
    const DelaunayPointClass& b = *Dest(e);
    const double t1 = std::hypot(p.x - a.x, p.y - a.y);
    const double t2 = std::hypot(p.x - b.x, p.y - b.y);
    if (t1 < DelaunayPointClass::EPS || t2 < DelaunayPointClass::EPS) return true;
    const double t3 = std::hypot(a.x - b.x, a.y - b.y);
    // A point farther from one end than the edge is long lies beyond the other end. On an edge
    // from 0 to 10, the point 11 is refused although it is on the line.
    if (t1 > t3 || t2 > t3) return false;
    return DelaunayLineClass(a, b).PassesThrough(p);
}

// Holds for a triangle on the left: the edge before e must start where the edge after e ends, and
// that corner must lie left of e. The outside of the rectangle fails this.
bool DelaunayMeshClass::HasLeftFace(DelaunayEdgeClass* e) const {
    return Org(Lprev(e))->SameAs(*Dest(Lnext(e))) && LeftOf(*Org(Lprev(e)), e);
}

// Walks from triangle to triangle towards p and returns an edge that has p on it or in its left
// face; for a p at a site, the edge starts there. More steps than there are edges mean that the
// walk is circling, so it throws.
DelaunayEdgeClass* DelaunayMeshClass::Locate(const DelaunayPointClass& p) {
    DelaunayEdgeClass* e = startEdge;
    DelaunayEdgeClass* found = nullptr;
    for (int32_t rounds = 1; !found; ++rounds) {
        if (rounds > count) throw DelaunayException("Locate: Infinite loop -> switching to BruteForceLocate");
        if (!(p.x <= xMax && p.x >= xMin && p.y <= yMax && p.y >= yMin)) return nullptr;
        if (p.SameAs(*Org(e))) {
            found = e;
            break;
        }
        if (p.SameAs(*Dest(e))) {
            found = Sym(e);
            break;
        }
        // From here on p is not right of e, so only the other two sides of the left triangle can
        // still part them.
        if (RightOf(p, e)) e = Sym(e);
        if (HasLeftFace(e)) {
            if (p.SameAs(*Org(Lprev(e)))) {
                found = Lprev(e);
            } else if (LeftOf(p, Onext(e))) {
                // The left of Onext(e), and of Dprev(e) below, is the outer side of the triangle's
                // other two edges, so the walk crosses over there.
                e = Onext(e);
            } else if (LeftOf(p, Dprev(e))) {
                e = Dprev(e);
            } else {
                // p is in this triangle. The nearest side is returned because InsertSite splits
                // only the edge it gets, and a point lying on a side is nearest to that side.
                const double d1 = p.DistanceToLine(*Org(e), *Dest(e));
                const double d2 = p.DistanceToLine(*Dest(e), *Org(Lprev(e)));
                const double d3 = p.DistanceToLine(*Org(Lprev(e)), *Org(e));
                if (d1 < d2 && d1 < d3)
                    found = e;
                else
                    found = d2 >= d3 ? Lprev(e) : Lnext(e);
            }
        } else if (!OnEdge(p, e)) {
            if (RightOf(p, Oprev(e)))
                e = Sym(Oprev(e));
            else if (RightOf(p, Dnext(e)))
                e = Sym(Dnext(e));
        } else {
            found = Sym(e);
        }
    }
    // The next search starts here, so sites added close to one another are found in few steps.
    startEdge = found;
    return found;
}

// The returned edge starts at the new site, or at the existing one that the point merges with. In
// a merge that site keeps its own record and this one is not stored.
DelaunayEdgeClass* DelaunayMeshClass::InsertSite(VertexType* record) {
    const DelaunayPointClass p = DelaunayPointClass::CreateFromVertex(record);
    // NaN coordinates would pass no comparison with the rectangle; they lie outside it.
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return nullptr;
    DelaunayEdgeClass* e = Locate(p);
    if (!e) return nullptr;
    constexpr double EPS = DelaunayPointClass::EPS;
    if (p.IsWithin(*Org(e), EPS)) return e;
    if (p.IsWithin(*Dest(e), EPS)) return Sym(e);
    const bool hasLeft = HasLeftFace(e);
    const bool hasRight = HasRightFace(e);
    if (!hasLeft && !hasRight)
        throw DelaunayException("DelaunayMeshClass.InsertSite: Edge does not have any faces");
    const bool on = OnEdge(p, e);
    const bool inLeft = hasLeft && (on || LeftOf(p, e)) && RightOf(p, Onext(e)) && RightOf(p, Dprev(e));
    // Locate answers an edge with p in or on its left face, so inLeft holds wherever inRight does.
    const bool inRight = hasRight && (on || RightOf(p, e)) && LeftOf(p, Oprev(e)) && LeftOf(p, Dnext(e));
    if (!inLeft && !inRight)
        throw DelaunayException("DelaunayMeshClass.InsertSite: Point not in a face adjacent to edge");
    if (inLeft && p.IsWithin(*Dest(Onext(e)), EPS)) return Lprev(e);
    if (on) {
        // The projection onto the edge is tested as well, since it can come within EPS of an end
        // although p did not.
        DelaunayPointClass q = DelaunayPointClass::CreateCopy(p);
        q.SnapToSegment(*Org(e), *Dest(e));
        if (q.IsWithin(*Org(e), EPS)) return e;
        if (q.IsWithin(*Dest(e), EPS)) return Sym(e);
        if (hasLeft && hasRight) {
            // These are the outer sides of both triangles, taken before the split because it
            // changes the neighbours of e. Each has the new site on its left, as Legalise needs.
            DelaunayEdgeClass* a = Oprev(e);
            DelaunayEdgeClass* b = Dnext(e);
            DelaunayEdgeClass* c = Lnext(e);
            DelaunayEdgeClass* d = Lprev(e);
            SplitEdge(e, p);
            // Joins the site to the left corner, and the next line joins the right corner to it,
            // so two triangles become four.
            Connect(e, Lprev(e));
            Connect(Oprev(e), Sym(e));
            Legalise(a);
            Legalise(b);
            Legalise(c);
            Legalise(d);
        } else {
            // On the rectangle's border there is one triangle; e is turned to have it on the left,
            // which leaves two outer sides to check.
            if (hasRight) e = Sym(e);
            DelaunayEdgeClass* c = Lnext(e);
            DelaunayEdgeClass* d = Lprev(e);
            SplitEdge(e, p);
            Connect(e, Lprev(e));
            Legalise(c);
            Legalise(d);
        }
        e = Sym(e);
        startEdge = e;
        return e;
    }
    if (!inLeft)
        throw DelaunayException("DelaunayMeshClass.InsertSite: Point is not to the left of the edge");
    if (OnEdge(p, Onext(e)) || OnEdge(p, Dprev(e)))
        throw DelaunayException("DelaunayMeshClass.InsertSite: Point is not strictly inside face");
    DelaunayPointClass* s = NewSite(DelaunayPointClass::CreateCopy(p));
    // The first spoke runs from Org(e) to the site, and the loop below adds one from each other
    // corner. Its reverse starts at the site, ends both loops and is the result.
    DelaunayEdgeClass* base = MakeEdge(Org(e), s);
    Splice(base, e);
    startEdge = Sym(base);
    // Both walks end on a sound mesh; a bound turns a damaged one into a corrupt patch, not a hang.
    const int64_t bound = 4 * int64_t(count) + 16;
    // For a first site inside a fresh mesh, count is 6 by now, five edges and the first spoke, so
    // the bound is 40.
    int64_t rounds = 0;
    do {
        if (++rounds > bound)
            throw DelaunayException("DelaunayMeshClass.InsertSite: Face walk does not close");
        base = Connect(e, Sym(base));
        e = Oprev(base);
    } while (Dprev(e) != startEdge);
    for (rounds = 0;;) {
        if (++rounds > bound) throw DelaunayException("DelaunayMeshClass.InsertSite: Edge flips do not end");
        // e is a side of the polygon round the site and t leads to the corner beyond it. After a
        // flip, Oprev steps to a side that has just become an outer one; otherwise e moves on to
        // the next side until it is back at startEdge.
        DelaunayEdgeClass* t = Oprev(e);
        // An edge of the outer rectangle has nothing beyond it to flip with.
        if (RightOf(*Dest(t), e) && InCircle(*Org(e), *Dest(t), *Dest(e), p)) {
            Swap(e);
            e = Oprev(e);
        } else if (Lprev(e) == startEdge) {
            return startEdge;
        } else {
            e = Lprev(Onext(e));
        }
    }
}

// Flips e when the corner beyond it lies inside the circle of the triangle on its left, then
// checks the far triangle's two sides, which now face the new site. a and b are taken before Swap,
// because it moves e.
void DelaunayMeshClass::Legalise(DelaunayEdgeClass* e) {
    DelaunayEdgeClass* a = Oprev(e);
    DelaunayEdgeClass* b = Dnext(e);
    // An edge of the outer rectangle has no triangle on its right to flip with.
    if (!HasRightFace(e)) return;
    if (!InCircle(*Dest(e), *Dest(Onext(e)), *Org(e), *Dest(a))) return;
    Swap(e);
    Legalise(a);
    Legalise(b);
}

void DelaunayMeshClass::WalkFaces(
    const std::function<void(DelaunayEdgeClass*, DelaunayEdgeClass*, DelaunayEdgeClass*)>& visit) {
    // Marks belong to directed edges, so the two sides of an edge count apart. They stay set after
    // a walk and have to be cleared before the next.
    for (size_t i = 1; i < quadEdges.size(); ++i)
        for (DelaunayEdgeClass& edge : quadEdges[i]->edges)
            edge.visited = 0;
    std::vector<DelaunayEdgeClass*> stack;
    const size_t step = size_t(std::max(1, expected_ / 10));
    stack.reserve(size_t(expected_ / 2 + 1));
    auto push = [&](DelaunayEdgeClass* e) {
        if (stack.size() == stack.capacity()) stack.reserve(stack.capacity() + step);
        stack.push_back(e);
    };
    push(startEdge);
    while (!stack.empty()) {
        DelaunayEdgeClass* e = stack.back();
        stack.pop_back();
        e->visited = 1;
        DelaunayEdgeClass* e2 = Lnext(e);
        // A mark here means that this face was already entered through another side.
        if (e2->visited) continue;
        e2->visited = 1;
        DelaunayEdgeClass* e3 = Lnext(e2);
        if (e3->visited) continue;
        e3->visited = 1;
        visit(e, e2, e3);
        // Sym(e) is not pushed: for an edge pushed here, it lies on the side the walk came from.
        push(Sym(e3));
        push(Sym(e2));
    }
}
