// Wires between poles: their keys, their ends on the poles, their sag as drawn, and what happens to
// them when a pole goes.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "foundation/objectmodel/Errors.h"
#include "scenery/PowerLineClass.h"
#include "scenery/SceneryObjects.h"
#include "tests/frames/FrameTestSupport.h"
#include "tests/instances/InstanceTestScenes.h"
#include "tests/project/SceneText.h"
#include "tests/roads/RoadTestSupport.h"
#include "view/controls/ZvProgressState.h"

using namespace frame_test;

namespace {

constexpr double Pi = 3.14159265358979323846;

// Builds a model that has an extent but no geometry of its own. Its base is 1 m square around the
// origin and its top lies at height, which is the point wire ends are measured down from.
std::unique_ptr<ThreeDeeStudioClass> PoleModel(float height) {
    auto model = std::make_unique<ThreeDeeStudioClass>(nullptr);
    model->Minimum = {-0.5f, 0, -0.5f, 0};
    model->Maximum = {0.5f, height, 0.5f, 0};
    return model;
}

// Captures what Draw sends to GL as window coordinates of an orthographic frame in which one unit
// is one metre and the window's origin sits at world (-50, -50).
std::vector<ZvPointType> DrawnVertices(PowerLineClass& line) {
    // The feedback buffer has to be named before the mode is switched to GL_FEEDBACK. In that mode
    // GL writes the transformed vertices here instead of drawing pixels, and GL_3D means x, y and
    // z for each vertex.
    std::vector<GLfloat> buffer(1 << 16);
    glFeedbackBuffer(GLsizei(buffer.size()), GL_3D, buffer.data());
    glRenderMode(GL_FEEDBACK);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A span of 100 m falls on 100 pixels in both directions, so world (-50, -50) becomes window
    // (0, 0) and world (0, 10) becomes (50, 60). What lies outside this square is clipped and
    // would give other vertices.
    glOrtho(-50, 50, -50, 50, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glViewport(0, 0, 100, 100);
    line.Draw(nullptr, false);
    // Leaving feedback mode returns how many floats were written. That number is negative if the
    // buffer overflowed, in which case the loop below does not run and the result is empty.
    const GLint n = glRenderMode(GL_RENDER);
    std::vector<ZvPointType> vertices;
    // The index moves inside the body, because records differ in length: a token, a vertex count,
    // then three floats per vertex. A triangle takes 2 + 3 * 3 = 11 floats.
    for (GLint i = 0; i < n;) {
        const GLint token = GLint(buffer[size_t(i++)]);
        if (token == GL_POLYGON_TOKEN) {
            const GLint count = GLint(buffer[size_t(i++)]);
            // Taking 50 from x and y leads back from window pixels to metres in the world. The
            // depth is dropped, since the tests look at the wire from the side.
            for (GLint k = 0; k < count; ++k, i += 3)
                vertices.push_back(ZvPointType{buffer[size_t(i)] - 50, buffer[size_t(i) + 1] - 50, 0, 1});
        } else {
            // Reading stops at a token of another kind, as the loop knows the record length of
            // polygons alone and could not find the next token.
            ADD_FAILURE() << "unexpected feedback token " << token;
            break;
        }
    }
    return vertices;
}

} // namespace

// Builds poles and lines directly in the fixture's project, without scene text. Lines made here
// get their pole pointers at once, but neither their bounds nor their attachment points are
// updated; a test that needs those calls UpdateBounds or UpdateFromPoles itself.
class PowerLineTest : public FrameTest {
protected:
    ModelInstanceClass& Pole(float x, float y, float z, float height = 10) {
        return Place(PoleModel(height), x, y, z);
    }
    // The pole goes into the project's list, while models keeps the model. The pole holds a plain
    // pointer to that model, taken before the move, so the model has to outlive its use by the
    // pole.
    RoadModelInstanceClass& RoadPole(float x, float y, float z, float height = 10) {
        auto* pole = new RoadModelInstanceClass(project.get());
        auto model = PoleModel(height);
        pole->Model = model.get();
        pole->Position = {x, y, z, 1};
        models.push_back(std::move(model));
        project->RoadModelInstances.push_back(pole);
        return *pole;
    }
    // Wires count from 1, so the array gets one place more than there are wires: for wires = 1 it
    // has two places and the wire is wires[1]. New wires keep their default values until a test
    // fills them.
    PowerLineClass& Line(ObjectInstanceClass& a, ObjectInstanceClass& b, int32_t wires = 1) {
        auto* line = new PowerLineClass(project.get());
        line->pole = {&a, &b};
        line->wires.resize(size_t(wires) + 1);
        project->powerLines.push_back(line);
        return *line;
    }
};

TEST(PowerLineKeys, WiresAndPolesFromTheFile) {
    // Fills the second wire and leaves the first alone. The size comes before the wire keys
    // because it makes the places they write to. In pointFrom[2,1] the first index is the wire and
    // the second the coordinate, both counted from 1, whereas the pole arrays and coordinates in
    // memory count from 0.
    auto line = instancetest::ReadInstance<PowerLineClass>(
        " powerPole.type[1] = 2\n powerPole.index[1] = 3\n powerPole.type[2] = 1\n powerPole.index[2] = 4\n"
        " lines.size = 2\n lines.pointFrom[2,1] = 0.5\n lines.pointFrom[2,2] = 0.25\n"
        " lines.pointTo[2,1] = -0.5\n lines.pointTo[2,2] = 0.75\n lines.shiftFrom[2] = 1.5\n"
        " lines.shiftTo[2] = 2.5\n lines.rotateFrom[2] = 90\n lines.rotateTo[2] = -45\n"
        " lines.lineSize[2] = 262\n lines.droop[2] = 3.5\n lines.colour[2] = 255\n"
        " lines.customRadius[2] = 0.3\n");
    ASSERT_TRUE(line);
    EXPECT_EQ(line->poleType, (std::array<int32_t, 2>{2, 1}));
    EXPECT_EQ(line->poleIndex, (std::array<int32_t, 2>{3, 4}));
    ASSERT_EQ(line->WireCount(), 2);
    const PowerLineWireType& w = line->wires[2];
    EXPECT_EQ(w.pointFrom[0], 0.5);
    EXPECT_EQ(w.pointFrom[1], 0.25);
    EXPECT_EQ(w.pointTo[0], -0.5);
    EXPECT_EQ(w.pointTo[1], 0.75);
    EXPECT_EQ(w.shiftFrom, 1.5);
    EXPECT_EQ(w.shiftTo, 2.5);
    EXPECT_EQ(w.rotateFrom, 90);
    EXPECT_EQ(w.rotateTo, -45);
    // The value 262 does not fit in eight bits and keeps its low byte: 262 - 256 = 6.
    EXPECT_EQ(w.lineSize, 6) << "kept as a byte";
    EXPECT_EQ(w.droop, 3.5);
    EXPECT_EQ(w.colour, 255);
    EXPECT_EQ(w.customRadius, 0.3);
    EXPECT_EQ(line->wires[1].droop, 0) << "a wire the file does not fill stays zero";
}

TEST(PowerLineKeys, IndicesOutsideTheirRangeAreRangeErrors) {
    // Each text breaks one index rule: a pole end outside 1 to 2, a missing or surplus index, a
    // wire count outside its range, or a wire number outside the size given. The text with
    // droop[1] alone fails because no size has made a wire yet.
    for (const char* body :
         {" powerPole.type[3] = 1\n", " powerPole.index[0] = 1\n", " powerPole.index = 1\n",
          " lines.size = -1\n", " lines.size = 10001\n", " lines.droop[1] = 1\n",
          " lines.size = 2\n lines.droop[3] = 1\n", " lines.size = 2\n lines.droop[0] = 1\n",
          " lines.size = 2\n lines.pointFrom[1,3] = 1\n", " lines.size = 2\n lines.pointTo[1] = 1\n",
          " lines.size = 2\n lines.colour[1,1] = 1\n"})
        EXPECT_THROW(instancetest::ReadInstance<PowerLineClass>(body), ERangeError) << body;
    // The upper limit itself is allowed, and so is its last wire; 10001 above is the first size
    // refused.
    EXPECT_NO_THROW(
        instancetest::ReadInstance<PowerLineClass>(" lines.size = 10000\n lines.droop[10000] = 1\n"));
}

TEST(PowerLineKeys, ThicknessByLineSize) {
    // The custom radius of 9 in the first rows would show up if a fixed size used it. Size 6 alone
    // takes the custom value, and larger sizes fall back to the 0.01 of size 0.
    const struct {
        uint8_t size;
        double custom, half;
    } cases[] = {{0, 9, 0.01}, {1, 9, 0.02},  {2, 9, 0.04},   {3, 9, 0.06},    {4, 9, 0.08},
                 {5, 9, 0.10}, {6, 0.3, 0.3}, {7, 0.3, 0.01}, {255, 0.3, 0.01}};
    for (const auto& c : cases) {
        PowerLineWireType w;
        w.lineSize = c.size;
        w.customRadius = c.custom;
        EXPECT_DOUBLE_EQ(PowerLineClass::HalfThickness(w), c.half) << int(c.size);
    }
}

TEST_F(PowerLineTest, WireEndsFollowThePolesTurnAndTheTopOfItsModel) {
    // The first pole stands at (100, 0, 200) and is 10 m high. An end's height is the pole's y
    // plus the model's top, less the depth, plus dy: 0 + 10 - 0.5 + 2 = 11.5 in the second case. A
    // quarter turn carries z onto x and x onto z, so across 1 ends at x = 101 and shift 2 at z =
    // 202.
    const struct {
        const char* what;
        double angle, rotate, shift, across, depth, dy;
        double x, y, z;
    } cases[] = {
        {"at the top of a 10 m pole, 0.5 m down", 0, 0, 0, 0, 0.5, 0, 100, 9.5, 200},
        {"dy raises the end", 0, 0, 0, 0, 0.5, 2, 100, 11.5, 200},
        {"across lies along z", 0, 0, 0, 1, 0, 0, 100, 10, 201},
        {"shift lies along x", 0, 0, 2, 0, 0, 0, 102, 10, 200},
        {"the pole's heading turns it as its model turns", 90, 0, 0, 1, 0, 0, 101, 10, 200},
        {"the wire's own turn comes first", 0, 90, 2, 0, 0, 0, 100, 10, 202},
    };
    for (const auto& c : cases) {
        // Every case gets fresh poles and a fresh line, so no angle or offset is carried over from
        // the case before.
        ModelInstanceClass& a = Pole(100, 0, 200);
        ModelInstanceClass& b = Pole(140, 0, 200);
        a.Angle = c.angle;
        a.Dy = c.dy;
        PowerLineClass& line = Line(a, b);
        PowerLineWireType& w = line.wires[1];
        w.pointFrom[0] = c.across, w.pointFrom[1] = c.depth;
        w.rotateFrom = c.rotate, w.shiftFrom = c.shift;
        ZvPointType from, to;
        ASSERT_TRUE(line.GetWireEnds(1, from, to));
        EXPECT_NEAR(from.x, c.x, 1e-4) << c.what;
        EXPECT_NEAR(from.y, c.y, 1e-4) << c.what;
        EXPECT_NEAR(from.z, c.z, 1e-4) << c.what;
        // The second pole is not turned and the wire's values for that end stay zero, so it
        // remains at the top of its pole. This shows that the settings of the first end do not
        // leak into the other.
        EXPECT_NEAR(to.x, 140, 1e-4);
        EXPECT_NEAR(to.y, 10, 1e-4);
        // The same point through the model's own transform.
        ASSERT_TRUE(view->MakeCurrent(true));
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        a.ApplyTransform();
        double m[16];
        glGetDoublev(GL_MODELVIEW_MATRIX, m);
        // The end is worked out a second way. The local point takes the shift as x, the height
        // below the top as y and across as z; it is turned by the wire's own angle, and the
        // model's matrix then places it in the world.
        ZvPointType local{float(c.shift), float(10 - c.depth), float(c.across), 1};
        RotateGLPointXZ(local, c.rotate * Pi / 180);
        // GL stores matrices by columns, so elements 0, 4, 8 and 12 form the row for x, and 2, 6,
        // 10 and 14 the row for z.
        EXPECT_NEAR(m[0] * local.x + m[4] * local.y + m[8] * local.z + m[12], from.x, 1e-4) << c.what;
        EXPECT_NEAR(m[2] * local.x + m[6] * local.y + m[10] * local.z + m[14], from.z, 1e-4) << c.what;
    }
}

TEST_F(PowerLineTest, RoadModelPolesTurnByTheirSideTheirRotateAndTheirHeadingInRadians) {
    // The end lies 1 m across from a pole at (10, 20). Placement 1 adds a half turn, rotate counts
    // in degrees and heading in radians, and the three add up. In the last case 180 + 90 + 90 =
    // 360 degrees, so the end is back at (10, 21), where the first case has it.
    const struct {
        uint8_t placement;
        double rotate, heading;
        double x, z;
    } cases[] = {
        {0, 0, 0, 10, 21},      {1, 0, 0, 10, 19},       {0, 90, 0, 11, 20},
        {0, 0, Pi / 2, 11, 20}, {1, 90, Pi / 2, 10, 21},
    };
    for (const auto& c : cases) {
        RoadModelInstanceClass& a = RoadPole(10, 0, 20);
        ModelInstanceClass& b = Pole(50, 0, 20);
        a.placement = c.placement;
        a.rotate = c.rotate;
        a.Angle = c.heading;
        PowerLineClass& line = Line(a, b);
        line.wires[1].pointFrom[0] = 1;
        ZvPointType from, to;
        ASSERT_TRUE(line.GetWireEnds(1, from, to));
        EXPECT_NEAR(from.x, c.x, 1e-4) << int(c.placement) << " " << c.rotate << " " << c.heading;
        EXPECT_NEAR(from.z, c.z, 1e-4) << int(c.placement) << " " << c.rotate << " " << c.heading;
    }
}

TEST_F(PowerLineTest, DrawnWiresSagAsTheSineOfTheirSpanAndMeetBothEnds) {
    ASSERT_TRUE(view->MakeCurrent(true));
    // A droop of 0 checks the straight wire, and the others check that the sag grows with the
    // value.
    for (double droop : {0.0, 2.0, 5.5}) {
        ModelInstanceClass& a = Pole(-40, 0, 0);
        // The second pole stands 8 m higher, so the tops are at 10 and 18 m. The sag has to be
        // taken from this sloping line and not from a level one.
        ModelInstanceClass& b = Pole(40, 8, 0);
        PowerLineClass& line = Line(a, b);
        line.wires[1].droop = droop;
        line.wires[1].lineSize = 5;
        const std::vector<ZvPointType> drawn = DrawnVertices(line);
        ASSERT_FALSE(drawn.empty());
        // Seen from the side the flat band lies on the wire and the upright one r above and below it.
        for (int32_t j = 0; j <= PowerLineClass::WireSegments; ++j) {
            const double t = double(j) / PowerLineClass::WireSegments;
            const double x = -40 + 80 * t;
            // For droop 2 at mid-span this gives 10 + 8 * 0.5 - 2 * sin(Pi / 2) = 12.
            const double expected = 10 + 8 * t - droop * std::sin(Pi * t);
            // The limits start the wrong way round. If no vertex lies at this x, lo stays above hi
            // and the assertion below reports the gap instead of comparing meaningless numbers.
            double lo = 1e9, hi = -1e9;
            for (const ZvPointType& v : drawn)
                if (std::fabs(v.x - x) < 1e-3) lo = std::min(lo, double(v.y)), hi = std::max(hi, double(v.y));
            ASSERT_LE(lo, hi) << "no vertex at " << t;
            // The middle between the highest and lowest vertex is the wire itself. Size 5 has a
            // half thickness of 0.10, so the two lie 0.2 apart.
            EXPECT_NEAR((lo + hi) / 2, expected, 1e-3) << "droop " << droop << " at " << t;
            EXPECT_NEAR(hi - lo, 0.2, 1e-3) << "size 5 is 0.2 m thick";
        }
        if (droop == 2.0) {
            // The last argument is a step along the wire: 12 and 6 mean the middle and the first
            // quarter as long as WireSegments is 24. At the quarter the straight line is at 10 + 8
            // / 4 = 12, and the sag there is 2 * sin(Pi / 4) = 1.41421.
            const ZvPointType mid = PowerLineClass::WirePoint({-40, 10, 0, 1}, {40, 18, 0, 1}, droop, 12);
            const ZvPointType quarter = PowerLineClass::WirePoint({-40, 10, 0, 1}, {40, 18, 0, 1}, droop, 6);
            EXPECT_NEAR(mid.y, 14 - 2, 1e-5) << "exactly the droop at mid-span";
            EXPECT_NEAR(quarter.y, 12 - 1.41421, 1e-4);
        }
    }
}

TEST_F(PowerLineTest, PolesAtOnePlaceOrMissingDrawNothing) {
    ASSERT_TRUE(view->MakeCurrent(true));
    ModelInstanceClass& a = Pole(5, 0, 5);
    // This pole has the same x and z but stands 20 m higher. The ends differ in height, yet the
    // wire has no horizontal length and so no direction to lay its bands along.
    ModelInstanceClass& b = Pole(5, 20, 5);
    PowerLineClass& above = Line(a, b);
    above.wires[1].droop = 2;
    EXPECT_TRUE(DrawnVertices(above).empty()) << "one pole above the other";
    PowerLineClass& same = Line(a, a);
    EXPECT_TRUE(DrawnVertices(same).empty()) << "a wire of no length";
    // With both ends at one point the box has no size. The radius must come out as 0 and not as a
    // NaN, which would make later comparisons with it false.
    same.UpdateBounds();
    EXPECT_TRUE(std::isfinite(same.Radius));
    EXPECT_EQ(same.Radius, 0);
    PowerLineClass& loose = Line(a, b);
    // A line can lose a pole pointer, so both drawing and the bounds have to cope with a null end.
    loose.pole[1] = nullptr;
    EXPECT_TRUE(DrawnVertices(loose).empty());
    loose.UpdateBounds();
    EXPECT_EQ(loose.Radius, 0) << "no wire end, no inside-out box";
}

TEST_F(PowerLineTest, DrawingFollowsTheModelsSwitchAndTheViewSet) {
    ASSERT_TRUE(view->MakeCurrent(true));
    PowerLineClass& line = Line(Pole(-10, 0, 0), Pole(10, 0, 0));
    // The line is first shown to be drawn, so the empty results that follow come from the switches
    // and not from the line.
    EXPECT_FALSE(DrawnVertices(line).empty());
    DisplaySwitches[_Models] = false;
    EXPECT_TRUE(DrawnVertices(line).empty());
    // The switch is a global, so it is turned on again before the view set is tested on its own.
    DisplaySwitches[_Models] = true;
    // Hiding applies to one view set: the line vanishes while set 3 is current and is drawn again
    // in set 2, with its own flags unchanged in between.
    line.DisplayedIn[3] = false;
    CurrentViewSet = 3;
    EXPECT_TRUE(DrawnVertices(line).empty());
    CurrentViewSet = 2;
    EXPECT_FALSE(DrawnVertices(line).empty());
}

TEST_F(PowerLineTest, WiresFromThePolesAttachmentPoints) {
    ModelInstanceClass& a = Pole(0, 0, 0);
    ModelInstanceClass& b = Pole(30, 0, 0);
    // Place 0 is unused here too, so the poles have three and five points, and the line gets three
    // wires.
    a.AttachmentPoints.resize(4);
    b.AttachmentPoints.resize(6);
    // Each point has its own numbers, so a mix-up of wires shows. Point 2 gives across 2, depth 1,
    // size 2 and droop 3.
    for (size_t i = 1; i < a.AttachmentPoints.size(); ++i)
        a.AttachmentPoints[i] = {{double(i), 0.5 * double(i)}, uint8_t(i), 1.5 * double(i)};
    // Size 4 and droop 9 must not turn up in any wire, because both are taken from the first pole.
    for (size_t i = 1; i < b.AttachmentPoints.size(); ++i)
        b.AttachmentPoints[i] = {{-double(i), 0.25}, 4, 9};
    PowerLineClass& line = Line(a, b, 1);
    // These two values have no counterpart in an attachment point. They are set before the update
    // to show that growing from one wire to three keeps what wire 1 already had.
    line.wires[1].colour = 0x00FF00;
    line.wires[1].shiftFrom = 3;
    line.UpdateFromPoles();
    ASSERT_EQ(line.WireCount(), 3) << "as many as the poorer pole has";
    for (int32_t i = 1; i <= 3; ++i) {
        const PowerLineWireType& w = line.wires[size_t(i)];
        EXPECT_EQ(w.pointFrom[0], i);
        EXPECT_EQ(w.pointFrom[1], 0.5 * i);
        EXPECT_EQ(w.pointTo[0], -i);
        EXPECT_EQ(w.pointTo[1], 0.25);
        EXPECT_EQ(w.lineSize, i) << "size and droop of the first pole";
        EXPECT_EQ(w.droop, 1.5 * i);
    }
    EXPECT_EQ(line.wires[1].colour, 0x00FF00) << "other fields keep their values";
    EXPECT_EQ(line.wires[1].shiftFrom, 3);
    EXPECT_EQ(line.wires[2].colour, 0);
    // Updating through the project as well leaves the count at three, so a repeated update does
    // not add wires.
    project->UpdatePowerLines();
    EXPECT_EQ(line.WireCount(), 3);
}

TEST_F(PowerLineTest, BoundsHoldEveryWireEndButNotTheSag) {
    ModelInstanceClass& a = Pole(0, 0, 0);
    ModelInstanceClass& b = Pole(30, 0, 40);
    PowerLineClass& line = Line(a, b, 2);
    // A sag of 50 m would take the middle of this wire to 10 - 50 = -40 m. The bounds expected
    // below ignore it.
    line.wires[1].droop = 50;
    line.wires[2].pointFrom[1] = 4; // 6 m up on the first pole
    line.UpdateBounds();
    // The ends span x from 0 to 30, y from 6 to 10 and z from 0 to 40, so the centre is (15, 8,
    // 20). The radius is half the diagonal, sqrt(900 + 16 + 1600) / 2, about 25.08.
    EXPECT_NEAR(line.Centre.x, 15, 1e-4);
    EXPECT_NEAR(line.Centre.y, 8, 1e-4);
    EXPECT_NEAR(line.Centre.z, 20, 1e-4);
    EXPECT_NEAR(line.Radius, std::sqrt(30.0 * 30 + 4 * 4 + 40 * 40) / 2, 1e-4);
    ZvPointType from, to;
    EXPECT_FALSE(line.GetWireEnds(0, from, to)) << "wires count from 1";
    EXPECT_FALSE(line.GetWireEnds(3, from, to));
    EXPECT_TRUE(line.GetWireEnds(2, from, to));
}

TEST_F(PowerLineTest, CloneNamesThePolesByTheirPlaceAndDescriptionNamesTheirPositions) {
    // This pole belongs to no line. It takes the first place, so the pole used below has index 2
    // and a confusion of index and end would show.
    Pole(0, 0, 0);
    ModelInstanceClass& a = Pole(1.5f, 0, 2.25f);
    RoadModelInstanceClass& b = RoadPole(7, 0, -3);
    PowerLineClass& line = Line(a, b);
    line.wires[1].droop = 4;
    auto copy = line.Clone(nullptr, true, nullptr);
    auto* c = ZvAs<PowerLineClass>(copy.get());
    ASSERT_TRUE(c);
    // Type 2 stands for a placed model and type 1 for a road model. The copy carries type and
    // place in the list instead of pointers, so its poles can be looked up again later.
    EXPECT_EQ(c->poleType, (std::array<int32_t, 2>{2, 1}));
    EXPECT_EQ(c->poleIndex, (std::array<int32_t, 2>{2, 1}));
    EXPECT_EQ(c->pole[0], nullptr) << "references are not copied";
    EXPECT_EQ(c->wires[1].droop, 4);
    // The two numbers of each position are x and z, with two decimals. A description set by hand
    // takes the place of this text.
    EXPECT_EQ(line.GetDescription(), "Powerline Between (1.50, 2.25) and (7.00, -3.00)");
    line.Description = "North feeder";
    EXPECT_EQ(line.GetDescription(), "North feeder");
    line.pole[1] = nullptr;
    // With a null pole there is no list place to write into the copy, so cloning throws rather
    // than giving a line with a wrong index.
    EXPECT_ANY_THROW(line.Clone(nullptr, true, nullptr)) << "a pole in neither list";
    copy.reset();
}

TEST_F(PowerLineTest, APoleThatGoesTakesItsLinesWithIt) {
    ModelInstanceClass& p1 = Pole(0, 0, 0);
    ModelInstanceClass& p2 = Pole(20, 0, 0);
    ModelInstanceClass& p3 = Pole(40, 0, 0);
    RoadModelInstanceClass& r1 = RoadPole(60, 0, 0);
    // The lines fill places 1 to 5 of the array, after the unused place 0. Three of them touch p2,
    // once as the second end and twice as the first.
    PowerLineClass& l12 = Line(p1, p2);
    PowerLineClass& l23 = Line(p2, p3);
    PowerLineClass& l13 = Line(p1, p3);
    PowerLineClass& l3r = Line(p3, r1);
    PowerLineClass& l21 = Line(p2, p1);
    (void)l12, (void)l23, (void)l21;
    // Deleting the pole is enough to remove its lines. The two that remain move up in their old
    // order to places 1 and 2, and the three places behind them become null, so code walking the
    // array has to accept null entries.
    delete &p2;
    ASSERT_EQ(project->powerLines.size(), 6u) << "the array keeps its length";
    EXPECT_EQ(project->powerLines[1], &l13);
    EXPECT_EQ(project->powerLines[2], &l3r);
    for (size_t i = 3; i < project->powerLines.size(); ++i)
        EXPECT_EQ(project->powerLines[i], nullptr);
    delete &r1;
    EXPECT_EQ(project->powerLines[1], &l13);
    EXPECT_EQ(project->powerLines[2], nullptr);
    // The frame walks the lines and their poles: nothing freed is reached.
    ASSERT_TRUE(view->MakeCurrent(true));
    // The remaining line runs to a pole that now has no model, so the frame update also meets that
    // case besides the null entries.
    p3.Model = nullptr;
    EXPECT_NO_THROW(project->UpdateFrame(false, true, *view, 0.1));
    // A null pole matches no line, and the entries that are already empty do no harm.
    project->RemovePowerLinesOf(nullptr);
    EXPECT_EQ(project->powerLines[1], &l13);
}

TEST_F(PowerLineTest, FreeingTheProjectFreesPolesBeforeTheirLines) {
    ModelInstanceClass& a = Pole(0, 0, 0);
    RoadModelInstanceClass& b = RoadPole(20, 0, 0);
    // The two lines run in opposite directions, so each pole is the first end of one and the
    // second end of the other while the project is being freed.
    Line(a, b);
    Line(b, a);
    // The global pointer is cleared before the view is freed, and the view goes before the
    // project.
    TextureMainView = nullptr;
    view.reset();
    // CurrentProject stays set while the poles and lines are destroyed and is cleared afterwards,
    // as it would otherwise point to freed memory.
    CurrentProject = project.get();
    EXPECT_NO_THROW(project.reset());
    CurrentProject = nullptr;
}

TEST_F(PowerLineTest, TheModelPassGivesVisibleLinesAPickNameAndDrawsThem) {
    state.trafficOn = false;
    // The poles stand outside the view; their tops, and so the wire, at the height of the eye's target.
    ModelInstanceClass& a = Pole(-30, -10, 0, 10);
    ModelInstanceClass& b = Pole(30, -10, 0, 10);
    PowerLineClass& line = Line(a, b);
    // Size 6 selects the custom radius, which makes the band 1 m thick and wide enough to be found
    // at the centre pixel. The lowest byte of the colour is red.
    line.wires[1].lineSize = 6;
    line.wires[1].customRadius = 0.5;
    line.wires[1].colour = 0x0000FF; // red
    line.wires[1].droop = 0;
    // The helper that makes lines sets no bounds, so they are worked out here, once the wire has
    // its final values and before the frame is painted.
    line.UpdateBounds();
    Paint();
    EXPECT_GT(line.SelectNumber, 0);
    EXPECT_TRUE(Reddish(Centre())) << "the wire runs across the middle of the view";
    EXPECT_TRUE(Black(At(W / 2, 10)));
    // Out of sight it is not drawn and answers no pick.
    view->Camera()->Eye = GLPointClass(0, 0, -100, 1);
    view->Camera()->ViewPoint = GLPointClass(0, 0, -140, 1);
    Paint();
    EXPECT_EQ(line.SelectNumber, 0);
    EXPECT_TRUE(Black(Centre()));
}

TEST(PowerLineScene, PolesAreFoundByTypeAndPlaceAfterLoading) {
    const std::string pole = "ThreeDeeStudioClass";
    auto placed = [](int place, float x) {
        return "  model[" + std::to_string(place) + "] = ModelInstanceClass\n    modelNumber = 1\n" +
               "    position[1] = " + std::to_string(x) + "\n  end ModelInstanceClass\n";
    };
    auto line = [](int place, int type1, int index1, int type2, int index2) {
        return "  powerLine[" + std::to_string(place) +
               "] = PowerLineClass\n    powerPole.type[1] = " + std::to_string(type1) +
               "\n    powerPole.index[1] = " + std::to_string(index1) +
               "\n    powerPole.type[2] = " + std::to_string(type2) +
               "\n    powerPole.index[2] = " + std::to_string(index2) +
               "\n    lines.size = 1\n    lines.droop[1] = 2\n  end PowerLineClass\n";
    };
    // The models stand at x = 0 and x = 30. The first line joins both, the second joins the road
    // model and model 2, and the third joins model 2 to a pole of type 7, index 1. The text gives
    // types and indices; the pointers are filled in after reading.
    const std::string keys = "  modelList.size = 1\n  modelList[1] = " + pole + "\n    ID = 1\n  end " +
                             pole + "\n  model.size = 2\n" + placed(1, 0) + placed(2, 30) +
                             "  roadModel.size = 1\n  roadModel[1] = RoadModelInstanceClass\n"
                             "  end RoadModelInstanceClass\n  powerLine.size = 3\n" +
                             line(1, 2, 1, 2, 2) + line(2, 1, 1, 2, 2) + line(3, 2, 2, 7, 1);
    auto project = project_test::ReadProject(keys);
    ASSERT_TRUE(project);
    // Set before the project is used further, and cleared again after it has been freed below.
    CurrentProject = project.get();
    auto* l1 = ZvAs<PowerLineClass>(project->powerLines[1]);
    auto* l2 = ZvAs<PowerLineClass>(project->powerLines[2]);
    auto* l3 = ZvAs<PowerLineClass>(project->powerLines[3]);
    ASSERT_TRUE(l1 && l2 && l3);
    EXPECT_EQ(l1->pole[0], project->ModelInstances[1]);
    EXPECT_EQ(l1->pole[1], project->ModelInstances[2]);
    EXPECT_EQ(l2->pole[0], project->RoadModelInstances[1]) << "type 1 is a road model";
    EXPECT_EQ(l3->pole[1], project->ModelInstances[1]) << "any other type is a placed model";
    EXPECT_NEAR(l1->Centre.x, 15, 1e-4) << "bounds updated once the poles are known";
    // Each of the three lines has the second model at one end, so deleting it empties all three
    // places.
    delete project->ModelInstances[2];
    EXPECT_EQ(project->powerLines[1], nullptr) << "both lines on the second model went with it";
    EXPECT_EQ(project->powerLines[2], nullptr);
    EXPECT_EQ(project->powerLines[3], nullptr);
    project.reset();
    CurrentProject = nullptr;

    // The type is valid, but the project has no fifth model. The index is refused with an
    // exception instead of leaving the pole null.
    EXPECT_THROW(project_test::ReadProject("  powerLine.size = 1\n" + line(1, 2, 5, 2, 1)), ERangeError)
        << "a pole index beyond its list";
}

// A scene as a user writes one: two poles stand beside a road as road models, a 1 m red wire between
// them. The poles only find their places when the scene is generated, after the line was read; the
// wire must be drawn where they stand.
TEST_F(PowerLineTest, AWireHungOnRoadModelsOfAGeneratedSceneIsDrawnBetweenThem) {
    state.trafficOn = false;
    // The ground is level at height 0, so the height of the poles depends on the road and not on
    // the terrain.
    std::string keys = road_test::TerrainText(21, 5, 10, 10, [](double, double) { return 0.0; });
    keys += "  sectionList.size = 1\n" + road_test::SectionText(1, road_test::DualCarriageway(1));
    road_test::RoadSpec road = road_test::Straight(0, 20, 200, 20);
    road.startHeight = 0;
    keys += "  road.size = 1\n" + road_test::RoadText(road);
    // As scene files store it, with its extent.
    keys += "  modelList.size = 1\n  modelList[1] = ThreeDeeStudioClass\n    ID = 1\n    name = \"Pole\"\n"
            "    minimum[1] = -0.15\n    minimum[3] = -0.15\n    maximum[1] = 0.15\n    maximum[2] = 10\n"
            "    maximum[3] = 0.15\n" +
            BoxesModelKeys({{-0.15f, 0, -0.15f, 0.15f, 10, 0.15f}}, 0x305070) + "  end ThreeDeeStudioClass\n";
    keys += "  roadModel.size = 2\n";
    // The distances along the road are 40 + 40 = 80 and 40 + 80 = 120, which puts the poles 40 m
    // apart.
    for (int k : {1, 2})
        keys += "  roadModel[" + std::to_string(k) +
                "] = RoadModelInstanceClass\n    modelNumber = 1\n    road = 1\n    distance = " +
                std::to_string(40 + 40 * k) +
                "\n    placement = 1\n    offset = 2\n  end RoadModelInstanceClass\n";
    // Both poles are given as type 1, the road models. The ends hang 0.5 m below the tops, and
    // size 6 with a radius of 0.5 gives the 1 m band; 255 is pure red.
    keys += "  powerLine.size = 1\n  powerLine[1] = PowerLineClass\n"
            "    powerPole.type[1] = 1\n    powerPole.index[1] = 1\n"
            "    powerPole.type[2] = 1\n    powerPole.index[2] = 2\n    lines.size = 1\n"
            "    lines.pointFrom[1,2] = 0.5\n    lines.pointTo[1,2] = 0.5\n    lines.lineSize[1] = 6\n"
            "    lines.customRadius[1] = 0.5\n    lines.colour[1] = 255\n  end PowerLineClass\n";
    TMemoryStream stream("product = \"KavroRoad\"\nversion = \"2.01.00\"\nproject = ProjectClass\n" + keys +
                         "end ProjectClass\n");
    EnsureSceneClassesRegistered();
    // The assignment frees the project the fixture had made, so CurrentProject is pointed at the
    // new one before the scene is prepared.
    project = ProjectClass::OpenScene(stream);
    CurrentProject = project.get();
    TZvProgressRecorder progress;
    project->PrepareOpenedScene(&progress, view.get());

    // One line and the unused place 0 make two entries.
    ASSERT_EQ(project->powerLines.size(), 2u);
    auto* line = ZvAs<PowerLineClass>(project->powerLines[1]);
    ASSERT_TRUE(line && line->pole[0] && line->pole[1]);
    // The positions are read after PrepareOpenedScene, since it is this step that puts the poles
    // beside the road.
    const ZvPointType a = line->pole[0]->Position, b = line->pole[1]->Position;
    ASSERT_NEAR(b.x - a.x, 40, 0.5) << "the poles stand along the road, 40 m apart";
    // The wire hangs 0.5 m below the top of a 10 m pole, hence 9.5 m above the first pole's
    // position. The expected centre is taken from the poles themselves, so it does not depend on
    // the layout of the road.
    const float wireY = a.y + 9.5f, midX = (a.x + b.x) / 2, midZ = (a.z + b.z) / 2;
    EXPECT_NEAR(line->Centre.x, midX, 0.5) << "the line's bounds lie where its poles stand";
    EXPECT_NEAR(line->Centre.y, wireY, 0.5);
    EXPECT_NEAR(line->Centre.z, midZ, 0.5);
    // From beside the road, level with the wire's middle.
    view->Camera()->Eye = GLPointClass(midX, wireY + 3, midZ + 40, 1);
    view->Camera()->ViewPoint = GLPointClass(midX, wireY, midZ, 1);
    Paint();
    EXPECT_GT(line->SelectNumber, 0) << "drawn in the frame";
    EXPECT_TRUE(Reddish(Centre())) << "the wire runs across the middle of the view: " << Centre().r << ","
                                   << Centre().g << "," << Centre().b;
}
