/*
 * Holds the state of an intersection and the ways it is copied, loaded, seeded and marked as
 * changed; the making and drawing steps are only called from here. Loading goes field by field
 * through ImportField until the "end" field runs FinishLoad. Two kinds of change are kept apart:
 * InvalidateDisplayList only makes the drawn surface stale, while MarkForRemake also asks for the
 * shape to be made anew. The contour lists and the make log exist from construction on, so the
 * methods use them without null checks. The corner box is the source of Centre and Radius, which
 * UpdateBounds must refresh after the corners move.
 */
#include "intersections/IntersectionBase.h"

#include <cmath>
#include <exception>

#include "foundation/helpers/ZvHelpers.h"
#include "foundation/helpers/ZvVector.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "foundation/objectmodel/ImportedObject.h"
#include "intersections/IntersectionMakeLog.h"
#include "models/instances/ModelInstance.h"
#include "platform/ZvAssert.h"
// Marking an intersection for a new make marks its project changed.
#include "project/ProjectClass.h"
#include "view/opengl/ContextLists.h"
#include "view/opengl/Texture.h"
#include "view/opengl/ZvOpenGL.h"

ZV_DEFINE_ABSTRACT_CLASS(IntersectionBaseClass, DBObjectClass)

namespace intersection_base {

// Contour lists read from a file hold at most this many contours.
constexpr int32_t kMaxContours = 1 << 12;

// Clones through the object's own Clone and narrows the result back to T. The static_cast is
// unchecked, so it relies on Clone returning the same class as its source. A null object gives
// null, which lets optional textures and models be copied without a test at the call.
template <class T> std::unique_ptr<T> CloneAs(T* object, TObject* owner, bool referencesAsIndices) {
    if (!object) return nullptr;
    auto copy = object->Clone(owner, referencesAsIndices, nullptr);
    return std::unique_ptr<T>(static_cast<T*>(copy.release()));
}

// A contour list keeps its element class in the copy.
std::unique_ptr<IntersectionContoursClass> CloneContours(IntersectionContoursClass& from, TObject* owner,
                                                         bool referencesAsIndices) {
    // The source is a reference, so CloneAs cannot return null for want of an object and the copy
    // is used straight away.
    auto copy = CloneAs(&from, owner, referencesAsIndices);
    copy->SetElementClassRef(from.ElementClassRef());
    return copy;
}

// Import indices are 1-based and pick x, y, z or the fourth component: index 3 writes
// (&point.x)[2], which is z. This needs the four components to lie next to each other as floats in
// ZvPointType. A missing index or one outside 1 to 4 throws before anything is written.
void SetComponent(ZvPointType& point, const ImportIndexList& indices, double value) {
    if (indices.empty() || indices[0] < 1 || indices[0] > 4) throw ERangeError();
    (&point.x)[indices[0] - 1] = float(value);
}

} // namespace intersection_base

using namespace intersection_base;

// Each list is tied to the contour class of its kind here, and CloneContours and the ".size"
// import keep that tie whenever a list is replaced.
IntersectionBaseClass::IntersectionBaseClass(TObject* owner)
    : DBObjectClass(owner), CarriagewayContours(std::make_unique<IntersectionContoursClass>(
                                this, &IntersectionCarriagewayContourClass::Class)),
      GroundContours(
          std::make_unique<IntersectionContoursClass>(this, &IntersectionGroundContourClass::Class)),
      SidewalkContours(
          std::make_unique<IntersectionContoursClass>(this, &IntersectionSidewalkContourClass::Class)),
      MedianContours(
          std::make_unique<IntersectionContoursClass>(this, &IntersectionMedianContourClass::Class)),
      MakeLog(std::make_unique<IntersectionMakeLogClass>()) {}

IntersectionBaseClass::~IntersectionBaseClass() {
    FreeDisplayList();
}

// The list number is the absolute value of DisplayList, so a negative value still frees the right
// list. ListContext goes along because the number means something only in the context that made
// it. Zeroing the number keeps a later call from deleting the same list again.
void IntersectionBaseClass::FreeDisplayList() {
    DeleteMainViewLists(uint32_t(std::abs(DisplayList)), 1, ListContext);
    DisplayList = 0;
}

