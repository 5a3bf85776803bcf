/*
 * Keeps which drive paths one signal phase releases and for how long, and carries its state to the
 * lamps and paths. A time comes from the phase if it overrides it, otherwise from the controller
 * or, without one, from the project's defaults. The released paths are derived from the
 * approaches' signal settings or from a choice kept as path numbers, and numbers read from a scene
 * become paths only after loading. Editing or rebuilding the path list takes the controller's
 * lock, since stepping reads the same list.
 */
#include "intersections/TrafficPhase.h"

#include <algorithm>
#include <cstdio>

#include "foundation/helpers/ZvUtils.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Export.h"
#include "foundation/objectmodel/Import.h"
#include "foundation/objectmodel/ImportedObject.h"
#include "intersections/IntersectionDriveBase.h"
#include "intersections/IntersectionRoads.h"
#include "intersections/TrafficController.h"
#include "intersections/TrafficLightsPhaseInput.h"
#include "platform/ZvAssert.h"
// Times that neither a phase nor its controller overrides are the project's.
#include "project/ProjectClass.h"

ZV_DEFINE_CLASS(TrafficPhaseClass, DBObjectClass)
ZV_DEFINE_ABSTRACT_CLASS(TrafficPhaseListClass, ObjectListClass)

namespace traffic_phase {

// An empty text is an empty list; every item is checked and the list is capped by the parser.
std::vector<int32_t> ReadIntegerList(const std::string& text) {
    std::vector<int32_t> list;
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return list;
    ParseIntegerList(text, ",", list);
    return list;
}

// The defaults of a scene without a project.
const TrafficRulesClass& FallbackRules() {
    // Built on first use and then shared by all callers. It has no owner, as there is no project
    // for it to belong to.
    static const TrafficRulesJapanClass rules(nullptr);
    return rules;
}

} // namespace traffic_phase

// ---------------------------------------------------------------------------
// Own times

float ReadSignalTime(const std::string& key, ImportVariantClass& value) {
    // The range test below is negated so that NaN, which compares false with both bounds, is
    // refused like a negative number. Zero is accepted.
    const double seconds = value.AsDouble();
    // The controller steps through states by these times: no number or a huge one leaves it nothing to
    // count with.
    if (!(seconds >= 0 && seconds <= MaxSignalTimeSeconds)) {
        // The message spells out the bounds itself, so a change of MaxSignalTimeSeconds has to be
        // repeated here.
        char text[160];
        std::snprintf(text, sizeof text, "Signal time \"%s\" is %g s; it must lie between 0 and 86400 s",
                      key.c_str(), seconds);
        throw ERangeError(text);
    }
    return float(seconds);
}

// Both key tables run parallel to SignalTimeType, because k indexes the same arrays that are read
// by part elsewhere. Export repeats the tables, and a key changed in one place only would no
// longer be read back. False tells the caller to try its other fields.
bool SignalOwnTimesType::ImportField(const std::string& name, ImportVariantClass& value) {
    static const std::array<const char*, SignalTimeCount> overrideKeys{
        "overrideGreenTime", "overrideYellowTime", "overrideRedTime", "overrideLeadinRedAmberTime",
        "overrideGreenFlashingTime"};
    static const std::array<const char*, SignalTimeCount> timeKeys{"greenTime", "yellowTime", "redTime",
                                                                   "leadinRedAmberTime", "greenFlashingTime"};
    for (size_t k = 0; k < size_t(SignalTimeCount); ++k) {
        if (name == overrideKeys[k]) {
            overrides[k].store(value.AsBoolean());
            return true;
        }
        if (name == timeKeys[k]) {
            // ReadSignalTime throws before anything is stored, so a refused time leaves the old
            // one in place.
            times[k].store(ReadSignalTime(name, value));
            return true;
        }
    }
    return false;
}

// Times are written whether or not they are overridden, so a value that is switched off survives
// saving and loading.
void SignalOwnTimesType::Export(ExportClass& e) const {
    static const std::array<const char*, SignalTimeCount> overrideKeys{
        "overrideGreenTime", "overrideYellowTime", "overrideRedTime", "overrideLeadinRedAmberTime",
        "overrideGreenFlashingTime"};
    static const std::array<const char*, SignalTimeCount> timeKeys{"greenTime", "yellowTime", "redTime",
                                                                   "leadinRedAmberTime", "greenFlashingTime"};
    for (size_t k = 0; k < size_t(SignalTimeCount); ++k)
        e.WriteNumber(overrideKeys[k], overrides[k].load() ? 1 : 0);
    for (size_t k = 0; k < size_t(SignalTimeCount); ++k)
        e.WriteNumber(timeKeys[k], times[k].load());
}

