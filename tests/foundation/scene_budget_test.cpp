/*
 * Tests how the memory of a scene is accounted for. A budget counts bytes against a limit made
 * from the file's size, while a hold remembers what one rebuildable structure has charged, so that
 * it can give it back. Holds reach their budget through SceneMemoryBudget::Current, which prefers
 * an active ReadScope and otherwise takes the budget of CurrentProject. The reading tests follow
 * the charges from ImportClass into the finished project. CurrentProject is global, so they clear
 * it before the project they read is destroyed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/objectmodel/SceneBudget.h"
#include "platform/Stream.h"
#include "project/ProjectClass.h"
#include "tests/support/ProgramStart.h"

namespace {

constexpr int64_t MB = int64_t(1) << 20;

} // namespace

TEST(SceneMemoryBudget, LimitIsTheBaseAndTheShareOfEveryFileByte) {
    EXPECT_EQ(SceneMemoryBudget(0).Limit(), 256 * MB);
    // The default terms are a base of 256 MB and 16 bytes for each byte of the file, so 1000 bytes
    // add 16000.
    EXPECT_EQ(SceneMemoryBudget(1000).Limit(), 256 * MB + 16000);
    EXPECT_EQ(SceneMemoryBudget(-5).Limit(), 256 * MB) << "no file is no share";
    // The braces replace the base and the factor: 1 MB plus 2 times 1000.
    EXPECT_EQ(SceneMemoryBudget(1000, {MB, 2}).Limit(), MB + 2000);
    // 2^62 times 16 is 2^66, which does not fit in 64 bits, so the limit stops at the largest
    // value.
    EXPECT_EQ(SceneMemoryBudget(int64_t(1) << 62, {MB, 16}).Limit(), INT64_MAX) << "saturates";
}

TEST(SceneMemoryBudget, ChargesAddUpAndWhatDoesNotFitIsRefusedWithItsName) {
    // A base of 1000 and a factor of 0 give a limit of exactly 1000 bytes, whatever the size of
    // the file.
    SceneMemoryBudget budget(0, {1000, 0});
    budget.Charge(600, "a");
    EXPECT_EQ(budget.Used(), 600);
    budget.Charge(400, "b");
    EXPECT_EQ(budget.Used(), 1000) << "exactly the limit fits";
    try {
        budget.Charge(1, "\"numberOfStars\"");
        ADD_FAILURE() << "no refusal";
    } catch (const ESceneBudgetError& e) {
        // The limit is printed in whole megabytes, so 1000 bytes read as 0 MB. The name handed to
        // Charge opens the message.
        EXPECT_STREQ(e.what(), "\"numberOfStars\": the scene needs more memory than its budget of 0 MB");
    }
    EXPECT_EQ(budget.Used(), 1000) << "a refused charge takes nothing";
    // A negative charge is ignored. Otherwise a wrong size could quietly make room.
    budget.Charge(-50, "given back is not how charges work");
    EXPECT_EQ(budget.Used(), 1000);
}

TEST(SceneMemoryBudget, ProductsAreCheckedWithoutOverflow) {
    SceneMemoryBudget budget(0, {1000, 0});
    // 2^80 wraps to 0 in 64 bits, so a check made after multiplying would let this through as a
    // charge of nothing.
    EXPECT_THROW(budget.ChargeProduct(int64_t(1) << 40, int64_t(1) << 40, "lanes x stations"),
                 ESceneBudgetError);
    // This product would wrap to -2, which Charge by itself would ignore.
    EXPECT_THROW(budget.ChargeProduct(INT64_MAX, 2, "x"), ESceneBudgetError);
    budget.ChargeProduct(10, 100, "x");
    EXPECT_EQ(budget.Used(), 1000);
    // A factor of zero or below means there is nothing to store, so nothing is charged and nothing
    // thrown.
    budget.ChargeProduct(-1, 100, "none");
    budget.ChargeProduct(10, 0, "none");
    EXPECT_EQ(budget.Used(), 1000);
}

TEST(SceneMemoryHold, ARebuildTakesThePlaceOfWhatItReplaces) {
    SceneMemoryBudget budget(0, {1000, 0});
    // While the scope lives, this budget is the current one, and that is where the hold charges.
    SceneMemoryBudget::ReadScope scope(budget);
    SceneMemoryHold hold;
    hold.Set(700, "road");
    // The 700 are given back before the 800 are checked. Counted together they would make 1500 and
    // be refused.
    hold.Set(800, "road again");
    EXPECT_EQ(budget.Used(), 800) << "not 1500";
    hold.Add(200, "more");
    EXPECT_EQ(budget.Used(), 1000);
    // A refused Add leaves the hold with the 1000 it had, unlike a refused Set.
    EXPECT_THROW(hold.Add(1, "one byte more"), ESceneBudgetError);
    EXPECT_EQ(hold.Bytes(), 1000);
    // The old 1000 are released first and are not restored when the new size is refused, so both
    // the hold and the budget end at 0.
    EXPECT_THROW(hold.Set(1001, "too much"), ESceneBudgetError);
    EXPECT_EQ(hold.Bytes(), 0) << "a refused rebuild holds nothing";
    EXPECT_EQ(budget.Used(), 0);
    hold.Set(300, "again");
    {
        // Copying does not double the charge: the 300 stay with the original. The copy's own 500
        // then bring the total to 800.
        SceneMemoryHold copy(hold);
        EXPECT_EQ(copy.Bytes(), 0) << "a copy holds nothing until it is built";
        copy.Set(500, "copy");
        EXPECT_EQ(budget.Used(), 800);
    }
    EXPECT_EQ(budget.Used(), 300) << "a hold gives back what it held when it goes";
    hold.Release();
    EXPECT_EQ(budget.Used(), 0);
}

TEST(SceneMemoryHold, AHoldOutlivingItsBudgetHoldsNothing) {
    SceneMemoryHold hold;
    {
        SceneMemoryBudget budget(0, {1000, 0});
        SceneMemoryBudget::ReadScope scope(budget);
        hold.Set(500, "x");
    }
    // The end of the budget has emptied the hold. If the hold kept its link, the Release that
    // follows would reach into a destroyed object.
    EXPECT_EQ(hold.Bytes(), 0);
    hold.Release();
    // Without any budget nothing is refused.
    hold.Set(int64_t(1) << 50, "no scene");
    EXPECT_EQ(hold.Bytes(), int64_t(1) << 50);
}

TEST(SceneMemoryBudget, TakeOverMovesChargesAndHolds) {
    // The limits differ on purpose: after the takeover the scene has the 1000 of the read, not its
    // own 1 MB.
    SceneMemoryBudget read(0, {1000, 0}), scene(0, {MB, 0});
    SceneMemoryHold hold;
    {
        SceneMemoryBudget::ReadScope scope(read);
        // A direct charge of 100 and a hold of 200 move together and make the 300 seen below.
        read.Charge(100, "read");
        hold.Set(200, "tree");
    }
    scene.TakeOver(read);
    EXPECT_EQ(scene.Limit(), 1000);
    EXPECT_EQ(scene.Used(), 300);
    EXPECT_EQ(read.Used(), 0);
    // The hold gives back 200 and charges 50, both to the scene, although no ReadScope is open:
    // 300 - 200 + 50 = 150.
    hold.Set(50, "smaller tree");
    EXPECT_EQ(scene.Used(), 150) << "the hold now lives in the scene's budget";
    hold.Release();
    // Only the direct charge of 100 is left, since no hold stands behind it to give it back.
    EXPECT_EQ(scene.Used(), 100);
}

TEST(SceneMemoryBudget, TheReadComesFirstThenTheCurrentScene) {
    StartProgramOffscreen();
    // Put back at the end, because the test points the global at a local project that is gone
    // after the return.
    ProjectClass* const outer = CurrentProject;
    CurrentProject = nullptr;
    EXPECT_EQ(SceneMemoryBudget::Current(), nullptr);
    ProjectClass project(nullptr);
    CurrentProject = &project;
    EXPECT_EQ(SceneMemoryBudget::Current(), &project.memoryBudget);
    {
        SceneMemoryBudget read(0);
        // The read takes precedence over the current project. When the scope closes, the lookup
        // falls back to the project.
        SceneMemoryBudget::ReadScope scope(read);
        EXPECT_EQ(SceneMemoryBudget::Current(), &read);
    }
    EXPECT_EQ(SceneMemoryBudget::Current(), &project.memoryBudget);
    CurrentProject = outer;
}

TEST(SceneMemoryBudget, AReadProjectKeepsItsFilesBudget) {
    StartProgramOffscreen();
    EnsureSceneClassesRegistered();
    const std::string text = "product = \"KavroRoad\"\nversion = \"2.00.43\"\nproject = ProjectClass\n"
                             "  cameraPosition.size = 1000\nend ProjectClass\n";
    TMemoryStream stream(text);
    ImportClass reader(stream);
    std::unique_ptr<DBObjectClass> top = reader.TakeTopObject();
    auto* project = ZvAs<ProjectClass>(top.get());
    ASSERT_TRUE(project);
    // The limit comes from the length of the text in the stream, by the default terms.
    EXPECT_EQ(project->memoryBudget.Limit(), 256 * MB + 16 * int64_t(text.size()));
    // A size of 1000 in the file costs at least 1001 elements. The test asks for no exact sum,
    // since other parts of the project may be charged too.
    EXPECT_GE(project->memoryBudget.Used(), 1001 * int64_t(sizeof(CameraPositionType)))
        << "what the read charged goes with the scene";
    // The project took the budget over from the reader, which is left with nothing.
    EXPECT_EQ(reader.Budget().Used(), 0);
    // The global must not keep pointing at the project, which top deletes at the end of the test.
    if (CurrentProject == project) CurrentProject = nullptr;
}

// What a hold noted while no scene was current was never charged: the first charge under a scene must not
// give it back (that would make room the scene never had).
TEST(SceneMemoryHold, BytesNotedWithoutASceneAreNotChargedLater) {
    SceneMemoryHold hold, rebuilt;
    rebuilt.Set(600, "built before any scene");
    hold.Add(400, "before any scene");
    EXPECT_EQ(hold.Bytes(), 400);
    // 400 plus the largest value would overflow, so the noted sum stops at that value.
    hold.Add(INT64_MAX, "saturates");
    EXPECT_EQ(hold.Bytes(), INT64_MAX);
    SceneMemoryBudget budget(0, {1000, 0});
    SceneMemoryBudget::ReadScope scope(budget);
    // The first charge under a budget drops the uncharged note. The hold then stands at 100, and
    // so does the budget.
    hold.Add(100, "now");
    EXPECT_EQ(hold.Bytes(), 100);
    EXPECT_EQ(budget.Used(), 100);
    hold.Add(-5, "nothing");
    // Adds 3 times 100 to the 100 already there, while the -5 before it counted for nothing.
    hold.AddProduct(3, 100, "three");
    EXPECT_EQ(budget.Used(), 400);
    EXPECT_THROW(hold.AddProduct(int64_t(1) << 40, int64_t(1) << 40, "too many"), ESceneBudgetError);
    hold.Release();
    EXPECT_EQ(budget.Used(), 0);
    // The 600 noted earlier never reached this budget. Taking them off would push Used below the
    // 200 charged here.
    rebuilt.Set(200, "rebuilt under the scene");
    EXPECT_EQ(budget.Used(), 200) << "a rebuild gives back only what was charged";
    rebuilt.Release();
    EXPECT_EQ(budget.Used(), 0);
}

TEST(SceneMemoryBudget, TakeOverLetsGoOfTheHoldsItHadAndOfItself) {
    SceneMemoryBudget read(0, {1000, 0}), scene(0, {MB, 0});
    SceneMemoryHold old, moved;
    {
        SceneMemoryBudget::ReadScope scope(scene);
        old.Set(300, "old scene");
    }
    {
        SceneMemoryBudget::ReadScope scope(read);
        moved.Set(200, "new scene");
    }
    // Letting go of its own holds first, as a normal takeover does, would lose the 300 bytes, so
    // the case of the same budget needs to be told apart.
    scene.TakeOver(scene);
    EXPECT_EQ(scene.Used(), 300) << "taking over itself changes nothing";
    EXPECT_EQ(old.Bytes(), 300);
    // The scene first drops the 300 and the hold it had, then receives the 200 and the hold of the
    // read.
    scene.TakeOver(read);
    EXPECT_EQ(scene.Used(), 200);
    EXPECT_EQ(old.Bytes(), 0) << "the old scene's hold is no longer charged";
    old.Release();
    EXPECT_EQ(scene.Used(), 200) << "and giving it back takes nothing from the new one";
    // A budget that was taken over can still be charged. The release of moved goes to the scene,
    // from 200 to 0, and leaves these 50 alone.
    read.Charge(50, "read again");
    moved.Release();
    EXPECT_EQ(scene.Used(), 0);
    EXPECT_EQ(read.Used(), 50) << "a moved hold gives back to the budget that took it over";
}

// A compressed scene is read from its unpacked stream, but its budget follows what came over the wire:
// compression must not multiply it.
TEST(SceneMemoryBudget, AReadIsBudgetedForWhatCameOverTheWire) {
    StartProgramOffscreen();
    EnsureSceneClassesRegistered();
    const std::string text = "product = \"KavroRoad\"\nversion = \"2.00.43\"\nproject = ProjectClass\n"
                             "  numberOfStars = 3\nend ProjectClass\n";
    // The text is 102 bytes long. None of the three counts equals that, so a limit taken from the
    // stream would fail in each turn.
    for (const int64_t received : {int64_t(0), int64_t(100), int64_t(5000)}) {
        TMemoryStream stream(text);
        ImportClass reader(stream, {}, {}, ImportMemoryBudget::Received(received));
        std::unique_ptr<DBObjectClass> top = reader.TakeTopObject();
        auto* project = ZvAs<ProjectClass>(top.get());
        ASSERT_TRUE(project);
        EXPECT_EQ(project->memoryBudget.Limit(), 256 * MB + 16 * received);
        if (CurrentProject == project) CurrentProject = nullptr;
    }
}

// A scene has one project, at the top of its file, and one ground, the project's: a file cannot multiply
// what they take from their creation on (a project's lists, a ground's grid) by nesting them.
TEST(SceneMemoryBudget, AFileHoldsOneProjectAndItsGroundWhereTheFormatHasThem) {
    StartProgramOffscreen();
    EnsureSceneClassesRegistered();
    const std::string head = "product = \"KavroRoad\"\nversion = \"2.00.43\"\nproject = ProjectClass\n";
    const struct Case {
        const char* what;
        std::string body;
        const char* error; // nullptr: read
    } cases[] = {
        {"the project's ground", "  terrain = TerrainClass\n  end TerrainClass\n", nullptr},
        {"a project within the project", "  project = ProjectClass\n  end ProjectClass\n",
         "line 4, ProjectClass key \"project\": a ProjectClass has no place within a ProjectClass"},
        {"a ground within a ground",
         "  terrain = TerrainClass\n    terrain = TerrainClass\n    end TerrainClass\n  end TerrainClass\n",
         "line 5, TerrainClass key \"terrain\": a TerrainClass has no place within a TerrainClass"},
        {"a ground within a road", "  road = RoadClass\n    terrain = TerrainClass\n",
         "line 5, RoadClass key \"terrain\": a TerrainClass has no place within a RoadClass"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TMemoryStream stream(head + c.body + "end ProjectClass\n");
        try {
            ImportClass reader(stream);
            std::unique_ptr<DBObjectClass> top = reader.TakeTopObject();
            // Reached when the read succeeds, so a case that expects an error fails here instead
            // of passing unnoticed.
            EXPECT_EQ(c.error, nullptr);
            if (CurrentProject == top.get()) CurrentProject = nullptr;
        } catch (const EImportError& e) {
            // An error in a case that should read is compared with an empty string, which fails
            // and shows the message.
            EXPECT_STREQ(e.what(), c.error ? c.error : "");
        }
    }
}
