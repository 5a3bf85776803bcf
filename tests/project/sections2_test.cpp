#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "alignment/sections/Section.h"
#include "foundation/objectmodel/Import.h"
#include "project/ProjectClass.h"
#include "tests/project/ProjectTestSupport.h"
#include "view/opengl/Texture.h"
#include "view/opengl/TextureUpload.h"

using namespace project_test;

namespace {

// Profile points at the given x; the carriageway points with their lane counts.
std::unique_ptr<SectionClass> Profile(ProjectClass& project, const std::vector<double>& xs,
                                      const std::vector<std::pair<int, int>>& carriageways) {
    auto s = std::make_unique<SectionClass>(&project);
    s->points.resize(xs.size() + 1);
    for (size_t i = 0; i < xs.size(); ++i)
        s->points[i + 1].x = xs[i];
    for (auto [place, lanes] : carriageways) {
        s->points[size_t(place)].designation = 1;
        s->points[size_t(place)].numberOfLanes = lanes;
    }
    return s;
}

// The scene version the set-up reads, given back at the end.
struct SceneVersion {
    std::string saved = ImportFileVersion;
    explicit SceneVersion(const std::string& version) { ImportFileVersion = version; }
    ~SceneVersion() { ImportFileVersion = saved; }
};

} // namespace

// Without a carriageway the middle place (high index div 2) becomes one; every carriageway but one at
// the last place gets at least one lane.
TEST(SectionSetup, CarriagewaysAreMadeAndGivenLanes) {
    struct Case {
        std::vector<double> xs;
        std::vector<std::pair<int, int>> carriageways;
        std::vector<std::pair<int, int>> expected; // place, lanes of each carriageway afterwards
    } cases[] = {
        {{-4, 4}, {}, {{1, 1}}},
        {{-4, 0, 4}, {}, {{1, 1}}},
        {{-6, -2, 2, 6, 8}, {}, {{2, 1}}},
        {{-6, -2, 2, 6}, {{1, 0}, {2, 3}, {4, 0}}, {{1, 1}, {2, 3}, {4, 0}}},
    };
    FolderProject project;
    for (const Case& c : cases) {
        auto s = Profile(project, c.xs, c.carriageways);
        project.FixSectionCarriageways(*s);
        std::vector<std::pair<int, int>> found;
        for (size_t i = 1; i < s->points.size(); ++i)
            if (s->points[i].designation == 1) found.emplace_back(int(i), s->points[i].numberOfLanes);
        EXPECT_EQ(found, c.expected) << c.xs.size() << " points";
    }
}

// Files up to 1.06.02 of right-driving countries kept a lone carriageway's lanes on the left side.
TEST(SectionSetup, OldRightDrivingScenesCopyTheLeftLaneDetailsToTheRight) {
    struct Case {
        const char* version;
        TrafficControlCountryType country;
        int carriageways;
        bool copied;
    } cases[] = {
        {"1.06.02", TrafficControlCountryType::_Korea, 1, true},
        {"1.06.02", TrafficControlCountryType::_China, 1, true},
        {"1.06.03", TrafficControlCountryType::_Korea, 1, false},
        {"1.06.02", TrafficControlCountryType::_Japan, 1, false},
        {"1.06.02", TrafficControlCountryType::_Korea, 2, false},
    };
    for (const Case& c : cases) {
        SceneVersion version(c.version);
        FolderProject project;
        project.trafficCountry = c.country;
        auto s = c.carriageways == 1 ? Profile(project, {-5, -2, 2, 5}, {{2, 2}})
                                     : Profile(project, {-5, -2, 0, 2, 5}, {{2, 1}, {3, 1}});
        // Both laid out already (high index 2 and more), so that neither is fitted afresh.
        auto detail = [](SectionDetailType& d, int lanes, std::vector<double> widths) {
            d.lanes = lanes;
            d.width = widths.back();
            d.itemTextures.assign(widths.size(), nullptr);
            d.itemTextureIndices.assign(widths.size(), 0);
            d.itemWidths = std::move(widths);
        };
        detail(s->leftDetails, 1, {0, 0.5, 3});
        detail(s->rightDetails, 2, {0, 0.5, 3, 0.5, 7});
        project.ResolveSectionTextures(s.get());
        EXPECT_EQ(s->rightDetails.lanes, c.copied ? 1 : 2) << c.version << " " << int(c.country);
        EXPECT_EQ(s->rightDetails.itemWidths,
                  c.copied ? std::vector<double>({0, 0.5, 3}) : std::vector<double>({0, 0.5, 3, 0.5, 7}))
            << c.version << " " << int(c.country);
    }
}

