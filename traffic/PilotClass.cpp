/*
 * Moves a camera along a list of path stretches, one time step per frame. StartFlight arms the
 * first entry, and UpdateFlight then turns the head, lets FlyAlongSequence advance the shared
 * flight state, and places the camera from the result. Waypoints passed on the way go through the
 * current project and come back to the pilot as ExecuteCommand calls, which can change speed and
 * head angles in the middle of a step. When a scene loads, ImportField stores path numbers and
 * AfterLoad turns them into curves, so a flight can start only after that.
 */
#include "traffic/PilotClass.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "alignment/curves/CurveBasics.h"
#include "alignment/curves/Path.h"
#include "alignment/curves/PiecewiseHermiteCurve.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "models/instances/ObjectInstance.h"
#include "platform/ZvAssert.h"
// The flight step reads the current project's flight paths and fires its waypoints.
#include "project/ProjectClass.h"
#include "traffic/HeadAngles.h"
#include "view/opengl/ZvOpenGL.h"

ZV_DEFINE_CLASS(PilotClass, DBObjectClass)

namespace pilot {

constexpr double RadToDeg = 180.0 / 3.14159265358979323846;

// Waypoints are looked up through the current project, so without one, or for an entry without a
// curve, nothing fires.
void Fire(const FlightSequenceEntryType& entry, double distance, double step, bool forward,
          ISupportWaypointCommands* receiver, bool includeLookAtMe) {
    if (entry.curve && CurrentProject)
        CurrentProject->FireWaypoints(entry.curve, 0, distance, step, forward, receiver, includeLookAtMe);
}

} // namespace pilot

// A curve of any other kind gives 0.
double FlightCurveLength(CurveBasicsClass* curve) {
    if (auto* path = ZvAs<PathClass>(curve)) return path->Length;
    if (auto* hermite = ZvAs<PiecewiseHermiteCurveClass>(curve)) return hermite->VertexDistance(0);
    return 0;
}

