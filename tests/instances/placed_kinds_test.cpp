/*
 * Checks what the separate kinds of placed object add to the shared instance: attachment points
 * and bounds of models, side, board and pole of road signs, height and dusk level of trees, and
 * the binding of models and textures. Objects either come out of ReadInstance, which turns key
 * text into an instance, or are built directly and given their fields before UpdateBounds,
 * GetDescription or Clone is called. CurrentProject and TerrainPlanDepth are globals that
 * constructors and descriptions depend on, so tests set them first and put them back afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "InstanceTestScenes.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/objectmodel/Errors.h"
#include "models/instances/ModelInstance.h"
#include "models/instances/SignInstance.h"
#include "models/instances/TreeInstance.h"
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"
#include "view/opengl/Texture.h"

using namespace instancetest;

// ---------------------------------------------------------------------------
// Model instances

TEST(ModelInstance, AttachmentPointsFromTheFile) {
    // Place 0 of AttachmentPoints is unused, so the array is one longer than the record count.
    // Size is a single byte, so 258 keeps its low eight bits: 258 - 256 = 2. Size 0 does not end
    // in an empty list, because the default record is put back when the read finishes.
    struct Case {
        const char* what;
        const char* body;
        size_t records;
        double firstDroop;
        uint8_t firstSize;
    } cases[] = {
        {"no keys keep the default record", "", 1, 2.0, 1},
        {"size 0 gives the default again at the end", " powerLines.size = 0\n", 1, 2.0, 1},
        {"size 2 gives two zeroed records", " powerLines.size = 2\n", 2, 0, 0},
        {"records filled by index", " powerLines.size = 2\n lines.droop[1] = 3.5\n lines.size[1] = 258\n", 2,
         3.5, 2},
    };
    for (const auto& c : cases) {
        auto m = ReadInstance<ModelInstanceClass>(c.body);
        ASSERT_TRUE(m) << c.what;
        ASSERT_EQ(m->AttachmentPoints.size(), c.records + 1) << c.what;
        EXPECT_EQ(m->AttachmentPoints[1].Droop, c.firstDroop) << c.what;
        EXPECT_EQ(m->AttachmentPoints[1].Size, c.firstSize) << c.what;
        EXPECT_EQ(m->AttachmentPoints[1].Point[0], 0) << c.what;
        EXPECT_TRUE(m->Loaded) << c.what;
    }
    // In lines.point[3,1] the first number is the record and the second the coordinate, 1 or 2,
    // which lands in Point[0] or Point[1].
    auto m = ReadInstance<ModelInstanceClass>(" powerLines = 1\n powerLines.size = 3\n lines.point[3,1] = "
                                              "-1.5\n lines.point[3,2] = 7\n isOrientated = 1\n");
    EXPECT_TRUE(m->PowerLines);
    EXPECT_TRUE(m->Oriented);
    EXPECT_EQ(m->AttachmentPoints[3].Point[0], -1.5);
    EXPECT_EQ(m->AttachmentPoints[3].Point[1], 7);
}

TEST(ModelInstance, AttachmentSizesAndIndicesAreChecked) {
    // Accepted are sizes 0 to 10000, record numbers from 1 to the current size, and coordinates 1
    // and 2; a missing index is an error too. Indices are checked against the records present when
    // the line is read: after size 0 there are none, although the default returns at the end.
    for (const char* body : {
             " powerLines.size = -1\n",
             " powerLines.size = 10001\n",
             " powerLines.size = 2000000000\n",
             " lines.point[2,1] = 1\n", // past the one default record
             " lines.point[0,1] = 1\n",
             " powerLines.size = 2\n lines.point[1,3] = 1\n",
             " powerLines.size = 2\n lines.point[1,0] = 1\n",
             " powerLines.size = 2\n lines.point[1] = 1\n",
             " powerLines.size = 2\n lines.droop[3] = 1\n",
             " powerLines.size = 2\n lines.size = 1\n",
             " powerLines.size = 0\n lines.droop[1] = 1\n",
         })
        EXPECT_THROW(ReadInstance<ModelInstanceClass>(body), ERangeError) << body;
    EXPECT_NO_THROW(ReadInstance<ModelInstanceClass>(" powerLines.size = 10000\n lines.droop[10000] = 1\n"));
}

TEST(ModelInstance, BoundsFromTheModelBox) {
    ThreeDeeStudioClass model(nullptr);
    model.Minimum = {-3, 0, -1, 0};
    model.Maximum = {2, 4, 5, 0};
    ModelInstanceClass m(nullptr);
    m.Model = &model;
    m.Scale = 2;
    m.Position = {10, 1, -2, 0};
    m.Dy = 0.5;
    m.UpdateBounds();
    // The wider side of each axis is scaled: x gives 3 x 2 = 6, z gives 5 x 2 = 10, half the top
    // gives 2 x 2 = 4, and 36 + 100 + 16 = 152. In plan the centre stays on the position although
    // the box is lopsided.
    EXPECT_DOUBLE_EQ(m.Radius, std::sqrt(152.0));
    EXPECT_EQ(m.Centre.x, 10);
    EXPECT_EQ(m.Centre.y, 1 + 0.5f + 4);
    EXPECT_EQ(m.Centre.z, -2);
    // The formula takes half the top, whatever the bottom: a box below the ground gives a negative h.
    model.Minimum = {-1, -6, -1, 0};
    model.Maximum = {1, -2, 1, 0};
    m.Scale = 1;
    m.UpdateBounds();
    EXPECT_EQ(m.Centre.y, 1 + 0.5f - 1);
    // The wider side of each axis counts: x from the maximum, z from the minimum.
    model.Minimum = {-1, 0, -6, 0};
    model.Maximum = {4, 2, 1, 0};
    m.UpdateBounds();
    EXPECT_DOUBLE_EQ(m.Radius, std::sqrt(53.0));
}

TEST(ModelInstance, DescriptionNamesTheModelOrItsGroup) {
    TerrainPlanDepth = 1000;
    ThreeDeeStudioClass model(nullptr);
    model.ModelGroup = ModelGroupType::_BuildingModel;
    ModelInstanceClass m(nullptr);
    m.Model = &model;
    // The second printed number is TerrainPlanDepth minus z: 1000 - 400 = 600.
    m.Position = {12.345f, 0, 400, 0};
    EXPECT_EQ(m.GetDescription(),
              std::string(ModelGroupName(ModelGroupType::_BuildingModel)) + " At (12.35, 600.00)");
    model.Name = "Barn";
    EXPECT_EQ(m.GetDescription(), "Barn At (12.35, 600.00)");
    // Blanks alone count as no description, but a description with text in it is returned with its
    // leading blank untouched.
    m.Description = "   ";
    EXPECT_EQ(m.GetDescription(), "Barn At (12.35, 600.00)");
    m.Description = " Old barn";
    EXPECT_EQ(m.GetDescription(), " Old barn");
    TerrainPlanDepth = 0;
}

TEST(ModelInstance, AngleOrientsAndLampsFollowTheHeads) {
    ModelInstanceClass m(nullptr);
    m.SetAngle(30);
    EXPECT_TRUE(m.Oriented);
    EXPECT_EQ(m.Angle, 30);
    m.SetSignalLight(SignalDirectionType::_sdMainLight, SignalCommandType::_scRedOn);
    uint16_t expected = 0;
    SetSignalLampBits(expected, 0, SignalCommandType::_scRedOn);
    EXPECT_EQ(m.LampMask, expected);
    // The expected mask comes from the same helper, so without this line a helper that sets no bit
    // would pass with 0 on both sides.
    EXPECT_NE(m.LampMask, 0);
}

TEST(ModelInstance, CloneCopiesAttachmentsAndFlags) {
    ModelInstanceClass m(nullptr);
    m.PowerLines = true;
    // A new instance already holds the unused place and the default record, so the pushed one
    // becomes record 2 and the array has three places.
    m.AttachmentPoints.push_back({{1, 2}, 3, 4});
    m.Oriented = true;
    m.Loaded = true;
    auto copy = m.Clone(nullptr, false, nullptr);
    auto* c = ZvAs<ModelInstanceClass>(copy.get());
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->PowerLines && c->Oriented && c->Loaded);
    ASSERT_EQ(c->AttachmentPoints.size(), 3u);
    EXPECT_EQ(c->AttachmentPoints[2].Droop, 4);
}

TEST(ModelInstance, DestructionLeavesTheProjectsArray) {
    ProjectClass project(nullptr);
    CurrentProject = &project;
    auto a = std::make_unique<ModelInstanceClass>(&project);
    auto b = std::make_unique<ModelInstanceClass>(&project);
    // The array does not own the instances. Their destruction has to take the pointer out, or the
    // project would keep the address of freed memory.
    project.ModelInstances = {nullptr, a.get(), b.get()};
    a.reset();
    // The later places move down and the array keeps its length.
    EXPECT_EQ(project.ModelInstances, (DBObjectArray{nullptr, b.get(), nullptr}));
    b.reset();
    EXPECT_EQ(project.ModelInstances, (DBObjectArray{nullptr, nullptr, nullptr}));
    CurrentProject = nullptr;
}

// ---------------------------------------------------------------------------
// Road signs

TEST(SignInstance, NewSignFollowsTheDrivingSide) {
    // Signs number the sides 3 for right and 0 for left, while road trees use 1 and 0. The side is
    // taken once, in the constructor, so flipping project.right later leaves the first sign at 3.
    SidedProject project;
    CurrentProject = &project;
    project.right = true;
    SignInstanceClass right(&project);
    project.right = false;
    SignInstanceClass left(&project);
    CurrentProject = nullptr;
    EXPECT_EQ(right.Placement, 3);
    EXPECT_EQ(left.Placement, 0);
    EXPECT_TRUE(right.GreyBack);
    EXPECT_EQ(right.BackColour, 8421504u);
    EXPECT_EQ(right.PoleColour, 0xFFFFFFu);
    EXPECT_EQ(right.GroupCount, 1);
    EXPECT_EQ(right.GroupSpacing, 100.0);
    EXPECT_EQ(right.GetAttachmentKind(), akRoad);
}

TEST(SignInstance, LegacySideAndOverheadKeys) {
    // The sign starts at 3 here. left = 1 takes it to 0, and overhead = 1 then moves the value
    // reached so far up by one, 3 to 4 or 0 to 1; overhead = 0 changes nothing. The keys act in
    // file order, while placement is stored as it stands.
    struct Case {
        const char* body;
        int placement;
    } cases[] = {
        {" overhead = 1\n", 4},
        {" left = 1\n overhead = 1\n", 1},
        {" left = 1\n overhead = 0\n", 0},
        {" overhead = 0\n", 3},
        {" placement = 6\n", 6},
        {" overhead = 1\n left = 1\n", 4}, // "left" must come first
    };
    for (const auto& c : cases) {
        auto s = ReadInstance<SignInstanceClass>(c.body);
        ASSERT_TRUE(s) << c.body;
        EXPECT_EQ(s->Placement, c.placement) << c.body;
    }
}

TEST(SignInstance, ReadsItsShapeKeys) {
    auto s = ReadInstance<SignInstanceClass>(
        " keepSquare = 1\n alpha = 1\n grayBack = 0\n leftX = -1\n rightX = 2\n poleHeight = 3\n poleWidth = "
        "0.2\n"
        " boardHeight = 1.5\n boardWidth = 2.5\n rotate = 15\n offset = 0.5\n boardOffset = 0.25\n"
        " leftOffset = 0.1\n rightOffset = 0.2\n backColour = 255\n poleColour = 65280\n poleShape = 2\n"
        " road = 4\n distance = 10\n angle = 1.5\n");
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->KeepSquare && s->Alpha);
    EXPECT_FALSE(s->GreyBack);
    EXPECT_EQ(s->LeftX, -1);
    EXPECT_EQ(s->RightX, 2);
    EXPECT_EQ(s->PoleHeight, 3);
    EXPECT_EQ(s->PoleWidth, 0.2);
    EXPECT_EQ(s->BoardHeight, 1.5);
    EXPECT_EQ(s->BoardWidth, 2.5);
    EXPECT_EQ(s->Rotate, 15);
    EXPECT_EQ(s->Offset, 0.5);
    EXPECT_EQ(s->BoardOffset, 0.25);
    EXPECT_EQ(s->LeftOffset, 0.1);
    EXPECT_EQ(s->RightOffset, 0.2);
    EXPECT_EQ(s->BackColour, 255u);
    EXPECT_EQ(s->PoleColour, 65280u);
    EXPECT_EQ(s->PoleShape, 2);
    EXPECT_EQ(s->AttachedCurveNumber, 4);
    EXPECT_EQ(s->Angle, 1.5) << "radians, stored as read";
}

TEST(SignInstance, KeepSquareBoardHeight) {
    SignInstanceClass s(nullptr);
    s.LeftX = -1.5;
    s.RightX = 1.5;
    s.BoardHeight = 1;
    EXPECT_EQ(s.BoardDrawHeight(), 1);
    s.KeepSquare = true;
    // Once squared, the height follows the width from LeftX to RightX, 1.5 + 1.5 = 3, and
    // BoardHeight no longer counts. The side offsets widen it further: 3 + 0.25 + 0.5 = 3.75.
    EXPECT_EQ(s.BoardDrawHeight(), 3);
    s.LeftOffset = 0.25;
    s.RightOffset = 0.5;
    EXPECT_EQ(s.BoardDrawHeight(), 3.75);
}

TEST(SignInstance, BoundsOfRoadsideAndSpanningSigns) {
    SignInstanceClass s(nullptr);
    s.Position = {100, 10, 50, 0};
    s.Dy = 1;
    s.PoleHeight = 2;
    s.BoardHeight = 2;
    // Spanning: extent -3 - 1 .. 3 + 1, no shift; the middle at z = 0 stays at the position.
    s.Placement = 1;
    s.LeftX = -3;
    s.RightX = 3;
    s.LeftOffset = 1;
    s.RightOffset = 1;
    s.UpdateBounds();
    // Half the diagonal of the whole sign: pole and board are 2 + 2 = 4 high and the extent is 8
    // wide. The centre lies half that height, 2, above the position plus dy.
    EXPECT_DOUBLE_EQ(s.Radius, std::hypot(4.0, 8.0) / 2);
    EXPECT_FLOAT_EQ(s.Centre.x, 100);
    EXPECT_FLOAT_EQ(s.Centre.y, 10 + 1 + 2);
    EXPECT_FLOAT_EQ(s.Centre.z, 50);
    // Roadside at the left edge: extent 1 .. 3 widened to 0 .. 3, middle 1.5, shifted by +offset 0.5,
    // then turned by minus the heading (90 degrees): (0, 2) becomes (2, 0) in plan.
    s.Placement = 0;
    s.LeftX = 1;
    s.RightX = 3;
    s.Offset = 0.5;
    s.Angle = 3.14159265358979323846 / 2;
    s.UpdateBounds();
    // LeftOffset and RightOffset are still 1 from the spanning part but do not count at the
    // roadside: with them the width would be 4, not 3.
    EXPECT_DOUBLE_EQ(s.Radius, std::hypot(4.0, 3.0) / 2);
    EXPECT_NEAR(s.Centre.x, 102, 1e-5);
    EXPECT_NEAR(s.Centre.z, 50, 1e-5);
    // At the right edge the board offset counts negatively and the shift is -offset.
    s.Placement = 3;
    s.Angle = 0;
    s.BoardOffset = 1;
    s.UpdateBounds(); // extent 0 .. 2, middle 1, shift -0.5
    EXPECT_NEAR(s.Centre.z, 50.5, 1e-5);
    s.LeftX = -3;
    s.RightX = -1;
    s.UpdateBounds(); // extent -4 .. -2 widened to -4 .. 0, middle -2, shift -0.5
    EXPECT_NEAR(s.Centre.z, 47.5, 1e-5);
    s.LeftX = 1;
    s.RightX = 3;
    // A roadside board turned by rotate 90 degrees: its middle at 1.5 across swings to +1.5 along x,
    // as the drawing turns it. A spanning sign does not turn.
    s.Placement = 0;
    s.BoardOffset = 0;
    s.Offset = 0;
    s.Rotate = 90;
    s.UpdateBounds();
    EXPECT_NEAR(s.Centre.x, 101.5, 1e-5);
    EXPECT_NEAR(s.Centre.z, 50, 1e-5);
    s.Placement = 1;
    s.LeftOffset = s.RightOffset = 0;
    s.UpdateBounds();
    EXPECT_NEAR(s.Centre.x, 100, 1e-5);
    // The extent 1 .. 3 is widened to reach 0 here as well, so the middle is 1.5 and not 2. Rotate
    // is still 90 and has to be ignored.
    EXPECT_NEAR(s.Centre.z, 51.5, 1e-5);
}

TEST(SignInstance, DescriptionNamesTheFaceAndTheRoad) {
    RoadClass road(nullptr);
    road.FriendlyName = "Main Road";
    TextureClass face(nullptr);
    // Folder and extension are cut from the name. The tree test uses a forward slash in its path,
    // so both separators have to be recognised.
    face.fileName = "C:\\Signs\\Stop.bmp";
    SignInstanceClass s(nullptr);
    s.SetRoad(&road);
    s.Texture = &face;
    s.Distance = 120.5;
    EXPECT_EQ(s.GetDescription(), "Stop 120.50m along Main Road");
    s.Description = "Halt";
    EXPECT_EQ(s.GetDescription(), "Halt");
}

// ---------------------------------------------------------------------------
// Trees

TEST(TreeInstance, BoundsFromHeightAndScale) {
    TreeInstanceClass t(nullptr);
    t.Height = 8;
    t.Scale = 1.5;
    t.Position = {1, 2, 3, 0};
    t.Dy = 0.5;
    t.UpdateBounds();
    // Half the scaled height, 8 x 1.5 / 2 = 6, serves both as the radius and as the centre's
    // height above the foot.
    EXPECT_EQ(t.Radius, 6);
    EXPECT_EQ(t.Centre.y, 2 + 0.5f + 6);
    EXPECT_EQ(t.GetAttachmentKind(), akNone);
}

TEST(TreeInstance, DuskLevelRunsFromNightToDay) {
    struct Case {
        double sun, level;
    } cases[] = {{-10, 1.0}, {-5, 1.0},    {-4.5, 0.24}, {0, 0.6},
                 {2.5, 0.8}, {4.9, 0.992}, {5, 1.0},     {30, 1.0}};
    for (const auto& c : cases)
        EXPECT_NEAR(TreeInstanceClass::DuskLevel(c.sun), c.level, 1e-9) << c.sun;
}

TEST(TreeInstance, ReadsTreeAndRoadTreeKeys) {
    auto t = ReadInstance<TreeInstanceClass>(" height = 12\n forestID = 3\n angle = 45\n");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->Height, 12);
    EXPECT_EQ(t->ForestID, 3);
    auto r =
        ReadInstance<RoadTreeInstanceClass>(" height = 6\n placement = 1\n offset = 2.5\n rotate = 30\n");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->Height, 6);
    EXPECT_EQ(r->Placement, 1);
    EXPECT_EQ(r->Offset, 2.5);
    EXPECT_EQ(r->Rotate, 30);
    EXPECT_EQ(r->GetAttachmentKind(), akRoad);
    EXPECT_EQ(r->GroupCount, 1);
    EXPECT_EQ(r->GroupSpacing, 50.0);
    auto copy = r->Clone(nullptr, false, nullptr);
    auto* c = ZvAs<RoadTreeInstanceClass>(copy.get());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Height, 6);
    EXPECT_EQ(c->Rotate, 30);
    EXPECT_EQ(c->Offset, 2.5);
}

TEST(TreeInstance, RoadTreePlacementFollowsTheDrivingSide) {
    SidedProject project;
    CurrentProject = &project;
    project.right = false;
    RoadTreeInstanceClass left(&project);
    project.right = true;
    RoadTreeInstanceClass right(&project);
    CurrentProject = nullptr;
    EXPECT_EQ(left.Placement, 0);
    EXPECT_EQ(right.Placement, 1);
}

TEST(TreeInstance, Descriptions) {
    TerrainPlanDepth = 100;
    TextureClass picture(nullptr);
    picture.fileName = "Trees/Oak.png";
    RoadClass road(nullptr);
    road.FriendlyName = "Lane";
    TreeInstanceClass t(nullptr);
    t.Texture = &picture;
    t.Position = {3, 0, 40, 0};
    EXPECT_EQ(t.GetDescription(), "Oak At (3.00, 60.00)");
    RoadTreeInstanceClass r(nullptr);
    r.Texture = &picture;
    r.SetRoad(&road);
    r.Distance = 7.126;
    EXPECT_EQ(r.GetDescription(), "Oak 7.13m along Lane");
    TerrainPlanDepth = 0;
}

TEST(ObjectInstanceBinding, ModelByNumberOrNameAndTextureByCheckedIndex) {
    auto door = DoorModel();
    door->ID = 7;
    door->Name = "Shed";
    ThreeDeeStudioClass other(nullptr);
    other.ID = 3;
    other.Name = "Barn";
    // A number is compared with the model's ID and is not a place: 7 finds the door at place 3,
    // and 3 finds other at place 1. Null places have to be skipped. A number other than 0 decides
    // alone, so 9 with the name Barn finds nothing; the name counts when the number is 0, and an
    // empty name matches none.
    const std::vector<ThreeDeeStudioClass*> models = {nullptr, &other, nullptr, door.get()};
    struct Case {
        int32_t number;
        const char* name;
        ThreeDeeStudioClass* expected;
    } cases[] = {{7, "", door.get()}, {3, "Shed", &other},  {0, "Shed", door.get()},
                 {0, "Barn", &other}, {9, "Barn", nullptr}, {0, "", nullptr}};
    for (const auto& c : cases) {
        ModelInstanceClass m(nullptr);
        m.ModelNumber = c.number;
        m.ModelName = c.name;
        EXPECT_EQ(m.BindModel(models), c.expected != nullptr) << c.number << c.name;
        EXPECT_EQ(m.Model, c.expected) << c.number << c.name;
    }
    ModelInstanceClass m(nullptr);
    m.ModelNumber = 7;
    m.Scale = 1;
    m.BindModel(models);
    EXPECT_TRUE(m.HasCommands()) << "the animation state is prepared";
    EXPECT_DOUBLE_EQ(m.Radius, std::sqrt(3.0)) << "and the bounds updated";

    TextureClass a(nullptr), b(nullptr);
    const std::vector<TextureClass*> textures = {nullptr, &a, &b};
    TreeInstanceClass t(nullptr);
    // Textures, unlike models, are taken by place. Place 0 is the filler and 3 equals the vector's
    // length, so the usable indices are 1 and 2; the others leave Texture null and must not read
    // outside the vector.
    for (int32_t index : {-1, 0, 3, 1000000}) {
        t.TextureIndex = index;
        t.BindTexture(textures);
        EXPECT_EQ(t.Texture, nullptr) << index;
    }
    t.TextureIndex = 2;
    t.BindTexture(textures);
    EXPECT_EQ(t.Texture, &b);
}
