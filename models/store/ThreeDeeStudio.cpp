/*
 * Holds the parts of a 3D model that do not draw or import: naming tables, lamp masks, cloning,
 * the node hierarchy, and geometry edits. Groups own no vertices; each stores an index into the
 * mesh store, so groups may share a mesh. Scaling, rotating and moving all pass through
 * ForEachVertex, which changes the stored positions and then rebuilds normals and bounds. Placing
 * the origin relies on bounds from an earlier ComputeBounds. Groups, hierarchy nodes, meshes,
 * vertices and triangles are numbered from 1, with slot 0 as a placeholder, so loops start at 1.
 */
#include "models/store/ThreeDeeStudio.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "foundation/helpers/ZvVector.h"
#include "foundation/objectmodel/Errors.h"
#include "platform/Bitmap.h"
#include "platform/DebugLog.h"
#include "platform/ZvAssert.h"
#include "view/opengl/ContextLists.h"

ZV_DEFINE_CLASS(ThreeDeeStudioClass, DBObjectClass)

std::vector<LegacyPolygonType> LegacyPolygons;

namespace threedeestudio {

// Rows are looked up by the numeric value of ModelGroupType, so their order must follow that
// enumeration. Column 0 is the singular name and column 1 the plural.
constexpr const char* GroupNames[][2] = {
    {"All", "All Models"},
    {"General", "General Models"},
    {"Vehicle", "Vehicles"},
    {"Railroad", "Railroads"},
    {"Aircraft", "Aircraft"},
    {"Boat", "Boats"},
    {"Cab", "Cabs"},
    {"Trailer", "Trailers"},
    {"Traffic Lights", "Traffic Lights"},
    {"Building", "Buildings"},
    {"Structure", "Structures"},
    {"Plant", "Plants"},
    {"Animal", "Animals"},
    {"Replacement", "Replacement Models"},
};

template <size_t N> const char* NameAt(const char* const (&names)[N], size_t i) {
    return i < N ? names[i] : "";
}

} // namespace threedeestudio

const char* ModelGroupName(ModelGroupType g) {
    const auto i = static_cast<size_t>(g);
    // A negative enumeration value becomes a huge size_t in the cast, so this one comparison
    // rejects values off either end.
    return i < std::size(threedeestudio::GroupNames) ? threedeestudio::GroupNames[i][0] : "";
}

const char* ModelGroupPluralName(ModelGroupType g) {
    const auto i = static_cast<size_t>(g);
    return i < std::size(threedeestudio::GroupNames) ? threedeestudio::GroupNames[i][1] : "";
}

const char* MovementActionName(uint8_t action) {
    static const char* const names[] = {"Rotate", "Translate"};
    return threedeestudio::NameAt(names, action);
}

const char* MovementAxisName(uint8_t axis) {
    static const char* const names[] = {"Custom", "X", "Y", "Z"};
    return threedeestudio::NameAt(names, axis);
}

const char* ActionStartName(uint8_t start) {
    static const char* const names[] = {"Now", "After"};
    return threedeestudio::NameAt(names, start);
}

const char* AmountTypeName(uint8_t amountType, bool rotation) {
    static const char* const moves[] = {"Delta", "Absolute", "Forward", "Backward"};
    static const char* const turns[] = {"Delta", "Absolute", "Clockwise", "Anticlockwise"};
    return rotation ? threedeestudio::NameAt(turns, amountType) : threedeestudio::NameAt(moves, amountType);
}

const char* SpecialActionName(int32_t movementID) {
    static const char* const names[] = {"* STOP ACTION *", "* DEACTIVATE *", "* STOP SOUND *",
                                        "* START SOUND *", "* WAIT *"};
    // Adding 5 maps the IDs -5..-1 to indices 0..4: -5 gives "* STOP ACTION *" and -1 gives "*
    // WAIT *".
    return movementID >= -5 && movementID <= -1 ? names[movementID + 5] : "";
}