// Each value is copied atomically on its own, but not the set as a whole: a reader on another
// thread may meet some old and some new values.
void SignalOwnTimesType::CopyFrom(const SignalOwnTimesType& other) {
    for (size_t k = 0; k < size_t(SignalTimeCount); ++k) {
        overrides[k].store(other.overrides[k].load());
        times[k].store(other.times[k].load());
    }
}

// ---------------------------------------------------------------------------
// Project defaults

float ProjectSignalDefaultTime(const InterfacedObjectClass* asker, SignalTimeType part) {
    // The project among the asker's owners comes first, then CurrentProject. If it offers
    // IZvSignalTiming, that answers; otherwise its traffic rules do, and the fallback rules step
    // in when there is no project or it has no rules.
    ProjectClass* project = asker ? asker->FindOwner<ProjectClass>() : nullptr;
    if (!project) project = CurrentProject;
    if (project) {
        void* timing = nullptr;
        if (project->QueryInterface(IZvSignalTiming::IID, &timing) == S_OK && timing)
            return static_cast<IZvSignalTiming*>(timing)->GetPartTime(part);
    }
    // Zeroed first, so a part that DefaultTimes does not fill comes out as 0.
    SignalTimesType times{};
    if (project && project->TrafficRules())
        project->TrafficRules()->DefaultTimes(times);
    else
        traffic_phase::FallbackRules().DefaultTimes(times);
    return times[size_t(part)];
}

SignalTimeSetType ProjectUsedSignalTimes(const InterfacedObjectClass* asker) {
    // Finds the project as ProjectSignalDefaultTime does, but asks its rules directly.
    ProjectClass* project = asker ? asker->FindOwner<ProjectClass>() : nullptr;
    if (!project) project = CurrentProject;
    if (project && project->TrafficRules()) return project->TrafficRules()->UsedSignalTimes();
    return traffic_phase::FallbackRules().UsedSignalTimes();
}

// ---------------------------------------------------------------------------
// Phases

TrafficPhaseClass::TrafficPhaseClass(TObject* owner)
    : DBObjectClass(owner), settings_(std::make_unique<TrafficPhaseSignalSettingListClass>()) {
    // The paths belong to the intersection and this list only refers to them. If it owned them,
    // emptying it for a rebuild would delete paths still in use.
    released_.OwnsObjects = false;
}

TrafficPhaseClass::~TrafficPhaseClass() = default;

std::unique_ptr<TrafficPhaseClass> TrafficPhaseClass::CreateWithSettings(TrafficControllerClass* controller) {
    // Settings are added in the order of the approaches, so setting j belongs to approach j.
    // SetState and ShowGreenFlash rely on this when they pair the settings of two phases by
    // position. Without a controller or intersection the phase has no settings.
    auto phase = std::make_unique<TrafficPhaseClass>(controller);
    if (IntersectionDriveBaseClass* x = controller ? controller->Intersection() : nullptr)
        for (int32_t k = 1; k <= x->BoundaryCount(); ++k)
            phase->settings_->Add(
                TrafficPhaseSignalSettingClass::CreateForBoundary(phase.get(), &x->Boundary(k)).release());
    return phase;
}

TrafficControllerClass* TrafficPhaseClass::Controller() const {
    return FindOwner<TrafficControllerClass>();
}

IntersectionDriveBaseClass* TrafficPhaseClass::Intersection() const {
    return FindOwner<IntersectionDriveBaseClass>();
}

// Without a controller the returned lock holds nothing. The mutex is recursive, so a method that
// holds it may call another that takes it, as ResolveDrivepaths does with RebuildDrivepaths. The
// caller must keep the result in a variable, or the lock ends at once.
std::unique_lock<std::recursive_mutex> TrafficPhaseClass::LockController() const {
    TrafficControllerClass* controller = Controller();
    return controller ? std::unique_lock<std::recursive_mutex>(controller->Lock())
                      : std::unique_lock<std::recursive_mutex>();
}

float TrafficPhaseClass::PartTime(SignalTimeType part) const {
    // An own time counts only while its override is set: an own green of 20 s with the override
    // off is passed over and the controller is asked.
    if (Override(part)) return OwnPartTime(part);
    if (TrafficControllerClass* controller = Controller()) return controller->PartTime(part);
    return ProjectSignalDefaultTime(this, part);
}

