// Giving the main view's textures up (the reload command, an off-screen frame, a closing project):
// every GL texture the project drew with goes, the shared star texture and the intersections' own
// pictures included, and the sky is made again.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "FrameTestSupport.h"
#include "intersections/Intersection.h"
#include "intersections/IntersectionTycoon.h"
#include "tests/support/FlatLitView.h"

using namespace frame_test;

TEST_F(FrameTest, ReleasingTheTexturesGivesUpTheStarAndIntersectionTexturesToo) {
    ASSERT_TRUE(view->MakeCurrent(true));
    std::vector<TextureClass*> all;
    auto uploaded = [&](uint32_t argb) {
        std::unique_ptr<TextureClass> t = test_support::SolidTexture(argb);
        t->MarkUsed(*view);
        t->UploadPlain(*view);
        all.push_back(t.get());
        return t;
    };
    project->starTexture = uploaded(0xFFFFFFFF);
    auto* x = new IntersectionClass(project->intersections.get());
    project->intersections->SetIntersection(1, x);
    x->RoadwayTexture = uploaded(0xFF404040);
    x->SidewalkTexture = uploaded(0xFF808080);
    x->BankingTexture = uploaded(0xFF208020);
    project->TextureCategory(ProjectClass::SignTextureCategory)
        .Textures.push_back(uploaded(0xFFFF0000).release());
    for (TextureClass* t : all)
        ASSERT_TRUE(t->IsUploadedTo(*view));
    project->skyNeedsUpdate = false;
    project->ReleaseTextures();
    EXPECT_TRUE(project->skyNeedsUpdate) << "the sky is drawn afresh";
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_FALSE(all[i]->IsUploadedTo(*view)) << "texture " << i;
}