// Codes 1 to 27 number a 3x3x3 grid of points on the bounding box, with x changing slowest and z
// fastest. Code 1 gives c = 0 and positions 0,0,0, "Left Bottom Back"; code 14 gives c = 13 and
// 1,1,1, "Centre". Codes 0 and 28 lie outside the grid.
std::string PivotName(int32_t code, uint8_t axis) {
    if (axis > 3 || code < 0 || code > 28) return {};
    if (code == 28) return axis == 0 ? std::string() : "Picker...";
    if (code == 0) return axis == 0 ? "Custom" : std::string();
    const int32_t c = code - 1;
    const int pos[3] = {c / 9, (c / 3) % 3, c % 3};
    // For an x, y or z axis a pivot counts only if it is in the middle along that axis. With axis
    // 1, code 10 (positions 1,0,0) is named "Bottom Back", while code 1 (0,0,0) has no name.
    if (axis != 0 && pos[axis - 1] != 1) return {};
    static const char* const words[3][2] = {{"Left", "Right"}, {"Bottom", "Top"}, {"Back", "Front"}};
    std::string name;
    for (int a = 0; a < 3; ++a) {
        if (pos[a] == 1) continue;
        if (!name.empty()) name += ' ';
        // A position here is 0 or 2, since the middle was skipped, so halving it picks the first
        // or second word.
        name += words[a][pos[a] / 2];
    }
    return name.empty() ? "Centre" : name;
}

// Each head owns three bits: 1 red, 2 yellow, 4 green. The four heads together fill bits 0 to 11,
// below those used by SetCarLightBits. Yellow on head 1 has shift 9, so 0xE00 is cleared and 0x400
// set, leaving the other heads as they were.
void SetSignalLampBits(uint16_t& mask, int32_t head, SignalCommandType state) {
    static const int shift[4] = {0, 9, 3, 6}; // heads 0 main, 1 left, 2 straight, 3 right
    if (head < 0 || head > 3) return;
    uint16_t bits;
    switch (state) {
    case SignalCommandType::_scRedOn:
        bits = 1;
        break;
    case SignalCommandType::_scYellowOn:
        bits = 2;
        break;
    case SignalCommandType::_scGreenOn:
        bits = 4;
        break;
    case SignalCommandType::_scRedAndYellowOn:
        bits = 3;
        break;
    case SignalCommandType::_scOff:
        bits = 0;
        break;
    default:
        // An unlisted state leaves the mask untouched, whereas _scOff clears the head's three
        // bits.
        return;
    }
    const int s = shift[head];
    mask = static_cast<uint16_t>((mask & ~(7u << s)) | (bits << s));
}

// Bits 12 and 13 form a pair: commands 0 and 1 set one and clear the other, 2 sets both and 3
// clears both. Commands 4 and 5 set and clear bit 14 on its own. Other commands change nothing.
void SetCarLightBits(uint16_t& mask, int32_t command) {
    switch (command) {
    case 0:
        mask = static_cast<uint16_t>((mask & ~0x3000u) | 0x1000u);
        break;
    case 1:
        mask = static_cast<uint16_t>((mask & ~0x3000u) | 0x2000u);
        break;
    case 2:
        mask |= 0x3000u;
        break;
    case 3:
        mask &= static_cast<uint16_t>(~0x3000u);
        break;
    case 4:
        mask |= 0x4000u;
        break;
    case 5:
        mask &= static_cast<uint16_t>(~0x4000u);
        break;
    default:
        break;
    }
}

ThreeDeeStudioClass::ThreeDeeStudioClass(TObject* owner) : DBObjectClass(owner) {}

ThreeDeeStudioClass::~ThreeDeeStudioClass() {
    // A name is negative while it waits to be compiled again.
    for (const GroupHierarchyType& node : Hierarchy)
        DeleteMainViewLists(uint32_t(std::abs(node.DisplayList)), 1, ListContext);
    DeleteMainViewLists(uint32_t(std::abs(DisplayList)), 1, ListContext);
}

