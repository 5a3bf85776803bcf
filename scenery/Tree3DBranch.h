#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/objectmodel/DBObject.h"
#include "foundation/objectmodel/ZvPoint.h"

class Tree3DClass;
class TZvOpenGL;

// A profile: 11 points, X along the length in percent (0 at the base), Y the value there in percent.
using TreeProfileType = std::array<TPoint2D, 11>;

// One ring of a generated branch; vertex 0 repeats the last vertex so strips close.
struct TreeRingType {
    double distance = 0;
    ZvPointType centre{0, 0, 0, 1};
    std::vector<ZvPointType> normals;
    std::vector<ZvPointType> vertices;
};
using TreeRingArrayType = std::vector<TreeRingType>;

// A leaf or a blossom.
struct TreeLeafType {
    int32_t ring = 0;
    // The point on the branch axis it hangs from.
    ZvPointType attach{0, 0, 0, 1};
    double distance = 0;
    ZvPointType position{0, 0, 0, 1};
    // One metre further out than the position when placed.
    ZvPointType outward{0, 0, 0, 1};
    double swayAngle = 0;
    bool swayUp = false;
    std::array<float, 4> colour{0, 0, 0, 1};
};
// Place 0 stays empty; entries from place 1.
using TreeLeafArrayType = std::vector<TreeLeafType>;

// What BranchClass::Draw draws.
enum TreeDrawKind : int32_t { tdkBark = 1, tdkLeaves = 2, tdkBlossoms = 3 };

// Rotations in the tree's own coordinates, angles in degrees through the view's 0.1-degree tables.
ZvPointType RotatePointAboutX(const ZvPointType& p, const ZvPointType& centre, double angle);
ZvPointType RotatePointAboutY(const ZvPointType& p, const ZvPointType& centre, double angle);
// r in radians, exact sine and cosine.
TPoint2D RotateByAngle2D(const TPoint2D& v, double r);
// The profile's value at x percent (kept within 1..99), linear between its points.
double ProfileValue(const TreeProfileType& profile, double x);
// How far a branch leaving the trunk at p percent of its length with the given tilt reaches before
// it meets the crown outline, in percent of the trunk length.
double BranchLengthInCrown(const Tree3DClass& type, const TreeProfileType& profile, double angle, double p);

// One generated branch: rings along its axis, and the leaves and blossoms it carries.
class BranchClass : public DBObjectClass {
    ZV_DECLARE_CLASS(BranchClass)
public:
    // The owner is the tree type whose parameters and random cursors the branch grows from.
    explicit BranchClass(TObject* owner);
    ~BranchClass() override;

    Tree3DClass* tree = nullptr;
    int32_t ringCount = 6;
    int32_t sideCount = 6;
    TreeRingArrayType rings;
    int32_t leafCount = 0;
    int32_t blossomCount = 0;
    TreeLeafArrayType leaves;
    TreeLeafArrayType blossoms;
    // Degrees of sine argument per second.
    double swayRate = 0;
    bool swayUp = false;
    double swayAngle = 0;
    double frondSwayLimit = 2;
    double leafSwayLimit = 15;
    double swayLimit = 5;
    double radius = 0;
    double length = 0;
    // Tilt from the vertical, degrees.
    double angle = 0;
    // Distance along the trunk where the branch starts.
    double position = 0;
    // The trunk ring below the branch start.
    int32_t attachRing = 0;

    void Export(ExportClass&) override {}

    virtual void ComputeNormals();
    // Draws the branches attached to rings from..to.
    virtual void DrawChildren(TZvOpenGL& view, int32_t kind, double dT, bool moveBranches, bool moveLeaves,
                              int32_t from, int32_t to);

    void BuildRings(const TreeProfileType& profile);
    void Bend();
    void PlaceLeaves();
    void PlaceBlossoms();
    void AttachToTrunk(const TreeRingArrayType& trunkRings, double azimuth);
    // The point at distance along the centre line of rings; false, leaving point as it was, beyond it.
    bool PointOnCentreLine(const TreeRingArrayType& onRings, double distance, ZvPointType& point);

    void Draw(TZvOpenGL& view, int32_t kind, double dT, bool moveBranches, bool moveLeaves);
    // Rows from..to of the bark (row r between rings r and r + 1) in one draw.
    void DrawBarkRows(int32_t from, int32_t to);
    void DrawLeaves(TZvOpenGL& view, bool moveLeaves, double dT, int32_t from, int32_t to);
    void DrawBlossoms(TZvOpenGL& view, int32_t from, int32_t to);

protected:
    // Rings of ringCount + 1 entries, every point at the origin.
    void ResetRings();
    void PlaceLeafCloud(TreeLeafArrayType& into, int32_t count, double lift);
};

// The trunk: a branch that carries one level of branches.
class TrunkClass : public BranchClass {
    ZV_DECLARE_CLASS(TrunkClass)
public:
    explicit TrunkClass(TObject* owner);
    ~TrunkClass() override;

    int32_t branchCount = 0;
    // Place 0 stays empty; branches from place 1.
    std::vector<std::unique_ptr<BranchClass>> branches;
    int32_t branchStart = 20;
    int32_t branchEnd = 95;
    int32_t branchDensity = 30;
    int32_t branchMinAngle = 30;
    int32_t branchMaxAngle = 70;

    // Grows the trunk and its branches at age; the tree type's cursors must be at its seed.
    void Generate(double age);
    void ComputeNormals() override;
    void DrawChildren(TZvOpenGL& view, int32_t kind, double dT, bool moveBranches, bool moveLeaves,
                      int32_t from, int32_t to) override;
    void DrawTree(TZvOpenGL& view, bool moveBranches, double dT, bool moveLeaves, bool showLeaves,
                  bool showBlossoms);
    BranchClass* Branch(int32_t i) const;

    // Generation refuses more than these, leaves and blossoms counted together over the whole tree:
    // the parameters come from scene files.
    static constexpr int32_t MaxBranches = 10000;
    static constexpr int32_t MaxLeaves = 200000;
};
