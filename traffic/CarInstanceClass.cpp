/*
 * Places a scene car on its road, moves it, passes waypoint commands along its column and draws it
 * with an optional trailer. The scene fields are copied into StartPlacement, from which
 * PlaceOnRoad fills RoadPosition. Move turns that road state, or the state of Driver when there is
 * one, into Position, heading, Pitch and Roll, which Draw reads. A step has two passes: pass 0
 * moves the car and pass 1 sets a following car behind the head of its column, so pass 0 must have
 * run for the whole column first. CheckAppearCondition decides Shown, without which Draw does
 * nothing.
 */
#include "traffic/CarInstanceClass.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>

#include "foundation/helpers/ZvRandom.h"
#include "foundation/helpers/ZvHelpers.h"
#include "platform/DebugLog.h"
#include "platform/ZvAssert.h"
// The driving side is the project's.
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"
#include "traffic/CarDriverClass.h"
#include "traffic/DriverClass.h"
#include "view/opengl/ZvOpenGL.h"

ZV_DEFINE_CLASS(CarInstanceClass, MovingObjectInstanceClass)

namespace car_instance {

constexpr double RadToDeg = 180.0 / M_PI;
const char* const ChangeSpeedCommand = "* CHANGE SPEED *";
const char* const ResetCommand = "* RESET *";

// A scene file can make cars follow each other in a ring; no chain is longer than this.
constexpr int32_t MaxLeaderChain = 100000;

float ModelMaxZ(const ThreeDeeStudioClass* model) {
    return model ? model->Maximum.z : 0.0f;
}

float ModelMinZ(const ThreeDeeStudioClass* model) {
    return model ? model->Minimum.z : 0.0f;
}

// The stations in models count from 1, so the index ModelCount() is the last one, not one past the
// end. No road or no stations gives 0.
double LastStationDistance(const RoadClass* road) {
    return road && road->ModelCount() >= 1 ? road->models[size_t(road->ModelCount())].distance : 0.0;
}

// Walks the leader chain from a placement: its head's placement and the offset behind that head.
const StartPlacementType& HeadOf(const StartPlacementType& placement, const ThreeDeeStudioClass* ownModel,
                                 float& offset) {
    // Each link adds the wanted gap, the follower's length ahead of its origin and the leader's
    // length behind its own. With a gap of 10, a follower's Maximum.z of 2 and a leader's
    // Minimum.z of -2.5, the follower's origin lies 10 + 2 + 2.5 = 14.5 behind the leader's. A
    // missing model counts as length 0.
    offset = 0;
    const StartPlacementType* current = &placement;
    const ThreeDeeStudioClass* follower = ownModel;
    for (int32_t n = 0; current->leader; ++n) {
        ZV_ASSERT(n < MaxLeaderChain, "cars follow each other in a ring");
        const CarInstanceClass* leader = current->leader;
        offset += current->followDistance + ModelMaxZ(follower) - ModelMinZ(leader->Model);
        follower = leader->Model;
        current = &leader->StartPlacement;
    }
    return *current;
}

} // namespace car_instance

using namespace car_instance;

CarInstanceClass::CarInstanceClass(TObject* owner) : MovingObjectInstanceClass(owner) {
    // A random share in the half period keeps the indicators of different cars from blinking in
    // step.
    BlinkHalfPeriod = 0.25 + Random() / 8;
}

CarInstanceClass::~CarInstanceClass() {
    // Released in the body, while the car's other members still exist; they are destroyed after
    // it.
    Driver.reset();
}

void* CarInstanceClass::GetDriver() {
    return Driver.get();
}