// A lane detail whose texture list has a high index below 2 is laid out afresh from its own carriageway;
// from 2 on its numbers name Road\Carriageway place n + 1.
TEST(SectionSetup, ShortLaneDetailsTakeTheirDefaultsLongerOnesTheirNumbers) {
    FolderProject project;
    TextureArrayType& carriageway =
        project.TextureCategory(ProjectClass::CarriagewayTextureCategory).Textures;
    carriageway.push_back(TextureWithPicture("asphalt.bmp"));
    carriageway.push_back(TextureWithPicture("concrete.bmp", 0xFF808080));
    for (size_t high : {1u, 2u}) {
        // Left: 3 m in two lanes of concrete; right: 4 m in three lanes of asphalt.
        auto s = Profile(project, {-6, -3, 0, 4, 6}, {{2, 2}, {3, 3}});
        s->points[2].left = true;
        s->points[2].textureIndex = 2;
        s->points[3].textureIndex = 1;
        for (SectionDetailType* d : {&s->leftDetails, &s->rightDetails}) {
            d->itemWidths.assign(high + 1, 0.0);
            d->itemTextures.assign(high + 1, nullptr);
            d->itemTextureIndices.assign(high + 1, 1);
        }
        project.ResolveSectionTextures(s.get());
        if (high < 2) {
            EXPECT_EQ(s->leftDetails.lanes, 2);
            EXPECT_DOUBLE_EQ(s->leftDetails.width, 3);
            ASSERT_EQ(s->leftDetails.itemTextures.size(), 6u);
            EXPECT_EQ(s->leftDetails.itemTextures[1], carriageway[3]);
            EXPECT_EQ(s->rightDetails.lanes, 3);
            EXPECT_DOUBLE_EQ(s->rightDetails.width, 4);
            ASSERT_EQ(s->rightDetails.itemTextures.size(), 8u);
            EXPECT_EQ(s->rightDetails.itemTextures[1], carriageway[2]);
        } else {
            for (SectionDetailType* d : {&s->leftDetails, &s->rightDetails}) {
                EXPECT_EQ(d->lanes, 0);
                ASSERT_EQ(d->itemTextures.size(), 3u);
                EXPECT_EQ(d->itemTextures[1], carriageway[2]);
                EXPECT_EQ(d->itemTextures[2], carriageway[2]);
            }
        }
    }
}

// Every texture a section resolves is marked used, so that the upload pass gives it to the view: the
// banking, cutting and berm ones as much as those of the profile, bridge and tunnel points.
TEST(SectionSetup, EveryResolvedTextureIsMarkedUsed) {
    TZvTextureUploader view;
    TZvTextureUploader* before = TextureMainView;
    TextureMainView = &view;
    FolderProject project;
    std::vector<TextureClass*> textures;
    for (int k : {ProjectClass::CuttingBankingTextureCategory, ProjectClass::CarriagewayTextureCategory,
                  ProjectClass::SurfaceTextureCategory, ProjectClass::BridgeTextureCategory,
                  ProjectClass::TunnelTextureCategory})
        for (int i = 0; i < 6; ++i) {
            textures.push_back(
                TextureWithPicture("t" + std::to_string(k) + "_" + std::to_string(i) + ".bmp"));
            project.TextureCategory(k).Textures.push_back(textures.back());
        }
    auto s = Profile(project, {-5, -2, 2, 5}, {{2, 2}});
    int32_t* slopes[] = {&s->bermTextureBanking,      &s->bermTextureCutting,
                         &s->leftBankingTextureIndex, &s->rightBankingTextureIndex,
                         &s->leftCuttingTextureIndex, &s->rightCuttingTextureIndex};
    for (int i = 0; i < 6; ++i)
        *slopes[i] = i + 1;
    s->points[1].textureIndex = 1;
    s->points[2].textureIndex = 1;
    s->bridgePoints.resize(2);
    s->bridgePoints[1].textureIndex = 1;
    s->tunnelPoints.resize(2);
    s->tunnelPoints[1].textureIndex = 1;
    project.ResolveSectionTextures(s.get());
    TextureMainView = before;
    for (TextureClass* t :
         {s->bermBankingTexture, s->bermCuttingTexture, s->leftBankingTexture, s->rightBankingTexture,
          s->leftCuttingTexture, s->rightCuttingTexture, s->points[1].texture, s->points[2].texture,
          s->bridgePoints[1].texture, s->tunnelPoints[1].texture}) {
        ASSERT_TRUE(t);
        EXPECT_TRUE(t->IsUsedIn(view)) << t->fileName;
    }
    EXPECT_NE(s->leftBankingTexture, s->rightBankingTexture);
}
