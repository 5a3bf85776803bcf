/*
 * Checks how a signal setting, which holds one command per direction, drives the models listed at
 * an approach, and how those models are loaded, turned, copied and forgotten. Most tests build a
 * project with one intersection and a recording model at each approach, apply a setting, and
 * compare the commands that arrived. References start as stored numbers or class names and become
 * pointers in AfterLoad, so the target objects must be in place before that call. The scene sets
 * the global CurrentProject and clears it again on destruction.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <string>
#include <utility>
#include <vector>

#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Export.h"
#include "foundation/objectmodel/Import.h"
#include "intersections/Intersection.h"
#include "tests/intersections/IntersectionTestSupport.h"
#include "intersections/IntersectionTycoon.h"
#include "intersections/TrafficPhaseSignalSetting.h"
#include "models/instances/ModelInstance.h"
#include "platform/Stream.h"
#include "platform/ZvAssert.h"
#include "project/ProjectClass.h"

namespace signalsettingtest {

using Cmd = SignalCommandType;
using Dir = SignalDirectionType;
using Sent = std::pair<Dir, Cmd>;

// A signal model that remembers every command in the order it came.
class RecordingModel : public ModelInstanceClass {
public:
    using ModelInstanceClass::ModelInstanceClass;
    std::vector<Sent> received;
    void SetSignalLight(Dir head, Cmd state) override {
        received.emplace_back(head, state);
        // Passing the command on keeps the base behaviour, so LampMask still changes and tests can
        // check the lamps as well as the recorded order.
        ModelInstanceClass::SetSignalLight(head, state);
    }
};

// A project with one intersection of two road parts (four approaches) and a recording model at each.
struct SignalScene {
    ProjectClass project{nullptr};
    // A borrowed pointer: the project's intersection list takes ownership in SetIntersection. It
    // dangles once the list replaces or drops that entry, as some tests below do.
    IntersectionClass* x = nullptr;
    std::vector<std::unique_ptr<RecordingModel>> models;

    explicit SignalScene(TrafficControlCountryType country = TrafficControlCountryType::_Japan) {
        EnsureSceneClassesRegistered();
        CurrentProject = &project;
        project.SetTrafficCountry(country);
        x = new IntersectionClass(project.intersections.get());
        project.intersections->SetIntersection(1, x);
        x->SetRoadCount(2);
        x->Renumber();
        for (int32_t k = 1; k <= 4; ++k) {
            // The model needs its Index and its place in the project before AfterLoad runs,
            // because the reference made here holds just a class name and that number. Model k
            // ends up at approach k.
            models.push_back(std::make_unique<RecordingModel>(&project));
            models.back()->Index = k;
            project.ModelInstances.push_back(models.back().get());
            Reference(x->Boundary(k), 1, k);
            x->Boundary(k).AfterLoad();
        }
    }
    ~SignalScene() {
        // The models go while the project and its approaches still exist, since a dying model
        // removes itself from the approaches that list it.
        models.clear();
        if (CurrentProject == &project) CurrentProject = nullptr;
    }
    // Counts from 1 like the approaches, so Model(3) is models[2]. There is no range check.
    RecordingModel& Model(int32_t k) { return *models[size_t(k - 1)]; }

    // i is the place in the approach's list of references and modelIndex the Index of the model
    // meant. The reference stays pending until AfterLoad resolves it.
    static void Reference(IntersectionRoadBoundaryClass& b, int32_t i, int32_t modelIndex) {
        isect_test::Reference(*b.SignalModels, i, "ModelInstanceClass", modelIndex);
    }
};

void Set(TrafficPhaseSignalSettingClass& s, const std::string& text) {
    ImportVariantClass v;
    v.SetString(text);
    // The key is the setting's even when its names are unknown.
    EXPECT_TRUE(s.ImportField("setting", {}, v)) << text;
}

std::string ExportText(TrafficPhaseSignalSettingClass& s) {
    TMemoryStream out;
    ExportClass e(out);
    s.Export(e);
    return out.AsString();
}

} // namespace signalsettingtest
using namespace signalsettingtest;

TEST(SignalSetting, SettingTextsSetOneDirectionAndIgnoreUnknownNames) {
    TrafficPhaseSignalSettingClass s(nullptr);
    // A new setting is red in all four directions. Later tests rely on this wherever they set just
    // the directions that matter.
    for (Dir d : {Dir::_sdMainLight, Dir::_sdLeftTurn, Dir::_sdStraight, Dir::_sdRightTurn})
        EXPECT_EQ(s.Command(d), Cmd::_scRedOn);
    Set(s, "_sdLeftTurn/_scGreenOn");
    EXPECT_EQ(s.Command(Dir::_sdLeftTurn), Cmd::_scGreenOn);
    EXPECT_EQ(s.Command(Dir::_sdMainLight), Cmd::_scRedOn);
    EXPECT_EQ(s.Command(Dir::_sdStraight), Cmd::_scRedOn);
    EXPECT_EQ(s.Command(Dir::_sdRightTurn), Cmd::_scRedOn);
    // Names are compared as the reader compares them, without regard to case.
    Set(s, "_SDRIGHTTURN/_scoff");
    EXPECT_EQ(s.Command(Dir::_sdRightTurn), Cmd::_scOff);
    // The list covers an unknown direction, an unknown command, a missing separator, empty text, a
    // lone separator, a surplus third part and names run together. The main light is still red
    // from construction, so a text that was wrongly accepted as green would show.
    for (const char* bad : {"_sdUp/_scGreenOn", "_sdMainLight/_scBlue", "_sdMainLight", "", "/",
                            "_sdMainLight/_scGreenOn/x", "_sdMainLight_scGreenOn"}) {
        Set(s, bad);
        EXPECT_EQ(s.Command(Dir::_sdMainLight), Cmd::_scRedOn) << bad;
    }
}

TEST(SignalSetting, ExportWritesTheBoundaryAndFourSettingsInDirectionOrder) {
    SignalScene scene;
    auto s = TrafficPhaseSignalSettingClass::CreateForBoundary(scene.x, &scene.x->Boundary(3));
    s->SetCommand(Dir::_sdMainLight, Cmd::_scGreenOn);
    for (Dir d : {Dir::_sdLeftTurn, Dir::_sdStraight, Dir::_sdRightTurn})
        s->SetCommand(d, Cmd::_scOff);
    const std::string text = ExportText(*s);
    const std::vector<std::string> order{
        "roadBoundary = 3", "setting = \"_sdMainLight/_scGreenOn\"", "setting = \"_sdLeftTurn/_scOff\"",
        "setting = \"_sdStraight/_scOff\"", "setting = \"_sdRightTurn/_scOff\""};
    // Each search starts where the previous match ended, so the loop proves the order of the lines
    // and not just their presence.
    size_t at = 0;
    for (const std::string& line : order) {
        const size_t found = text.find(line, at);
        ASSERT_NE(found, std::string::npos) << line << " in\n" << text;
        at = found + line.size();
    }
    TrafficPhaseSignalSettingClass none(nullptr);
    // A setting without a boundary writes 0. Approaches count from 1, so the number resolves to
    // none when it is read back.
    EXPECT_NE(ExportText(none).find("roadBoundary = 0"), std::string::npos);
}

TEST(SignalSetting, OnlyARoadBoundaryCanBeDriven) {
    SignalScene scene;
    // The intersection is a valid object but not a road boundary, so the type is checked as well
    // as null.
    EXPECT_THROW(TrafficPhaseSignalSettingClass::CreateForBoundary(scene.x, scene.x), EAssertionFailed);
    EXPECT_THROW(TrafficPhaseSignalSettingClass::CreateForBoundary(scene.x, nullptr), EAssertionFailed);
}

TEST(SignalSetting, JapaneseArrowTurningYellowEndsWithTheMainLightYellow) {
    SignalScene scene;
    auto s = TrafficPhaseSignalSettingClass::CreateForBoundary(scene.x, &scene.x->Boundary(1));
    // The main light stays red and the right arrow goes from green here to off in the next phase,
    // so this arrow is what has to end during the yellow step.
    s->SetCommand(Dir::_sdRightTurn, Cmd::_scGreenOn);
    TrafficPhaseSignalSettingClass next(scene.x);
    next.SetCommand(Dir::_sdRightTurn, Cmd::_scOff);
    s->ApplyLights(SignalTimeType::_stYellow, &next);
    const std::vector<Sent>& got = scene.Model(1).received;
    // Guards the index size() - 2 below and makes sure the first command is separate from the last
    // two.
    ASSERT_GE(got.size(), 3u);
    EXPECT_EQ(got.front(), Sent(Dir::_sdMainLight, Cmd::_scRedOn));
    // The last command to a head decides what it shows. The arrow is switched off first and the
    // main light then shows yellow in its place, although its own command is red in both phases.
    EXPECT_EQ(got[got.size() - 2], Sent(Dir::_sdRightTurn, Cmd::_scOff));
    EXPECT_EQ(got.back(), Sent(Dir::_sdMainLight, Cmd::_scYellowOn));
    // Every command went to this approach only.
    for (int32_t k = 2; k <= 4; ++k)
        EXPECT_TRUE(scene.Model(k).received.empty()) << k;
}

TEST(SignalSetting, AGreenThatStaysGreenIsNeitherFlashedNorEnded) {
    SignalScene scene;
    auto s = TrafficPhaseSignalSettingClass::CreateForBoundary(scene.x, &scene.x->Boundary(2));
    s->SetCommand(Dir::_sdMainLight, Cmd::_scGreenOn);
    TrafficPhaseSignalSettingClass next(scene.x);
    next.SetCommand(Dir::_sdMainLight, Cmd::_scGreenOn);
    RecordingModel& m = scene.Model(2);
    s->ShowGreenFlash(false, &next);
    s->ShowGreenFlash(true, &next);
    // Neither half of the flash may send anything: main is green in both phases and the other
    // directions are red.
    EXPECT_TRUE(m.received.empty());
    for (SignalTimeType state : {SignalTimeType::_stYellow, SignalTimeType::_stRed}) {
        m.received.clear();
        s->ApplyLights(state, &next);
        // Starts as off, so a step that sends nothing to the main light fails too. The loop keeps
        // the last command, because intermediate ones may be replaced within the same step.
        Cmd main = Cmd::_scOff;
        for (const Sent& sent : m.received)
            if (sent.first == Dir::_sdMainLight) main = sent.second;
        EXPECT_EQ(main, Cmd::_scGreenOn) << int(state);
    }
}

TEST(SignalSetting, LeadinAndFlashTouchOnlyGreenDirections) {
    SignalScene scene;
    auto s = TrafficPhaseSignalSettingClass::CreateForBoundary(scene.x, &scene.x->Boundary(4));
    s->SetCommand(Dir::_sdMainLight, Cmd::_scGreenOn);
    s->SetCommand(Dir::_sdStraight, Cmd::_scGreenOn);
    RecordingModel& m = scene.Model(4);
    s->ShowLeadin();
    // Left and right are red in this setting and get no command, so the lead-in reaches just the
    // two greens, in direction order.
    EXPECT_EQ(m.received, (std::vector<Sent>{{Dir::_sdMainLight, Cmd::_scRedAndYellowOn},
                                             {Dir::_sdStraight, Cmd::_scRedAndYellowOn}}));
    // Without a next phase every next command counts as off, so both greens flash.
    m.received.clear();
    // The flag selects the half of the flash: false sends off and true sends green again. Two
    // directions in two halves give the four commands expected below.
    s->ShowGreenFlash(false, nullptr);
    s->ShowGreenFlash(true, nullptr);
    EXPECT_EQ(m.received, (std::vector<Sent>{{Dir::_sdMainLight, Cmd::_scOff},
                                             {Dir::_sdStraight, Cmd::_scOff},
                                             {Dir::_sdMainLight, Cmd::_scGreenOn},
                                             {Dir::_sdStraight, Cmd::_scGreenOn}}));
    // The straight arrow stays green into the next phase: only the main light flashes.
    TrafficPhaseSignalSettingClass next(scene.x);
    next.SetCommand(Dir::_sdStraight, Cmd::_scGreenOn);
    m.received.clear();
    s->ShowGreenFlash(false, &next);
    // The next phase has straight green but main red by default, so one of the two greens ends and
    // the list holds a single command.
    EXPECT_EQ(m.received, (std::vector<Sent>{{Dir::_sdMainLight, Cmd::_scOff}}));
}

TEST(SignalSetting, BoundaryIsResolvedByItsNumberInTheIntersection) {
    SignalScene scene;
    auto s = TrafficPhaseSignalSettingClass::CreateForBoundary(scene.x, &scene.x->Boundary(3));
    s->SetCommand(Dir::_sdLeftTurn, Cmd::_scYellowOn);
    // With true the copy stores its approach as a number: Boundary is null and BoundaryIndex is 3
    // until AfterLoad looks the number up in the owner, scene.x. With false, further down, the
    // pointer itself is copied.
    auto copy = s->Clone(scene.x, true, nullptr);
    auto* c = ZvAs<TrafficPhaseSignalSettingClass>(copy.get());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Boundary, nullptr);
    EXPECT_EQ(c->BoundaryIndex, 3);
    EXPECT_EQ(c->Command(Dir::_sdLeftTurn), Cmd::_scYellowOn);
    c->AfterLoad();
    EXPECT_EQ(c->Boundary, &scene.x->Boundary(3));
    // The file's number, read as the reader gives it; the first and the last approach both resolve.
    for (int32_t k : {1, 4}) {
        ImportVariantClass v;
        v.SetNumber(k);
        EXPECT_TRUE(c->ImportField("roadBoundary", {}, v));
        // AfterLoad has to follow each import, since reading the field changes the number and not
        // yet the pointer.
        c->AfterLoad();
        EXPECT_EQ(c->Boundary, &scene.x->Boundary(k)) << k;
    }
    auto same = s->Clone(scene.x, false, nullptr);
    EXPECT_EQ(ZvAs<TrafficPhaseSignalSettingClass>(same.get())->Boundary, &scene.x->Boundary(3));
    // Numbers the intersection does not hold leave the setting without lamps; applying it sends nothing.
    for (int32_t bad : {0, -1, 5, 1 << 30}) {
        c->BoundaryIndex = bad;
        c->AfterLoad();
        // The setting pointed at approach 4 after the loop above, so a bad number must clear the
        // old pointer and not merely fail to find a new one.
        EXPECT_EQ(c->Boundary, nullptr) << bad;
        c->ApplyLights(SignalTimeType::_stGreen, nullptr);
    }
    TrafficPhaseSignalSettingClass orphan(nullptr);
    // The number is valid in itself, but a setting without an owner has no intersection to look it
    // up in and must cope with that.
    orphan.BoundaryIndex = 1;
    orphan.AfterLoad();
    EXPECT_EQ(orphan.Boundary, nullptr);
}

TEST(SignalModels, LoadedModelsAreMarkedAndSentEveryCommand) {
    SignalScene scene;
    IntersectionRoadBoundaryClass& b = scene.x->Boundary(1);
    // A second reference to another model of the project.
    SignalScene::Reference(b, 1, 1);
    SignalScene::Reference(b, 2, 3);
    b.AfterLoad();
    // The scene had already put model 1 here. The second load appends models 1 and 3 without
    // dropping the duplicate, giving 1 + 2 = 3 entries.
    ASSERT_EQ(b.SignalModels->Count(), 3); // the one read before and the two now
    EXPECT_TRUE(scene.Model(1).IsMarked());
    EXPECT_TRUE(scene.Model(3).IsMarked());
    // Pending() keeps an unused entry at index 0, so a size of at most 1 means that no reference
    // is left to resolve.
    EXPECT_TRUE(b.SignalModels->Pending().size() <= 1);
    b.SetSignal(Dir::_sdMainLight, Cmd::_scGreenOn);
    EXPECT_EQ(scene.Model(3).received, (std::vector<Sent>{{Dir::_sdMainLight, Cmd::_scGreenOn}}));
    EXPECT_NE(scene.Model(3).LampMask.load(), 0);
    EXPECT_TRUE(scene.Model(2).received.empty());
}

TEST(SignalModels, ADestroyedModelLeavesEveryApproach) {
    SignalScene scene;
    IntersectionRoadBoundaryClass& b1 = scene.x->Boundary(1);
    IntersectionRoadBoundaryClass& b4 = scene.x->Boundary(4);
    SignalScene::Reference(b4, 1, 1);
    b4.AfterLoad();
    ASSERT_EQ(b4.SignalModels->Count(), 2);
    // Listed twice at one approach: both places go.
    SignalScene::Reference(b1, 1, 1);
    b1.AfterLoad();
    ASSERT_EQ(b1.SignalModels->Count(), 2);
    // Destroying the model must remove it from the lists of all approaches, with both entries at
    // approach 1. Approach 4 keeps its own model, so its count falls from 2 to 1.
    scene.models[0].reset();
    EXPECT_EQ(b1.SignalModels->Count(), 0);
    EXPECT_EQ(b4.SignalModels->Count(), 1);
    b4.SetSignal(Dir::_sdMainLight, Cmd::_scRedOn); // reaches no freed model
    EXPECT_EQ(scene.Model(4).received.size(), 1u);
}

TEST(SignalModels, AModelUnmarkedByAFreedCopyIsStillForgotten) {
    SignalScene scene;
    auto copy = scene.x->Clone(scene.project.intersections.get(), false, nullptr);
    auto* other = ZvAs<IntersectionClass>(copy.get());
    ASSERT_TRUE(other);
    ASSERT_EQ(other->Boundary(2).SignalModels->Item(1), &scene.Model(2));
    // The original goes (as a recycled intersection does) and clears the marks the copy relies on.
    scene.project.intersections->SetIntersection(1, other);
    copy.release();
    // The mark is gone although the copy still lists the model. Its destruction therefore cannot
    // rely on the mark to decide whether approaches have to be searched.
    EXPECT_FALSE(scene.Model(2).IsMarked());
    scene.models[1].reset();
    EXPECT_EQ(other->Boundary(2).SignalModels->Count(), 0);
    other->Boundary(2).SetSignal(Dir::_sdMainLight, Cmd::_scGreenOn);
}

TEST(SignalModels, AFreedIntersectionReleasesItsModels) {
    SignalScene scene;
    // Dropping the intersection must clear the marks on its models, which outlive it here. scene.x
    // is no longer usable after this.
    scene.project.intersections->SetCount(0);
    for (int32_t k = 1; k <= 4; ++k)
        EXPECT_FALSE(scene.Model(k).IsMarked()) << k;
    scene.models.clear(); // nothing left to forget them in
}

TEST(SignalModels, CopiesKeepTheModelsOrTheirReferences) {
    SignalScene scene;
    IntersectionRoadBoundaryClass& b = scene.x->Boundary(3);
    // With false the copy lists the same model objects. With true, below, it holds class names and
    // numbers to be resolved later, and here 3 is the Index of the model.
    auto same = b.Clone(nullptr, false, nullptr);
    auto* s = ZvAs<IntersectionRoadBoundaryClass>(same.get());
    ASSERT_EQ(s->SignalModels->Count(), 1);
    EXPECT_EQ(s->SignalModels->Item(1), &scene.Model(3));
    auto asIndices = b.Clone(nullptr, true, nullptr);
    auto* i = ZvAs<IntersectionRoadBoundaryClass>(asIndices.get());
    // One real reference plus the unused entry at index 0, which is why the reference is read from
    // index 1.
    ASSERT_EQ(i->SignalModels->Pending().size(), 2u);
    EXPECT_EQ(i->SignalModels->Pending()[1].className, "ModelInstanceClass");
    EXPECT_EQ(i->SignalModels->Pending()[1].exportNumber, 3);
}

TEST(SignalModels, ModelsFaceTheTrafficOfTheirApproach) {
    // Lane direction (x, z) -> model angle in degrees.
    const struct {
        // The pairs fit atan2(-x, -z) in degrees, brought into the range 0 to 360. For (1, 0) that
        // is -90, so 270, and for (1, 1) it is -135, so 225. The diagonals are not of unit length,
        // so just the direction counts.
        float x, z;
        double angle;
    } cases[] = {{1, 0, 270}, {0, -1, 0}, {-1, 0, 90}, {0, 1, 180}, {1, 1, 225}, {-1, -1, 45}};
    for (const auto& c : cases)
        EXPECT_NEAR(IntersectionRoadBoundaryClass::SignalModelAngle({c.x, 0, c.z, 1}), c.angle, 1e-9)
            << c.x << "," << c.z;

    SignalScene scene;
    IntersectionRoadBoundaryClass& b = scene.x->Boundary(1);
    SignalScene::Reference(b, 1, 2);
    b.AfterLoad();
    scene.Model(2).SetAngle(12); // already turned by the user: stays
    // The direction has x = 0 and z = 1, which the table above maps to 180. Model 1 has not been
    // turned yet, so it takes that angle and becomes Oriented, while model 2 keeps its 12 degrees.
    b.OrientSignalModelsAlong({0, 0, 1, 1});
    EXPECT_DOUBLE_EQ(scene.Model(1).Angle, 180);
    EXPECT_TRUE(scene.Model(1).Oriented);
    EXPECT_DOUBLE_EQ(scene.Model(2).Angle, 12);
    // An approach without lanes has no entry point to face.
    EXPECT_THROW(b.OrientSignalModels(), std::runtime_error);
}

TEST(SignalModels, ASceneFileGivesAnApproachItsModels) {
    SignalScene scene;
    TMemoryStream stream("product = \"KavroRoad\"\nversion = \"2.00.43\"\n"
                         "model = IntersectionRoadBoundaryClass\n"
                         "  Priority = \"_ippStop\"\n"
                         "  SignalModels = ObjectInstanceListManagerClass\n"
                         "    Classname[1] = \"ModelInstanceClass\"\n"
                         "    ExportID[1] = 4\n"
                         "    Classname[2] = \"ModelInstanceClass\"\n"
                         "    ExportID[2] = 2\n"
                         "  end ObjectInstanceListManagerClass\n"
                         "end IntersectionRoadBoundaryClass\n");
    ImportClass reader(stream);
    auto top = reader.TakeTopObject();
    auto* b = ZvAs<IntersectionRoadBoundaryClass>(top.get());
    ASSERT_TRUE(b);
    // Two references and the unused entry at index 0. The numbers in the text are still
    // unresolved, because reading does not look for models.
    EXPECT_EQ(b->SignalModels->Pending().size(), 3u);
    // The boundary was read without a parent, so it needs the project as owner before AfterLoad
    // can find the models. They come out in file order, 4 and then 2, not sorted by number.
    b->SetOwner(&scene.project);
    b->AfterLoad();
    ASSERT_EQ(b->SignalModels->Count(), 2);
    EXPECT_EQ(b->SignalModels->Item(1), &scene.Model(4));
    EXPECT_EQ(b->SignalModels->Item(2), &scene.Model(2));
    EXPECT_TRUE(scene.Model(4).IsMarked());
    // Anything but an instance list under that key is refused.
    TMemoryStream wrong("product = \"KavroRoad\"\nversion = \"2.00.43\"\n"
                        "model = IntersectionRoadBoundaryClass\n"
                        "  SignalModels = IntersectionRoadClass\n"
                        "  end IntersectionRoadClass\n"
                        "end IntersectionRoadBoundaryClass\n");
    // The object is read in the constructor, so that is where the cast fails. The braces matter:
    // with parentheses the statement would declare a new variable called wrong.
    EXPECT_THROW(ImportClass{wrong}, EInvalidCast);
}

TEST(SignalModels, ACountrysRulesBelongToTheProject) {
    ProjectClass project(nullptr);
    EXPECT_EQ(project.trafficCountry, TrafficControlCountryType::_Japan);
    EXPECT_FALSE(project.DrivesOnRight());
    const struct {
        TrafficControlCountryType country;
        ClassRef rules;
        bool right;
    } cases[] = {{TrafficControlCountryType::_NewZealand, &TrafficRulesNewZealandClass::Class, false},
                 {TrafficControlCountryType::_Korea, &TrafficRulesKoreaClass::Class, true},
                 {TrafficControlCountryType::_China, &TrafficRulesChinaClass::Class, true},
                 {TrafficControlCountryType::_Japan, &TrafficRulesJapanClass::Class, false}};
    // Setting a country replaces the rules object, and the driving side follows from it. Japan
    // comes last in the table, so the check after the refused value below has a known country to
    // compare with.
    for (const auto& c : cases) {
        project.SetTrafficCountry(c.country);
        EXPECT_EQ(project.TrafficRules()->ClassType(), c.rules);
        EXPECT_EQ(project.DrivesOnRight(), c.right);
        EXPECT_EQ(project.trafficCountry, c.country);
    }
    // The value 7 is none of the four countries. The call must throw before it changes anything,
    // so the project still has Japan afterwards.
    EXPECT_THROW(project.SetTrafficCountry(TrafficControlCountryType(7)), EAssertionFailed);
    EXPECT_EQ(project.trafficCountry, TrafficControlCountryType::_Japan);
}

using isect_test::IntersectionTest;
TEST_F(IntersectionTest, SignalModelsFaceTheTrafficEnteringAtTheirApproach) {
    IntersectionClass& x = Build({{0, 150, 150}, {90, 150, 150}}, road_test::DualCarriageway(1));
    std::vector<std::unique_ptr<ModelInstanceClass>> models;
    for (int32_t k : {1, 2}) {
        models.push_back(std::make_unique<ModelInstanceClass>(project.get()));
        // The approach gets a plain pointer and the vector keeps ownership. The vector is
        // destroyed at the end of the test, before the fixture's project.
        x.Boundary(k).SignalModels->Add(models.back().get());
        x.Boundary(k).OrientSignalModels();
    }
    // The first road runs east: traffic enters its start boundary eastwards and its end boundary westwards.
    EXPECT_NEAR(models[0]->Angle, 270, 1);
    EXPECT_NEAR(models[1]->Angle, 90, 1);
    EXPECT_TRUE(models[1]->Oriented);
    // After this call on the first road, the second approach has no entry point to face, and
    // orienting must throw instead of keeping the earlier angle silently.
    x.intersectionRoads->Item(1)->SetAtRoadEnd(1, true);
    EXPECT_THROW(x.Boundary(2).OrientSignalModels(), std::runtime_error);
}

TEST(SignalSetting, TheTrafficStepDrivesLampsWhileTheUserEditsTheSetting) {
    SignalScene scene;
    auto s = TrafficPhaseSignalSettingClass::CreateForBoundary(scene.x, &scene.x->Boundary(1));
    // A plain model replaces the recording one, whose vector would be appended to by the worker
    // without any lock. LampMask is atomic, so this thread may read it while the worker runs.
    ModelInstanceClass quiet(&scene.project);
    scene.x->Boundary(1).SignalModels->Clear();
    scene.x->Boundary(1).SignalModels->Add(&quiet);
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        while (!stop.load())
            s->ApplyLights(SignalTimeType::_stGreen, nullptr);
    });
    // The last round has i = 1999, which is odd, so the user's final command is green. The
    // comparison after the loop depends on this.
    for (int i = 0; i < 2000; ++i) {
        s->SetCommand(Dir::_sdMainLight, i % 2 ? Cmd::_scGreenOn : Cmd::_scRedOn);
        (void)quiet.LampMask.load();
    }
    stop = true;
    // The worker uses the setting and the model by reference, so it must have ended before the
    // final step and before either is destroyed.
    worker.join();
    // The last command the user left is what the lamps show after the next step.
    s->ApplyLights(SignalTimeType::_stGreen, nullptr);
    ModelInstanceClass green(&scene.project);
    green.SetSignalLight(Dir::_sdMainLight, Cmd::_scGreenOn);
    // The expected lamps come from a second model that was sent main green directly. Just the low
    // three bits are compared, because the setting also holds red for the other three directions,
    // which the second model did not get.
    EXPECT_EQ(quiet.LampMask.load() & 0x7, green.LampMask.load() & 0x7);
    // Takes the model out of the approach before it is destroyed, which happens earlier than the
    // scene because it was declared later.
    scene.x->Boundary(1).SignalModels->Clear();
}