// Takes a copy of the scene fields, so a later change to Lane, InitialSpeed or Followed reaches
// the placement at the next call, which Reset makes. A Followed object that is not a car leaves
// leader null, and the car is then placed on its own.
void CarInstanceClass::InitStartPlacement() {
    StartPlacementType& p = StartPlacement;
    p.kind = 1;
    p.road = ZvAs<RoadClass>(AttachedCurve);
    p.lane = Lane;
    p.speed = InitialSpeed;
    p.initialPosition = float(InitialPosition);
    p.positionGiven = InitialPositionAllLaps;
    p.height = 0;
    p.direction = Direction == 0;
    p.endBehaviour = 0;
    p.leader = ZvAs<CarInstanceClass>(Followed);
    p.followDistance = float(FollowDistance);
    p.lateralOffset = LateralOffset;
    p.modelGroup = Model ? uint8_t(Model->ModelGroup) : uint8_t(1);
    // The model store keeps no named values, so a scene car has no "wheelBase" of its model.
    p.wheelBase = 0;
}

void CarInstanceClass::AfterLoad() {
    // The base class loads first, because the placement copies fields such as AttachedCurve and
    // Followed.
    MovingObjectInstanceClass::AfterLoad();
    InitStartPlacement();
}

void CarInstanceClass::Reset() {
    InitStartPlacement();
    if (StartPlacement.road) PlaceOnRoad(RoadPosition, StartPlacement, true, this);
    Shown = false;
    // Starting as hidden means that the first CheckAppearCondition that finds the car visible just
    // clears this flag, and a later one sets Shown. A car without a driver does not move while the
    // flag is set.
    HiddenByCondition = 1;
}

// Fills position from placement and ends by sending the reset command to receiver, if there is
// one. A car with a leader is first put at a negative distance on its own road (reset), and later
// onto the road of the column's head (no reset).
void CarInstanceClass::PlaceOnRoad(RoadPositionType& position, StartPlacementType& placement, bool reset,
                                   ISupportWaypointCommands* receiver) {
    ZV_ASSERT(placement.road, "Invalid Road");
    if (placement.leader) {
        const auto* car = dynamic_cast<CarInstanceClass*>(receiver);
        float offset = 0;
        const StartPlacementType& head = HeadOf(placement, car ? car->Model : nullptr, offset);
        if (reset) {
            position.road = placement.road;
            position.speed = head.speed;
            position.height = head.height;
            position.direction = true;
            position.lanePosition = 1;
            position.targetLane = 1;
            position.inTransition = false;
            // The origin of the road stands for the head here, so a car 14.5 behind it starts at
            // -14.5 and has to drive up to 0 before it joins the head's road.
            position.distance = -offset;
        } else {
            ZV_ASSERT(head.road, "Invalid Road");
            const bool fresh = position.justPlaced;
            // A car that has just driven up from its negative start has passed 0 by a little, and
            // that overshoot is kept. At distance 0.3 the offset becomes -0.3, so a forward head
            // start of 50 gives 50.3 below, and a backward one at 950 gives 949.7. A car placed
            // earlier uses the gap to the head instead: 50 - 14.5 = 35.5.
            if (fresh) offset = -position.distance;
            StartPlacementType headPlacement = head;
            headPlacement.leader = nullptr;
            // The null receiver keeps this inner call from sending a reset command; the outer call
            // sends one at its end. The copied placement has no leader, so the recursion is one
            // level deep.
            PlaceOnRoad(position, headPlacement, fresh, nullptr);
            position.distance += position.direction ? -offset : offset;
        }
    } else {
        RoadClass* road = placement.road;
        position.road = road;
        position.speed = placement.speed;
        position.height = placement.height;
        position.direction = placement.direction;
        const double length = LastStationDistance(road);
        // InitialPosition counts at a reset; later placements use it just when positionGiven is
        // set, and otherwise start at the road's end that the car drives away from.
        const bool given = reset || placement.positionGiven;
        double distance;
        if (position.direction)
            distance =
                given ? std::max(0.0, std::min(double(placement.initialPosition), length - 0.01)) : 0.0;
        else
            distance = given ? std::min(length, std::max(length - placement.initialPosition, 0.01)) : length;
        // On a road of length 1000, an initial position of 1200 is held to 999.99 going forward.
        // Going backward it is measured from the far end: 30 gives 970, and 1200 is held to 0.01.
        // The margin of 0.01 keeps the car short of the end it drives towards.
        position.distance = float(distance);
        // The lane count depends on direction and distance, so it is asked after both are set. The
        // lane is then held between 1 and that count, and a road reporting no lanes counts as
        // having one.
        const int32_t lanes = std::max(1, road->GetLaneCount(position.direction, float(distance)));
        const int32_t lane = std::min(std::max(placement.lane, 1), lanes);
        position.lanePosition = float(lane);
        position.targetLane = lane;
        position.lateralOffset = placement.lateralOffset;
        position.inTransition = road->IsInTransitionAt(float(distance));
    }
    position.laneChangeState = 0;
    // Stays set until pass 1 of Move clears it, and tells a later placement that the distance
    // still holds the approach to the road's start.
    position.justPlaced = true;
    if (receiver) receiver->ExecuteCommand(ResetCommand, position.speed);
}

