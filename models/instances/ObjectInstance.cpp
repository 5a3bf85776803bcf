/*
 * Holds what placed objects have in common: identity, attachment to a curve, model and texture
 * binding, animation commands, bounds, copying and loading. Import stores numbers and names first;
 * AfterLoad, BindModel and BindTexture then turn them into pointers. Commands change the state in
 * Animation under its recursive lock, and UpdateAnimation steps them and moves Centre and Radius
 * along, which MarkVisible uses to judge size on screen. IDs come from one counter shared by all
 * instances.
 */
#include "models/instances/ObjectInstance.h"

#include <GL/gl.h>

#include <cmath>
#include <cstdio>

#include "alignment/curves/CurveBasics.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/GLDrawing.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "platform/ZvAssert.h"
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"
#include "terrain/TerrainHeight.h"
#include "view/opengl/Texture.h"
#include "view/opengl/ZvOpenGL.h"

ZV_DEFINE_ABSTRACT_CLASS(ObjectInstanceClass, DBObjectClass)

InstanceLookAtHooks InstanceLookAt;
bool ShowInstanceBounds = false;

namespace objectinstance {

// Instances are created on the user-interface thread only; the counter needs no lock.
int32_t IDCounter = 0;
// A snapshot of the counter, changed only by saving and resetting, so that a caller can compare it
// with the present value.
int32_t SavedIDCounter = 0;

// These two names are handled by the instance itself and are compared before a command is started
// or stopped by name.
const char* const ResetCommandName = "* RESET *";
const char* const LookAtMeCommandName = "* LOOK AT ME *";

constexpr double DegToRad = 3.14159265358979323846 / 180.0;

// Turns p about the axis (unit vector) through centre by angle radians, right-handed.
void RotateAbout(double (&p)[3], const double (&centre)[3], const double (&axis)[3], double angle) {
    // The offset is copied before p is written, so the loop can overwrite p one coordinate at a
    // time. The sum splits the offset into parts along and across the axis: (1, 0, 0) turned 90
    // degrees about y through the origin gives (0, 0, -1).
    const double v[3] = {p[0] - centre[0], p[1] - centre[1], p[2] - centre[2]};
    const double c = std::cos(angle), s = std::sin(angle);
    const double dot = axis[0] * v[0] + axis[1] * v[1] + axis[2] * v[2];
    const double cross[3] = {axis[1] * v[2] - axis[2] * v[1], axis[2] * v[0] - axis[0] * v[2],
                             axis[0] * v[1] - axis[1] * v[0]};
    for (int i = 0; i < 3; ++i)
        p[i] = centre[i] + v[i] * c + cross[i] * s + axis[i] * dot * (1 - c);
}

} // namespace objectinstance

int32_t InstanceIDCounter() {
    return objectinstance::IDCounter;
}
// Clears the snapshot as well, since a saved value from before the reset would no longer fit the
// new numbering.
void ResetInstanceIDCounter() {
    objectinstance::IDCounter = 0;
    objectinstance::SavedIDCounter = 0;
}
void SaveInstanceIDCounter() {
    objectinstance::SavedIDCounter = objectinstance::IDCounter;
}
int32_t SavedInstanceIDCounter() {
    return objectinstance::SavedIDCounter;
}

std::string InstanceCurveName(const CurveBasicsClass* curve) {
    return curve ? curve->FriendlyName : std::string();
}

ObjectInstanceClass::ObjectInstanceClass(TObject* owner) : DBObjectClass(owner) {
    AssignNewID();
    // View set 0 shows a new instance in all sets, and a valid positive one in that set alone. A
    // negative or too large number leaves it displayed in none.
    if (CurrentViewSet == 0) {
        DisplayedIn.fill(true);
    } else {
        DisplayedIn.fill(false);
        if (CurrentViewSet > 0 && CurrentViewSet < static_cast<int32_t>(DisplayedIn.size()))
            DisplayedIn[static_cast<size_t>(CurrentViewSet)] = true;
    }
}

ObjectInstanceClass::~ObjectInstanceClass() = default;

void ObjectInstanceClass::AssignNewID() {
    // Counts up before use, so the first ID is 1 and 0 can stand for an instance that has none.
    ID = ++objectinstance::IDCounter;
}

void* ObjectInstanceClass::GetInterface(const TGUID& iid) {
    // Each cast moves the pointer to the part of the object that implements the interface; other
    // identifiers go to the base class.
    if (iid == IZvInstance::IID) return static_cast<IZvInstance*>(this);
    if (iid == ISupportWaypointCommands::IID) return static_cast<ISupportWaypointCommands*>(this);
    return DBObjectClass::GetInterface(iid);
}

