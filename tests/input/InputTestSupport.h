/*
 * Gives tests a fixture that starts the program, opens a copy of a scene in a shown form, and
 * keeps the window and the ground height that tests measure from. Tests put the camera in a known
 * state, send a click or a key, then compare the eye and view point with a small tolerance. Set-up
 * must reach its end before the inputs are used, since they reach through the form and the window.
 * A second helper lends the current project two plain textures for as long as it lives.
 */
#pragma once
// A shown form with the level ground scene open, its view in a real window, and the inputs a person gives
// it: clicks on the tool bar and keys and mouse on the view's window.
#include <gtest/gtest.h>

#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>

#include "control/ActiveFormX.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "platform/Bitmap.h"
#include "platform/QtGLSurface.h"
#include "project/ProjectClass.h"
#include "scenery/MessageClass.h"
#include "terrain/TerrainHeight.h"
#include "tests/control/ControlTestSupport.h"
#include "view/opengl/Texture.h"
#include "view/opengl/ZvOpenGL.h"

namespace input_test {

struct Point {
    double x, y, z;
};

inline Point Of(const GLPointClass& p) {
    return {p.x, p.y, p.z};
}

// Each argument is evaluated once, and the do-while makes the three checks one statement. A braced
// Point as argument needs its own parentheses, or the preprocessor splits it at the commas.
#define EXPECT_POINT_NEAR(actual, expected)                                                                  \
    do {                                                                                                     \
        const auto a_ = (actual);                                                                            \
        const auto e_ = (expected);                                                                          \
        EXPECT_NEAR(a_.x, e_.x, 1e-3);                                                                       \
        EXPECT_NEAR(a_.y, e_.y, 1e-3);                                                                       \
        EXPECT_NEAR(a_.z, e_.z, 1e-3);                                                                       \
    } while (0)

class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartProgram();
        if (!TestHasDisplay()) GTEST_SKIP() << "needs an X display (xvfb-run)";
        form = std::make_unique<TActiveFormX>();
        form->ShowMessage = [](const std::string&) {};
        form->resize(480, 360);
        form->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->Activated && !form->Loading; }, 20000));
        const std::string scene = env.Root() + "/ground.rd";
        std::filesystem::copy_file(control_test::Fixture("ground.rd"), scene);
        form->OpenScene(scene);
        ASSERT_NE(CurrentProject, nullptr);
        window = dynamic_cast<TQtGLSurface*>(form->View()->Surface())->Window();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        // Taken at x 100, z 60, where tests place the eye, so that they can write heights as
        // ground + 10 and the like.
        ground = TerrainHeightAtSearchingNeighbours(100, 60);
    }
    // Runs after a skipped SetUp too, with form still empty. Otherwise the form is destroyed while
    // env still exists.
    void TearDown() override { form.reset(); }

    GLCameraClass& Camera() { return *form->View()->Camera(); }
    // The camera in a free mode, as its button leaves it, then placed.
    void Place(TActiveFormX::ModeButtonType button, MoveModeType mode, Point eye, Point viewPoint) {
        form->SetDown(button, true);
        Camera().SetMoveMode(mode);
        // Both points are written after the mode is set, so the given values are the ones in place
        // on return.
        Camera().Eye = GLPointClass(float(eye.x), float(eye.y), float(eye.z), 1);
        Camera().ViewPoint = GLPointClass(float(viewPoint.x), float(viewPoint.y), float(viewPoint.z), 1);
    }
    void Click(TActiveFormX::ModeButtonType button) {
        QTest::mouseClick(form->ModeButton(button), Qt::LeftButton);
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window, key, modifiers);
    }
    // The point at distance d from `from` towards `to`.
    static Point Towards(Point from, Point to, double d) {
        // The two points must differ, or the length is zero and the division gives no usable
        // point. From x 110 towards x 100 with d 2 the result is 110 - 10 / 10 * 2 = 108.
        const double dx = to.x - from.x, dy = to.y - from.y, dz = to.z - from.z;
        const double l = std::sqrt(dx * dx + dy * dy + dz * dz);
        return {from.x + dx / l * d, from.y + dy / l * d, from.z + dz / l * d};
    }
    bool HasMessage(const std::string& text) { return form->Messages().HasMessage(text); }

    control_test::ControlEnvironment env;
    std::unique_ptr<TActiveFormX> form;
    QWindow* window = nullptr;
    double ground = 0;
};

// One colour for each cockpit, lent to the project for the test and taken back before it closes.
class CockpitPictures {
public:
    CockpitPictures(uint32_t plane, uint32_t car) : plane_(Picture(plane)), car_(Picture(car)) {
        CurrentProject->planeCockpitTexture = plane_.get();
        CurrentProject->carCockpitTexture = car_.get();
    }
    // The project holds plain pointers, and the textures are destroyed only after this body has
    // run, so the pointers are cleared first. Without a project there is nothing to clear.
    ~CockpitPictures() {
        if (!CurrentProject) return;
        CurrentProject->planeCockpitTexture = nullptr;
        CurrentProject->carCockpitTexture = nullptr;
    }

private:
    static std::unique_ptr<TextureClass> Picture(uint32_t colour) {
        TBitmap picture;
        picture.SetSize(8, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                picture.SetPixel(x, y, colour);
        auto texture = std::make_unique<TextureClass>(nullptr);
        texture->SetBitmap(picture);
        return texture;
    }
    std::unique_ptr<TextureClass> plane_, car_;
};

} // namespace input_test
