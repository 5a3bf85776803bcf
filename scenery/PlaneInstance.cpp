// Planes: their flight along a path, their commands and their drawing.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <mutex>

#include "alignment/curves/CurveBasics.h"
#include "foundation/helpers/FastTrig.h"
#include "foundation/objectmodel/Import.h"
#include "models/store/ModelAnimation.h"
#include "models/store/ThreeDeeStudio.h"
#include "platform/ZvAssert.h"
#include "scenery/SceneryObjects.h"
#include "traffic/PilotClass.h"
#include "view/opengl/ZvOpenGL.h"

namespace planeinstance {

constexpr double RadToDeg = 180.0 / 3.14159265358979323846;

} // namespace planeinstance

// Any kind other than the two flight path kinds turns into akFlightPath, and the correction is
// written back, so this const query may change the instance. ImportField stores whatever byte the
// scene gives, so read the kind through here, as Move does.
int32_t PlaneInstanceClass::GetAttachmentKind() const {
    if (flightPathType != akFlightPath && flightPathType != akFlightPath3D) flightPathType = akFlightPath;
    return flightPathType;
}

bool PlaneInstanceClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                     ImportVariantClass& value) {
    if (name == "FlightpathType") {
        flightPathType = static_cast<uint8_t>(value.AsInteger());
        return true;
    }
    return MovingObjectInstanceClass::ImportField(name, indices, value);
}

std::unique_ptr<DBObjectClass> PlaneInstanceClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                         ClassRef classRef) {
    auto copy = MovingObjectInstanceClass::Clone(newOwner, referencesAsIndices, classRef);
    if (auto* plane = ZvAs<PlaneInstanceClass>(copy.get())) plane->flightPathType = flightPathType;
    return copy;
}

void PlaneInstanceClass::PlaceAtStart() {
    // Distance counts from the curve's start in both directions. On a curve of 1000 with
    // InitialPosition 200, direction 1 starts at 800 and the other at 200.
    Distance = Direction == 1 ? FlightCurveLength(AttachedCurve) - InitialPosition : InitialPosition;
}

void PlaneInstanceClass::Move(int32_t pass, const MoveTime& dT) {
    ZV_ASSERT(pass == 0, "a plane moves in pass 0 only");
    // Without a model there is no look distance, and without a path nothing to fly along.
    if (!Model || !AttachedCurve) return;
    const double length = FlightCurveLength(AttachedCurve);
    // Entries count from 1, so one flight entry needs two places; current starts at 1 for the same
    // reason.
    FlightSequenceType sequence(2);
    FlightSequenceEntryType& entry = sequence[1];
    entry.kindOfCurve = uint8_t(GetAttachmentKind());
    entry.curve = AttachedCurve;
    // InitialPosition is cut off the end the plane starts from: with length 1000 and position 200,
    // direction 0 covers 200 to 1000 and the other covers 0 to 800.
    entry.start = Direction == 0 ? InitialPosition : 0;
    entry.finish = Direction == 0 ? length : length - InitialPosition;
    entry.speed = InitialSpeed;
    entry.height = 0;
    entry.noRoll = DontRotate;
    bool noRoll = DontRotate;
    double height = 0;
    int32_t current = 1;
    FlightPointsType points;
    FlyAlongSequence(FirstStep, Direction == 0, sequence, false, this, points, Bank, Distance, noRoll, Speed,
                     height, dT.Seconds() * 1000, Model->Maximum.z, current);
    ZV_ASSERT(current == 1, "a plane left its flight entry");

    Position = ZvPointType{float(points.currentX), float(points.currentHeight), float(points.currentZ), 1};
    double dx = points.aheadX - points.currentX, dz = points.aheadZ - points.currentZ;
    const double plan = std::hypot(dx, dz);
    // When both points coincide in plan there is no heading: the old angle stays, and the division
    // by zero is avoided.
    if (plan > 0) {
        dx /= plan, dz /= plan;
        const double heading = FastArcCos(dx);
        // The arc cosine covers only half a turn, so the sign of dz picks the side. Flying along
        // +x gives 0, along +z about minus half pi, in radians.
        SetAngle(dz > 0 ? -heading : heading);
    }
    // Climbing gives a negative pitch: height 100 now and 101 ahead is atan(-0.1), about -0.1
    // radian.
    Pitch = std::atan((points.currentHeight - points.heightAhead) / 10);
    if (CommandRunning) {
        // Draw takes the same lock while it hands the animation's hierarchy to the model, so
        // stepping and drawing cannot overlap.
        std::lock_guard<std::recursive_mutex> guard(Animation.Lock);
        StepCommandAnimation(Animation.Commands, this, Position, dT.Seconds());
    }
    PositionChanged(ZvPointType{float(dx), 0, float(dz), 1});
}

