// The upload pass and the texture-memory budget.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "FrameTestSupport.h"
#include "foundation/helpers/ZvHelpers.h"
#include "intersections/OneRoadIntersection.h"
#include "platform/Bitmap.h"
#include "platform/DebugLog.h"
#include "roads/RoadClass.h"
#include "scenery/TreeClass.h"
#include "tests/project/SceneText.h"

using namespace frame_test;

namespace {

// A texture whose picture is a solid colour of size x size pixels.
TextureClass* Picture(const std::string& name, int size) {
    // The picture is solid, so only its size matters to the checks. The caller gets a raw pointer
    // and has to hand it on, either to a category's list or to an intersection's owning pointer.
    TBitmap b;
    b.SetSize(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            b.SetPixel(x, y, 0xFF808080);
    TextureClass* t = TextureClass::CreateFromBitmap(nullptr, b).release();
    t->fileName = name;
    return t;
}

// A texture that claims a picture of 2^k pixels (3 bytes each) without holding one.
TextureClass* Claimed(int k) {
    // The exponent is split between the two sides, so any power of two works: k = 5 gives 4 x 8 =
    // 32 pixels. Only the dimensions are set, which lets a test claim gigabytes without allocating
    // them.
    auto* t = new TextureClass(nullptr);
    t->imageWidth = 1 << (k / 2);
    t->imageHeight = 1 << (k - k / 2);
    return t;
}

// Asks GL itself for the width of mipmap level 0, so the answer is what was really uploaded and
// not what the object claims. Needs the view's context to be current, and leaves the texture
// bound.
int UploadedWidth(TextureClass& t, TZvOpenGL& view) {
    glBindTexture(GL_TEXTURE_2D, t.GetGLName(view));
    GLint w = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    return w;
}

// Global because the debug sink is a plain function, which cannot capture a fixture member. It
// outlives each test, so SetUp empties it.
std::vector<std::string> logLines;
void Capture(const std::string& line) {
    logLines.push_back(line);
}

} // namespace

// Fixture for totals that have to be exact to the byte: it fills categories with claimed textures,
// collects the debug log and puts the global settings back afterwards.
class TextureBudget : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // A skip in the base SetUp only returns from that function, so without this check the
        // lines below would go on to use the view.
        if (IsSkipped()) return;
        ASSERT_TRUE(view->MakeCurrent(true));
        platform::SetDebugSink(&Capture);
        logLines.clear();
        TextureSizeLimit = 1 << 16;
    }
    void TearDown() override {
        platform::SetDebugSink(nullptr);
        TextureSizeLimit = savedLimit;
        FrameTest::TearDown();
    }
    // Textures in a category, used in the view, adding up to exactly bytes (a multiple of 3).
    std::vector<TextureClass*> Fill(int category, int64_t bytes) {
        // Writes the pixel count as a sum of powers of two, one texture for each bit set. For
        // example 39 bytes are 13 pixels, binary 1101, giving textures of 1, 4 and 8 pixels. A
        // remainder after dividing by 3 would be lost, hence the multiple of 3.
        std::vector<TextureClass*> made;
        TextureArrayType& list = project->TextureCategory(category).Textures;
        const int64_t pixels = bytes / 3;
        for (int k = 0; k < 40; ++k)
            if (pixels >> k & 1) {
                TextureClass* t = Claimed(k);
                // Only textures marked as used in this view count towards its total.
                t->MarkUsed(*view);
                list.push_back(t);
                made.push_back(t);
            }
        return made;
    }
    // Initialised when the fixture is constructed, before SetUp changes the limit, so TearDown
    // restores the right value even after a skipped SetUp.
    int32_t savedLimit = TextureSizeLimit;
};