RoadClass* ObjectInstanceClass::GetRoad() const {
    // AttachedCurve serves several kinds of attachment, so the kind is checked before the curve is
    // treated as a road.
    ZV_ASSERT(GetAttachmentKind() == akRoad, "ObjectInstance: GetRoad on an instance not attached to roads");
    return ZvAs<RoadClass>(AttachedCurve);
}

void ObjectInstanceClass::SetRoad(RoadClass* road) {
    ZV_ASSERT(GetAttachmentKind() == akRoad, "ObjectInstance: SetRoad on an instance not attached to roads");
    AttachedCurve = road;
}

void ObjectInstanceClass::SetSelectNumber(int32_t number) {
    auto* mainView = dynamic_cast<TZvOpenGL*>(TextureMainView);
    // The number stays as it was while the main view draws its reflection. Without a main view the
    // cast gives null and the number is set.
    if (mainView && mainView->ReflectionPass) return;
    SelectNumber = number;
}

void ObjectInstanceClass::CheckSelectNumber() const {
    // GL names are unsigned, so a negative number has to be stopped before it is converted.
    if (SelectNumber < 0) throw ERangeError();
}

std::string ObjectInstanceClass::TrimmedDescription() const {
    // Blank text counts as no description, which lets callers fall back to a generated one. Text
    // with a visible character is returned as stored, spaces included.
    const auto first = Description.find_first_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : Description;
}

void ObjectInstanceClass::DrawBoxEdges(double x0, double y0, double z0, double x1, double y1, double z1) {
    // Two loops give the top and bottom rectangles, and the lines below add the four uprights, 12
    // edges in all.
    for (double y : {y1, y0}) {
        glBegin(GL_LINE_LOOP);
        glVertex3d(x0, y, z0), glVertex3d(x1, y, z0), glVertex3d(x1, y, z1), glVertex3d(x0, y, z1);
        glEnd();
    }
    glBegin(GL_LINES);
    for (double x : {x0, x1})
        for (double z : {z0, z1})
            glVertex3d(x, y0, z), glVertex3d(x, y1, z);
    glEnd();
}

std::string ObjectInstanceClass::DescribeAtPlanPosition(const std::string& name) const {
    char buf[128];
    // Uses plan coordinates as the footprint does: with a plan depth of 1000, a z of 250 is shown
    // as 750.00.
    std::snprintf(buf, sizeof buf, " At (%0.2f, %0.2f)", static_cast<double>(Position.x),
                  TerrainPlanDepth - Position.z);
    return name + buf;
}

std::string ObjectInstanceClass::DescribeAlongCurve(const std::string& name) const {
    char buf[64];
    // A distance of 12.5 reads " 12.50m along " between the object's name and the curve's; without
    // a curve the text ends there.
    std::snprintf(buf, sizeof buf, " %0.2fm along ", Distance);
    return name + buf + InstanceCurveName(AttachedCurve);
}

bool ObjectInstanceClass::HasCommands() {
    std::lock_guard<std::recursive_mutex> guard(Animation.Lock);
    // Place 0 of the list is filler, so a size of 1 still means no commands. The lock is
    // recursive, which lets methods that already hold it call this.
    return Animation.Commands.size() > 1;
}

bool ObjectInstanceClass::IsCommandRunning() {
    return Animation.AnyRunning();
}

void ObjectInstanceClass::ResetCommands() {
    CommandRunning = false;
    Animation.Reset();
}

void ObjectInstanceClass::PrepareModelState() {
    if (Model) Animation.Bind(*Model);
}

bool ObjectInstanceClass::BindModel(const std::vector<ThreeDeeStudioClass*>& models) {
    // Of models sharing an ID or a name, the last one is meant, as older programs bound it.
    for (size_t i = models.size(); i-- > 1;) {
        ThreeDeeStudioClass* m = models[i];
        // A ModelNumber other than 0 decides alone, and the name is then not compared. Null
        // entries are passed over.
        if (!m || (ModelNumber != 0 ? m->ID != ModelNumber : m->Name != ModelName)) continue;
        Model = m;
        // Needs Model set first, as the bounds come from the model's box. If nothing matches,
        // Model keeps its earlier value and the caller gets false.
        UpdateBounds();
        PrepareModelState();
        return true;
    }
    return false;
}

