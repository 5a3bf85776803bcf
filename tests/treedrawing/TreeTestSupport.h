#pragma once
// A project with tree types of plain-coloured textures and a headless side view to draw them in.
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <functional>
#include <string>
#include <memory>
#include <vector>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/ZvRandom.h"
#include "platform/EglSurface.h"
#include "platform/MessagePump.h"
#include "tests/support/ProgramStart.h"
#include "project/ProjectClass.h"
#include "scenery/ParticleSystemClass.h"
#include "scenery/Tree3DClass.h"
#include "tests/project/SceneText.h"
#include "tests/support/FlatLitView.h"
#include "view/opengl/Texture.h"
#include "view/opengl/ZvOpenGL.h"

namespace tree_test {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

inline bool IsBark(Rgb c) {
    return c.r > c.g + 30 && c.g > c.b && c.r > 60;
}
inline bool IsLeaf(Rgb c) {
    return c.g > c.r + 30 && c.g > c.b + 30;
}

// A project of its own as the current one, and tree types whose textures are plain brown bark and
// green leaves and blossoms.
class TreeProject : public ::testing::Test {
protected:
    void SetUp() override {
        DisplaySwitches.fill(false);
        DisplaySwitches[_Trees] = true;
        CurrentRenderPass = 0;
        CurrentViewSet = 0;
        zvrandom::SetRandSeed(12345);
        project = std::make_unique<ProjectClass>(nullptr);
        CurrentProject = project.get();
        // Place 1 of each tree category, owned by the project: a type's clone looks its textures up there.
        auto place = [&](int category, uint32_t argb) {
            TextureClass* texture = test_support::SolidTexture(argb).release();
            texture->indexOf = 1;
            TextureArrayType& textures = project->TextureCategories[size_t(category)].Textures;
            textures.resize(1);
            textures.push_back(texture);
            return texture;
        };
        bark = place(ProjectClass::TreeBarkTextureCategory, 0xFF804020);
        leaves = place(ProjectClass::TreeLeavesTextureCategory, 0xFF20C020);
        blossoms = place(ProjectClass::TreeBlossomTextureCategory, 0xFF20C020);
    }
    void TearDown() override {
        DisplaySwitches.fill(false);
        CurrentRenderPass = 0;
        types.clear();
        CurrentProject = nullptr;
        project.reset();
    }
    template <class T = Tree3DClass> T& Type() {
        auto type = std::make_unique<T>(project.get());
        type->barkTexture = bark;
        type->leafTexture = leaves;
        type->blossomTexture = blossoms;
        T& ref = *type;
        types.push_back(std::move(type));
        return ref;
    }
    void SetWind(int32_t direction, int32_t speed) {
        project->weather->windDirection = uint8_t(direction);
        project->weather->windSpeed = speed;
    }

    std::unique_ptr<ProjectClass> project;
    TextureClass* bark = nullptr;
    TextureClass* leaves = nullptr;
    TextureClass* blossoms = nullptr;
    std::vector<std::unique_ptr<Tree3DClass>> types;
};

// A W x H headless view looking along -z at the tree's plane x-y, kPixel metres a pixel, centred on
// height kCentreY.
class TreeDrawing : public TreeProject {
protected:
    static constexpr int W = 160, H = 200;
    static constexpr double kPixel = 0.05, kCentreY = 4.5;

    void SetUp() override {
        TreeProject::SetUp();
        if (!TEglSurface::Available()) GTEST_SKIP() << "no EGL surfaceless display";
        view = test_support::MakeFlatLitView(W, H);
        ASSERT_TRUE(view->MakeCurrent(true));
    }
    void TearDown() override {
        if (view) {
            view->MakeCurrent(false);
            view.reset();
        }
        TreeProject::TearDown();
    }
    void Draw(const std::function<void()>& draw) {
        ASSERT_TRUE(view->MakeCurrent(true));
        test_support::DrawOrthographic(
            *view, W, H, kPixel, 1, [] { gluLookAt(0, kCentreY, 100, 0, kCentreY, 0, 0, 1, 0); }, draw);
        pixels = view->Surface()->ReadPixels(0, 0, W, H);
    }
    Rgb Pixel(int column, int row) const {
        const uint32_t p = pixels.at(size_t(row) * W + size_t(column));
        return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
    }
    // The row of height y, the column of x.
    static int Row(double y) { return int((kCentreY - y) / kPixel + H / 2.0); }
    static int Column(double x) { return int(x / kPixel + W / 2.0); }
    // Pixels of the kind between heights y0 and y1 (and x0 and x1).
    int Count(const std::function<bool(Rgb)>& kind, double y0, double y1, double x0 = -100,
              double x1 = 100) const {
        int n = 0;
        for (int row = std::max(0, Row(y1)); row <= std::min(H - 1, Row(y0)); ++row)
            for (int column = std::max(0, Column(x0)); column <= std::min(W - 1, Column(x1)); ++column)
                if (kind(Pixel(column, row))) ++n;
        return n;
    }
    // Mean x of the pixels of the kind between heights y0 and y1.
    double MeanX(const std::function<bool(Rgb)>& kind, double y0, double y1) const {
        double sum = 0;
        int n = 0;
        for (int row = std::max(0, Row(y1)); row <= std::min(H - 1, Row(y0)); ++row)
            for (int column = 0; column < W; ++column)
                if (kind(Pixel(column, row))) sum += (column - W / 2.0) * kPixel, ++n;
        return n ? sum / n : 0;
    }

    test_support::ManualPump pump;
    std::unique_ptr<TZvOpenGL> view;
    std::vector<uint32_t> pixels;
};

// Scene keys that give each tree category a picture at place 1: a type without a texture of its own
// takes that one, and loading fails without it.
inline std::string TreeCategoriesText() {
    std::string text = "  textureList.setup = 1\n";
    for (int k : {ProjectClass::TreeLeavesTextureCategory, ProjectClass::TreeBarkTextureCategory,
                  ProjectClass::TreeBlossomTextureCategory})
        text += "  textureList.list = " + std::to_string(k) +
                "\n  textureList.start = 1\n  textureList.size = 1\n  textureList[1] = " +
                project_test::TextureWithImage("t" + std::to_string(k) + ".bmp");
    return text;
}

// The sway angles of the trunk and of every branch.
inline std::vector<double> SwayAngles(const Tree3DClass& tree) {
    std::vector<double> angles{tree.trunk->swayAngle};
    for (int32_t i = 1; i <= tree.trunk->branchCount; ++i)
        angles.push_back(tree.trunk->branches[size_t(i)]->swayAngle);
    return angles;
}

// The sway angles of every leaf of every branch.
inline std::vector<double> LeafAngles(const Tree3DClass& tree) {
    std::vector<double> angles;
    for (int32_t i = 1; i <= tree.trunk->branchCount; ++i) {
        const BranchClass& branch = *tree.trunk->branches[size_t(i)];
        for (int32_t k = 1; k <= branch.leafCount; ++k)
            angles.push_back(branch.leaves[size_t(k)].swayAngle);
    }
    return angles;
}

} // namespace tree_test