// Radius is half the box's diagonal, so the sphere around Centre encloses the whole box. Corners
// (0, 0, 0) and (6, 0, 8) give the centre (3, 0, 4) and the radius 5.
void IntersectionBaseClass::UpdateBounds() {
    Centre = ZvPointType{(MinCorner.x + MaxCorner.x) / 2, (MinCorner.y + MaxCorner.y) / 2,
                         (MinCorner.z + MaxCorner.z) / 2, 1};
    Radius = VectorDistance(MinCorner, Centre);
}

std::unique_ptr<DBObjectClass> IntersectionBaseClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                            ClassRef classRef) {
    auto copy = DBObjectClass::Clone(newOwner, referencesAsIndices, classRef);
    auto* c = ZvAs<IntersectionBaseClass>(copy.get());
    // A class reference may lead the base Clone to an object that is no intersection; it is then
    // returned with only what the base copied.
    if (!c) return copy;
    c->NeedsMake = NeedsMake;
    c->RebuildRequested = RebuildRequested;
    // The display list number is not copied, so the clone has to draw its surface for itself.
    c->DisplayListStale = true;
    c->Loaded = Loaded;
    c->PickName = PickName;
    c->intersectionExtent = intersectionExtent;
    // The log is owned through a unique_ptr, so the clone gets its own log filled with the same
    // content rather than a shared one.
    c->MakeLog = std::make_unique<IntersectionMakeLogClass>();
    c->MakeLog->Assign(*MakeLog);
    c->MinCorner = MinCorner;
    c->MaxCorner = MaxCorner;
    // Must follow both corners, since the centre and radius are worked out from them.
    c->UpdateBounds();
    // The triangles hold plain pointers, so the clone refers to the same vertices as its source.
    // The box and its count are copied with them because they describe exactly these triangles.
    c->GroundTriangles = GroundTriangles;
    c->GroundLow = GroundLow;
    c->GroundHigh = GroundHigh;
    c->GroundBoxCount = GroundBoxCount;
    c->ReplacementModel = CloneAs(ReplacementModel.get(), c, referencesAsIndices);
    c->RoadwayTexture = CloneAs(RoadwayTexture.get(), c, referencesAsIndices);
    c->SidewalkTexture = CloneAs(SidewalkTexture.get(), c, referencesAsIndices);
    c->BankingTexture = CloneAs(BankingTexture.get(), c, referencesAsIndices);
    c->RoadwayTextureSize = RoadwayTextureSize;
    // Both rotation fields of the clone start from Rotation, as they do after an import or
    // TakeLookOf.
    c->TextureRotateInfo.Rotation = c->TextureRotateInfo.RotationCopy = TextureRotateInfo.Rotation;
    c->TextureRotateInfo.AutoCalculateRotation = TextureRotateInfo.AutoCalculateRotation;
    c->SidewalkTextureScale = SidewalkTextureScale;
    c->SidewalkTextureRotate = SidewalkTextureRotate;
    c->BankingTextureScale = BankingTextureScale;
    c->BankingTextureRotate = BankingTextureRotate;
    c->CarriagewayContours = CloneContours(*CarriagewayContours, c, referencesAsIndices);
    c->MedianContours = CloneContours(*MedianContours, c, referencesAsIndices);
    c->SidewalkContours = CloneContours(*SidewalkContours, c, referencesAsIndices);
    c->GroundContours = CloneContours(*GroundContours, c, referencesAsIndices);
    return copy;
}