void ObjectInstanceClass::BindTexture(const std::vector<TextureClass*>& textures) {
    // Indices start at 1, so 0 means no texture; an index beyond the list clears the pointer as
    // well.
    const bool inside = TextureIndex >= 1 && static_cast<size_t>(TextureIndex) < textures.size();
    Texture = inside ? textures[static_cast<size_t>(TextureIndex)] : nullptr;
}

void ObjectInstanceClass::StepCommands(double dT) {
    Animation.Step(this, Centre, dT);
}

// Does nothing here, so callers can send lamp commands to an instance that has no lamps.
void ObjectInstanceClass::SetSignalLight(SignalDirectionType, SignalCommandType) {}

void ObjectInstanceClass::PositionChanged(const ZvPointType&) {}

void ObjectInstanceClass::DrawPlan(TZvPaintBox*, bool, int32_t) {}

void ObjectInstanceClass::ExecuteCommand(const std::string& name, double argument) {
    // Handled before the command list is looked at, so it also works for instances without
    // commands.
    if (name == objectinstance::LookAtMeCommandName) {
        if (InstanceLookAt.LookAtMode && InstanceLookAt.SetTarget) InstanceLookAt.SetTarget(this);
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(Animation.Lock);
    // Returns before CommandRunning is touched; otherwise an instance with nothing to animate
    // would be drawn as animated.
    if (!HasCommands()) return;
    if (name == objectinstance::ResetCommandName) {
        ResetCommandStates(Animation.Commands, Animation.Hierarchy);
        CommandRunning = false;
    } else {
        CommandRunning = true;
        StartCommand(Animation.Commands, name, argument);
    }
}

void ObjectInstanceClass::StopCommand(const std::string& name) {
    if (name == objectinstance::LookAtMeCommandName) {
        // Null clears the target. Unlike starting, this does not ask for LookAtMode, so the target
        // can be dropped after the mode has ended.
        if (InstanceLookAt.SetTarget) InstanceLookAt.SetTarget(nullptr);
        return;
    }
    std::lock_guard<std::recursive_mutex> guard(Animation.Lock);
    // CommandRunning stays set, so the model goes on being treated as animated until a reset.
    if (HasCommands()) StopCommandByName(Animation.Commands, name);
}

void ObjectInstanceClass::ExecuteKeyCommand(char key) {
    // Only capital letters have a place in the table: 'A' is 0 and 'Z' is 25. Lower-case letters
    // are ignored.
    if (key < 'A' || key > 'Z') return;
    // Held through the whole loop and taken again inside the calls below, which works only because
    // the mutex is recursive.
    std::lock_guard<std::recursive_mutex> guard(Animation.Lock);
    const std::string name = Animation.KeyCommands[static_cast<size_t>(key - 'A')];
    if (name == objectinstance::ResetCommandName) {
        ExecuteCommand(objectinstance::ResetCommandName, 0);
        return;
    }
    // The key works as a switch for each command of its name: a running one is stopped, another is
    // started.
    for (size_t c = 1; c < Animation.Commands.size(); ++c) {
        if (Animation.Commands[c].Name != name) continue;
        if (Animation.Commands[c].Running) {
            StopCommand(name);
            // Stopping by name reaches only the first command of the name; the key stops each.
            Animation.Commands[c].Running = false;
        } else
            ExecuteCommand(name, 0);
    }
}

void ObjectInstanceClass::UpdateAnimation(double dT) {
    if (!Model) return;
    std::lock_guard<std::recursive_mutex> guard(Animation.Lock);
    // Commands are stepped first, so the centre worked out below belongs to the new pose.
    StepCommandAnimation(Animation.Commands, this, Centre, dT);
    // The root group is at index 1, so a hierarchy with fewer than two places has nothing to
    // follow.
    if (!CommandRunning || Animation.Hierarchy.size() < 2) return;
    const GroupHierarchyType& root = Animation.Hierarchy[1];
    double c[3];
    // The middle of the root's box on each axis: from -1 to 3 it is -1 + 4 / 2 = 1.
    for (int i = 0; i < 3; ++i)
        c[i] = root.Minimum[i] + (root.Maximum[i] - root.Minimum[i]) / 2;
    // Starts at the model's origin and follows it through the root's movements. Their order
    // matters, since a slide after a turn ends elsewhere than a turn after a slide.
    double p[3] = {0, 0, 0};
    for (size_t m = 1; m < root.Movements.size(); ++m) {
        const HierarchyMovementType& mv = root.Movements[m];
        const double axis[3] = {mv.UnitAxis.x, mv.UnitAxis.y, mv.UnitAxis.z};
        // Action 1 slides along the axis and action 0 turns about it; other actions leave the
        // point where it is.
        if (mv.Action == 1) {
            for (int i = 0; i < 3; ++i)
                p[i] += mv.CurrentAmount * axis[i];
        } else if (mv.Action == 0) {
            const double pivot[3] = {c[0] + mv.AboutPoint.x, c[1] + mv.AboutPoint.y, c[2] + mv.AboutPoint.z};
            // The amount is in degrees and counts against the right-handed sense of RotateAbout,
            // hence the minus. The pivot is given relative to the middle of the root's box.
            objectinstance::RotateAbout(p, pivot, axis, -mv.CurrentAmount * objectinstance::DegToRad);
        }
    }
    const double up[3] = {0, 1, 0};
    objectinstance::RotateAbout(p, c, up, Angle * objectinstance::DegToRad);
    p[0] += Position.x;
    p[1] += Position.y + Dy;
    p[2] += Position.z;
    // Looks up the ground under the moved point, so x and z must already be in scene coordinates.
    if (Model->StayOnGround) p[1] = TerrainHeightAt(p[0], p[2]);
    Centre = {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]), 1};
    // Remembers the radius once, before it is enlarged. Without that the factor would apply again
    // at each update: a radius of 5 stays at 20 instead of growing to 80 and beyond.
    if (RestingRadius == 0) RestingRadius = Radius;
    Radius = 4 * RestingRadius;
}

