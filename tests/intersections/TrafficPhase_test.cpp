/*
 * Checks a single traffic phase: the lamp commands it holds per approach, the drive paths it
 * releases, its times, and how it is read, written, copied and deleted. Commands set on a phase's
 * settings become a list of released paths when RebuildDrivepaths runs, and SetState then passes
 * the phase's state to those paths and to the lamp models. A phase that was read holds plain path
 * numbers until AfterLoad turns them into paths. Each test builds its own PhaseScene, whose twelve
 * paths are numbered three per approach, so approach 3 owns 7, 8 and 9.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Export.h"
#include "foundation/objectmodel/Import.h"
#include "intersections/TrafficLightsPhaseInput.h"
#include "platform/Stream.h"
#include "platform/ZvAssert.h"
#include "tests/intersections/SignalTestSupport.h"

namespace signal_test {

namespace {

// Collects the released paths in list order, counting from 1, so that a comparison checks their
// number and order as well as which paths they are.
std::vector<IntersectionDrivepathClass*> Released(TrafficPhaseClass& phase) {
    std::vector<IntersectionDrivepathClass*> paths;
    for (int32_t i = 1; i <= phase.DrivepathCount(); ++i)
        paths.push_back(phase.ReleasedPath(i));
    return paths;
}

// Feeds one key to the object as text, the way a scene would, and expects the key to be known.
// Exceptions are not caught here, so texts that must be refused go to ImportField directly.
void Import(DBObjectClass& object, const std::string& key, const std::string& text) {
    ImportVariantClass v;
    v.SetString(text);
    EXPECT_TRUE(object.ImportField(key, {}, v)) << key;
}

} // namespace

TEST(TrafficPhase, AddedPhasesGetASettingPerApproachAndFreshNames) {
    PhaseScene scene;
    auto controller = scene.Controller();
    TrafficPhaseClass* a = controller->AddPhase();
    EXPECT_EQ(a->GetName(), "Phase 1");
    ASSERT_EQ(a->SettingCount(), 4);
    for (int32_t k = 1; k <= 4; ++k)
        EXPECT_EQ(a->Setting(k)->Boundary, &scene.x->Boundary(k));
    // A name already taken, in any letter case, moves the number on past it.
    a->SetName("PHASE 2");
    // The name "Phase 1" is free again after the renaming, yet the new phase becomes "Phase 3":
    // the number is not simply the lowest one free.
    TrafficPhaseClass* b = controller->AddPhase();
    EXPECT_EQ(b->GetName(), "Phase 3");
    // Unlike AddPhase, InsertPhase gives the phase neither settings nor a name. Position 1 puts it
    // before the two others.
    TrafficPhaseClass* bare = controller->InsertPhase(1);
    EXPECT_EQ(bare->SettingCount(), 0);
    EXPECT_EQ(bare->GetName(), "");
    EXPECT_EQ(controller->Phase(1), bare);
    // With three phases the place after the last is 4, so 5 is refused, and the list must come out
    // of the failed call unchanged.
    EXPECT_ANY_THROW(controller->InsertPhase(5));
    EXPECT_EQ(controller->PhaseCount(), 3);
}

TEST(TrafficPhase, TimesFallBackFromPhaseToControllerToProject) {
    PhaseScene scene(TrafficControlCountryType::_China);
    auto controller = scene.Controller();
    TrafficPhaseClass* p = controller->AddPhase();
    EXPECT_FLOAT_EQ(p->PartTime(SignalTimeType::_stGreen), 10);
    EXPECT_FLOAT_EQ(p->PartTime(SignalTimeType::_stLeadinRedAmber), 2);
    // Storing a time and switching it on are separate steps on both levels: the 20 counts only
    // once the controller's override is set, and the phase's own 7 then wins over it.
    controller->SetPartTime(SignalTimeType::_stGreen, 20);
    EXPECT_FLOAT_EQ(p->PartTime(SignalTimeType::_stGreen), 10) << "not overridden yet";
    controller->SetOverride(SignalTimeType::_stGreen, true);
    EXPECT_FLOAT_EQ(p->PartTime(SignalTimeType::_stGreen), 20);
    p->SetOwnPartTime(SignalTimeType::_stGreen, 7);
    p->SetOverride(SignalTimeType::_stGreen, true);
    EXPECT_FLOAT_EQ(p->PartTime(SignalTimeType::_stGreen), 7);
    // Lead-in and flashing are not part of the phase's total.
    EXPECT_FLOAT_EQ(p->TotalTime(), 7 + 3 + 2);
    IZvSignalTiming* timing = nullptr;
    ASSERT_EQ(p->QueryInterface(IZvSignalTiming::IID, reinterpret_cast<void**>(&timing)), S_OK);
    // Equals the total above, 7 + 3 + 2 = 12; the 2 s of lead-in are left out here too.
    EXPECT_FLOAT_EQ(timing->GetCycleLength(), 12);
    EXPECT_TRUE(timing->IsPartTimeOverridden(SignalTimeType::_stGreen));
}

TEST(TrafficPhase, LightsReleaseThePathsOfTheirDirectionsExceptUserPriorities) {
    PhaseScene scene;
    auto controller = scene.Controller();
    TrafficPhaseClass* p = controller->AddPhase();
    // Main light green at approach 1 releases all three directions there.
    p->Setting(1)->SetCommand(Dir::_sdMainLight, Cmd::_scGreenOn);
    // At approach 3 only the straight arrow.
    p->Setting(3)->SetCommand(Dir::_sdStraight, Cmd::_scGreenOn);
    // Must be set before the rebuild, which is where the path is left out. Approach 1 then
    // releases paths 1 and 2 but not 3, and the straight arrow at approach 3 adds path 8.
    scene.Path(1, PathDir::_acrossMedian).overridePriority = true;
    p->RebuildDrivepaths();
    EXPECT_EQ(Released(*p),
              (std::vector<IntersectionDrivepathClass*>{&scene.Path(1, PathDir::_awayFromMedian),
                                                        &scene.Path(1, PathDir::_straightThru),
                                                        &scene.Path(3, PathDir::_straightThru)}));
    // A bare phase commands nothing and releases nothing.
    TrafficPhaseClass* bare = controller->InsertPhase(2);
    bare->RebuildDrivepaths();
    EXPECT_EQ(bare->DrivepathCount(), 0);
    // Without settings there is no lamp to command. The empty lists below also show that setting
    // commands on the other phase and rebuilding its paths sent nothing: lamps change with the
    // state, not with the edit.
    bare->SetState(SignalTimeType::_stRed, nullptr);
    for (int32_t k = 1; k <= 4; ++k)
        EXPECT_TRUE(scene.Model(k).received.empty());
}

TEST(TrafficPhase, SetStateMovesPathsAndLampsOnceAndKeepsSharedPathsGreen) {
    PhaseScene scene;
    auto controller = scene.Controller();
    TrafficPhaseClass* p = controller->AddPhase();
    TrafficPhaseClass* q = controller->AddPhase();
    GreenAt(*p, {1});
    GreenAt(*q, {1});
    // Narrows the second phase to the straight arrow, so that the straight path belongs to both
    // phases and the path away from the median to the first alone.
    q->Setting(1)->SetCommand(Dir::_sdMainLight, Cmd::_scRedOn);
    q->Setting(1)->SetCommand(Dir::_sdStraight, Cmd::_scGreenOn);
    p->RebuildDrivepaths();
    q->RebuildDrivepaths();
    IntersectionDrivepathClass& shared = scene.Path(1, PathDir::_straightThru);
    IntersectionDrivepathClass& left = scene.Path(1, PathDir::_awayFromMedian);
    // Going to red first makes the following green a real change whatever state the phase began
    // in, because SetState does nothing when the state stays the same.
    p->SetState(SignalTimeType::_stRed, nullptr);
    p->SetState(SignalTimeType::_stGreen, nullptr);
    EXPECT_EQ(shared.SignalState.load(), uint8_t(SignalTimeType::_stGreen));
    const size_t greenSent = scene.Model(1).received.size();
    // The 7 is a marker: if the repeated call wrote to the path, it would be replaced.
    shared.SignalState.store(7);
    p->SetState(SignalTimeType::_stGreen, nullptr);
    EXPECT_EQ(scene.Model(1).received.size(), greenSent) << "already green: no lamp is touched";
    EXPECT_EQ(shared.SignalState.load(), 7) << "and no path";
    // The marker has to be undone by hand, since the yellow step below leaves a path shared with
    // the next phase untouched and the 7 would stay.
    shared.SignalState.store(uint8_t(SignalTimeType::_stGreen));
    // The second argument is the phase that follows. Paths it releases as well skip yellow and
    // red, so traffic on them is not stopped between two greens.
    p->SetState(SignalTimeType::_stYellow, q);
    EXPECT_EQ(left.SignalState.load(), uint8_t(SignalTimeType::_stYellow));
    EXPECT_EQ(shared.SignalState.load(), uint8_t(SignalTimeType::_stGreen))
        << "stays green into the next phase";
    EXPECT_EQ(scene.Model(1).Main(), Cmd::_scYellowOn);
    const size_t sent = scene.Model(1).received.size();
    p->SetState(SignalTimeType::_stYellow, q);
    EXPECT_EQ(scene.Model(1).received.size(), sent);
    p->SetState(SignalTimeType::_stRed, q);
    EXPECT_EQ(left.SignalState.load(), uint8_t(SignalTimeType::_stRed));
    EXPECT_EQ(shared.SignalState.load(), uint8_t(SignalTimeType::_stGreen));
    // Only paths are spared by sharing: the lamp follows the first phase's own setting and turns
    // red although the straight path stays green.
    EXPECT_EQ(scene.Model(1).Main(), Cmd::_scRedOn);
    // Without a following phase every released path follows.
    p->SetState(SignalTimeType::_stGreen, nullptr);
    p->SetState(SignalTimeType::_stRed, nullptr);
    EXPECT_EQ(shared.SignalState.load(), uint8_t(SignalTimeType::_stRed));
    // Turning green, even a path the next phase shares turns green.
    p->SetState(SignalTimeType::_stGreen, q);
    EXPECT_EQ(shared.SignalState.load(), uint8_t(SignalTimeType::_stGreen));
}

TEST(TrafficPhase, UserListSurvivesARoundTripThroughTheLights) {
    PhaseScene scene;
    auto controller = scene.Controller();
    TrafficPhaseClass* p = controller->AddPhase();
    // While the lights decide the paths, the list cannot be edited by hand: adding, clearing and
    // removing all fail the assertion.
    EXPECT_THROW(p->AddDrivepath(&scene.Path(2, PathDir::_straightThru)), EAssertionFailed);
    EXPECT_THROW(p->ClearPaths(), EAssertionFailed);
    p->SetDrivepathsControlledByLights(false);
    p->AddDrivepath(&scene.Path(2, PathDir::_straightThru));
    p->AddDrivepath(&scene.Path(4, PathDir::_acrossMedian));
    // Neither a null path nor the removal of a path that is not listed changes the list, so the
    // count stays at two.
    p->AddDrivepath(static_cast<IntersectionDrivepathClass*>(nullptr));
    p->RemoveDrivepath(&scene.Path(1, PathDir::_acrossMedian));
    EXPECT_EQ(p->DrivepathCount(), 2);
    // Switching to the lights first saves the user's list as numbers, then derives the paths from
    // the commands. Approach 2 straight is 3 + 1 + 1 = 5 and approach 4 across is 9 + 2 + 1 = 12,
    // so 0, 5, 12 is kept; the leading 0 names no path.
    p->SetDrivepathsControlledByLights(true);
    EXPECT_EQ(p->UserPaths(), (std::vector<int32_t>{0, scene.PathIndex(2, PathDir::_straightThru),
                                                    scene.PathIndex(4, PathDir::_acrossMedian)}));
    EXPECT_EQ(p->DrivepathCount(), 0) << "all lights red";
    EXPECT_THROW(p->RemoveDrivepath(&scene.Path(2, PathDir::_straightThru)), EAssertionFailed);
    // Switching back turns the saved numbers into paths again, in the order in which the user
    // added them.
    p->SetDrivepathsControlledByLights(false);
    EXPECT_EQ(Released(*p),
              (std::vector<IntersectionDrivepathClass*>{&scene.Path(2, PathDir::_straightThru),
                                                        &scene.Path(4, PathDir::_acrossMedian)}));
}

// The scene reader stores a copy, references as numbers, of each intersection it reads, before anything
// is resolved: the copy keeps the numbers read; once resolved, the numbers are those of the paths.
TEST(TrafficPhase, ACopyOfAPhaseJustReadKeepsItsNumbers) {
    PhaseScene scene;
    auto controller = scene.Controller();
    TrafficPhaseClass phase(controller.get());
    Import(phase, "paths", "4 7");
    ImportVariantClass approach;
    approach.SetNumber(3);
    auto setting = std::make_unique<TrafficPhaseSignalSettingClass>(&phase);
    ASSERT_TRUE(setting->ImportField("roadBoundary", {}, approach));
    // With true as its second argument, Clone carries references as numbers. The approach has not
    // been looked up yet, so the 3 that was read must be passed on as it is.
    auto settingCopy = setting->Clone(&phase, true, nullptr);
    EXPECT_EQ(ZvAs<TrafficPhaseSignalSettingClass>(settingCopy.get())->BoundaryIndex, 3);
    auto copy = phase.Clone(controller.get(), true, nullptr);
    EXPECT_EQ(ZvAs<TrafficPhaseClass>(copy.get())->StoredPathIndices(), (std::vector<int32_t>{4, 7}));
    // The user's own list, read and then changed.
    phase.SetDrivepathsControlledByLights(false);
    scene.x->Renumber();
    // Here 4 and 7 become real paths. From now on the list itself is the source of the numbers, so
    // after the first path is removed a copy names only 7, not the pair once read.
    phase.AfterLoad();
    ASSERT_EQ(phase.DrivepathCount(), 2);
    phase.RemoveDrivepath(phase.ReleasedPath(1));
    copy = phase.Clone(controller.get(), true, nullptr);
    EXPECT_EQ(ZvAs<TrafficPhaseClass>(copy.get())->StoredPathIndices(), (std::vector<int32_t>{7}));
}

TEST(TrafficPhase, PathListsReadBackAndOutOfRangeNumbersAreSkipped) {
    PhaseScene scene;
    auto controller = scene.Controller();
    struct Case {
        const char* key;
        const char* text;
        std::vector<int32_t> stored;
    };
    // Numbers may be separated by commas or spaces, and 2..4 stands for 2, 3, 4. An empty text
    // gives an empty list for "paths", while "userPaths" still holds its leading 0.
    const std::vector<Case> cases{
        {"userPaths", "0,3,5", {0, 3, 5}},
        {"paths", "3 5", {3, 5}},
        {"paths", "2..4", {2, 3, 4}},
        {"paths", "", {}},
        {"userPaths", "", {0}},
    };
    for (const Case& c : cases) {
        TrafficPhaseClass phase(controller.get());
        Import(phase, c.key, c.text);
        EXPECT_EQ(std::string(c.key) == "paths" ? phase.StoredPathIndices() : phase.UserPaths(), c.stored)
            << c.key << " " << c.text;
    }
    // Numbers from the file that name no path of the intersection are passed over.
    TrafficPhaseClass phase(controller.get());
    // Valid numbers run from 1 to 12 here, so 0, 13 and -1 drop out and 2 and 12 remain.
    Import(phase, "paths", "0 2 13 -1 12");
    phase.AfterLoad();
    EXPECT_EQ(Released(phase),
              (std::vector<IntersectionDrivepathClass*>{scene.x->intersectionDrivepaths->Item(2),
                                                        scene.x->intersectionDrivepaths->Item(12)}));
    // Nothing is looked up until the switch to the user's list, which passes over 0 and 99 and
    // replaces the paths released before.
    Import(phase, "userPaths", "0,99,1");
    phase.SetDrivepathsControlledByLights(false);
    EXPECT_EQ(Released(phase),
              (std::vector<IntersectionDrivepathClass*>{scene.x->intersectionDrivepaths->Item(1)}));
    // A run that would make a huge list fails cleanly.
    ImportVariantClass v;
    v.SetString("1..2000000000");
    EXPECT_THROW(phase.ImportField("paths", {}, v), ERangeError);
    // Text that is no number stops the reading, unlike a number that merely names no path.
    v.SetString("1,x");
    EXPECT_ANY_THROW(phase.ImportField("userPaths", {}, v));
}

TEST(TrafficPhase, ExportWritesTheKeysThatImportReads) {
    PhaseScene scene;
    auto controller = scene.Controller();
    TrafficPhaseClass* p = controller->AddPhase();
    p->SetName("North");
    p->SetOwnPartTime(SignalTimeType::_stYellow, 4.5f);
    p->SetOverride(SignalTimeType::_stYellow, true);
    p->Setting(2)->SetCommand(Dir::_sdMainLight, Cmd::_scGreenOn);
    p->RebuildDrivepaths();
    p->SetEnabled(false);
    // Export writes paths as numbers, so the numbering is brought up to date first. Green at
    // approach 2 gives "4 5 6".
    scene.x->Renumber();
    TMemoryStream out;
    ExportClass e(out);
    p->Export(e);
    const std::string text = out.AsString();
    for (const char* line : {"name = \"North\"", "overrideYellowTime = 1", "overrideGreenTime = 0",
                             "yellowTime = 4.5", "paths = \"4 5 6\"", "userPaths = \"0\"", "signalSetting"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    // The search minds letter case, so "greenTime" does not match inside overrideGreenTime but
    // finds the key of the time itself. The override switches thus come before the times, and the
    // settings before the two flags at the end.
    EXPECT_LT(text.find("overrideLeadinRedAmberTime"), text.find("greenTime"));
    EXPECT_LT(text.find("signalSetting"), text.find("enabled"));
    EXPECT_LT(text.find("enabled"), text.find("drivepathsControlledByLights"));
    // Its own times are keys the phase knows, not ones passed on as unknown.
    TrafficPhaseClass read(controller.get());
    ImportVariantClass v;
    v.SetNumber(4.5);
    EXPECT_TRUE(read.ImportField("yellowTime", {}, v));
    // Both keys are needed for the result below: without the override the phase would answer the
    // controller's or project's yellow instead of 4.5.
    v.SetNumber(1);
    EXPECT_TRUE(read.ImportField("overrideYellowTime", {}, v));
    EXPECT_FLOAT_EQ(read.PartTime(SignalTimeType::_stYellow), 4.5f);
}

TEST(TrafficPhase, CopyAndCloneKeepSettingsTimesAndPaths) {
    PhaseScene scene;
    auto controller = scene.Controller();
    TrafficPhaseClass* p = controller->AddPhase();
    GreenAt(*p, {3});
    p->SetName("East");
    p->SetOwnPartTime(SignalTimeType::_stRed, 6);
    p->SetOverride(SignalTimeType::_stRed, true);
    p->RebuildDrivepaths();
    TrafficPhaseClass* q = controller->AddPhase();
    // The flag says whether the name is copied too: with false the phase stays "Phase 2", with
    // true it becomes "East".
    q->CopyFrom(p, false);
    EXPECT_EQ(q->GetName(), "Phase 2");
    EXPECT_EQ(q->State(), SignalTimeType::_stRed);
    EXPECT_FLOAT_EQ(q->PartTime(SignalTimeType::_stRed), 6);
    EXPECT_EQ(Released(*q), Released(*p));
    ASSERT_EQ(q->SettingCount(), 4);
    EXPECT_NE(q->Setting(3), p->Setting(3)) << "the settings are copies";
    EXPECT_EQ(q->Setting(3)->Boundary, &scene.x->Boundary(3));
    EXPECT_EQ(q->Setting(3)->Command(Dir::_sdMainLight), Cmd::_scGreenOn);
    q->CopyFrom(p, true);
    EXPECT_EQ(q->GetName(), "East");

    scene.x->Renumber();
    // A copy by number holds 7, 8, 9 and the approach's index 3; it gets its paths and its
    // approach only in AfterLoad below.
    auto byIndex = p->Clone(controller.get(), true, nullptr);
    auto* c = static_cast<TrafficPhaseClass*>(byIndex.get());
    EXPECT_EQ(c->StoredPathIndices(), (std::vector<int32_t>{7, 8, 9}));
    EXPECT_EQ(c->State(), SignalTimeType::_stGreen);
    EXPECT_EQ(c->Setting(3)->BoundaryIndex, 3);
    c->AfterLoad();
    EXPECT_EQ(Released(*c), Released(*p));
    EXPECT_EQ(c->Setting(3)->Boundary, &scene.x->Boundary(3));

    // A phase just read that copies another holds the other's paths: a copy of it names those.
    TrafficPhaseClass read(controller.get());
    Import(read, "paths", "4 5");
    // The copied paths must also displace the numbers 4 and 5 read before, or a later copy would
    // bring those back.
    read.CopyFrom(p, false);
    auto readCopy = read.Clone(controller.get(), true, nullptr);
    EXPECT_EQ(static_cast<TrafficPhaseClass*>(readCopy.get())->StoredPathIndices(),
              (std::vector<int32_t>{7, 8, 9}));
}

TEST(TrafficPhase, WidgetsBoundToAPhaseRebuildItsPathsAndAreReleasedWithIt) {
    PhaseScene scene;
    auto controller = scene.Controller();
    TrafficPhaseClass* p = controller->AddPhase();
    // Connects the approaches' light widgets to this phase, so that a change made in a widget
    // rebuilds the released paths.
    p->AttachLightInputs();
    TrafficLightsPhaseInputClass& input = scene.x->Boundary(2).PhaseInput();
    EXPECT_NE(dynamic_cast<JapaneseTrafficLightsPhaseInputClass*>(&input), nullptr);
    input.SetSetting(p->Setting(2));
    input.SetAnchor(TPoint{100, 100});
    // A click on the main green lamp.
    input.MouseDown(nullptr, TMouseButton::mbLeft, ssLeft, TPoint{100 - 39 - 12, 115});
    EXPECT_EQ(p->Setting(2)->Command(Dir::_sdMainLight), Cmd::_scGreenOn);
    // The test never calls RebuildDrivepaths itself: the click did it, and a green main light
    // releases all three paths of approach 2.
    EXPECT_EQ(p->DrivepathCount(), 3);
    IZvTrafficPhase* handle = p;
    // Deleting the phase clears the caller's reference and also unbinds the widget, which would
    // otherwise keep pointing at a freed setting and call back into a freed phase.
    controller->DeletePhase(handle);
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(input.Setting(), nullptr);
    EXPECT_FALSE(input.OnChange);
    // Nothing is expected afterwards: the click only has to get through with no setting and no
    // callback.
    input.MouseDown(nullptr, TMouseButton::mbLeft, ssLeft, TPoint{100 - 39 + 12, 115});
    // A phase that is not in the list is not freed and the reference stays.
    TrafficPhaseClass outside(controller.get());
    IZvTrafficPhase* other = &outside;
    // This phase names the controller as its owner but was never added to its list, and it lives
    // on the stack, so it must not be freed. The kept reference tells the caller that nothing was
    // deleted.
    controller->DeletePhase(other);
    EXPECT_EQ(other, &outside);
}

} // namespace signal_test