// Works directly on the caller's state through references, so a command that the receiver executes
// during the step may already change speed or bank inputs held there. The first step sets the
// position without moving.
void FlyAlongSequence(bool& firstStep, bool forward, const FlightSequenceType& sequence, bool includeLookAtMe,
                      ISupportWaypointCommands* receiver, FlightPointsType& points, double& bank,
                      double& distance, bool& noRoll, int32_t& speed, double& height, double dT,
                      double lookDistance, int32_t& currentEntry) {
    const int32_t count = int32_t(sequence.size()) - 1;
    ZV_ASSERT(currentEntry >= 1 && currentEntry <= count, "flight entry out of range");
    ZV_ASSERT(CurrentProject && CurrentProject->GetCurveCount(2) + CurrentProject->GetCurveCount(3) > 0,
              "no flight paths defined");
    double step;
    if (firstStep) {
        firstStep = false;
        currentEntry = 1;
        distance = forward ? sequence[1].start : sequence[1].finish;
        step = 0;
        bank = 0;
    } else {
        // Speed in km/h times milliseconds over 3600 gives metres: 72 km/h for 50 ms is 1 m.
        step = speed / 60.0 / 60.0 * dT;
    }

    const FlightSequenceEntryType& leaving = sequence[size_t(currentEntry)];
    // The test itself moves the distance. Reaching the limit exactly counts as the end, so an
    // entry whose start equals its finish is left at once.
    const bool ended = forward ? (distance += step) >= leaving.finish : (distance -= step) <= leaving.start;
    if (ended) {
        // Fired before the entry changes, so that waypoints near the end of the old path are still
        // reported.
        pilot::Fire(leaving, distance, step, forward, receiver, includeLookAtMe);
        // After the last entry the flight begins again at the first. Any overshoot is dropped:
        // from 99.5 with a step of 1 and a finish at 100, the next entry begins exactly at its
        // start.
        currentEntry = currentEntry >= count ? 1 : currentEntry + 1;
        const FlightSequenceEntryType& next = sequence[size_t(currentEntry)];
        distance = forward ? next.start : next.finish;
        speed = next.speed;
        height = next.height;
        noRoll = next.noRoll;
        // The receiver gets the new speed as the argument, and may bound it; PilotClass also
        // centres the head.
        if (receiver) receiver->ExecuteCommand("* RESET *", speed);
    }

    const FlightSequenceEntryType& entry = sequence[size_t(currentEntry)];
    ZV_ASSERT(entry.curve, "flight entry without a path");
    // The sign follows the flight direction, so "ahead" is where the flight is going even when
    // distances fall.
    const double look = forward ? lookDistance : -lookDistance;
    const ZvPointType current = entry.curve->GetPointAt(distance);
    const ZvPointType ahead = entry.curve->GetPointAt(distance + look);
    const ZvPointType behind = entry.curve->GetPointAt(distance - look);
    points.currentX = current.x, points.currentZ = current.z;
    points.aheadX = ahead.x, points.aheadZ = ahead.z;
    points.behindX = behind.x, points.behindZ = behind.z;
    points.currentHeight = current.y;
    points.heightAhead = ahead.y;

    // Without a look distance there is no time over it, and so no bank to aim for.
    if (speed >= 1 && lookDistance > 0) {
        // Seconds needed for the look distance: 40 m at 72 km/h, which is 20 m/s, takes 2 s. The
        // mean velocities before and after the current point, divided by this time again, give the
        // acceleration.
        const double t = lookDistance / (speed / 3.6);
        const double behindVX = (current.x - behind.x) / t, behindVZ = (current.z - behind.z) / t;
        const double aheadVX = (ahead.x - current.x) / t, aheadVZ = (ahead.z - current.z) / t;
        const double accelerationX = (aheadVX - behindVX) / t, accelerationZ = (aheadVZ - behindVZ) / t;
        const double length = std::hypot(behindVX, behindVZ);
        double lateral = 0;
        // Takes the part of the acceleration across the heading. Flying toward +z with 1 m/s²
        // toward +x gives -1. If the points coincide there is no heading, lateral stays 0 and the
        // bank levels out.
        if (length > 0)
            lateral = -((behindVZ / length) * accelerationX + (-behindVX / length) * accelerationZ);
        // The angle at which gravity and the sideways acceleration balance: 9.8 m/s² sideways
        // gives 45 degrees.
        const double target = std::atan2(lateral, 9.8) * pilot::RadToDeg;
        const double difference = target - bank;
        // The bank follows at no more than 30 degrees a second, so 100 ms allows 3 degrees.
        // Differences up to 0.5 degrees in that time are ignored, which keeps the bank from
        // trembling around its target.
        if (std::fabs(difference) > 5 * dT / 1000)
            bank += (difference > 0 ? 1 : -1) * std::min(std::fabs(difference), 30 * dT / 1000);
    }

    pilot::Fire(entry, distance, step, forward, receiver, includeLookAtMe);
}

PilotClass::PilotClass(TObject* owner) : DBObjectClass(owner) {
    ClearFlightSequence();
}

// The cast is needed because the interface is a second base class with its own address within the
// object; returning this as a plain pointer would lead callers to the wrong part.
void* PilotClass::GetInterface(const TGUID& iid) {
    if (iid == ISupportWaypointCommands::IID) return static_cast<ISupportWaypointCommands*>(this);
    return DBObjectClass::GetInterface(iid);
}

// Keeps the unused place 0, on which EntryCount and the 1-based indexing rely.
void PilotClass::ClearFlightSequence() {
    FlightSequence.assign(1, FlightSequenceEntryType{});
    CurrentEntry = 0;
}

void PilotClass::StartFlight() {
    // Makes the next step set Distance and Bank, which are therefore not reset here.
    FirstStep = true;
    Forward = true;
    if (EntryCount() >= 1) {
        // Later entries set their speed through "* RESET *", within the same bounds.
        Speed = CommandSpeed(FlightSequence[1].speed, Speed);
        Height = FlightSequence[1].height;
        NoRoll = FlightSequence[1].noRoll;
    }
    CurrentEntry = 1;
    HeadTurnTarget = HeadTiltTarget = HeadTurn = HeadTilt = 0;
}

void PilotClass::TurnHead(TZvOpenGL& view, double dT) {
    StepHeadAngles(HeadTurn, HeadTilt, HeadTurnTarget, HeadTiltTarget, &view, dT);
}

