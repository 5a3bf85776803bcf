// Scripts as scene files store them, and the project's preparation of their actions.
#include <gtest/gtest.h>

#include "foundation/objectmodel/Errors.h"
#include "models/instances/ModelInstance.h"
#include "platform/ZvAssert.h"
#include "project/CurrentProjectScope.h"
#include "project/ScriptClass.h"
#include "scenery/SceneryCurves.h"
#include "scenery/ShorelineClass.h"
#include "tests/project/SceneText.h"

namespace scripts_test {

using project_test::ReadProject;

// Wraps the lines of one script as the first and only entry of a scene's script list. Each line of
// the body must end in a line break, since the closing line follows directly.
std::string ScriptText(const std::string& body) {
    return "  scriptList.size = 1\n  scriptList[1] = ScriptClass\n" + body + "  end ScriptClass\n";
}

// Scripts count from 1 and slot 0 is unused, so a size of 1 means that there are none and the
// result is null.
ScriptClass* FirstScript(ProjectClass& p) {
    return p.scriptList.size() > 1 ? ZvAs<ScriptClass>(p.scriptList[1]) : nullptr;
}

TEST(ScriptKeys, EveryActionFieldIsRead) {
    // Nearly every field has a value of its own, so a key stored in the wrong field would show.
    // The second action gives only its code.
    auto p = ReadProject(ScriptText("    name = \"Tour\"\n    actionList.size = 2\n"
                                    "    actionList.time[1] = 2.5\n    actionList.group[1] = 3\n"
                                    "    actionList.action[1] = 27\n    actionList.boolArg[1] = 1\n"
                                    "    actionList.intArg[1] = -4\n    actionList.floatArg[1] = 1.25\n"
                                    "    actionList.strArg[1] = \"hello.wav\"\n"
                                    "    actionList.dateTimeArg[1] = 40000.75\n"
                                    "    actionList.action[2] = 90\n"));
    ASSERT_TRUE(p);
    ScriptClass* s = FirstScript(*p);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetName(), "Tour");
    ASSERT_EQ(s->GetActionCount(), 2);
    ScriptRecord a;
    // Fills a record supplied by the caller; the same record is used again for action 2 below.
    s->GetAction(1, a);
    EXPECT_DOUBLE_EQ(a.time, 2.5);
    EXPECT_EQ(a.group, 3);
    EXPECT_EQ(a.action, 27);
    EXPECT_TRUE(a.boolArg);
    EXPECT_EQ(a.intArg, -4);
    EXPECT_DOUBLE_EQ(a.floatArg, 1.25);
    EXPECT_EQ(a.strArg, "hello.wav");
    EXPECT_DOUBLE_EQ(a.dateTimeArg, 40000.75);
    // No key sets this one; an action starts out as not done.
    EXPECT_FALSE(a.done);
    // A code beyond the table is kept as read; it does nothing when played.
    s->GetAction(2, a);
    EXPECT_EQ(a.action, 90);
}

TEST(ScriptKeys, SizeZeroGivesNoActions) {
    auto p = ReadProject(ScriptText("    actionList.size = 0\n"));
    ASSERT_TRUE(p);
    EXPECT_EQ(FirstScript(*p)->GetActionCount(), 0);
}

TEST(ScriptKeys, DamagedListsAreRefused) {
    // In turn: a negative and a huge size, an index past the end, index 0, no index at all, a code
    // too large for the one byte it is kept in, and a negative group. Cut to a byte, 300 would
    // turn into the valid-looking code 44.
    for (const char* body : {"    actionList.size = -1\n", "    actionList.size = 99999999\n",
                             "    actionList.size = 1\n    actionList.time[2] = 1\n",
                             "    actionList.size = 1\n    actionList.time[0] = 1\n",
                             "    actionList.size = 1\n    actionList.time = 1\n",
                             "    actionList.size = 1\n    actionList.action[1] = 300\n",
                             "    actionList.size = 1\n    actionList.group[1] = -1\n"}) {
        SCOPED_TRACE(body);
        // Any standard exception will do; which type each kind of damage raises is left open.
        EXPECT_THROW(ReadProject(ScriptText(body)), std::exception);
    }
}

TEST(ScriptClass, GetActionOutsideTheListIsAnInternalError) {
    // A script can be made without a project.
    ScriptClass s(nullptr);
    s.AddAction(ScriptRecord{});
    ScriptRecord a;
    EXPECT_NO_THROW(s.GetAction(1, a));
    // Valid numbers run from 1 to the count, so with one action both 0 and 2 are outside.
    EXPECT_THROW(s.GetAction(0, a), EAssertionFailed);
    EXPECT_THROW(s.GetAction(2, a), EAssertionFailed);
    s.ClearActions();
    EXPECT_EQ(s.GetActionCount(), 0);
    EXPECT_THROW(s.GetAction(1, a), EAssertionFailed);
}