// Measures the same gaps as HeadOf, but along the live Followed links instead of the copied
// leaders, since FollowLeader needs the head car itself and not its placement.
CarInstanceClass* CarInstanceClass::ChainHead(float& offset) {
    offset = 0;
    CarInstanceClass* car = this;
    for (int32_t n = 0; auto* leader = ZvAs<CarInstanceClass>(car->Followed); ++n) {
        ZV_ASSERT(n < MaxLeaderChain, "cars follow each other in a ring");
        offset +=
            float(car->StartPlacement.followDistance) + ModelMaxZ(car->Model) - ModelMinZ(leader->Model);
        car = leader;
    }
    return car;
}

void CarInstanceClass::FollowLeader() {
    float offset = 0;
    CarInstanceClass* head = ChainHead(offset);
    if (head == this) return;
    const RoadPositionType& h = head->RoadPosition;
    RoadPositionType& p = RoadPosition;
    // Distances can be compared just on the same road and in the same direction. A car that
    // differs from the head in road, rounded lane or direction keeps the result of its own pass 0.
    if (p.road != h.road || RoundHalfEven(p.lanePosition) != RoundHalfEven(h.lanePosition) ||
        p.direction != h.direction)
        return;
    const StartPlacementType& hs = head->StartPlacement;
    if (p.direction) {
        const float start = hs.positionGiven ? hs.initialPosition : 0.0f;
        const float distance = h.distance - offset;
        // With the head at 120 and an offset of 14.5 the car is set to 105.5. If that is not yet
        // past the head's starting point, the car keeps its own distance and speed. The backward
        // case mirrors this, with distances falling from the road's length.
        if (distance <= start) return;
        p.distance = distance;
    } else {
        const double length = LastStationDistance(h.road);
        const double start = hs.positionGiven ? length - hs.initialPosition : length;
        const float distance = h.distance + offset;
        if (distance >= start) return;
        p.distance = distance;
    }
    p.speed = h.speed;
}

void CarInstanceClass::AdvanceBlink(double seconds) {
    BlinkTimer += seconds;
    // A loop, because one long step can span several half periods. With a half period of 0.3, a
    // timer at 0.7 switches twice and keeps 0.1 for the next step.
    while (BlinkTimer > BlinkHalfPeriod) {
        BlinkPhase = BlinkPhase ? 0 : 1;
        BlinkTimer -= BlinkHalfPeriod;
    }
}

void CarInstanceClass::TakeHeading(const ZvPointType& front, const ZvPointType& aim) {
    const double dx = double(aim.x) - front.x, dy = double(aim.y) - front.y, dz = double(aim.z) - front.z;
    // Draw adds a quarter turn to Angle, because the models face +z. For an aim along +z this
    // gives -pi/2 and the model is not turned; along +x it gives 0 and the model turns by 90
    // degrees. Pitch is negative when the aim lies higher, which lifts the nose in glRotated.
    SetAngle(-std::atan2(dz, dx));
    Pitch = -std::atan2(dy, std::sqrt(dx * dx + dy * dy + dz * dz));
}