// Returns true once a field is taken; names not known here go on to the base class. Values out of
// range or of the wrong class end in an exception.
bool IntersectionBaseClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                        ImportVariantClass& value) {
    if (name == "intersectionExtent") {
        // Metres along each road; none would make an empty intersection.
        intersectionExtent = ImportBoundedInteger(value, 1, MaxIntersectionExtent);
        return true;
    }
    if (name == "ignore") {
        // Goes straight to the log rather than through SetIgnored, so reading a file does not mark
        // the intersection for a remake.
        MakeLog->SetIgnored(value.AsBoolean());
        return true;
    }
    if (name == "centerPosition") {
        SetComponent(Centre, indices, ImportDistance(value));
        return true;
    }
    if (name == "min" || name == "max") {
        SetComponent(name == "min" ? MinCorner : MaxCorner, indices, ImportDistance(value));
        return true;
    }
    if (name == "radius") {
        Radius = ImportDistance(value);
        return true;
    }
    // The table points at the owning pointers, not at the lists, so that a ".size" field can swap
    // in a whole new list.
    struct ContourKey {
        const char* key;
        std::unique_ptr<IntersectionContoursClass>* list;
        ClassRef cls;
    };
    const ContourKey contourKeys[] = {
        {"center", &MedianContours, &IntersectionMedianContourClass::Class},
        {"road", &CarriagewayContours, &IntersectionCarriagewayContourClass::Class},
        {"side", &SidewalkContours, &IntersectionSidewalkContourClass::Class},
        {"ground", &GroundContours, &IntersectionGroundContourClass::Class},
    };
    for (const ContourKey& k : contourKeys) {
        if (name == std::string(k.key) + ".size") {
            const int32_t n = value.AsInteger();
            // Checked before the memory is charged and the list is made, so a negative or huge
            // count from a file never reaches SetCount.
            if (n < 0 || n > kMaxContours) throw ERangeError();
            // The list makes its contours at once.
            ImportClass::ChargeMemory((int64_t(n) + 1) *
                                      int64_t(sizeof(void*) + 2 * sizeof(IntersectionContourClass)));
            // The new list replaces the old one with all its contours, so the size has to be read
            // before the contours themselves.
            auto list = std::make_unique<IntersectionContoursClass>(this, k.cls);
            list->SetCount(n);
            *k.list = std::move(list);
            return true;
        }
        if (name == k.key) {
            if (indices.empty() || indices[0] < 1 || indices[0] > kMaxContours) throw ERangeError();
            std::unique_ptr<DBObjectClass> object = value.AsObject();
            if (!ZvAs<PiecewiseBezierCurveClass>(object.get())) throw EInvalidCast();
            // The copy is made as the contour class of this list, whatever curve class the file's
            // object had.
            auto copy = object->CloneWithGroup(k.list->get(), k.cls);
            IntersectionContoursClass& list = **k.list;
            const int32_t i = indices[0];
            // Takes hold of the contour now at this place, so that it is freed on return, after
            // SetItem has put the new one there.
            std::unique_ptr<DBObjectClass> previous(i <= list.GetCount() ? list.GetItem(i) : nullptr);
            auto* contour = ZvAs<IntersectionContourClass>(copy.get());
            if (!contour) throw EInvalidCast();
            copy.release();
            list.SetItem(i, contour);
            return true;
        }
    }
    if (name == "roadwayTexture" || name == "texture") {
        RoadwayTexture = TakeImportedObject<TextureClass>(value);
        return true;
    }
    // Accepted so that the name does not reach the base class, but the value is not used.
    if (name == "textureName") return true;
    if (name == "roadwayTextureSize" || name == "textureSize") {
        RoadwayTextureSize = value.AsInteger();
        return true;
    }
    if (name == "roadwayTextureRotate") {
        // ImportDistance serves here as a reader of a plain number; the result is a rotation.
        TextureRotateInfo.Rotation = TextureRotateInfo.RotationCopy = float(ImportDistance(value));
        return true;
    }
    if (name == "roadwayTextureAutoCalculateRotation") {
        TextureRotateInfo.AutoCalculateRotation = value.AsBoolean();
        return true;
    }
    if (name == "sidewalkTexture" || name == "pavementTexture") {
        SidewalkTexture = TakeImportedObject<TextureClass>(value);
        return true;
    }
    if (name == "sidewalkTextureScale" || name == "pavementTextureScale") {
        SidewalkTextureScale = value.AsInteger();
        return true;
    }
    if (name == "sidewalkTextureRotate" || name == "pavementTextureRotate") {
        SidewalkTextureRotate = value.AsInteger();
        return true;
    }
    if (name == "bankingTexture") {
        BankingTexture = TakeImportedObject<TextureClass>(value);
        return true;
    }
    if (name == "bankingTextureScale") {
        BankingTextureScale = value.AsInteger();
        return true;
    }
    if (name == "bankingTextureRotate") {
        BankingTextureRotate = value.AsInteger();
        return true;
    }
    if (name == "_3DSReplace") {
        ReplacementModel = TakeImportedObject<ModelInstanceClass>(value);
        return true;
    }
    // There is no return here: the base class also gets to see the end of the object.
    if (name == "end") FinishLoad();
    return DBObjectClass::ImportField(name, indices, value);
}