void ObjectInstanceClass::MarkVisible(TZvOpenGL* view) {
    if (CurrentProject && CurrentProject->performance && view && view->Camera()) {
        const auto& eye = view->Camera()->Eye;
        const double dx = Centre.x - eye.x, dy = Centre.y - eye.y, dz = Centre.z - eye.z;
        const double distance = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Compares the angle the sphere fills, in radians, with the project's limit: radius 5 at
        // distance 100 gives about 0.05. The test is negated so that a NaN, from radius and
        // distance both 0, also counts as too small. Returning here leaves the earlier visibility
        // and frame number as they were.
        if (!(std::atan(Radius / distance) > CurrentProject->performanceValue)) return;
    }
    IsVisible = true;
    LastVisibleFrame = FrameNumber;
}

void ObjectInstanceClass::Draw(TZvOpenGL*, bool) {
    // The base class draws only this aid. Centre is in scene coordinates, so a derived class has
    // to take off its own transform before calling.
    if (!ShowInstanceBounds) return;
    const float white[4] = {1, 1, 1, 1};
    SetMaterialColour(white);
    glPushMatrix();
    glTranslated(Centre.x, Centre.y, Centre.z);
    DrawWireSphere(Radius);
    glPopMatrix();
}

void ObjectInstanceClass::AfterLoad() {
    DBObjectClass::AfterLoad();
    // The file gives the curve as a number, and it is looked up only now, once loading is over. 0
    // means not attached; without an owning project the pointer is left alone.
    if (AttachedCurveNumber > 0)
        if (auto* project = FindOwner<ProjectClass>())
            AttachedCurve = project->GetCurve(GetAttachmentKind(), AttachedCurveNumber);
}

std::unique_ptr<DBObjectClass> ObjectInstanceClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                          ClassRef classRef) {
    auto base = DBObjectClass::Clone(newOwner, referencesAsIndices, classRef);
    auto* copy = ZvAs<ObjectInstanceClass>(base.get());
    ZV_ASSERT(copy, "Clone: not an object instance");
    // Replaces the ID drawn by the copy's constructor. The counter does not go back, so cloning
    // leaves a gap in the numbering.
    copy->ID = ID;
    copy->Description = Description;
    copy->Model = Model;
    copy->ModelNumber = ModelNumber;
    copy->ModelName = ModelName;
    copy->Scriptable = Scriptable;
    copy->ControlGroupNumber = ControlGroupNumber;
    copy->GroupNumber = GroupNumber;
    copy->GroupCount = GroupCount;
    copy->GroupSpacing = GroupSpacing;
    copy->Locked = Locked;
    // Goes through the virtual call, so a derived class can react; fields that the call changes
    // have to be copied after this step.
    copy->SetAngle(Angle);
    copy->Texture = Texture;
    copy->IsVisible = IsVisible;
    // A copy made with indices gets the curve's number, which AfterLoad can turn back into a
    // pointer; otherwise both instances point to the same curve.
    if (referencesAsIndices) {
        auto* curve = ZvAs<DBObjectClass>(AttachedCurve);
        copy->AttachedCurveNumber = curve ? curve->Index : 0;
    } else {
        copy->AttachedCurve = AttachedCurve;
    }
    copy->Position = Position;
    copy->Distance = Distance;
    // Has no effect while the main view draws its reflection, in which case the copy keeps its own
    // number.
    copy->SetSelectNumber(SelectNumber);
    copy->Scale = Scale;
    copy->KeepLevel = KeepLevel;
    copy->Dy = Dy;
    copy->Looping = Looping;
    copy->HasSound = HasSound;
    copy->SoundIn3D = SoundIn3D;
    copy->PlayingSound = PlayingSound;
    copy->SoundFile = SoundFile;
    return base;
}