// Split in stages because following Driver needs the pointer itself in the cache. Stage 0 asks for
// the car's own fields, and a later stage reads the pointer and hands on to the driver.
void CarInstanceClass::PrefetchForStep(int32_t stage) const {
    if (stage == 0) {
        // The lines a traffic move reads, wherever the fields lie.
        __builtin_prefetch(&Model);
        __builtin_prefetch(&Position);
        __builtin_prefetch(&Speed);
        __builtin_prefetch(&Driver);
        __builtin_prefetch(&BlinkTimer);
    } else if (Driver) {
        Driver->PrefetchForStep();
    }
}

void CarInstanceClass::Move(int32_t pass, const MoveTime& dT) {
    AdvanceBlink(dT.Seconds());
    // A car with a driver goes on moving while hidden; one without stands still until the appear
    // condition lets it go.
    if (!Driver && (HiddenByCondition || !RoadPosition.road)) return;
    if (pass == 1) {
        if (ZvAs<CarInstanceClass>(Followed)) {
            if (RoadPosition.justPlaced) {
                // Its own road following in pass 0 brings it forward to the road's start.
                if (RoadPosition.distance <= 0) return;
                // The car has passed 0 on its own road, so it now moves over to the head's road,
                // with the overshoot kept. PlaceOnRoad sets justPlaced again, which is why it is
                // cleared after the call and not before.
                PlaceOnRoad(RoadPosition, StartPlacement, false, this);
                RoadPosition.justPlaced = false;
            }
            FollowLeader();
        } else {
            RoadPosition.justPlaced = false;
        }
        return;
    }
    if (Driver) {
        Driver->Move(dT.Milliseconds());
        Finished = Driver->Finished != 0;
        // Speed is in km/h while the driver's value is in m/s: 25 * 3.6 = 90.
        Speed = RoundHalfEven(Driver->p_speed * 3.6);
        // The step's own points, which its move has just published: no lock on this side.
        const ZvPointType& front = Driver->bodyPoint;
        const ZvPointType& aim = Driver->aimPoint;
        Position = front;
        TakeHeading(front, aim);
        Roll = Driver->BankAngle;
    } else {
        // Without a driver the road state itself is advanced. The roll is read after this call,
        // because GetRollAngle looks up the cross slope at the new distance.
        DriverClass::MoveOnRoad(RoadPosition, StartPlacement, this, dT.Milliseconds());
        Finished = RoadPosition.reachedEnd;
        Speed = RoadPosition.speed;
        Position = RoadPosition.referencePoint;
        TakeHeading(RoadPosition.referencePoint, RoadPosition.lookAheadPoint);
        Roll = GetRollAngle();
    }
    // Animations count in seconds whichever caller moves the car.
    if (CommandRunning) {
        StepCommands(dT.Seconds());
        int32_t n = 0;
        // Objects behind the car are stepped with the same time. The walk ends at an object that
        // cannot have a follower, on coming back to this car, or at the chain limit, which also
        // ends a ring that this car is not part of.
        for (ObjectInstanceClass* behind = Follower; behind && behind != this && n < MaxLeaderChain; ++n) {
            behind->StepCommands(dT.Seconds());
            auto* moving = ZvAs<MovingObjectInstanceClass>(behind);
            behind = moving ? moving->Follower : nullptr;
        }
    }
    PositionChanged(Position);
}

void CarInstanceClass::CheckAppearCondition(RoadClass* road, double distance, double) {
    // Without Conditions the car is never hidden. Otherwise it must be on the given road and
    // within AppearPosition of the given distance: with 200, a car at 500 is let through for a
    // distance of 350 but not for 250.
    const bool hidden = Conditions && (road != RoadPosition.road ||
                                       std::fabs(distance - RoadPosition.distance) > AppearPosition);
    const bool wasHidden = HiddenByCondition != 0;
    HiddenByCondition = hidden ? 1 : 0;
    // A car that was hidden stays undrawn for this check even if it may now appear. This leaves
    // room for a Move to work out its position before the next check shows it.
    if (wasHidden) {
        Shown = false;
        return;
    }
    // On going out of range the car returns to its start, ready to set off from there the next
    // time it is let through.
    if (hidden && StartPlacement.road) PlaceOnRoad(RoadPosition, StartPlacement, false, this);
    Shown = !hidden;
}