TEST(ScriptClass, AfterLoadRewritesVariantsAndNamesCameraPositions) {
    // Codes 31, 32 and 33 are variants of 86 and become its arguments 0, 1 and 2, so the 9 given
    // with the first is lost. Code 20 names a camera position by number, and the name is filled in
    // from the table.
    auto p = ReadProject("  cameraPosition.size = 2\n  cameraPosition.name[1] = \"Gate\"\n"
                         "  cameraPosition.name[2] = \"Bridge\"\n" +
                         ScriptText("    actionList.size = 7\n"
                                    "    actionList.action[1] = 31\n    actionList.intArg[1] = 9\n"
                                    "    actionList.action[2] = 32\n    actionList.action[3] = 33\n"
                                    "    actionList.action[4] = 20\n    actionList.intArg[4] = 2\n"
                                    "    actionList.action[5] = 20\n    actionList.intArg[5] = 3\n"
                                    "    actionList.action[6] = 20\n    actionList.intArg[6] = 1\n"
                                    "    actionList.strArg[6] = \"Tower\"\n"
                                    "    actionList.action[7] = 11\n    actionList.intArg[7] = 1\n"));
    ASSERT_TRUE(p);
    ScriptClass* s = FirstScript(*p);
    s->AfterLoad();
    struct Expect {
        int i;
        int action;
        int intArg;
        const char* strArg;
    };
    // Of the three with code 20, number 2 becomes "Bridge", number 3 is past the two positions and
    // stays without a name, and "Tower" is kept although position 1 is called "Gate".
    for (const Expect& e : {Expect{1, 86, 0, ""}, Expect{2, 86, 1, ""}, Expect{3, 86, 2, ""},
                            Expect{4, 20, 2, "Bridge"}, Expect{5, 20, 3, ""}, Expect{6, 20, 1, "Tower"},
                            Expect{7, 11, 1, ""}}) {
        SCOPED_TRACE(e.i);
        EXPECT_EQ(s->Action(e.i).action, e.action);
        EXPECT_EQ(s->Action(e.i).intArg, e.intArg);
        EXPECT_EQ(s->Action(e.i).strArg, e.strArg);
    }
    // The scene has no road 1.
    EXPECT_EQ(s->Action(7).object, nullptr);
}

TEST(ScriptClass, AfterLoadFindsCurvesByNumber) {
    ProjectClass p(nullptr);
    CurrentProjectScope scope(&p);
    // The number given to AddCurve is the kind of curve, and the casts rely on it: 3 for a flight
    // path, 7 for a shoreline.
    auto* path = static_cast<FlightPath3DClass*>(p.AddCurve(3));
    auto* shore = static_cast<ShorelineClass*>(p.AddCurve(7));
    auto* s = new ScriptClass(&p);
    p.scriptList.push_back(s);
    // Code 16 looks among the flight paths, 79 and 80 among the shorelines. The last two pairs
    // name curves that do not exist, one past the end and one with number 0, and must stay without
    // an object.
    for (auto [code, n] : {std::pair{16, 1}, {79, 1}, {80, 1}, {16, 2}, {80, 0}}) {
        ScriptRecord a;
        a.action = uint8_t(code);
        a.intArg = n;
        s->AddAction(a);
    }
    s->AfterLoad();
    EXPECT_EQ(s->Action(1).object, path);
    EXPECT_EQ(s->Action(2).object, shore);
    EXPECT_EQ(s->Action(3).object, shore);
    EXPECT_EQ(s->Action(4).object, nullptr);
    EXPECT_EQ(s->Action(5).object, nullptr);
    // Deleting a curve leaves no action pointing at it.
    p.DeleteShoreline(shore);
    EXPECT_EQ(s->Action(2).object, nullptr);
    EXPECT_EQ(s->Action(3).object, nullptr);
    p.Delete3DFlightPath(path);
    EXPECT_EQ(s->Action(1).object, nullptr);
}