void PilotClass::UpdateFlight(TZvOpenGL& view, std::string& text1, std::string& text2, double dT) {
    // StartFlight sets entry 1 even for an empty sequence, so the number of entries is tested as
    // well.
    if (CurrentEntry <= 0 || EntryCount() < 1) return;
    // Runs before the flight step, so a head command fired in this frame reaches the view in the
    // next one.
    TurnHead(view, dT);
    // Looks further ahead at higher speed: 10 m when standing, 20 m at 100 km/h.
    const double look = Speed / 10.0 + 10;
    FlightPointsType points;
    FlyAlongSequence(FirstStep, Forward, FlightSequence, true, this, points, Bank, Distance, NoRoll, Speed,
                     Height, dT, look, CurrentEntry);
    // Read after the step, which may have moved on to another entry.
    CurveBasicsClass* path = FlightSequence[size_t(CurrentEntry)].curve;
    if (!path) return;
    ZvPointType eye = path->GetPointAt(Distance);
    eye.y = float(eye.y + Height);
    const ZvPointType direction = path->GetDirectionAt(Distance);
    if (GLCameraClass* camera = view.Camera()) {
        camera->Eye = GLPointClass(eye.x, eye.y, eye.z, 1);
        camera->ViewPoint = GLPointClass(float(eye.x + direction.x * look), float(eye.y + direction.y * look),
                                         float(eye.z + direction.z * look), 1);
    }
    // The displayed roll, as the user's car banks it: the flying roll shows only with the camera's
    // flying-roll switch, which a flight does not set.
    if (!NoRoll) view.ExtraRoll = Bank;
    char text[256];
    // The distance is the position on the whole path and not within the entry: one that starts at
    // 500 m shows 0.50 km at once.
    std::snprintf(text, sizeof text, "Travelled %0.2f of %0.2f km", Distance / 1000,
                  FlightCurveLength(path) / 1000);
    text1 = text;
    // A path name too long for the buffer is cut off by snprintf. The minus sign marks backward
    // flight.
    std::snprintf(text, sizeof text, Forward ? "%s Speed %d km/h" : "%s- Speed %d km/h",
                  path->FriendlyName.c_str(), Speed);
    text2 = text;
}

void PilotClass::ChangeSpeed(int32_t delta) {
    // The lower bound is 1, so slowing down by 10 from 5 leaves 1 km/h and the flight never stops
    // this way.
    Speed = std::clamp(Speed + delta, 1, 1000);
}

void PilotClass::SetHeadTurn(int32_t degrees) {
    // Value and target are set together; otherwise the next frame would start turning the head
    // back to the old target.
    HeadTurn = HeadTurnTarget = degrees;
}

void PilotClass::SetHeadTilt(int32_t degrees) {
    HeadTilt = HeadTiltTarget = degrees;
}

void PilotClass::RemoveCurve(CurveBasicsClass* curve) {
    // Runs from the end so that erasing does not shift entries still to be tested; a path used
    // several times loses all its entries.
    for (int32_t i = EntryCount(); i >= 1; --i) {
        if (FlightSequence[size_t(i)].curve != curve) continue;
        FlightSequence.erase(FlightSequence.begin() + i);
        // Keeps the number on the same entry when an earlier one goes: 3 becomes 2. If entry 1 is
        // removed while being flown, the number becomes 0 and the flight ends.
        if (CurrentEntry >= i) --CurrentEntry;
    }
}

void PilotClass::ExecuteCommand(const std::string& command, double argument) {
    if (ExecuteHeadCommand(command, argument, HeadTurn, HeadTilt, HeadTurnTarget, HeadTiltTarget)) {
        return;
    } else if (command == "* CHANGE SPEED *") {
        Speed = CommandSpeed(argument, Speed);
    } else if (command == "* RESET *") {
        // The main form stops looking at whatever it followed.
        if (InstanceLookAt.SetTarget) InstanceLookAt.SetTarget(nullptr);
        HeadTurnTarget = HeadTiltTarget = HeadTurn = HeadTilt = 0;
        // An argument of 0 means that the reset leaves the speed alone.
        if (argument != 0) Speed = CommandSpeed(argument, Speed);
    }
}

