/*
 * Pins down what placed instances have in common: numbering, key reading, version gates, curve
 * attachment, view sets, cloning and commands. Reading tests hand key text to ReadInstance and
 * compare the fields of the object that comes back; others construct an instance and set its
 * fields directly. The command tests share a fixture that ties an instance to a door model:
 * commands switch movements on, then UpdateAnimation advances them and shifts the bounds. The ID
 * counter, CurrentViewSet and InstanceLookAt are globals, so a test sets them before relying on
 * them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "InstanceTestScenes.h"
#include "foundation/objectmodel/Errors.h"
#include "models/instances/ModelInstance.h"
#include "models/instances/SignInstance.h"
#include "platform/ZvAssert.h"
#include "project/ProjectClass.h"
#include "roads/RoadClass.h"

using namespace instancetest;

TEST(ObjectInstance, InstancesWithoutIDContinueAboveTheHighestRead) {
    // The counter is global, so it is reset before the first read. Construction takes a number
    // even when the text then supplies another: b takes 2 and is overwritten by 10, which lifts
    // the counter to 10, so c gets 11.
    ResetInstanceIDCounter();
    auto a = ReadInstance<ModelInstanceClass>("");
    auto b = ReadInstance<ModelInstanceClass>(" ID = 10\n");
    auto c = ReadInstance<ModelInstanceClass>("");
    auto d = ReadInstance<ModelInstanceClass>(" ID = 4\n");
    auto e = ReadInstance<ModelInstanceClass>("");
    EXPECT_EQ(a->ID, 1);
    EXPECT_EQ(b->ID, 10);
    EXPECT_EQ(c->ID, 11);
    EXPECT_EQ(d->ID, 4);
    EXPECT_EQ(e->ID, 13) << "d's constructor took 12; a lower ID read lowers nothing";
    SaveInstanceIDCounter();
    EXPECT_EQ(SavedInstanceIDCounter(), 13);
}

// Two thresholds are bracketed here. Below 1.03.00 the display keys have no effect and the first
// three sets stay shown although the text says 0; from 1.04.21 on the description is kept. Text
// that is no version number behaves like the oldest version.
TEST(ObjectInstance, VersionGatesOnViewSetsAndDescriptions) {
    struct Case {
        const char* version;
        bool firstThreeShown;
        bool descriptionKept;
    } cases[] = {
        {"1.02.99", true, false}, {"1.03.00", false, false}, {"1.04.20", false, false},
        {"1.04.21", false, true}, {"2.01.00", false, true},  {"garbage", true, false},
    };
    for (const auto& c : cases) {
        auto m = ReadInstance<ModelInstanceClass>(
            " description = \"Church\"\n displayAll = 0\n displayBefore = 0\n displayAfter = 0\n", c.version);
        ASSERT_TRUE(m) << c.version;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(m->DisplayedIn[static_cast<size_t>(i)], c.firstThreeShown) << c.version << " set " << i;
        EXPECT_EQ(m->Description == "Church", c.descriptionKept) << c.version;
    }
}

TEST(ObjectInstance, ReadsPlacementGroupingAndSoundKeys) {
    // The values 5, 6 and 7 keep the group keys apart: groupNumberIn has to reach GroupCount and
    // groupNumber has to reach GroupNumber. objectIs and usingRoad have no expectation; the read
    // only has to get past them.
    auto m = ReadInstance<ModelInstanceClass>(
        " position[1] = 1.5\n position[2] = 2\n position[3] = -3\n position[4] = 1\n angle = 45\n"
        " scale = 2\n dy = 0.25\n distance = 12\n keepLevel = 1\n locked = 1\n scriptable = 1\n"
        " model = \"Barn\"\n modelID = 7\n texture.indexOf = 3\n controlGroupNumber = 5\n groupNumber = 6\n"
        " groupNumberIn = 7\n groupSpacing = 8.5\n looping = 1\n hasSound = 1\n hasSoundIn3D = 1\n"
        " playingSound = 1\n soundFile = \"bell.wav\"\n objectIs = \"anything\"\n usingRoad = 3\n"
        " selectNumber = 9\n visible = 1\n");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Position.x, 1.5f);
    EXPECT_EQ(m->Position.y, 2);
    EXPECT_EQ(m->Position.z, -3);
    EXPECT_EQ(m->Position.w, 1);
    EXPECT_EQ(m->Angle, 45);
    EXPECT_FALSE(m->Oriented) << "the angle key is stored directly, not through SetAngle";
    EXPECT_EQ(m->Scale, 2);
    EXPECT_EQ(m->Dy, 0.25);
    EXPECT_EQ(m->Distance, 12);
    EXPECT_TRUE(m->KeepLevel && m->Locked && m->Scriptable && m->IsVisible);
    EXPECT_EQ(m->ModelName, "Barn");
    EXPECT_EQ(m->ModelNumber, 7);
    EXPECT_EQ(m->TextureIndex, 3);
    EXPECT_EQ(m->ControlGroupNumber, 5);
    EXPECT_EQ(m->GroupNumber, 6);
    EXPECT_EQ(m->GroupCount, 7);
    EXPECT_EQ(m->GroupSpacing, 8.5);
    EXPECT_TRUE(m->Looping && m->HasSound && m->SoundIn3D && m->PlayingSound);
    EXPECT_EQ(m->SoundFile, "bell.wav");
    EXPECT_EQ(m->SelectNumber, 9);
}

// A key without an index fails just like 0 and 5, so a missing index is not taken to mean the
// first coordinate.
TEST(ObjectInstance, PositionIndexOutsideOneToFourIsARangeError) {
    for (const char* line : {" position[0] = 1\n", " position[5] = 1\n", " position = 1\n"})
        EXPECT_THROW(ReadInstance<ModelInstanceClass>(line), ERangeError) << line;
}

TEST(ObjectInstance, CurvesAttachOnlyForClassesWithAnAttachmentKind) {
    ProjectClass project(nullptr);
    RoadClass road1(nullptr), road2(nullptr);
    road2.FriendlyName = "Main Road";
    // Place 0 is a filler, so curve numbers are one-based: 2 means road2, while 3 equals the
    // array's length and is past the end. AfterLoad turns the number into a pointer, so the family
    // is filled before it runs.
    project.CurveFamilies[akRoad] = {nullptr, &road1, &road2};

    ModelInstanceClass model(&project);
    SignInstanceClass sign(&project);
    SignInstanceClass farSign(&project);
    Feed(model, "road", 2);
    Feed(sign, "curveID", 2);
    Feed(farSign, "road", 3);
    for (ObjectInstanceClass* i :
         {static_cast<ObjectInstanceClass*>(&model), static_cast<ObjectInstanceClass*>(&sign),
          static_cast<ObjectInstanceClass*>(&farSign)})
        i->AfterLoad();
    EXPECT_EQ(model.GetAttachedCurve(), nullptr);
    EXPECT_EQ(sign.GetRoad(), &road2);
    EXPECT_EQ(farSign.GetAttachedCurve(), nullptr) << "a number past the family attaches nothing";
    // For a class without an attachment kind, asking for the road asserts instead of giving null.
    // GetAttachedCurve can be called on either kind.
    EXPECT_THROW(model.GetRoad(), EAssertionFailed);
    EXPECT_THROW(model.SetRoad(&road1), EAssertionFailed);
    sign.SetRoad(&road1);
    EXPECT_EQ(sign.GetAttachedCurve(), &road1);
}

TEST(ObjectInstance, NewInstancesShowInTheCurrentViewSetOnly) {
    // The constructor looks at the global at the moment it runs: 4 shows a in set 4 alone, 0 shows
    // b in all 20. Changing it afterwards leaves a as it was.
    CurrentViewSet = 4;
    ModelInstanceClass a(nullptr);
    CurrentViewSet = 0;
    ModelInstanceClass b(nullptr);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(a.IsDisplayedIn(i), i == 4) << i;
        EXPECT_TRUE(b.IsDisplayedIn(i)) << i;
    }
    EXPECT_EQ(a.Scale, 1.0);
}

TEST(ObjectInstance, CloneCopiesPlacementAndCurveAsIndex) {
    RoadClass road(nullptr);
    road.Index = 5;
    SignInstanceClass sign(nullptr);
    sign.SetRoad(&road);
    sign.Description = "Stop";
    sign.Position = {1, 2, 3, 0};
    sign.Dy = 0.5;
    sign.SoundFile = "x.wav";
    sign.SelectNumber = 8;
    // The second argument chooses how the road travels. With false the copy points at the same
    // road; with true it holds no pointer and keeps road.Index, 5, as AttachedCurveNumber, the
    // form a file supplies. The copy also keeps the source's ID, so both carry one number.
    auto byRef = sign.Clone(nullptr, false, nullptr);
    auto byIndex = sign.Clone(nullptr, true, nullptr);
    auto* r = ZvAs<SignInstanceClass>(byRef.get());
    auto* i = ZvAs<SignInstanceClass>(byIndex.get());
    ASSERT_TRUE(r && i);
    EXPECT_EQ(r->GetAttachedCurve(), &road);
    EXPECT_EQ(i->GetAttachedCurve(), nullptr);
    EXPECT_EQ(i->AttachedCurveNumber, 5);
    EXPECT_EQ(r->ID, sign.ID);
    EXPECT_EQ(r->Description, "Stop");
    EXPECT_EQ(r->Position.z, 3);
    EXPECT_EQ(r->Dy, 0.5);
    EXPECT_EQ(r->SoundFile, "x.wav");
    EXPECT_EQ(r->SelectNumber, 8);
}

// Holds one instance tied to a door model whose commands 1 and 2 are both named Door and whose
// command 3 is Lift. The instance points at the model without owning it, so model is declared
// first and destroyed last.
class InstanceCommands : public ::testing::Test {
protected:
    void SetUp() override {
        model = DoorModel();
        instance = std::make_unique<ModelInstanceClass>(nullptr);
        instance->Model = model.get();
        instance->PrepareModelState();
        instance->Radius = 2;
    }
    bool Running(int c) {
        std::lock_guard<std::recursive_mutex> guard(instance->Animation.Lock);
        return instance->Animation.Commands[static_cast<size_t>(c)].Running;
    }
    double Amount(int m) {
        std::lock_guard<std::recursive_mutex> guard(instance->Animation.Lock);
        return instance->Animation.Hierarchy[1].Movements[static_cast<size_t>(m)].CurrentAmount;
    }
    std::unique_ptr<ThreeDeeStudioClass> model;
    std::unique_ptr<ModelInstanceClass> instance;
};

TEST_F(InstanceCommands, AKeyTogglesEveryCommandOfItsName) {
    ASSERT_TRUE(instance->HasCommands());
    ASSERT_TRUE(instance->CanExecuteCommands());
    instance->ExecuteKeyCommand('D');
    EXPECT_TRUE(Running(1));
    EXPECT_TRUE(Running(2));
    EXPECT_FALSE(Running(3));
    EXPECT_TRUE(instance->CommandRunning);
    EXPECT_TRUE(instance->IsCommandRunning());
    instance->ExecuteKeyCommand('d');
    // The bracket follows Z directly in ASCII, so it catches an upper bound that is off by one;
    // the small d shows that case is not folded.
    instance->ExecuteKeyCommand('[');
    EXPECT_TRUE(Running(1)) << "keys outside A..Z are ignored";
    instance->ExecuteKeyCommand('D');
    EXPECT_FALSE(Running(1));
    EXPECT_FALSE(Running(2)) << "the second command of the name stops as well";
    EXPECT_TRUE(instance->CommandRunning) << "stopping keeps the flag";
    // Stopping by name alone reaches only the first command of the name.
    instance->ExecuteKeyCommand('D');
    instance->StopCommand("Door");
    EXPECT_FALSE(Running(1));
    EXPECT_TRUE(Running(2));
}

TEST_F(InstanceCommands, ResetKeyResetsWithoutACommandOfThatName) {
    instance->ExecuteKeyCommand('L');
    // Two seconds of Lift at 1 m a second give 2. The reset then puts the movement back to 0 and
    // also clears CommandRunning, which a plain stop leaves set.
    instance->UpdateAnimation(2);
    EXPECT_DOUBLE_EQ(Amount(2), 2);
    instance->ExecuteKeyCommand('R');
    EXPECT_FALSE(Running(3));
    EXPECT_EQ(Amount(2), 0);
    EXPECT_FALSE(instance->CommandRunning);
}

TEST_F(InstanceCommands, StopKeepsTheRunningFlagUntilReset) {
    instance->ExecuteCommand("Lift", 1.5);
    instance->StopCommand("Lift");
    EXPECT_FALSE(Running(3));
    EXPECT_TRUE(instance->CommandRunning);
    instance->EndCommand("Lift");
    instance->ResetCommands();
    EXPECT_FALSE(instance->CommandRunning);
}

TEST_F(InstanceCommands, AnInstanceWithoutCommandsIgnoresThem) {
    ModelInstanceClass bare(nullptr);
    bare.ExecuteCommand("Door", 0);
    bare.ExecuteKeyCommand('D');
    bare.ExecuteCommand("* RESET *", 0);
    EXPECT_FALSE(bare.HasCommands());
    EXPECT_FALSE(bare.CommandRunning);
}

TEST_F(InstanceCommands, LookAtMeGoesToTheCameraOnlyInLookAtMode) {
    // Static, so that a lambda without captures can still name it. The address 1 is a marker that
    // is never dereferenced: it tells a callback that was not called from one called with null,
    // which is what the stop sends.
    static ObjectInstanceClass* target;
    target = reinterpret_cast<ObjectInstanceClass*>(1);
    InstanceLookAt.SetTarget = [](ObjectInstanceClass* i) { target = i; };
    InstanceLookAt.LookAtMode = false;
    instance->ExecuteCommand("* LOOK AT ME *", 0);
    EXPECT_EQ(target, reinterpret_cast<ObjectInstanceClass*>(1));
    InstanceLookAt.LookAtMode = true;
    instance->ExecuteCommand("* LOOK AT ME *", 0);
    EXPECT_EQ(target, instance.get());
    EXPECT_FALSE(instance->CommandRunning) << "nothing else happens";
    instance->StopCommand("* LOOK AT ME *");
    EXPECT_EQ(target, nullptr);
    InstanceLookAt = {};
}

TEST_F(InstanceCommands, RunningDoorKeepsFourTimesTheRestingRadius) {
    instance->Position = {10, 1, 20, 0};
    instance->Dy = 0.5;
    instance->Angle = 90;
    instance->UpdateAnimation(0.1);
    EXPECT_EQ(instance->Radius, 2) << "nothing moves the bounds while no command runs";
    instance->ExecuteCommand("Door", 0);
    // The first update with a command running stores the present radius, 2, in RestingRadius and
    // widens Radius to 4 x 2 = 8. The update after the stop has to leave 8: neither back at 2 nor
    // widened again to 32.
    instance->UpdateAnimation(1);
    EXPECT_EQ(instance->RestingRadius, 2);
    EXPECT_EQ(instance->Radius, 8);
    // The root's box middle (0, 1, 0) turns onto itself; the centre sits at it, raised by dy.
    EXPECT_FLOAT_EQ(instance->Centre.x, 10);
    EXPECT_FLOAT_EQ(instance->Centre.y, 1.5f);
    EXPECT_FLOAT_EQ(instance->Centre.z, 20);
    instance->StopCommand("Door");
    instance->UpdateAnimation(1);
    EXPECT_EQ(instance->Radius, 8);
}

TEST_F(InstanceCommands, DoorTurnsTheBoundingCentreAboutItsPivot) {
    // Root box x 1..3 (middle (2, 1, 0)), hinge 1 m further along x: turned 90 degrees, the point
    // (0, 0, 0) swings about the vertical through (3, 1, 0) to (3, 0, -3).
    {
        std::lock_guard<std::recursive_mutex> guard(instance->Animation.Lock);
        instance->Animation.Hierarchy[1].Minimum[0] = 1;
        instance->Animation.Hierarchy[1].Maximum[0] = 3;
        // AboutPoint is measured from the middle of the box, not from the origin: middle 2 plus 1
        // puts the pivot at x = 3.
        instance->Animation.Hierarchy[1].Movements[1].AboutPoint = {1, 0, 0, 0};
    }
    instance->Position = {10, 1, 20, 0};
    instance->Dy = 0.5;
    instance->ExecuteCommand("Door", 0);
    instance->UpdateAnimation(9); // 10 degrees a second
    ASSERT_DOUBLE_EQ(Amount(1), 90);
    EXPECT_NEAR(instance->Centre.x, 13, 1e-5);
    EXPECT_NEAR(instance->Centre.y, 1.5, 1e-5);
    EXPECT_NEAR(instance->Centre.z, 17, 1e-5);
}

TEST_F(InstanceCommands, LiftMovesTheBoundingCentreTurnedByTheAngle) {
    // p = (0, 0, 0) raised 2 m, turned by 90 degrees about the vertical through the root box's
    // middle (2, 1, 0): it lands at (2, 2, 2) before the position is added.
    {
        std::lock_guard<std::recursive_mutex> guard(instance->Animation.Lock);
        instance->Animation.Hierarchy[1].Minimum[0] = 1;
        instance->Animation.Hierarchy[1].Maximum[0] = 3;
    }
    instance->Position = {100, 0, 0, 0};
    instance->Angle = 90;
    instance->ExecuteCommand("Lift", 0);
    // Lift runs at 1 m a second, so the point rises by 2. The turn comes after: 2 m from the
    // middle towards negative x becomes 2 m towards positive z, and adding the position gives
    // (102, 2, 2).
    instance->UpdateAnimation(2);
    EXPECT_NEAR(instance->Centre.x, 102, 1e-5);
    EXPECT_NEAR(instance->Centre.y, 2, 1e-5);
    EXPECT_NEAR(instance->Centre.z, 2, 1e-5);
}

TEST(ObjectInstance, UpdateAnimationWithoutAModelDoesNothing) {
    ModelInstanceClass m(nullptr);
    m.Radius = 3;
    m.CommandRunning = true;
    m.UpdateAnimation(1);
    EXPECT_EQ(m.Radius, 3);
    EXPECT_EQ(m.RestingRadius, 0);
}

TEST(ObjectInstance, InterfacesReachTheInstance) {
    ModelInstanceClass m(nullptr);
    m.Centre = {1, 2, 3, 0};
    void* p = nullptr;
    ASSERT_EQ(m.QueryInterface(IZvInstance::IID, &p), S_OK);
    // The void pointer holds the address of the interface that was asked for, so the cast has to
    // name that same type and not the class.
    auto* i = static_cast<IZvInstance*>(p);
    EXPECT_EQ(i->GetID(), m.ID);
    EXPECT_EQ(i->GetInstanceCentre().y, 2);
    i->SetMarked(true);
    EXPECT_TRUE(m.IsMarked());
    ASSERT_EQ(m.QueryInterface(ISupportWaypointCommands::IID, &p), S_OK);
    ASSERT_EQ(m.QueryInterface(IZvModelInstance::IID, &p), S_OK);
}