float TrafficPhaseClass::TotalTime() const {
    // Lead-in and green flashing are not added. Green 30, yellow 3 and red 2 give 35.
    return PartTime(SignalTimeType::_stGreen) + PartTime(SignalTimeType::_stYellow) +
           PartTime(SignalTimeType::_stRed);
}

void TrafficPhaseClass::SetState(SignalTimeType state, const TrafficPhaseClass* following) {
    // Setting the present state again touches neither paths nor lamps; ShowStateOnDrivepaths can
    // be called by itself to refresh the paths.
    if (state_.load() == state) return;
    // Stored before the paths are updated, because ShowStateOnDrivepaths reads it from here.
    state_.store(state);
    ShowStateOnDrivepaths(following);
    for (int32_t j = 1; j <= SettingCount(); ++j) {
        // If the following phase has fewer settings, the remaining approaches are told that
        // nothing follows.
        const TrafficPhaseSignalSettingClass* next =
            following && j <= following->SettingCount() ? following->Setting(j) : nullptr;
        Setting(j)->ApplyLights(state, next);
    }
}

void TrafficPhaseClass::ShowStateOnDrivepaths(const TrafficPhaseClass* following) const {
    // With paths A and B here and B also in the following phase, yellow is written to A only and B
    // keeps the state it had. Green is written to both.
    const SignalTimeType state = state_.load();
    for (int32_t i = 1; i <= released_.Count(); ++i) {
        IntersectionDrivepathClass* path = released_.Item(i);
        // A path the next phase releases too stays green into it.
        if (state != SignalTimeType::_stGreen && following && following->ContainsDrivepath(path)) continue;
        path->SignalState.store(uint8_t(state));
    }
}

void TrafficPhaseClass::ShowLeadin() const {
    for (int32_t j = 1; j <= SettingCount(); ++j)
        Setting(j)->ShowLeadin();
}

// Only the lamps flash: state_ and the paths' SignalState are left alone here. The following
// phase's setting is passed along for the same approach, or null if it has none.
void TrafficPhaseClass::ShowGreenFlash(bool lit, const TrafficPhaseClass* following) const {
    for (int32_t j = 1; j <= SettingCount(); ++j) {
        const TrafficPhaseSignalSettingClass* next =
            following && j <= following->SettingCount() ? following->Setting(j) : nullptr;
        Setting(j)->ShowGreenFlash(lit, next);
    }
}

void TrafficPhaseClass::AddDrivepath(IntersectionDrivepathClass* path) {
    // While the lights decide, the next rebuild would discard a path added by hand, so editing the
    // list is allowed only in user mode.
    ZV_ASSERT(!controlledByLights_, "Invalid state to add a path");
    if (!path) return;
    auto lock = LockController();
    released_.Add(path);
    // Marks released_ as the valid list, so that Clone takes the path numbers from it and not from
    // those read from the file.
    pathsResolved_ = true;
}

void TrafficPhaseClass::AddDrivepath(IZvIntersectionDrivepath* path) {
    // A null interface, or an object of another class, arrives as null and is ignored.
    AddDrivepath(path ? ZvAs<IntersectionDrivepathClass>(path->GetObject()) : nullptr);
}

void TrafficPhaseClass::RemoveDrivepath(IntersectionDrivepathClass* path) {
    ZV_ASSERT(!controlledByLights_, "Invalid state to remove a path");
    if (!path) return;
    auto lock = LockController();
    // Indices start at 1, so anything not above 0 means the path is not listed. Removing such a
    // path has no effect.
    if (released_.IndexOf(path) > 0) released_.Remove(path);
    pathsResolved_ = true;
}

void TrafficPhaseClass::RemoveDrivepath(IZvIntersectionDrivepath* path) {
    RemoveDrivepath(path ? ZvAs<IntersectionDrivepathClass>(path->GetObject()) : nullptr);
}

void TrafficPhaseClass::ClearPaths() {
    ZV_ASSERT(!controlledByLights_, "Invalid state to clear paths");
    auto lock = LockController();
    released_.SetCount(0);
    pathsResolved_ = true;
}

bool TrafficPhaseClass::ContainsDrivepath(const IntersectionDrivepathClass* path) const {
    return path && released_.IndexOf(path) > 0;
}

bool TrafficPhaseClass::Contains(IZvIntersectionDrivepath* path) {
    return path && ContainsDrivepath(ZvAs<IntersectionDrivepathClass>(path->GetObject()));
}