// Hands the command to the follower first, then carries it out here, so the end of the column acts
// before the car that was addressed. StopCommand travels the other way, towards the leader.
void CarInstanceClass::ExecuteCommand(const std::string& name, double argument) {
    // A ring of cars following each other would hand a command round for ever.
    if (forwardingCommand) return;
    if (Follower) {
        forwardingCommand = true;
        try {
            Follower->ExecuteCommand(name, argument);
        } catch (...) {
            // The flag must be cleared on an exception too, or this car would ignore every later
            // command and stop.
            forwardingCommand = false;
            throw;
        }
        forwardingCommand = false;
    }
    auto setSpeed = [&] {
        // A speed below 0 (or no number at all) would hold the car at the waypoint for good: refused.
        if (!(argument >= 0)) {
            DebugLog(name + " " + std::to_string(argument) + " km/h refused: a car's speed is not negative");
            return;
        }
        if (Driver) {
            // A driver receives a new limit and not a new speed; a car without one takes the value
            // at once.
            Driver->SetSpeedLimit(RoundHalfEven(argument));
        } else {
            Speed = RoundHalfEven(argument);
            RoadPosition.speed = Speed;
        }
    };
    if (name == ChangeSpeedCommand) {
        setSpeed();
    } else if (name == ResetCommand) {
        MovingObjectInstanceClass::ExecuteCommand(name, argument);
        // PlaceOnRoad sends the start speed as the argument. A value of 0 leaves the speed as it
        // is.
        if (argument != 0) setSpeed();
    } else {
        MovingObjectInstanceClass::ExecuteCommand(name, argument);
    }
}

void CarInstanceClass::StopCommand(const std::string& name) {
    if (forwardingCommand) return;
    if (Followed) {
        forwardingCommand = true;
        try {
            Followed->StopCommand(name);
        } catch (...) {
            forwardingCommand = false;
            throw;
        }
        forwardingCommand = false;
    }
    MovingObjectInstanceClass::StopCommand(name);
}

void CarInstanceClass::UpdateBounds() {
    if (!Model) return;
    // Half the diagonal of the model as seen from the raised centre, which is why the height
    // counts by half. Scale 1, a width of 1 to each side, a height of 1.5 and a length of 2.5 give
    // sqrt(1 + 0.5625 + 6.25), about 2.8. The trailer's reach is added whole while the centre
    // stays with the car.
    auto reach = [&](const ThreeDeeStudioClass& model) {
        const ZvPointType m = model.Minimum, M = model.Maximum;
        const double a = std::max(std::fabs(M.x), std::fabs(m.x)) * Scale;
        const double h = M.y / 2 * Scale;
        const double c = std::max(std::fabs(M.z), std::fabs(m.z)) * Scale;
        return std::sqrt(a * a + h * h + c * c);
    };
    Radius = reach(*Model);
    if (TrailerModel) Radius += reach(*TrailerModel);
    Centre = Position;
    Centre.y = float(Position.y + Model->Maximum.y / 2 * Scale);
}

float CarInstanceClass::GetFrontExtent() const {
    return ModelMaxZ(Model);
}

float CarInstanceClass::GetRearExtent() const {
    // TrailerPivot is measured back from the car's front. With a pivot of 4, a car Maximum.z of 2
    // and a trailer Minimum.z of -6, the rear lies 4 - 2 + 6 = 8 behind the car's origin.
    if (TrailerModel) return TrailerPivot - ModelMaxZ(Model) - ModelMinZ(TrailerModel);
    return -ModelMinZ(Model);
}

void CarInstanceClass::SetLampCommand(int32_t command) {
    // Loading and storing are two separate steps, so callers must not overlap: a change stored in
    // between would be lost.
    uint16_t mask = LampMask.load(std::memory_order_relaxed);
    SetCarLightBits(mask, command);
    LampMask.store(mask, std::memory_order_relaxed);
}

void CarInstanceClass::SetBrakeLights(bool on) {
    SetLampCommand(on ? 4 : 5);
}

void CarInstanceClass::SetLeftIndicator(bool on) {
    // Switching off sends the same command for the left and the right side.
    SetLampCommand(on ? 0 : 3);
}

