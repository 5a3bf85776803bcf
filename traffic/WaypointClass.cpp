/*
 * Keeps commands at a point along a curve and runs those that fit a mover's direction and lane.
 * ExecuteCommands hands its entries one by one to ExecuteCommand, which calls the passing object
 * directly or queues the command with the project for a placed instance. Loading stores a curve
 * family and number first, and AfterLoad turns them into the path. Commands count from 1 and slot
 * 0 is a filler, so loops over them start at 1.
 */
#include "traffic/WaypointClass.h"

#include <cmath>

#include "alignment/curves/CurveBasics.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "platform/ZvAssert.h"
// Commands for placed instances go through the project, which owns them.
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"

ZV_DEFINE_CLASS(WaypointClass, DBObjectClass)

std::atomic<int32_t> WaypointClass::Counter{0};

namespace {

// Commands beyond this many in one waypoint are a damaged file.
constexpr int32_t MaxWaypointCommands = 100000;

ProjectClass* ProjectOfWaypoint(InterfacedObjectClass& object) {
    ProjectClass* project = object.FindOwner<ProjectClass>();
    return project ? project : CurrentProject;
}

bool PassesDirection(uint8_t direction, bool forward) {
    // A direction above 2 matches neither way, so such a command never runs.
    return direction == 0 || (direction == 1 && forward) || (direction == 2 && !forward);
}

} // namespace

WaypointClass::WaypointClass(TObject* owner) : DBObjectClass(owner) {
    ID = ++Counter;
}

// Tests direction and lane by the same rules as ExecuteCommand, but not whether the entry starts
// or stops something. True therefore means that an entry fits, not that running it will have an
// effect.
bool WaypointClass::HasCommandFor(bool forward, int32_t lane) {
    for (size_t i = 1; i < commands.size(); ++i)
        if (PassesDirection(commands[i].direction, forward) &&
            (commands[i].lane <= 0 || commands[i].lane == lane))
            return true;
    return false;
}

void WaypointClass::ExecuteCommands(bool forward, int32_t lane, bool includeLookAt,
                                    ISupportWaypointCommands* receiver) {
    for (size_t i = 1; i < commands.size(); ++i) {
        if (!includeLookAt && commands[i].command == "* LOOK AT ME *") continue;
        ExecuteCommand(commands[i], forward, receiver, lane);
    }
}

void WaypointClass::ExecuteCommand(const WaypointCommandType& command, bool forward,
                                   ISupportWaypointCommands* receiver, int32_t lane) {
    if (!PassesDirection(command.direction, forward)) return;
    if (command.lane > 0 && command.lane != lane) return;
    if (command.instanceID == -1) {
        // The passing object is only ever sent starts; a stop addressed to it is skipped. This
        // comes before the assertion, so a caller may pass a null receiver as long as no fitting
        // entry starts something on the passing object.
        if (command.activate != 0) return;
        ZV_ASSERT(receiver, "a waypoint command for the passing object has no receiver");
        receiver->ExecuteCommand(command.command, command.argument);
        return;
    }
    // Placed instances belong to the user-interface thread, and this may run on the traffic worker:
    // the project runs the command at its next frame.
    if (ProjectClass* project = ProjectOfWaypoint(*this))
        project->QueueInstanceCommand(command.instanceID, command.command, command.argument,
                                      command.activate == 0);
}

std::unique_ptr<DBObjectClass> WaypointClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                    ClassRef classRef) {
    std::unique_ptr<DBObjectClass> copy = DBObjectClass::Clone(newOwner, referencesAsIndices, classRef);
    if (auto* w = ZvAs<WaypointClass>(copy.get())) {
        // The copy keeps the original's ID, so an ID alone does not tell a waypoint from its
        // clone.
        w->ID = ID;
        w->attachedTo = attachedTo;
        // As indices, the path is written as its curve's number, or 0 without a path, which
        // AfterLoad takes as unattached. The path and road pointers are left for AfterLoad to set.
        if (referencesAsIndices) {
            auto* curve = ZvAs<DBObjectClass>(path);
            w->pathNumber = curve ? curve->Index : 0;
        } else {
            w->pathNumber = pathNumber;
            w->path = path;
            w->road = road;
        }
        w->distance = distance;
        w->commands = commands;
    }
    return copy;
}

WaypointCommandType& WaypointClass::CommandAt(const ImportIndexList& indices) {
    // Slot 0 is refused along with places past the end. Until "command.size" has been read the
    // list holds only that slot, so the size must come before any command field.
    if (indices.empty() || indices[0] < 1 || size_t(indices[0]) >= commands.size())
        throw ERangeError("Waypoint command index out of range");
    return commands[size_t(indices[0])];
}

bool WaypointClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                ImportVariantClass& value) {
    if (name == "ID") {
        ID = value.AsInteger();
        Counter = ID;
    } else if (name == "path") {
        pathNumber = value.AsInteger();
    } else if (name == "onRoad") {
        attachedTo = value.AsBoolean() ? 1 : 2;
        // This key and "attachedToWhat" set the same field and the later one wins. The place is
        // cleared so that an error is not reported at an earlier "attachedToWhat" that no longer
        // counts.
        attachedToPlace = {};
    } else if (name == "attachedToWhat") {
        attachedTo = value.AsInteger();
        attachedToPlace = ImportPlace::Here();
    } else if (name == "position") {
        distance = ImportDistance(value);
    } else if (name == "command.size") {
        const int32_t n = value.AsInteger();
        // Checked before the list is sized, so that a damaged count cannot ask for a huge
        // allocation. A count of 3 makes four entries, places 1 to 3 and the filler, and discards
        // commands read earlier.
        if (n < 0 || n > MaxWaypointCommands) throw ERangeError("Waypoint command count out of range");
        commands.assign(size_t(n) + 1, WaypointCommandType{});
    } else if (name == "command.direction") {
        CommandAt(indices).direction = uint8_t(value.AsInteger());
    } else if (name == "command.lane") {
        CommandAt(indices).lane = value.AsInteger();
    } else if (name == "command.activate") {
        CommandAt(indices).activate = uint8_t(value.AsInteger());
    } else if (name == "command.command") {
        CommandAt(indices).command = value.AsString();
    } else if (name == "command.instanceID") {
        CommandAt(indices).instanceID = value.AsInteger();
    } else if (name == "command.argument") {
        CommandAt(indices).argument = value.AsDouble();
    } else if (name == "end") {
    } else {
        return DBObjectClass::ImportField(name, indices, value);
    }
    return true;
}

void WaypointClass::AfterLoad() {
    DBObjectClass::AfterLoad();
    // No path was named, so path and road stay as they are.
    if (pathNumber <= 0) return;
    if (ProjectClass* project = ProjectOfWaypoint(*this)) {
        ImportCheckAt(attachedToPlace, *this, "attachedToWhat", {},
                      [&] { path = project->GetCurve(attachedTo, pathNumber); });
        // Null when the path is some other kind of curve.
        road = ZvAs<RoadClass>(path);
    }
}