TEST_F(TextureBudget, GroupsAreHalvedInTheirOrderUntilTheTotalFits) {
    // 600 MB of terrain and 600 MB of roads: halving the terrain (level 2) brings 1.2 GB to 750 MB.
    const auto roads = Fill(ProjectClass::CarriagewayTextureCategory, 600000000);
    const auto ground = Fill(ProjectClass::TerrainGroundTextureCategory, 600000000);
    // 2^24 pixels would add about 50 MB to the roads, but the texture is never marked used, so it
    // must neither be counted nor halved.
    TextureClass* unused = Claimed(24);
    project->TextureCategory(ProjectClass::CarriagewayTextureCategory).Textures.push_back(unused);
    EXPECT_EQ(project->GetTextureMemory(*view), 1200000000) << "what is not used in the view does not count";
    project->LimitTextureMemory(*view);
    // The level counts the groups gone through, including those with nothing in them: the street
    // map group is empty here and still takes level 1.
    EXPECT_EQ(project->textureReductionLevel, 2) << "street map, then terrain";
    for (TextureClass* t : ground)
        ASSERT_TRUE(t->HalfSize);
    for (TextureClass* t : roads)
        ASSERT_FALSE(t->HalfSize);
    EXPECT_FALSE(unused->HalfSize);
    // Halving both sides leaves a quarter of the bytes: 600 MB of terrain become 150 MB, which
    // with the untouched 600 MB of roads makes 750 MB.
    const int64_t after = project->GetTextureMemory(*view);
    EXPECT_LE(after, ProjectClass::TextureMemoryBudget);
    EXPECT_GT(after, 600000000) << "only the terrain shrank";
    ASSERT_FALSE(logLines.empty());
    EXPECT_NE(logLines.back().find("Texture Memory = "), std::string::npos) << logLines.back();
}

TEST_F(TextureBudget, TheBudgetIsInclusiveAndHalvingStopsAfterTheLastGroup) {
    struct Case {
        int64_t bytes;
        int32_t level;
    };
    // The two totals are the multiples of 3 on either side of 1,000,000,000. The first has to stay
    // untouched. The second is just over, and models are the fourth group, so the level reaches 4
    // before anything shrinks.
    for (const Case& c : {Case{999999999, 0}, Case{1000000002, 4}}) {
        // A fresh project for each case keeps the totals from adding up. The assignment destroys
        // the old project, so CurrentProject has to be pointed at the new one.
        project = std::make_unique<ProjectClass>(nullptr);
        CurrentProject = project.get();
        const auto made = Fill(ProjectClass::ModelTextureCategory, c.bytes);
        ASSERT_EQ(project->GetTextureMemory(*view), c.bytes);
        project->LimitTextureMemory(*view);
        EXPECT_EQ(project->textureReductionLevel, c.level) << c.bytes;
        for (TextureClass* t : made)
            ASSERT_EQ(t->HalfSize, c.level > 0);
    }
    // A total that no halving brings under the budget: all seven groups halved, then it stops.
    Fill(ProjectClass::RiverTextureCategory, 3 * (int64_t(1) << 34));
    // The river texture claims 2^34 pixels, about 51.5 GB. Even a quarter of that, some 12.9 GB,
    // is far over the budget, so the loop has to end by running out of groups.
    project->LimitTextureMemory(*view);
    EXPECT_EQ(project->textureReductionLevel, 7);
}