int32_t TrafficPhaseClass::DrivepathCount() {
    return released_.Count();
}

IntersectionDrivepathClass* TrafficPhaseClass::ReleasedPath(int32_t i) const {
    // An index outside 1..Count gives null, which Drivepath passes on to users of the interface.
    return i >= 1 && i <= released_.Count() ? released_.Item(i) : nullptr;
}

IZvIntersectionDrivepath* TrafficPhaseClass::Drivepath(int32_t i) {
    IntersectionDrivepathClass* path = ReleasedPath(i);
    return path ? static_cast<IZvIntersectionDrivepath*>(path) : nullptr;
}

void TrafficPhaseClass::RebuildDrivepaths() {
    auto lock = LockController();
    // The list is refilled from nothing in both modes, so paths no longer released drop out.
    released_.SetCount(0);
    pathsResolved_ = true;
    if (controlledByLights_) {
        for (int32_t j = 1; j <= SettingCount(); ++j) {
            TrafficPhaseSignalSettingClass* setting = Setting(j);
            // A setting can lose its approach, for instance when Clone finds none of the same
            // number; it then releases nothing.
            if (!setting->Boundary) continue;
            std::unique_ptr<IntersectionDrivepathListClass> paths =
                setting->Boundary->ReleasedDrivepaths(true, setting);
            // Paths with user priority are left out of what the lights release.
            for (int32_t i = 1; i <= paths->Count(); ++i)
                if (!paths->Item(i)->HasUserPriority()) released_.Add(paths->Item(i));
        }
        return;
    }
    IntersectionDriveBaseClass* x = Intersection();
    // Slot 0 of userPaths_ is a filler, so reading starts at 1: {0, 3, 7} releases paths 3 and 7.
    for (size_t i = 1; x && i < userPaths_.size(); ++i)
        // A number from the file that names no path of the intersection is passed over.
        if (userPaths_[i] >= 1 && userPaths_[i] <= x->DrivepathCount())
            released_.Add(x->intersectionDrivepaths->Item(userPaths_[i]));
}

void TrafficPhaseClass::ReleaseStoredPaths() {
    // Unlike userPaths_, storedPathIndices_ has no filler and is read from its first entry.
    // Without an intersection the list ends up empty. No lock is taken here; ResolveDrivepaths
    // takes it before calling.
    released_.SetCount(0);
    pathsResolved_ = true;
    if (IntersectionDriveBaseClass* x = Intersection())
        for (int32_t k : storedPathIndices_)
            // A number that names no path of the intersection is passed over.
            if (k >= 1 && k <= x->DrivepathCount()) released_.Add(x->intersectionDrivepaths->Item(k));
}

void TrafficPhaseClass::ResolveDrivepaths() {
    // Under control of the lights the stored numbers are ignored and the settings decide.
    auto lock = LockController();
    if (controlledByLights_)
        RebuildDrivepaths();
    else
        ReleaseStoredPaths();
}

void TrafficPhaseClass::SetDrivepathsControlledByLights(bool value) {
    if (value == controlledByLights_) return;
    // Renumbering comes first because Index is used later as the position in the intersection's
    // path list; an outdated number would bring back a different path.
    if (!controlledByLights_) {
        // The user's choice is kept by number, so that switching back restores it.
        if (IntersectionDriveBaseClass* x = Intersection()) x->Renumber();
        // Released paths with numbers 2 and 5 are kept as {0, 2, 5}, the first entry being the
        // filler.
        userPaths_.assign(1, 0);
        for (int32_t i = 1; i <= released_.Count(); ++i)
            userPaths_.push_back(released_.Item(i)->Index);
    }
    // Changed before the rebuild, which chooses its source by this flag.
    controlledByLights_ = value;
    RebuildDrivepaths();
}

TrafficPhaseSignalSettingClass*
TrafficPhaseClass::SettingForBoundary(const IntersectionRoadBoundaryClass* boundary) const {
    // The first match wins. A null boundary finds the first setting that has no approach.
    for (int32_t j = 1; j <= SettingCount(); ++j)
        if (Setting(j)->Boundary == boundary) return Setting(j);
    return nullptr;
}