std::unique_ptr<DBObjectClass> ThreeDeeStudioClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                          ClassRef classRef) {
    auto copy = DBObjectClass::Clone(newOwner, referencesAsIndices, classRef);
    auto* model = ZvAs<ThreeDeeStudioClass>(copy.get());
    if (!model) return copy;
    // The bitmap has a single owner, so the clone gets its own copy of the image.
    if (Bitmap) model->Bitmap = std::make_unique<TBitmap>(*Bitmap);
    model->Name = Name;
    model->ModelGroup = ModelGroup;
    model->ID = ID;
    model->PolygonCount = PolygonCount;
    model->Simple = Simple;
    model->StayOnGround = StayOnGround;
    // The list name is shared but ListContext is not copied along with it, because the lists stay
    // with the model that made them.
    model->DisplayList = DisplayList;
    model->DrawBothSides = DrawBothSides;
    model->Minimum = Minimum;
    model->Maximum = Maximum;
    model->MaxMovementID = MaxMovementID;
    model->MaxCommandID = MaxCommandID;
    // Actions point at movements inside their owner's hierarchy, so these three are copied
    // together and linked to the clone's own nodes.
    CopyInstanceState(model->Hierarchy, model->Commands, model->KeyCommands);
    // This copies mesh indices, not meshes: the clone's groups refer to the same stored vertices,
    // and a geometry edit on either model reaches both.
    model->Groups = Groups;
    return copy;
}

void ThreeDeeStudioClass::AssignNewID() {
    // The counter holds the last number given out. A clone keeps its source's ID until this is
    // called on it.
    ID = ++ModelIDCounter;
}

int32_t ThreeDeeStudioClass::GetGroupPolygonCount(int32_t group) const {
    if (group < 0 || static_cast<size_t>(group) >= Groups.size()) throw ERangeError();
    return MeshPolygonCount(Groups[static_cast<size_t>(group)].PolygonIndexOf);
}

// Without a parent name the whole hierarchy is discarded and the new node becomes the root at
// index 1. With one, the node is appended under the first node of that name, so with duplicate
// names the later ones are not reached.
void ThreeDeeStudioClass::AddHierarchyNode(const std::string* parentName, const std::string& name) {
    int32_t parent = 0;
    if (!parentName) {
        Hierarchy.assign(1, {});
    } else {
        for (size_t i = 1; i < Hierarchy.size(); ++i)
            if (Hierarchy[i].Name == *parentName) {
                parent = static_cast<int32_t>(i);
                break;
            }
        ZV_ASSERT(parent != 0, "AddHierarchyNode: no parent of that name");
    }
    if (Hierarchy.empty()) Hierarchy.resize(1);
    GroupHierarchyType node;
    node.Name = name;
    node.Parent = parent;
    node.Children.resize(1);
    node.Movements.resize(1);
    Hierarchy.push_back(std::move(node));
    // The root is not entered in the placeholder's child list. A first child of the root lands at
    // index 2, so the root's Children become 0, 2.
    if (parent != 0)
        Hierarchy[static_cast<size_t>(parent)].Children.push_back(static_cast<int32_t>(Hierarchy.size() - 1));
}

// Works in two passes, because a vertex normal is the normalised sum of the normals of its
// adjoining triangles, which must all be current first.
void ThreeDeeStudioClass::ComputeNormals() {
    for (size_t g = 1; g < Groups.size(); ++g) {
        const int32_t m = Groups[g].PolygonIndexOf;
        if (m < 1 || static_cast<size_t>(m) >= PolygonStore.size()) continue;
        auto& tris = PolygonStore[static_cast<size_t>(m)];
        const int32_t nv = MeshVertexCount(m);
        for (size_t p = 1; p < tris.size(); ++p) {
            auto& t = tris[p];
            for (int k = 0; k < 3; ++k)
                ZV_ASSERT(t.VertexIndex[k] > 0 && t.VertexIndex[k] <= nv, "ComputeNormals: corner index");
            const auto& verts = VertexStore[static_cast<size_t>(m)];
            t.Normal = TriangleNormal(verts[static_cast<size_t>(t.VertexIndex[0])].Position,
                                      verts[static_cast<size_t>(t.VertexIndex[1])].Position,
                                      verts[static_cast<size_t>(t.VertexIndex[2])].Position);
        }
    }
    for (size_t g = 1; g < Groups.size(); ++g) {
        const int32_t m = Groups[g].PolygonIndexOf;
        if (m < 1 || static_cast<size_t>(m) >= VertexStore.size()) continue;
        const auto& tris = MeshPolygons(m);
        const auto np = static_cast<int32_t>(tris.size()) - 1;
        for (size_t v = 1; v < VertexStore[static_cast<size_t>(m)].size(); ++v) {
            auto& vert = VertexStore[static_cast<size_t>(m)][v];
            ZvPointType sum{0, 0, 0, 1};
            bool crease = false;
            if (vert.FaceIndex.size() > 1) {
                // The first adjoining face is the reference that the others are measured against.
                // With SmoothAngle 30, a face at 90 degrees to it marks the vertex as a crease.
                const int32_t b = vert.FaceIndex[1];
                ZV_ASSERT(b > 0 && b <= np, "ComputeNormals: face index");
                for (size_t f = 1; f < vert.FaceIndex.size(); ++f) {
                    const int32_t fi = vert.FaceIndex[f];
                    ZV_ASSERT(fi > 0 && fi <= np, "ComputeNormals: face index");
                    const auto& nb = tris[static_cast<size_t>(b)].Normal;
                    const auto& nf = tris[static_cast<size_t>(fi)].Normal;
                    double d = VectorDot(nb, nf);
                    ZV_ASSERT(d >= -1.1 && d <= 1.1, "ComputeNormals: dot product");
                    // Rounding can push the dot product of two unit normals slightly past 1, where
                    // acos returns NaN; the assertion above tolerates that much.
                    d = std::clamp(d, -1.0, 1.0);
                    const double angle = std::acos(d) * 180.0 / M_PI;
                    if (Groups[g].SmoothAngle < angle) crease = true;
                    sum = VectorAdd(sum, nf);
                }
            }
            // Smooth is stored per vertex in the shared mesh, so when groups share a mesh, the
            // SmoothAngle of the last one decides.
            vert.Smooth = !crease;
            vert.Normal = VectorNormalise(sum);
        }
    }
}