// A scene read while the main view exists has its used textures counted against the budget there.
TEST_F(TextureBudget, LoadingASceneLimitsItsTexturesInTheMainView) {
    const std::string scene = "  textureList.setup = 1\n  textureList.list = 4\n  textureList.start = 1\n"
                              "  textureList.size = 1\n  textureList[1] = " +
                              project_test::TextureWithImage("flag.bmp") +
                              "  flag.size = 1\n  flag[1] = FlagInstanceClass\n    texture.indexOf = 1\n"
                              "  end FlagInstanceClass\n";
    auto counted = [](const std::string& line) {
        return line.find("Texture Memory = ") != std::string::npos;
    };
    TextureMainView = nullptr;
    ASSERT_TRUE(project_test::ReadProject(scene));
    EXPECT_EQ(std::count_if(logLines.begin(), logLines.end(), counted), 0) << "no main view, no budget";
    TextureMainView = view.get();
    auto loaded = project_test::ReadProject(scene);
    ASSERT_TRUE(loaded);
    // The log is not cleared between the two reads, so this one line must come from the second.
    // The assertion also guards the dereference of the search result below.
    ASSERT_EQ(std::count_if(logLines.begin(), logLines.end(), counted), 1);
    const std::string line = *std::find_if(logLines.begin(), logLines.end(), counted);
    const int64_t used = loaded->GetTextureMemory(*view);
    EXPECT_GT(used, 0) << "the flag's texture is used in the main view";
    EXPECT_NE(line.find("Texture Memory = " + FormatByteSize(used)), std::string::npos) << line;
    EXPECT_EQ(loaded->textureReductionLevel, 0);
}

TEST_F(TextureBudget, TheUploadPassUploadsUsedCategoryTexturesAtTheirHalvedSize) {
    TextureClass* used = Picture("used.bmp", 16);
    TextureClass* idle = Picture("idle.bmp", 16);
    TextureArrayType& signs = project->TextureCategory(ProjectClass::SignTextureCategory).Textures;
    signs.push_back(used);
    signs.push_back(idle);
    // Used and idle differ only in this mark, so it alone decides which of them is uploaded.
    used->MarkUsed(*view);
    used->HalfSize = true;
    int shown = 0, hidden = 0;
    ProjectClass::BeforeTextureUpload = [&] { ++shown; };
    ProjectClass::HideLoadingTexturesPanel = [&] { ++hidden; };
    project->UploadTextures(*view, false);
    // The callbacks are static and hold references to this test's local counters, so they are
    // cleared before those go out of scope.
    ProjectClass::BeforeTextureUpload = nullptr;
    ProjectClass::HideLoadingTexturesPanel = nullptr;
    EXPECT_TRUE(used->IsUploadedTo(*view));
    EXPECT_FALSE(idle->IsUploadedTo(*view));
    EXPECT_EQ(UploadedWidth(*used, *view), 8);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(hidden, 1);
    // Sign pictures take the sign filters; the view's own are as they were.
    glBindTexture(GL_TEXTURE_2D, used->GetGLName(*view));
    GLint minFilter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    EXPECT_EQ(minFilter, GL_LINEAR_MIPMAP_NEAREST);
    EXPECT_EQ(view->MinFilter, fNearestMipmapLinear);
}

// The upload pass uploads the pictures of the one-road intersections too: they belong to their roads,
// not to the project's list of intersections, and are drawn all the same.
TEST_F(TextureBudget, TheUploadPassUploadsTheOneRoadIntersectionsPictures) {
    auto* road = new RoadClass(project.get());
    project->roads.Add(road);
    auto x = std::make_unique<OneRoadIntersectionClass>(road);
    // The unique_ptr is moved into the road below and is null afterwards; the object itself stays
    // where it is, so this reference remains valid.
    OneRoadIntersectionClass& turning = *x;
    road->oneRoadIntersections.clear();
    // Entry 0 is an empty placeholder, as these intersections are numbered from 1. The pass has to
    // step over it.
    road->oneRoadIntersections.emplace_back();
    road->oneRoadIntersections.push_back(std::move(x));
    // None of the three pictures is marked used here, unlike the category textures above.
    turning.RoadwayTexture.reset(Picture("asphalt.bmp", 16));
    turning.SidewalkTexture.reset(Picture("paving.bmp", 16));
    turning.BankingTexture.reset(Picture("grass.bmp", 16));
    project->UploadTextures(*view, false);
    for (TextureClass* t :
         {turning.RoadwayTexture.get(), turning.SidewalkTexture.get(), turning.BankingTexture.get()})
        EXPECT_TRUE(t->IsUploadedTo(*view)) << t->fileName;
}