void TrafficPhaseClass::AttachLightInputs() {
    // A widget has one OnChange, so attaching this phase replaces the handler of another on the
    // same approach. The handler keeps a pointer to this phase, so DetachLightInputs has to run
    // before the phase is destroyed; the destructor does not call it.
    if (!controlledByLights_) return;
    for (int32_t j = 1; j <= SettingCount(); ++j)
        if (IntersectionRoadBoundaryClass* b = Setting(j)->Boundary)
            b->PhaseInput().OnChange = [this](TrafficLightsPhaseInputClass* sender) {
                OnLightInputChanged(sender);
            };
}

void TrafficPhaseClass::DetachLightInputs() {
    // This clears OnChange whoever set it. When another phase takes over the same approaches, the
    // old one must be detached before the new one is attached, or the new handler is lost.
    for (int32_t j = 1; j <= SettingCount(); ++j) {
        IntersectionRoadBoundaryClass* b = Setting(j)->Boundary;
        if (!b || !b->HasPhaseInput()) continue;
        TrafficLightsPhaseInputClass& input = b->PhaseInput();
        input.OnChange = nullptr;
        // A widget must not go on editing a setting that is freed with this phase.
        if (input.Setting() == Setting(j)) input.SetSetting(nullptr);
    }
}

void TrafficPhaseClass::OnLightInputChanged(TrafficLightsPhaseInputClass* sender) {
    // The handler may still be attached after the user has taken over the paths; the list is then
    // left as it is.
    if (controlledByLights_ && sender) RebuildDrivepaths();
}

void TrafficPhaseClass::ReplaceSettingsFrom(const TrafficPhaseClass& source) {
    // The source must be another phase, since emptying the list would otherwise destroy the
    // settings to be copied. CopyFrom checks this.
    settings_->SetCount(0);
    for (int32_t j = 1; j <= source.SettingCount(); ++j) {
        auto copy = source.Setting(j)->Clone(this, false, nullptr);
        settings_->Add(copy.release());
    }
}

void TrafficPhaseClass::CopyFrom(IZvTrafficPhase* phase, bool withName) {
    auto* source = phase ? ZvAs<TrafficPhaseClass>(phase->GetObject()) : nullptr;
    if (!source || source == this) return;
    auto lock = LockController();
    if (withName) name_ = source->name_;
    own_.CopyFrom(source->own_);
    released_.SetCount(0);
    // The same path objects are taken over, not looked up by number as Clone does for another
    // intersection.
    for (int32_t i = 1; i <= source->released_.Count(); ++i)
        released_.Add(source->released_.Item(i));
    pathsResolved_ = true;
    userPaths_.assign(std::max<size_t>(source->userPaths_.size(), 1), 0);
    for (size_t i = 1; i < source->userPaths_.size(); ++i)
        userPaths_[i] = source->userPaths_[i];
    ReplaceSettingsFrom(*source);
    // The copy starts in red whatever the source is showing, and no lamps or paths are updated
    // here.
    state_.store(SignalTimeType::_stRed);
    enabled_.store(source->enabled_.load());
    // Assigned directly, because SetDrivepathsControlledByLights would rebuild the paths and could
    // overwrite the user choice just copied.
    controlledByLights_ = source->controlledByLights_;
}

void TrafficPhaseClass::Renumber() {
    DBObjectClass::Renumber();
    RenumberObjectList(*settings_);
}

void TrafficPhaseClass::Export(ExportClass& e) {
    // The keys are the ones ImportField tests. Settings are written one by one under the same key
    // and appended in that order on reading, which keeps their match with the approaches.
    e.WriteString("name", name_);
    own_.Export(e);
    e.WriteString("paths", released_.GetIndexText(" "));
    std::string text;
    FormatIntegerList(userPaths_, int32_t(userPaths_.size()) - 1, false, text, ",");
    e.WriteString("userPaths", text);
    for (int32_t j = 1; j <= SettingCount(); ++j)
        e.WriteObject("signalSetting", *Setting(j));
    e.WriteBoolean("enabled", enabled_.load());
    e.WriteBoolean("drivepathsControlledByLights", controlledByLights_);
}

