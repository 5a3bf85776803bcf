/*
 * Turns the state of a signal phase into lamp commands at one approach. Each direction holds the
 * command it shows during green, and the traffic rules, the lead-in or the flash step work out
 * from it what goes to the boundary. Loading takes two steps: the fields give a boundary number
 * and the commands, then AfterLoad turns the number into the pointer that sending needs.
 */
#include "intersections/TrafficPhaseSignalSetting.h"

#include "foundation/objectmodel/Export.h"
#include "foundation/objectmodel/Import.h"
#include "intersections/IntersectionDriveBase.h"
#include "intersections/IntersectionRoads.h"
#include "platform/ZvAssert.h"
// The lamps follow the rules of the current project's country.
#include "project/ProjectClass.h"

ZV_DEFINE_CLASS(TrafficPhaseSignalSettingClass, DBObjectClass)
ZV_DEFINE_ABSTRACT_CLASS(TrafficPhaseSignalSettingListClass, DBObjectListClass)

namespace {

// Also the order in which commands are sent and exported. A missing entry would still compile and
// be filled with the enumeration's zero value.
constexpr std::array<SignalDirectionType, TrafficPhaseSignalSettingClass::DirectionCount> kDirections{
    SignalDirectionType::_sdMainLight, SignalDirectionType::_sdLeftTurn, SignalDirectionType::_sdStraight,
    SignalDirectionType::_sdRightTurn};

} // namespace

TrafficPhaseSignalSettingClass::TrafficPhaseSignalSettingClass(TObject* owner) : DBObjectClass(owner) {
    // Red until set, so a direction nobody configured is not released.
    for (auto& c : commands_)
        c.store(SignalCommandType::_scRedOn, std::memory_order_relaxed);
}

std::unique_ptr<TrafficPhaseSignalSettingClass>
TrafficPhaseSignalSettingClass::CreateForBoundary(TObject* phase, TObject* boundary) {
    auto* b = ZvAs<IntersectionRoadBoundaryClass>(boundary);
    ZV_ASSERT(b, "CreateForBoundary: not a road boundary");
    auto setting = std::make_unique<TrafficPhaseSignalSettingClass>(phase);
    // Only the pointer is set; BoundaryIndex stays 0, so a later AfterLoad would clear the
    // boundary again.
    setting->Boundary = b;
    return setting;
}

SignalCommandType TrafficPhaseSignalSettingClass::Command(SignalDirectionType direction) const {
    // Relaxed order keeps each command whole but does not tie the four together: a reader may see
    // one direction's new command beside another's old one.
    return commands_.at(size_t(direction)).load(std::memory_order_relaxed);
}

void TrafficPhaseSignalSettingClass::SetCommand(SignalDirectionType direction, SignalCommandType command) {
    commands_.at(size_t(direction)).store(command, std::memory_order_relaxed);
}

SignalCommandType TrafficPhaseSignalSettingClass::NextCommand(const TrafficPhaseSignalSettingClass* next,
                                                              SignalDirectionType direction) {
    return next ? next->Command(direction) : SignalCommandType::_scOff;
}

void TrafficPhaseSignalSettingClass::Send(SignalDirectionType direction, SignalCommandType command) const {
    if (Boundary) Boundary->SetSignal(direction, command);
}

void TrafficPhaseSignalSettingClass::ApplyLights(SignalTimeType state,
                                                 const TrafficPhaseSignalSettingClass* next) const {
    const TrafficRulesClass* rules = CurrentProject ? CurrentProject->TrafficRules() : nullptr;
    ZV_ASSERT(rules, "ApplyLights: no traffic rules");
    // The rules may answer one direction with commands for other heads, so the answer's own
    // direction is used, not d.
    for (SignalDirectionType d : kDirections)
        for (const TrafficRulesSignalSetting& s :
             rules->LightCommands(state, d, Command(d), NextCommand(next, d)))
            Send(s.direction, s.command);
}

void TrafficPhaseSignalSettingClass::ShowLeadin() const {
    // Only heads about to turn green change: with the main light green and left turn red, only the
    // main light gets red and yellow.
    for (SignalDirectionType d : kDirections)
        if (Command(d) == SignalCommandType::_scGreenOn) Send(d, SignalCommandType::_scRedAndYellowOn);
}

void TrafficPhaseSignalSettingClass::ShowGreenFlash(bool lit,
                                                    const TrafficPhaseSignalSettingClass* next) const {
    // A head that is green in the next phase too keeps its light steady. Without a next phase the
    // next command is off, so every green head flashes.
    for (SignalDirectionType d : kDirections)
        if (Command(d) == SignalCommandType::_scGreenOn &&
            NextCommand(next, d) != SignalCommandType::_scGreenOn)
            Send(d, lit ? SignalCommandType::_scGreenOn : SignalCommandType::_scOff);
}

void TrafficPhaseSignalSettingClass::Export(ExportClass& e) {
    e.WriteNumber("roadBoundary", Boundary ? Boundary->Index : 0);
    // The key repeats, and each value names its direction, so reading does not depend on the
    // order.
    for (SignalDirectionType d : kDirections)
        e.WriteString("setting", ZvEnumToName(d) + "/" + ZvEnumToName(Command(d)));
}

std::unique_ptr<DBObjectClass>
TrafficPhaseSignalSettingClass::Clone(TObject* newOwner, bool referencesAsIndices, ClassRef classRef) {
    auto copy = DBObjectClass::Clone(newOwner, referencesAsIndices, classRef);
    auto* s = ZvAs<TrafficPhaseSignalSettingClass>(copy.get());
    // A copy of another class gets only what the base class gave it.
    if (!s) return copy;
    for (SignalDirectionType d : kDirections)
        s->SetCommand(d, Command(d));
    // The number lets the copy's AfterLoad find the boundary in its new owner's intersection.
    if (referencesAsIndices)
        // One read but not yet resolved keeps the number it was read with.
        s->BoundaryIndex = Boundary ? Boundary->Index : BoundaryIndex;
    else {
        s->Boundary = Boundary;
        s->BoundaryIndex = BoundaryIndex;
    }
    return copy;
}

bool TrafficPhaseSignalSettingClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                                 ImportVariantClass& value) {
    if (name == "roadBoundary") {
        BoundaryIndex = value.AsInteger();
        return true;
    }
    if (name == "setting") {
        const std::string& text = value.AsString();
        const size_t slash = text.find('/');
        SignalDirectionType d{};
        SignalCommandType c{};
        // A name of neither enumeration leaves the commands as they are.
        if (slash != std::string::npos && ZvNameToEnum(text.substr(0, slash), d) &&
            ZvNameToEnum(text.substr(slash + 1), c))
            SetCommand(d, c);
        // Unusable text still counts as a handled field, so it never reaches the base class.
        return true;
    }
    return DBObjectClass::ImportField(name, indices, value);
}

void TrafficPhaseSignalSettingClass::AfterLoad() {
    DBObjectClass::AfterLoad();
    // Numbers start at 1: with four boundaries, 1 to 4 resolve, while 0 and 5 give null.
    auto* intersection = FindOwner<IntersectionDriveBaseClass>();
    // A number the intersection does not hold leaves the setting without lamps to drive.
    Boundary = intersection && BoundaryIndex >= 1 && BoundaryIndex <= intersection->BoundaryCount()
                   ? &intersection->Boundary(BoundaryIndex)
                   : nullptr;
}

TrafficPhaseSignalSettingListClass::TrafficPhaseSignalSettingListClass() {
    // Item casts without a check, so the list must hold only this class.
    ItemClass = &TrafficPhaseSignalSettingClass::Class;
}