TEST(ScriptClass, NewScriptsTakeTheFirstFreeNumber) {
    ProjectClass p(nullptr);
    CurrentProjectScope scope(&p);
    // The constructor picks the name while the script is not yet in the list; adding it makes that
    // name count as taken for the next one.
    auto add = [&](const std::string& name) {
        auto* s = new ScriptClass(&p);
        if (!name.empty()) s->SetName(name);
        p.scriptList.push_back(s);
        return s;
    };
    EXPECT_EQ(add("")->GetName(), "Script 1");
    EXPECT_EQ(add("")->GetName(), "Script 2");
    EXPECT_EQ(add("")->GetName(), "Script 3");
    // The search starts over after each renaming: "Script 5" is taken before "Script 4" is tried.
    delete p.scriptList[1];
    // The list holds plain pointers, so erasing an entry does not free the script and the delete
    // comes first. The scripts behind it move down one place.
    p.scriptList.erase(p.scriptList.begin() + 1);
    // Entry 1 is now the former "Script 2". With "Script 5" and "Script 3" left in the list, the
    // number 1 is free again.
    ZvAs<ScriptClass>(p.scriptList[1])->SetName("Script 5");
    ScriptClass fresh(&p);
    EXPECT_EQ(fresh.GetName(), "Script 1");
}

TEST(ScriptClass, CloneCopiesNameAndActions) {
    ScriptClass s(nullptr);
    s.SetName("Walk");
    ScriptRecord a;
    a.action = _saPlaySound;
    a.strArg = "bell.wav";
    a.time = 3;
    s.AddAction(a);
    // The smart pointer returned owns the clone, so c below is valid only as long as copy is.
    auto copy = s.Clone(nullptr, false, nullptr);
    auto* c = ZvAs<ScriptClass>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetName(), "Walk");
    ASSERT_EQ(c->GetActionCount(), 1);
    EXPECT_EQ(c->Action(1).strArg, "bell.wav");
    EXPECT_DOUBLE_EQ(c->Action(1).time, 3);
    // Changing the clone must leave the original alone, which shows that the actions are copied
    // and not shared.
    c->Action(1).strArg = "other.wav";
    EXPECT_EQ(s.Action(1).strArg, "bell.wav");
}

TEST(ScriptClass, ProjectHandsOutTheInterfaceAndPreparesActions) {
    ProjectClass p(nullptr);
    CurrentProjectScope scope(&p);
    auto* s = new ScriptClass(&p);
    p.scriptList.push_back(s);
    IZvScript* script = nullptr;
    p.GetScript(1, script);
    ASSERT_EQ(script, static_cast<IZvScript*>(s));
    // Asking for the interface from the object's base gives the same pointer as the project handed
    // out.
    EXPECT_EQ(ZvQuery<IZvScript>(static_cast<IZvDBObject*>(s)), script);

    ModelInstanceClass first(&p), second(&p);
    first.ID = 7;
    second.ID = 7;
    // The list counts from 1, so the first slot is null. Both instances have identifier 7, and the
    // lookup has to take the one that comes first.
    p.PlugInInstances = {nullptr, &first, &second};
    auto action = [&](uint8_t code, bool b, int32_t i) {
        ScriptRecord a;
        a.action = code;
        a.boolArg = b;
        a.intArg = i;
        script->AddAction(a);
    };
    // The bool decides and the old integer is dropped: true with 5 becomes 1, false with 5 becomes
    // 0.
    action(_saSnowByBool, true, 5);
    action(_saSnowByBool, false, 5);
    action(_saOrbitInstance, false, 7);
    action(_saPointToInstance, false, 8);
    action(_saInstanceCommand, false, 7);
    action(_saAllInstancesCommand, false, 7);
    action(_saFog, true, 7);
    // A leftover pointer from earlier. Identifier 8 names no instance, so preparing has to clear
    // it and not just leave it.
    s->Action(4).instance = &second;
    p.PrepareScriptActions();
    EXPECT_EQ(s->Action(1).action, _saSnow);
    EXPECT_EQ(s->Action(1).intArg, 1);
    EXPECT_EQ(s->Action(2).action, _saSnow);
    EXPECT_EQ(s->Action(2).intArg, 0);
    EXPECT_EQ(s->Action(3).instance, static_cast<IZvInstance*>(&first));
    EXPECT_EQ(s->Action(4).instance, nullptr);
    EXPECT_EQ(s->Action(5).instance, static_cast<IZvInstance*>(&first));
    // The command to all instances is given the instance of its identifier as well, while the fog
    // action ignores its 7.
    EXPECT_EQ(s->Action(6).instance, static_cast<IZvInstance*>(&first));
    EXPECT_EQ(s->Action(7).instance, nullptr);
    // The instances are destroyed before the project, which was declared first, so it must not
    // keep their addresses.
    p.PlugInInstances = {nullptr};
}

} // namespace scripts_test