void CarInstanceClass::SetRightIndicator(bool on) {
    SetLampCommand(on ? 1 : 3);
}

bool CarInstanceClass::IsInTunnel() {
    if (Driver) return Driver->IsInTunnel();
    return RoadPosition.road && RoadPosition.road->IsInTunnelAt(RoadPosition.distance);
}

double CarInstanceClass::GetDistance() {
    return Driver ? Driver->GetRoadDistance() : RoadPosition.distance;
}

double CarInstanceClass::GetRoadLength() {
    if (Driver) return Driver->GetRoadLength();
    return RoadPosition.road ? RoadPosition.road->Length : 0.0;
}

double CarInstanceClass::GetRollAngle() {
    if (Driver) return Driver->BankAngle;
    RoadClass* road = RoadPosition.road;
    if (!road) return 0;
    // True stands for the right-hand side seen along the road's own direction: a forward car where
    // traffic keeps right, or a backward car where it keeps left.
    return road->GetCrossSlopeAngle(RoadPosition.direction == road->DrivesOnRight(), RoadPosition.distance);
}

bool CarInstanceClass::IsInIntersection() {
    return Driver && Driver->IsInIntersection();
}

int32_t CarInstanceClass::GetSpeed() {
    return Driver ? Driver->GetSpeedKmh() : RoadPosition.speed;
}

bool CarInstanceClass::IsForward() {
    return Driver ? Driver->IsForward() : RoadPosition.direction;
}

std::string CarInstanceClass::GetRoadName() {
    if (Driver) return Driver->GetRoadName();
    std::string name;
    if (RoadPosition.road) RoadPosition.road->GetName(name);
    return name;
}

ZvPointType CarInstanceClass::GetPosition() {
    return Driver ? Driver->GetFrontPoint() : RoadPosition.referencePoint;
}

ZvPointType CarInstanceClass::GetAimPoint() {
    return Driver ? Driver->GetAimPoint() : RoadPosition.lookAheadPoint;
}

int32_t CarInstanceClass::GetLane() {
    // The lane position can lie between two lanes, so it is rounded to the nearer one.
    return Driver ? Driver->GetLane() : RoundHalfEven(RoadPosition.lanePosition);
}

uint16_t CarInstanceClass::DrawnLampMask() const {
    const uint16_t mask = LampMask.load(std::memory_order_relaxed);
    // In the dark phase the indicator bits are dropped from the drawn mask, while the other lamps
    // stay as set.
    if (BlinkPhase) return mask;
    return uint16_t(mask & ~(LeftIndicatorBit | RightIndicatorBit));
}

// A compiled display list repeats fixed drawing calls, so states that change the picture need the
// model drawn anew: a running command on this car or one ahead of it, selection mode, the lit
// blink phase or the brake lights.
bool CarInstanceClass::NeedsFullDrawing() const {
    GLint mode = GL_RENDER;
    glGetIntegerv(GL_RENDER_MODE, &mode);
    bool commands = CommandRunning;
    int32_t n = 0;
    for (auto* leader = ZvAs<CarInstanceClass>(Followed); leader && !commands && n < MaxLeaderChain; ++n) {
        commands = leader->CommandRunning;
        leader = ZvAs<CarInstanceClass>(leader->Followed);
    }
    return commands || mode == GL_SELECT || BlinkPhase ||
           (LampMask.load(std::memory_order_relaxed) & BrakeLightBit);
}

