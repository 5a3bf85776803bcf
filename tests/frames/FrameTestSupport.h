/*
 * Lets a test build coloured boxes, draw them through the project without a window and judge
 * single pixels. Box corners become scene text, the text is read into a model, Place hangs the
 * model into the project, and Paint draws a frame and keeps its pixels for At and the colour
 * checks. The fixture points CurrentProject and TextureMainView at objects it owns and turns
 * global display switches on, then undoes this in TearDown, so fixtures cannot be alive side by
 * side.
 */
#pragma once
// A headless main view over a small project of boxes, drawn through the project's own frame.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "foundation/helpers/DisplaySwitches.h"
#include "models/instances/ModelInstance.h"
#include "models/store/ThreeDeeStudio.h"
#include "platform/EglSurface.h"
#include "platform/GLSurface.h"
#include "platform/MessagePump.h"
#include "tests/support/ProgramStart.h"
#include "project/ProjectClass.h"
#include "tests/models/ModelTestScenes.h"
#include "tests/support/TempFolder.h"
#include "view/opengl/ZvOpenGL.h"

namespace frame_test {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// Axis-aligned boxes (x0, y0, z0, x1, y1, z1) as one mesh and one group of the colour (red in the low byte);
// with transparentness above 0 the group is transparent. Boxes a test draws together go in one model: the
// scene's mesh store holds one mesh for each model read on its own.
inline std::string BoxesModelKeys(const std::vector<std::array<float, 6>>& boxes, uint32_t colour,
                                  int transparentness = 0) {
    auto corner = [](const float(&c)[3]) {
        return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
    };
    // Six faces of two triangles each make 12 for a box.
    const int triangles = int(boxes.size()) * 12;
    std::string s = " polygonList.size = 1\n polygonList.array.size[1] = " + std::to_string(triangles) + "\n";
    // Runs on over all the boxes and is raised before use, so the triangles are numbered from 1
    // without gaps.
    int n = 0;
    for (const auto& b : boxes) {
        const float x0 = b[0], y0 = b[1], z0 = b[2], x1 = b[3], y1 = b[4], z1 = b[5];
        // Each face lists its corners counter-clockwise as seen from outside, provided x0 < x1, y0
        // < y1 and z0 < z1. Swapping one pair of bounds turns the faces inwards.
        const float faces[6][4][3] = {
            {{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}},
            {{x1, y0, z0}, {x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}},
            {{x1, y0, z1}, {x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}},
            {{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}},
            {{x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}, {x0, y1, z0}},
            {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}},
        };
        for (const auto& q : faces) {
            // The quad is cut along the diagonal from corner 0 to corner 2. The triangles 0, 1, 2
            // and 0, 2, 3 keep the same turning direction, so both face the same way.
            s += " polygonList.vertex[1][" + std::to_string(++n) + "] = <" + corner(q[0]) + "," +
                 corner(q[1]) + "," + corner(q[2]) + ">\n";
            s += " polygonList.vertex[1][" + std::to_string(++n) + "] = <" + corner(q[0]) + "," +
                 corner(q[2]) + "," + corner(q[3]) + ">\n";
        }
    }
    // The colour goes out as a decimal number: 0x0000FF becomes 255, which is pure red.
    s += " group.size = 2\n group.polygonIndexOf[1] = 1\n group.colour[1] = " + std::to_string(colour) + "\n";
    if (transparentness > 0)
        s += " group.transparent[1] = 1\n group.transparentness[1] = " + std::to_string(transparentness) +
             "\n";
    return s;
}

inline std::unique_ptr<ThreeDeeStudioClass> BoxesModel(const std::vector<std::array<float, 6>>& boxes,
                                                       uint32_t colour, int transparentness = 0) {
    auto model = modeltest::ReadModel(BoxesModelKeys(boxes, colour, transparentness), "2.01.00", true);
    if (!model) return nullptr;
    const int triangles = int(boxes.size()) * 12;
    // The text holds only corners and group keys, so normals and bounds are worked out here,
    // before the model is placed and lit.
    model->ComputeNormals();
    model->ComputeBounds();
    // Fills in the count only where the read left it at 0.
    if (model->PolygonCount == 0) model->PolygonCount = triangles;
    return model;
}

inline std::unique_ptr<ThreeDeeStudioClass> BoxModel(float x0, float y0, float z0, float x1, float y1,
                                                     float z1, uint32_t colour, int transparentness = 0) {
    return BoxesModel({{x0, y0, z0, x1, y1, z1}}, colour, transparentness);
}

