// Ground textures by elevation and slope rules, and the textures stored per triangle.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/Bitmap.h"
#include "terrain/TerrainTexture.h"
#include "tests/terrain/TerrainTestSupport.h"
#include "view/opengl/TextureUpload.h"

namespace {

using terrain_test::GridKeys;

// A project whose terrain-ground category holds textures with the default rules' file names
// (all but "forest003.jpg") at places 1..5, and one texture without an image at place 6.
class TextureTest : public terrain_test::TerrainTest {
protected:
    void SetUp() override {
        TerrainTest::SetUp();
        project = std::make_unique<ProjectClass>(nullptr);
        for (const char* name :
             {"water001.jpg", "GRASS001.JPG", "field001.jpg", "forest001.jpg", "mountain001.jpg"})
            Add(std::string("C:\\KavroRoad\\Textures\\Terrain\\Ground\\") + name, true);
        Add("bare.jpg", false);
        CurrentProject = project.get();
    }
    void Add(const std::string& file, bool image) {
        TextureArrayType& ground = Ground();
        std::unique_ptr<TextureClass> t;
        if (image) {
            TBitmap bitmap;
            bitmap.SetSize(4, 4);
            t = TextureClass::CreateFromBitmap(project.get(), bitmap);
        } else {
            t = std::make_unique<TextureClass>(project.get());
        }
        t->fileName = file;
        t->indexOf = int32_t(ground.size());
        ground.push_back(t.release());
    }
    TextureArrayType& Ground() {
        return project->TextureCategories[ProjectClass::TerrainGroundTextureCategory].Textures;
    }
    TextureClass* Place(int n) { return Ground()[size_t(n)]; }
    // A terrain read from keys, given to the project and finished as its loading would.
    TerrainClass& Adopt(const std::string& keys) {
        std::unique_ptr<DBObjectClass> top =
            terrain_test::ReadScene("project = TerrainClass\n" + keys + "end TerrainClass\n");
        EXPECT_TRUE(ZvAs<TerrainClass>(top.get()));
        project->terrain.reset(static_cast<TerrainClass*>(top.release()));
        project->FinishLoading();
        return *project->terrain;
    }
    TZvTextureUploader view;
};

// A triangle whose highest corner is at `top`, sloping `degrees` along x.
struct Slope {
    VertexType v[3];
    PolygonClass t{0};
    Slope(double top, double degrees) {
        const double rise = 10 * std::tan(degrees * M_PI / 180);
        v[0].position = {0, float(top - rise), 0, 1};
        v[1].position = {10, float(top), 10, 1};
        v[2].position = {10, float(top), 0, 1};
        t.corners = {&v[0], &v[1], &v[2]};
        t.ComputePlane();
    }
};

TEST_F(TextureTest, DefaultRulesTakeTheCategoryTexturesByFileName) {
    TerrainTextureClass rules(nullptr);
    ASSERT_EQ(rules.RuleCount(), 6);
    const int heights[] = {-100, 1, 100, 100, 620, 660}, angles[] = {0, 0, 0, 5, 0, 0};
    TextureClass* textures[] = {Place(1), Place(2), Place(3), Place(4), nullptr, Place(5)};
    for (size_t k = 1; k <= 6; ++k) {
        EXPECT_EQ(rules.rules[k].height, heights[k - 1]);
        EXPECT_EQ(rules.rules[k].angle, angles[k - 1]);
        EXPECT_EQ(rules.rules[k].texture, textures[k - 1]) << k;
        EXPECT_EQ(rules.rules[k].order, 0);
    }
    for (int n = 1; n <= 5; ++n)
        EXPECT_TRUE(Place(n)->InUse) << n;
    EXPECT_FALSE(Place(6)->InUse);
    CurrentProject = nullptr;
    EXPECT_EQ(TerrainTextureClass(nullptr).RuleCount(), 0) << "no current project, no rules";
}

TEST_F(TextureTest, TrianglesTakeTheLastRuleThatApplies) {
    const struct {
        double top, degrees;
        int place;
    } cases[] = {
        {50, 0, 2},   // grass
        {150, 0, 3},  // field
        {150, 10, 4}, // forest001: the slope rule of the same height comes later
        {700, 0, 5},  // mountain
        {-200, 0, 1}, // no rule applies: rule 1
        {100, 0, 2},  // the height must be above the rule's
        {100.01, 3, 3},
    };
    TerrainClass terrain(nullptr);
    for (const auto& c : cases) {
        Slope s(c.top, c.degrees);
        terrain.AssignPolygonTexture(&view, s.t);
        EXPECT_EQ(s.t.texture, Place(c.place)) << c.top << " m, " << c.degrees << " degrees";
        EXPECT_TRUE(Place(c.place)->IsUsedIn(view));
    }
}

TEST_F(TextureTest, ASlopeEqualToTheRuleAngleMatchesIt) {
    TerrainClass terrain(nullptr);
    auto& rules = terrain.textureRules->rules;
    rules.assign(1, {});
    rules.push_back({-100, 0, 1, Place(1), 0});
    rules.push_back({1, 0, 2, Place(2), 0});
    rules.push_back({1, 60, 4, Place(4), 0});
    Slope flat(50, 0);
    terrain.AssignPolygonTexture(nullptr, flat.t);
    EXPECT_EQ(flat.t.texture, Place(2));
    // A normal whose vertical part is exactly 0.5 slopes 60 degrees.
    Slope steep(50, 45);
    steep.t.plane = {std::sqrt(0.75f), 0.5f, 0, 1};
    terrain.AssignPolygonTexture(nullptr, steep.t);
    EXPECT_EQ(steep.t.texture, Place(4));
}

TEST_F(TextureTest, ATriangleMatchingNoRuleKeepsItsTextureOrGetsThePlaceholder) {
    TerrainClass terrain(nullptr);
    auto& rules = terrain.textureRules->rules;
    rules.assign(1, {});
    rules.push_back({500, 0, 1, Place(1), 0});
    Slope kept(50, 0);
    kept.t.texture = Place(3);
    terrain.AssignPolygonTexture(&view, kept.t);
    EXPECT_EQ(kept.t.texture, Place(3));
    Slope fresh(50, 0);
    terrain.AssignPolygonTexture(&view, fresh.t);
    EXPECT_EQ(fresh.t.texture, Place(1));
    rules.assign(1, {});
    Slope none(50, 0);
    terrain.AssignPolygonTexture(&view, none.t);
    // The ground's placeholder, one for all triangles (its picture is checked where it is drawn).
    ASSERT_NE(none.t.texture, nullptr);
    EXPECT_TRUE(none.t.texture->IsUsedIn(view));
    Slope other(50, 0);
    terrain.AssignPolygonTexture(&view, other.t);
    EXPECT_EQ(other.t.texture, none.t.texture);
    terrain.AssignPolygonTexture(&view, kept.t);
    EXPECT_EQ(kept.t.texture, Place(3));
}

TEST_F(TextureTest, DeletingARuleLeavesTheRestSorted) {
    TerrainTextureClass rules(nullptr);
    rules.rules.push_back({50, 10, 3, nullptr, 0});
    rules.DeleteRule(&rules.rules[3]);
    std::vector<int32_t> orders;
    for (size_t k = 1; k < rules.rules.size(); ++k)
        orders.push_back(rules.rules[k].order);
    EXPECT_EQ(orders, (std::vector<int32_t>{-100000, 1000, 50010, 100005, 620000, 660000}));
    // A record that is not one of the rules removes nothing.
    TerrainTextureRuleType stranger;
    rules.DeleteRule(&stranger);
    EXPECT_EQ(rules.RuleCount(), 6);
}

TEST_F(TextureTest, ResolvingKeepsOnlyRulesWhoseTextureHoldsAnImage) {
    TerrainTextureClass rules(nullptr);
    rules.rules.assign(1, {});
    for (int n : {1, 0, 2, 6, 7, -1, 5})
        rules.rules.push_back({n * 10, 0, n, Place(3), 0});
    Place(1)->InUse = Place(2)->InUse = Place(5)->InUse = false;
    rules.ResolveTextures(Ground(), &view);
    ASSERT_EQ(rules.RuleCount(), 3);
    const int kept[] = {1, 2, 5};
    for (size_t k = 1; k <= 3; ++k) {
        EXPECT_EQ(rules.rules[k].textureNumber, kept[k - 1]);
        EXPECT_EQ(rules.rules[k].texture, Place(kept[k - 1]));
        EXPECT_TRUE(Place(kept[k - 1])->InUse);
        EXPECT_TRUE(Place(kept[k - 1])->IsUsedIn(view));
    }
}

// Rules resolved first, the grid built with them, then the stored per-triangle numbers laid over.
TEST_F(TextureTest, FinishingTheProjectTexturesTheGround) {
    TerrainClass& t =
        Adopt(GridKeys(4, 3, 10, 10, [](int i, int) { return i == 4 ? 2000 : 500; }) +
              "  terrainTextures = TerrainTextureClass\n    texture.size = 3\n"
              "    texture.height[1] = 0\n    texture.texture[1] = 2\n"
              "    texture.height[2] = 100\n    texture.texture[2] = 5\n"
              "    texture.height[3] = 10\n    texture.texture[3] = 9\n  end TerrainTextureClass\n"
              "  polygonGrid.texture[1] = <3, 4, 0, 99>\n  polygonGrid.texture[2] = <1, 0, 4>\n");
    ASSERT_EQ(t.textureRules->RuleCount(), 2);
    auto b = [&](int i, int j) { return t.Cell(i, j)->baseTriangles->texture; };
    auto a = [&](int i, int j) { return t.Cell(i, j)->baseTriangles->next->texture; };
    // Row 1: cell (1, 1) B and A from the row; cell (1, 2) keeps the rules' texture (0 and 99).
    EXPECT_EQ(b(1, 1), Place(3));
    EXPECT_EQ(a(1, 1), Place(4));
    EXPECT_EQ(b(1, 2), Place(2));
    EXPECT_EQ(a(1, 2), Place(2));
    // Row 2: cell (2, 1) B from the row, A by the rules (0); the row is too short for the A of
    // cell (2, 2), the last, which keeps the rules' texture. Row 3 is missing.
    EXPECT_EQ(b(2, 1), Place(1));
    EXPECT_EQ(a(2, 1), Place(2));
    EXPECT_EQ(b(2, 2), Place(4));
    EXPECT_EQ(a(2, 2), Place(2));
    // Column 3 reaches 200 m: the rule of 100 m.
    EXPECT_EQ(a(3, 1), Place(5));
    EXPECT_EQ(b(3, 2), Place(5));
}

TEST_F(TextureTest, AssigningOnePatchLeavesTheOtherTrianglesAlone) {
    TerrainClass& t = Adopt(GridKeys(5, 5, 10, 10, [](int, int) { return 500; }));
    t.textureRules->rules.assign(1, {});
    t.textureRules->rules.push_back({-100, 0, 1, Place(1), 0});
    Slope p1(50, 0), p2(50, 0);
    for (VertexType& v : p1.v)
        v.position.x += 10;
    for (VertexType& v : p2.v)
        v.position.z += 20;
    p1.t.pickId = 2001;
    p2.t.pickId = 2002;
    t.AddPatchPolygon(1, &p1.t);
    t.AddPatchPolygon(1, &p2.t);
    for (int i = 1; i <= 4; ++i)
        for (int j = 1; j <= 4; ++j)
            for (PolygonClass* p = t.Cell(i, j)->baseTriangles; p; p = p->next)
                p->texture = nullptr;
    t.AssignPolygonTextures(&view, 2002);
    EXPECT_EQ(p1.t.texture, nullptr);
    EXPECT_EQ(p2.t.texture, Place(1));
    EXPECT_EQ(t.Cell(4, 4)->baseTriangles->texture, nullptr);
    p2.t.texture = nullptr;
    t.AssignPolygonTextures(&view, -1);
    EXPECT_EQ(p1.t.texture, Place(1));
    EXPECT_EQ(p2.t.texture, Place(1));
    EXPECT_EQ(t.Cell(4, 4)->baseTriangles->texture, nullptr);
    t.AssignPolygonTextures(&view, 0);
    EXPECT_EQ(t.Cell(4, 4)->baseTriangles->texture, Place(1));
    // A cell with patch triangles walks only those.
    EXPECT_EQ(t.Cell(2, 1)->baseTriangles->texture, nullptr);
}

} // namespace