// Without a template the defaults stay. The box starts as a single point at the crossing, at the
// mean elevation of the roads: 10 and 12 give 11, and no entries give 0. Plan y becomes world z,
// and the radius is 0 until the corners are set apart.
void IntersectionBaseClass::InitFromCrossing(IntersectionBaseClass* templ, const TPoint2D& centre,
                                             const std::vector<IntersectionCrossingEntryType>& entries) {
    if (templ) {
        intersectionExtent = templ->intersectionExtent;
        MakeLog->SetIgnored(templ->IsIgnored());
        TakeLookOf(*templ);
    }
    double h = 0;
    for (const IntersectionCrossingEntryType& e : entries)
        h += e.Elevation;
    if (!entries.empty()) h /= double(entries.size());
    MinCorner = MaxCorner = ZvPointType{float(centre.x), float(h), float(centre.y), 1};
    UpdateBounds();
}

// The textures are cloned with this intersection as owner, so the template may be destroyed
// afterwards. Only the display list becomes stale, as the shape does not depend on the look.
void IntersectionBaseClass::TakeLookOf(IntersectionBaseClass& templ) {
    if (&templ == this) return;
    RoadwayTexture = CloneAs(templ.RoadwayTexture.get(), this, false);
    SidewalkTexture = CloneAs(templ.SidewalkTexture.get(), this, false);
    BankingTexture = CloneAs(templ.BankingTexture.get(), this, false);
    RoadwayTextureSize = templ.RoadwayTextureSize;
    TextureRotateInfo.Rotation = TextureRotateInfo.RotationCopy = templ.TextureRotateInfo.Rotation;
    TextureRotateInfo.AutoCalculateRotation = templ.TextureRotateInfo.AutoCalculateRotation;
    SidewalkTextureScale = templ.SidewalkTextureScale;
    SidewalkTextureRotate = templ.SidewalkTextureRotate;
    BankingTextureScale = templ.BankingTextureScale;
    BankingTextureRotate = templ.BankingTextureRotate;
    InvalidateDisplayList();
}

void IntersectionBaseClass::SetReplacementModel(std::unique_ptr<ModelInstanceClass> instance) {
    // Argument and member then own the same model. Releasing the argument keeps it from freeing
    // the model that the member still holds.
    if (instance && instance.get() == ReplacementModel.get()) {
        instance.release();
        return;
    }
    // Clearing a model that is not there changes nothing, so the display list stays valid.
    if (!instance && !ReplacementModel) return;
    ReplacementModel = std::move(instance);
    InvalidateDisplayList();
}

void IntersectionBaseClass::FinishLoad() {
    Loaded = true;
    MakeLog->Reset();
}

void IntersectionBaseClass::MarkForRemake() {
    NeedsMake = true;
    // An intersection outside a project finds no owner and is still marked.
    if (auto* project = FindOwner<ProjectClass>()) project->Changed = true;
    DisplayListStale = true;
}

bool IntersectionBaseClass::MakeSucceeded() const {
    return !MakeLog->Failed;
}

bool IntersectionBaseClass::IsIgnored() const {
    return MakeLog->Ignored;
}