// The follower gets the command before this plane acts on it. passingOn_ stops endless recursion
// if the chain of planes leads back here: the second call only acts on this plane. The flag is
// also cleared on an exception, or later commands would no longer be passed on.
void PlaneInstanceClass::ExecuteCommand(const std::string& name, double argument) {
    if (Follower && !passingOn_) {
        passingOn_ = true;
        try {
            Follower->ExecuteCommand(name, argument);
        } catch (...) {
            passingOn_ = false;
            throw;
        }
        passingOn_ = false;
    }
    if (name == "* CHANGE SPEED *") {
        Speed = int32_t(std::nearbyint(argument));
    } else if (name == "* RESET *") {
        MovingObjectInstanceClass::ExecuteCommand(name, argument);
        // An argument of 0 leaves the speed as the base class's reset left it.
        if (argument != 0) Speed = int32_t(std::nearbyint(argument));
    } else {
        MovingObjectInstanceClass::ExecuteCommand(name, argument);
    }
}

// Stopping travels the other way, to the plane being followed, under the same passingOn_ guard.
void PlaneInstanceClass::StopCommand(const std::string& name) {
    if (Followed && !passingOn_) {
        passingOn_ = true;
        try {
            Followed->StopCommand(name);
        } catch (...) {
            passingOn_ = false;
            throw;
        }
        passingOn_ = false;
    }
    MovingObjectInstanceClass::StopCommand(name);
}

void PlaneInstanceClass::UpdateBounds() {
    if (!Model) return;
    const ZvPointType m = Model->Minimum, M = Model->Maximum;
    // The larger side counts for both, so the sphere holds at any heading: x from -3 to 5 gives 5.
    // With a top of 4 and a z reach of 10 at scale 1, h is 2 and the radius sqrt(129), about 11.4.
    const double a = std::max(std::fabs(M.x), std::fabs(m.x)) * Scale;
    const double h = M.y / 2 * Scale;
    const double c = std::max(std::fabs(M.z), std::fabs(m.z)) * Scale;
    Radius = std::sqrt(a * a + h * h + c * c);
    Centre = Position;
    Centre.y = float(Position.y + h);
}

void PlaneInstanceClass::Draw(TZvOpenGL* view, bool selected) {
    ZV_ASSERT(view, "Draw without a view");
    if (!Model) return;
    CheckSelectNumber();
    glLoadName(GLuint(SelectNumber));
    glPushMatrix();
    glTranslated(Position.x, Position.y, Position.z);
    // Angle 0 means flight along +x; the extra quarter turn brings the model's +z axis onto that
    // direction.
    glRotated(Angle * planeinstance::RadToDeg + 90, 0, 1, 0);
    if (!DontRotate) {
        glRotated(Pitch * planeinstance::RadToDeg, 1, 0, 0);
        // Bank is already in degrees, unlike Angle and Pitch.
        glRotated(Bank, 0, 0, 1);
    }
    // Mirroring reverses the winding of the faces; the normal order is put back before leaving.
    if (view->ReflectionPass) glFrontFace(GL_CW);
    GLint mode = GL_RENDER;
    glGetIntegerv(GL_RENDER_MODE, &mode);
    // Drops the last drawing's polygons but keeps the empty place 0.
    TransparentPolygons.resize(1);
    // A display list holds a fixed pose, so a running command has to draw the model directly with
    // its hierarchy.
    if (CommandRunning || mode == GL_SELECT || !Model->ListsServe(*view)) {
        std::lock_guard<std::recursive_mutex> guard(Animation.Lock);
        const ZvPointType none{};
        Model->Draw(*view, false, 0, {}, none, false, TransparentPolygons, false,
                    CommandRunning ? &Animation.Hierarchy : nullptr, nullptr);
    } else {
        if (Model->DisplayList <= 0 || Model->NeedsCompile) Model->CompileDisplayList(*view);
        glCallList(GLuint(Model->DisplayList));
        view->ClearGLErrors();
        double matrix[16];
        // Read while this plane's transform is still on the stack. The list's polygons belong to
        // the model, which other instances may share, so each copied polygon gets this plane's own
        // matrix.
        glGetDoublev(GL_MODELVIEW_MATRIX, matrix);
        // The model's list is 1-based; one never drawn has not even its empty first place.
        if (Model->TransparentPolygons.size() > 1)
            TransparentPolygons.insert(TransparentPolygons.end(), Model->TransparentPolygons.begin() + 1,
                                       Model->TransparentPolygons.end());
        for (size_t i = 1; i < TransparentPolygons.size(); ++i)
            std::copy(std::begin(matrix), std::end(matrix), TransparentPolygons[i].ModelViewMatrix);
    }
    if (view->ReflectionPass) glFrontFace(GL_CCW);
    glPopMatrix();
    glLoadName(0);
    ObjectInstanceClass::Draw(view, selected);
}