void ThreeDeeStudioClass::ComputeBounds() {
    HasGeometry = false;
    // The limits start inverted so that the first vertex replaces them. They stay inverted if no
    // visible group supplies a vertex.
    Minimum = {2147483648.0f, 2147483648.0f, 2147483648.0f, Minimum.w};
    Maximum = {-2147483648.0f, -2147483648.0f, -2147483648.0f, Maximum.w};
    for (size_t g = 1; g < Groups.size(); ++g) {
        auto& group = Groups[g];
        std::fill(std::begin(group.Minimum), std::end(group.Minimum), 2147483647.0);
        std::fill(std::begin(group.Maximum), std::end(group.Maximum), -2147483648.0);
        // Invisible groups do not widen the model's box, and their own limits keep the inverted
        // starting values.
        if (group.Invisible) continue;
        HasGeometry = true;
        const auto& verts = MeshVertices(group.PolygonIndexOf);
        for (size_t v = 1; v < verts.size(); ++v) {
            const auto& p = verts[v].Position;
            const float c[3] = {p.x, p.y, p.z};
            float* mn[3] = {&Minimum.x, &Minimum.y, &Minimum.z};
            float* mx[3] = {&Maximum.x, &Maximum.y, &Maximum.z};
            for (int a = 0; a < 3; ++a) {
                *mn[a] = std::min(*mn[a], c[a]);
                *mx[a] = std::max(*mx[a], c[a]);
                group.Minimum[a] = std::min(group.Minimum[a], double(c[a]));
                group.Maximum[a] = std::max(group.Maximum[a], double(c[a]));
            }
        }
    }
}

bool ThreeDeeStudioClass::HasVisibleGroup() const {
    for (size_t g = 1; g < Groups.size(); ++g)
        if (!Groups[g].Invisible) return true;
    return false;
}

// Every vertex of the model's meshes, each mesh once however many groups share it.
template <class F> void ThreeDeeStudioClass::ForEachVertex(F f) {
    // The set removes repeats; otherwise a mesh shared by two groups would be moved or scaled
    // twice. Invisible groups are included, so they stay aligned with the rest.
    std::set<int32_t> meshes;
    for (size_t g = 1; g < Groups.size(); ++g)
        meshes.insert(Groups[g].PolygonIndexOf);
    for (int32_t m : meshes) {
        if (m < 1 || static_cast<size_t>(m) >= VertexStore.size()) continue;
        auto& verts = VertexStore[static_cast<size_t>(m)];
        for (size_t v = 1; v < verts.size(); ++v)
            f(verts[v].Position);
    }
    ComputeNormals();
    ComputeBounds();
}