FlightSequenceEntryType& PilotClass::EntryAt(const ImportIndexList& indices) {
    // Place 0 is refused too. The size must be imported before the fields, because it creates the
    // entries.
    if (indices.empty() || indices[0] < 1 || indices[0] > EntryCount())
        throw ERangeError("Flight sequence entry out of range");
    return FlightSequence[size_t(indices[0])];
}

bool PilotClass::ImportField(const std::string& name, const ImportIndexList& indices,
                             ImportVariantClass& value) {
    if (name == "flightSequence.size") {
        const int32_t n = value.AsInteger();
        if (n < 0 || n > MaxFlightSequenceEntries) throw ERangeError("Flight sequence size out of range");
        // One place more than the count, for the unused place 0: a size of 3 makes 4 places.
        // Entries imported earlier are discarded.
        FlightSequence.assign(size_t(n) + 1, FlightSequenceEntryType{});
    } else if (name == "flightSequence.path.typeOfCurve") {
        EntryAt(indices).kindOfCurve = uint8_t(ProjectClass::KnownCurveFamily(uint8_t(value.AsInteger())));
    } else if (name == "flightSequence.path.curveID") {
        // A negative number wraps to a value above INT32_MAX, which AfterLoad treats as 0.
        EntryAt(indices).curveNumber = uint32_t(value.AsInteger());
    } else if (name == "flightSequence.start") {
        EntryAt(indices).start = ImportDistance(value);
    } else if (name == "flightSequence.finish") {
        EntryAt(indices).finish = ImportDistance(value);
    } else if (name == "flightSequence.flyToEnd") {
        EntryAt(indices).flyToEnd = value.AsBoolean();
    } else if (name == "flightSequence.speed") {
        EntryAt(indices).speed = value.AsInteger();
    } else if (name == "flightSequence.height") {
        EntryAt(indices).height = ImportDistance(value);
    } else if (name == "flightSequence.dontRoll") {
        EntryAt(indices).noRoll = value.AsBoolean();
    } else {
        return DBObjectClass::ImportField(name, indices, value);
    }
    return true;
}

// Looks for the paths in the owning project first and in the current one otherwise. With neither,
// every curve stays null and the sequence ends up empty.
void PilotClass::AfterLoad() {
    DBObjectClass::AfterLoad();
    auto* project = ZvAs<ProjectClass>(Owner());
    if (!project) project = CurrentProject;
    for (size_t i = 1; i < FlightSequence.size(); ++i) {
        FlightSequenceEntryType& entry = FlightSequence[i];
        // A number beyond a 32-bit integer names no path.
        const int32_t number = entry.curveNumber > uint32_t(INT32_MAX) ? 0 : int32_t(entry.curveNumber);
        entry.curve = project ? project->GetCurve(entry.kindOfCurve, number) : nullptr;
    }
    // Entries whose path the scene does not have cannot be flown: they leave the sequence.
    for (size_t i = FlightSequence.size(); i-- > 1;)
        if (!FlightSequence[i].curve) FlightSequence.erase(FlightSequence.begin() + std::ptrdiff_t(i));
}

// Copies the entries but not the progress of a flight. By default the copy refers to the same
// curves; with referencesAsIndices it holds numbers and no pointers.
std::unique_ptr<DBObjectClass> PilotClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                 ClassRef classRef) {
    auto copy = DBObjectClass::Clone(newOwner, referencesAsIndices, classRef);
    if (auto* pilot = ZvAs<PilotClass>(copy.get())) {
        pilot->FlightSequence = FlightSequence;
        for (size_t i = 1; i < FlightSequence.size(); ++i) {
            FlightSequenceEntryType& entry = pilot->FlightSequence[i];
            if (referencesAsIndices) {
                // A path without an index is stored as 0; the bound keeps a negative index from
                // turning into a huge unsigned number.
                entry.curveNumber = uint32_t(std::max(IndexOrDefault(entry.curve, 0), 0));
                entry.curve = nullptr;
            }
        }
    }
    return copy;
}