void IntersectionBaseClass::SetIgnored(bool value) {
    // Setting the same value again must not cause a remake or mark the project as changed.
    if (MakeLog->Ignored == value) return;
    MakeLog->SetIgnored(value);
    MarkForRemake();
    // Only an intersection that stops being ignored asks for a rebuild; one that becomes ignored
    // is just marked for a remake.
    if (!value) RebuildRequested = true;
}

void IntersectionBaseClass::Invalidate(bool displayOnly) {
    if (displayOnly) {
        InvalidateDisplayList();
        return;
    }
    MarkForRemake();
    Loaded = true;
}

bool IntersectionBaseClass::HasGroundHeights() const {
    // Contours count from 1, so an empty list has no Item(1) to ask. The first ground contour
    // alone answers for the whole list.
    if (GroundContours->GetCount() < 1) return false;
    IntersectionContourClass* first = GroundContours->Item(1);
    return first->HasDrawpoints() && first->HeightsSet();
}

// Copies start and end heights, with their set flags, between contours of the same kind and place.
// The other's carriageway count sets how far the places run.
void IntersectionBaseClass::AdoptContourHeights(IntersectionBaseClass& other) {
    for (int32_t i = 1; i <= other.CarriagewayContours->GetCount(); ++i) {
        const std::pair<IntersectionContoursClass*, IntersectionContoursClass*> lists[] = {
            {MedianContours.get(), other.MedianContours.get()},
            {SidewalkContours.get(), other.SidewalkContours.get()},
            {CarriagewayContours.get(), other.CarriagewayContours.get()},
            {GroundContours.get(), other.GroundContours.get()},
        };
        for (auto [mine, theirs] : lists) {
            // The lists may differ in length. With 3 medians here and 5 there, places 4 and 5 are
            // passed over for the medians while the other kinds go on.
            if (i > mine->GetCount() || i > theirs->GetCount()) continue;
            IntersectionContourClass& to = *mine->Item(i);
            const IntersectionContourClass& from = *theirs->Item(i);
            to.StartHeight = from.StartHeight;
            to.StartHeightSet = from.StartHeightSet;
            to.EndHeight = from.EndHeight;
            to.EndHeightSet = from.EndHeightSet;
            to.HasDrawpoints();
        }
    }
    MarkForRemake();
}

// The contours are cloned, so both intersections can change or be freed independently afterwards.
void IntersectionBaseClass::TakeOutlineOf(IntersectionBaseClass& other) {
    CarriagewayContours = CloneContours(*other.CarriagewayContours, this, false);
    MedianContours = CloneContours(*other.MedianContours, this, false);
    SidewalkContours = CloneContours(*other.SidewalkContours, this, false);
    GroundContours = CloneContours(*other.GroundContours, this, false);
    MinCorner = other.MinCorner;
    MaxCorner = other.MaxCorner;
    UpdateBounds();
    // This intersection's own setting decides, not the other's: a rotation set by hand survives
    // taking a new outline.
    if (TextureRotateInfo.AutoCalculateRotation) {
        TextureRotateInfo.RotateHandles = other.TextureRotateInfo.RotateHandles;
        TextureRotateInfo.Rotation = TextureRotateInfo.RotationCopy = other.TextureRotateInfo.Rotation;
    }
    InvalidateDisplayList();
}

// A trial run: the triangles are built into a local array and dropped, and a standard exception on
// the way counts as no.
bool IntersectionBaseClass::SurfaceBuilds() {
    try {
        TTrianglesArray triangles;
        GetSurfaceTriangles(triangles);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Compares in plan, with the point's y against the box's z and a margin of 2 on every side, edges
// included. A box from x 10 to 30 accepts x from 8 to 32, so even a box that is still a single
// point can be hit.
bool IntersectionBaseClass::ContainsCrossingPoint(const TPoint2D& point) const {
    return point.x >= MinCorner.x - 2.0 && point.x <= MaxCorner.x + 2.0 && point.y >= MinCorner.z - 2.0 &&
           point.y <= MaxCorner.z + 2.0;
}