// A W x H main view looking along -z from (0, 0, 20) at the origin, its sun light on.
class FrameTest : public ::testing::Test {
protected:
    static constexpr int W = 160, H = 120;

    void SetUp() override {
        // The skip leaves SetUp at once with view and project still null. TearDown runs all the
        // same and allows for that.
        if (!TEglSurface::Available()) GTEST_SKIP() << "no EGL surfaceless display";
        // Clearing everything first makes the picture depend on the listed switches alone, not on
        // what ran before.
        DisplaySwitches.fill(false);
        for (DisplayType d : {_Road, _RoadSign, _Trees, _Models, _SunLight})
            DisplaySwitches[d] = true;
        CurrentRenderPass = 0;
        CurrentViewSet = 0;
        project = std::make_unique<ProjectClass>(nullptr);
        CurrentProject = project.get();
        view = std::make_unique<TZvOpenGL>(HeadlessSurfaceSource(), W, H);
        view->WMCreate();
        TextureMainView = view.get();
        view->SetBackgroundColour(0x000000);
        GLCameraClass& camera = *view->Camera();
        camera.Eye = GLPointClass(0, 0, 20, 1);
        camera.ViewPoint = GLPointClass(0, 0, 0, 1);
        camera.MinViewDistance = 1;
        camera.MaxViewDistance = 500;
        camera.ViewAngle = 45;
        // The lambda captures the fixture, and state is a member of it, so what one frame leaves
        // there is carried into the next Paint of the same test.
        view->OnPaint = [this](int32_t mode) {
            state.mode = uint32_t(mode);
            project->DrawFrame(*view, state);
        };
    }
    // The order counts. The context is let go before its view is destroyed, and the models go last
    // because the project's instances hold plain pointers to them.
    void TearDown() override {
        DisplaySwitches.fill(false);
        CurrentRenderPass = 0;
        TextureMainView = nullptr;
        if (view) view->MakeCurrent(false);
        view.reset();
        CurrentProject = nullptr;
        project.reset();
        models.clear();
    }
    // A placed model of the project at the position; the model stays with the test.
    ModelInstanceClass& Place(std::unique_ptr<ThreeDeeStudioClass> model, float x, float y, float z) {
        auto* instance = new ModelInstanceClass(project.get());
        // A plain pointer. It stays valid when the unique_ptr moves into models, since the model
        // itself does not move.
        instance->Model = model.get();
        instance->Position = {x, y, z, 1};
        // Comes after the model and the position are set, because the bounds follow from both.
        instance->UpdateBounds();
        models.push_back(std::move(model));
        project->ModelInstances.push_back(instance);
        return *instance;
    }
    void Paint() {
        view->Paint();
        // Reading needs the view's context to be current. A failed assertion returns from Paint
        // alone, and pixels then keeps its earlier content.
        ASSERT_TRUE(view->MakeCurrent(true));
        pixels = view->Surface()->ReadPixels(0, 0, W, H);
    }
    // Pixel column x, row y from the top.
    Rgb At(int x, int y) const {
        // Rows follow each other, 160 pixels apiece: (80, 60) is entry 60 * 160 + 80 = 9680. Red
        // sits in the high byte here, while model colours have it in the low byte. An x past the
        // width would read from the next row without an exception.
        const uint32_t p = pixels.at(size_t(y) * W + size_t(x));
        return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
    }
    Rgb Centre() const { return At(W / 2, H / 2); }

    // Declared before xdg, which needs the folder's path when it is constructed.
    test_support::TempFolder config;
    test_support::ScopedEnv xdg{"XDG_CONFIG_HOME", config.Path().c_str()};
    test_support::ManualPump pump;
    std::unique_ptr<ProjectClass> project;
    std::unique_ptr<TZvOpenGL> view;
    std::vector<std::unique_ptr<ThreeDeeStudioClass>> models;
    ProjectClass::FrameStateType state;
    std::vector<uint32_t> pixels;
};

// Compares channels with each other so that shading may darken the colour: 90, 20, 20 passes, but
// 90, 30, 20 fails because 30 is not below 90 / 3.
inline bool Reddish(Rgb c) {
    return c.r > 40 && c.g < c.r / 3 && c.b < c.r / 3;
}
inline bool Bluish(Rgb c) {
    return c.b > 40 && c.r < c.b / 3 && c.g < c.b / 3;
}
inline bool Black(Rgb c) {
    return c.r < 8 && c.g < 8 && c.b < 8;
}

} // namespace frame_test