bool ObjectInstanceClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                      ImportVariantClass& value) {
    if (name == "ID") {
        ID = value.AsInteger();
        // Keeps later IDs clear of loaded ones: with the counter at 3, loading ID 10 raises it to
        // 10 and the next new instance gets 11.
        if (objectinstance::IDCounter < ID) objectinstance::IDCounter = ID;
    } else if (name == "description") {
        Description = value.AsString();
    } else if (name == "modelID" || name == "modelNumber") {
        ModelNumber = value.AsInteger();
    } else if (name == "model") {
        ModelName = value.AsString();
    } else if (name == "scriptable") {
        Scriptable = value.AsBoolean();
    } else if (name == "texture.indexOf") {
        TextureIndex = value.AsInteger();
        TexturePlace = ImportPlace::Here();
    } else if (ImportDisplayedIn(name, value)) {
    } else if (name == "objectIs" || name == "usingRoad") {
    } else if (name == "locked") {
        Locked = value.AsBoolean();
    } else if (name == "angle") {
        // Written directly and not through SetAngle, so overrides of that method do not run during
        // loading.
        Angle = ImportDistance(value);
    } else if (name == "visible") {
        IsVisible = value.AsBoolean();
    } else if (name == "position") {
        // The index picks the coordinate: 1 to 4 stand for x, y, z and w. It is checked first
        // because the default case below would take any other value as w.
        if (indices.empty() || indices[0] < 1 || indices[0] > 4) throw ERangeError();
        const auto v = static_cast<float>(ImportDistance(value));
        switch (indices[0]) {
        case 1:
            Position.x = v;
            break;
        case 2:
            Position.y = v;
            break;
        case 3:
            Position.z = v;
            break;
        default:
            Position.w = v;
            break;
        }
    } else if (name == "road" || name == "curveID") {
        // Both names fill the same number, which AfterLoad resolves for whichever kind of curve
        // the instance is attached to.
        AttachedCurveNumber = value.AsInteger();
    } else if (name == "distance") {
        Distance = ImportDistance(value);
    } else if (name == "selectNumber") {
        SetSelectNumber(value.AsInteger());
    } else if (name == "scale") {
        Scale = ImportDistance(value);
    } else if (name == "keepLevel") {
        KeepLevel = value.AsBoolean();
    } else if (name == "dy") {
        Dy = ImportDistance(value);
    } else if (name == "looping") {
        Looping = value.AsBoolean();
    } else if (name == "hasSound") {
        HasSound = value.AsBoolean();
    } else if (name == "hasSoundIn3D") {
        SoundIn3D = value.AsBoolean();
    } else if (name == "playingSound") {
        PlayingSound = value.AsBoolean();
    } else if (name == "soundFile") {
        SoundFile = value.AsString();
    } else if (name == "controlGroupNumber") {
        ControlGroupNumber = value.AsInteger();
    } else if (name == "groupNumber") {
        GroupNumber = value.AsInteger();
    } else if (name == "groupNumberIn") {
        GroupCount = value.AsInteger();
    } else if (name == "groupSpacing") {
        GroupSpacing = ImportDistance(value);
    } else if (name == "end") {
        // Done at the end, when it is certain that the file gave no ID of its own.
        if (ID == 0) AssignNewID();
        const int32_t version = VersionToInt(ImportFileVersion);
        // Files up to this version get the first three view sets switched on, whatever was read
        // before. The next line drops descriptions from files up to 10420, so both steps have to
        // come after the fields they override.
        if (version <= 10299) DisplayedIn[0] = DisplayedIn[1] = DisplayedIn[2] = true;
        if (version <= 10420) Description.clear();
    } else {
        return DBObjectClass::ImportField(name, indices, value);
    }
    return true;
}