void CarInstanceClass::DrawModel(TZvOpenGL& view, ThreeDeeStudioClass& model, uint16_t lamps, bool full) {
    if (full || !model.ListsServe(view)) {
        std::lock_guard<std::recursive_mutex> guard(Animation.Lock);
        const ZvPointType none{};
        model.Draw(view, false, lamps, {}, none, false, TransparentPolygons, false,
                   CommandRunning ? &Animation.Hierarchy : nullptr, nullptr);
        return;
    }
    if (model.DisplayList <= 0 || model.NeedsCompile) model.CompileDisplayList(view);
    glCallList(GLuint(model.DisplayList));
    view.ClearGLErrors();
    double matrix[16];
    glGetDoublev(GL_MODELVIEW_MATRIX, matrix);
    // Marks where this model's polygons begin. If the car added three, they hold places 1 to 3 and
    // the trailer starts at 4, so its matrix does not overwrite theirs. The matrix is stored with
    // each polygon because Draw pops it from the stack.
    const size_t first = TransparentPolygons.size();
    // The model's list is 1-based; one never drawn has not even its empty first place.
    if (model.TransparentPolygons.size() > 1)
        TransparentPolygons.insert(TransparentPolygons.end(), model.TransparentPolygons.begin() + 1,
                                   model.TransparentPolygons.end());
    for (size_t i = first; i < TransparentPolygons.size(); ++i)
        std::copy(std::begin(matrix), std::end(matrix), TransparentPolygons[i].ModelViewMatrix);
}

void CarInstanceClass::Draw(TZvOpenGL* view, bool selected) {
    ZV_ASSERT(view, "Draw without a view");
    if (!Shown || !Model) return;
    // A following car that has not yet reached its road's start has a negative distance and is not
    // drawn.
    if (Followed && !(RoadPosition.distance >= 0 && RoadPosition.distance <= GetRoadLength())) return;
    CheckSelectNumber();
    glLoadName(GLuint(SelectNumber));
    glPushMatrix();
    glTranslated(Position.x, Position.y, Position.z);
    glRotated((Angle + M_PI / 2) * RadToDeg, 0, 1, 0);
    glRotated(Pitch * RadToDeg, 1, 0, 0);
    glRotated(Roll * RadToDeg, 0, 0, 1);
    // A mirrored picture reverses the winding of the polygons, so the front face is switched here
    // and set back at the end.
    if (view->ReflectionPass) glFrontFace(GL_CW);
    const uint16_t lamps = DrawnLampMask();
    const bool full = NeedsFullDrawing();
    // Drops the polygons of the previous drawing but keeps place 0, since the list counts from 1.
    TransparentPolygons.resize(1);
    DrawModel(*view, *Model, lamps, full);
    if (Driver && Driver->ShowName && view->Fonts.ListBase3D != 0 && !Driver->Name.empty()) {
        glPushMatrix();
        glTranslated(0, Model->Maximum.y + 1, 0);
        // Turned to the camera: the rotation of the model-view matrix is dropped.
        double m[16];
        glGetDoublev(GL_MODELVIEW_MATRIX, m);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                m[i * 4 + j] = i == j ? 1 : 0;
        glLoadMatrixd(m);
        // Moves left by half the text width, so the name is centred above the car. Each byte of
        // the name then selects the display list at ListBase3D plus its value.
        glTranslated(-view->GetTextWidth3D(Driver->Name) / 2, 0, 0);
        glListBase(view->Fonts.ListBase3D);
        glCallLists(GLsizei(Driver->Name.size()), GL_UNSIGNED_BYTE, Driver->Name.data());
        glListBase(0);
        glPopMatrix();
    }
    glPopMatrix();
    if (TrailerModel) {
        // The trailer starts again from the car's position and heading, not from its full matrix,
        // so the car's pitch is not applied to it. The shift to the pivot comes before the
        // trailer's own turns, which makes it swing about the pivot.
        glPushMatrix();
        glTranslated(Position.x, Position.y, Position.z);
        glRotated((Angle + M_PI / 2) * RadToDeg, 0, 1, 0);
        glTranslated(0, 0, -(TrailerPivot - Model->Maximum.z));
        glRotated(TrailerYaw * RadToDeg, 0, 1, 0);
        glRotated(TrailerPitch * RadToDeg, 1, 0, 0);
        glRotated(Roll * RadToDeg, 0, 0, 1);
        DrawModel(*view, *TrailerModel, lamps, full);
        glPopMatrix();
    }
    if (view->ReflectionPass) glFrontFace(GL_CCW);
    // Clears the selection name, so that what is drawn next is not picked as this car.
    glLoadName(0);
    ObjectInstanceClass::Draw(view, selected);
}