std::unique_ptr<DBObjectClass> TrafficPhaseClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                        ClassRef classRef) {
    auto copy = DBObjectClass::Clone(newOwner, referencesAsIndices, classRef);
    auto* c = ZvAs<TrafficPhaseClass>(copy.get());
    if (!c) return copy;
    c->name_ = name_;
    c->own_.CopyFrom(own_);
    IntersectionDriveBaseClass* own = Intersection();
    IntersectionDriveBaseClass* other = c->Intersection();
    if (referencesAsIndices && !pathsResolved_) {
        // Read but not yet resolved (the scene reader copies what it reads): the numbers are the paths.
        c->storedPathIndices_ = storedPathIndices_;
    } else if (referencesAsIndices) {
        // The paths in the list now are handed on as numbers, which ReleaseStoredPaths later looks
        // up in the copy's own intersection.
        for (int32_t i = 1; i <= released_.Count(); ++i)
            c->storedPathIndices_.push_back(released_.Item(i)->Index);
    } else if (own && other) {
        // Paths are matched by number: the fourth path here becomes the fourth of the copy's
        // intersection, and is dropped if that has only three. Within one intersection this gives
        // the same path.
        for (int32_t i = 1; i <= released_.Count(); ++i) {
            const int32_t k = own->IndexOfDrivepath(released_.Item(i));
            if (k >= 1 && k <= other->DrivepathCount())
                c->released_.Add(other->intersectionDrivepaths->Item(k));
        }
    }
    c->userPaths_ = userPaths_;
    // Keeps the filler in slot 0 even when the source has no list yet.
    if (c->userPaths_.empty()) c->userPaths_.push_back(0);
    for (int32_t j = 1; j <= SettingCount(); ++j) {
        auto setting = Setting(j)->Clone(c, referencesAsIndices, nullptr);
        auto* s = static_cast<TrafficPhaseSignalSettingClass*>(setting.get());
        // A copy in another intersection drives that intersection's approach of the same number.
        if (!referencesAsIndices && other && other != own && s->Boundary) {
            // If the other intersection has no approach of this number, the setting stays in the
            // list without one. Removing it would shift the later settings against their
            // approaches.
            const int32_t k = s->Boundary->Index;
            s->Boundary = k >= 1 && k <= other->BoundaryCount() ? &other->Boundary(k) : nullptr;
        }
        c->settings_->Add(setting.release());
    }
    c->enabled_.store(enabled_.load());
    c->controlledByLights_ = controlledByLights_;
    return copy;
}

bool TrafficPhaseClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                    ImportVariantClass& value) {
    if (name == "name") {
        name_ = value.AsString();
        return true;
    }
    // The own times are tried early and claim only their own keys; a name nobody here knows goes
    // to the base class at the end.
    if (own_.ImportField(name, value)) return true;
    if (name == "paths") {
        // Only the numbers are kept at this point. ReleaseStoredPaths turns them into paths once
        // loading is done.
        storedPathIndices_ = traffic_phase::ReadIntegerList(value.AsString());
        return true;
    }
    if (name == "userPaths") {
        userPaths_ = traffic_phase::ReadIntegerList(value.AsString());
        if (userPaths_.empty()) userPaths_.push_back(0);
        return true;
    }
    if (name == "signalSetting") {
        settings_->Add(TakeImportedObject<TrafficPhaseSignalSettingClass>(value, this).release());
        return true;
    }
    if (name == "enabled") {
        enabled_.store(value.AsBoolean());
        return true;
    }
    if (name == "drivepathsControlledByLights") {
        // Set without SetDrivepathsControlledByLights, which would replace userPaths_ by the list
        // of the moment and rebuild in the middle of reading.
        controlledByLights_ = value.AsBoolean();
        return true;
    }
    return DBObjectClass::ImportField(name, indices, value);
}

void TrafficPhaseClass::AfterLoad() {
    DBObjectClass::AfterLoad();
    // Runs in both modes, so a phase controlled by its lights also begins with the stored paths
    // until it is resolved or rebuilt.
    ReleaseStoredPaths();
    for (int32_t j = 1; j <= SettingCount(); ++j)
        Setting(j)->AfterLoad();
}

void* TrafficPhaseClass::GetInterface(const TGUID& iid) {
    // Each cast yields the address of that particular base, which differs between bases. The
    // caller casts the void pointer straight back to the interface it asked for, so returning
    // plain this would give it the wrong part of the object.
    if (iid == IZvSignalTiming::IID) return static_cast<IZvSignalTiming*>(this);
    if (iid == IZvDrivepathSet::IID) return static_cast<IZvDrivepathSet*>(this);
    if (iid == IZvTrafficPhase::IID) return static_cast<IZvTrafficPhase*>(this);
    return DBObjectClass::GetInterface(iid);
}

TrafficPhaseListClass::TrafficPhaseListClass(bool ownsObjects) : ObjectListClass(ownsObjects) {
    ItemClass = &TrafficPhaseClass::Class;
}