void ThreeDeeStudioClass::PlaceOriginAtBase() {
    // Without geometry the bounds are still inverted or unset, and their midpoint would be
    // meaningless.
    if (ModelGroup == ModelGroupType::_ReplaceModel || !HasGeometry) return;
    // Takes the middle in x and z but the lowest y. Bounds (0,2,0) to (4,6,2) give (2,2,1), and
    // after the move they run from (-2,0,-1) to (2,4,1).
    const ZvPointType o{(Minimum.x + Maximum.x) / 2, Minimum.y, (Minimum.z + Maximum.z) / 2, 0};
    MoveGeometry(o);
}

void ThreeDeeStudioClass::PlaceOriginAtCentre() {
    if (!HasGeometry) return;
    MoveGeometry({(Minimum.x + Maximum.x) / 2, (Minimum.y + Maximum.y) / 2, (Minimum.z + Maximum.z) / 2, 0});
}

// Scales about the model's origin, not its centre: an extent from 1 to 3 scaled by 2 becomes 2 to
// 6.
void ThreeDeeStudioClass::ScaleGeometry(double factor) {
    ForEachVertex([factor](ZvPointType& p) {
        p.x = static_cast<float>(p.x * factor);
        p.y = static_cast<float>(p.y * factor);
        p.z = static_cast<float>(p.z * factor);
    });
}

void ThreeDeeStudioClass::RotateInPlane(float ZvPointType::*u, float ZvPointType::*v, double a) {
    if (ModelGroup == ModelGroupType::_ReplaceModel) return;
    const double c = std::cos(a), s = std::sin(a);
    ForEachVertex([c, s, u, v](ZvPointType& p) {
        // Both old coordinates are read before either is written, since each result needs both.
        const double pu = p.*u, pv = p.*v;
        p.*u = static_cast<float>(c * pu - s * pv);
        p.*v = static_cast<float>(s * pu + c * pv);
    });
}

void ThreeDeeStudioClass::RotateAboutX(double a) {
    RotateInPlane(&ZvPointType::y, &ZvPointType::z, a);
}
void ThreeDeeStudioClass::RotateAboutY(double a) {
    // With x as u and z as v, a positive quarter turn carries +x to +z.
    RotateInPlane(&ZvPointType::x, &ZvPointType::z, a);
}
void ThreeDeeStudioClass::RotateAboutZ(double a) {
    RotateInPlane(&ZvPointType::x, &ZvPointType::y, a);
}

void ThreeDeeStudioClass::MoveGeometry(const ZvPointType& point) {
    // The point is captured by value, so a caller may pass a reference to one of the stored
    // positions without it changing during the loop.
    ForEachVertex([point](ZvPointType& p) {
        p.x -= point.x;
        p.y -= point.y;
        p.z -= point.z;
    });
}

void* ThreeDeeStudioClass::GetInterface(const TGUID& iid) {
    // The cast matters because IZvModel is a second base with its own address inside the object,
    // and the void pointer returned keeps no type to adjust it later.
    if (iid == IZvModel::IID) return static_cast<IZvModel*>(this);
    return DBObjectClass::GetInterface(iid);
}

// Bounds check shared by the group accessors below. Valid numbers run from 1 to GetGroupCount();
// others throw ERangeError. The reference lasts until Groups is resized.
MeshGroupType& ThreeDeeStudioClass::GroupAt(int32_t group) {
    if (group < 1 || static_cast<size_t>(group) >= Groups.size()) throw ERangeError();
    return Groups[static_cast<size_t>(group)];
}

void ThreeDeeStudioClass::GetGroupName(int32_t group, std::string& name) {
    name = GroupAt(group).Name;
}
SignalModels ThreeDeeStudioClass::GetGroupSignalType(int32_t group) {
    return GroupAt(group).SignalType;
}
void ThreeDeeStudioClass::SetGroupSignalType(int32_t group, SignalModels value) {
    GroupAt(group).SignalType = value;
}
CarLightModels ThreeDeeStudioClass::GetGroupCarLightType(int32_t group) {
    return GroupAt(group).CarLightType;
}
void ThreeDeeStudioClass::SetGroupCarLightType(int32_t group, CarLightModels value) {
    GroupAt(group).CarLightType = value;
}
