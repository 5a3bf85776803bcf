#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "tests/cars/CarTestSupport.h"
#include "tests/frames/FrameTestSupport.h"
#include "traffic/CarDriverClass.h"
#include "traffic/CarInstanceClass.h"

namespace car_test {
namespace {

using frame_test::Rgb;

std::string Corner(float x, float y, float z) {
    return std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(z);
}

// The twelve triangles of a box as polygon list n.
std::string BoxPolygons(int n, float x0, float y0, float z0, float x1, float y1, float z1) {
    const float f[6][4][3] = {
        {{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}},
        {{x1, y0, z0}, {x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}},
        {{x1, y0, z1}, {x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}},
        {{x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}, {x0, y1, z0}},
        {{x0, y1, z1}, {x1, y1, z1}, {x1, y1, z0}, {x0, y1, z0}},
        {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}},
    };
    auto c = [](const float(&p)[3]) { return Corner(p[0], p[1], p[2]); };
    std::string s = " polygonList.array.size[" + std::to_string(n) + "] = 12\n";
    for (int k = 0; k < 6; ++k) {
        const std::string at = " polygonList.vertex[" + std::to_string(n) + "][";
        s += at + std::to_string(2 * k + 1) + "] = <" + c(f[k][0]) + "," + c(f[k][1]) + "," + c(f[k][2]) +
             ">\n";
        s += at + std::to_string(2 * k + 2) + "] = <" + c(f[k][0]) + "," + c(f[k][2]) + "," + c(f[k][3]) +
             ">\n";
    }
    return s;
}

// A blue car 4 m long, its front at +z, with a grey brake lamp across its rear.
std::unique_ptr<ThreeDeeStudioClass> CarModel() {
    std::string s = " polygonList.size = 2\n" + BoxPolygons(1, -1, 0, -2, 1, 1.5f, 2) +
                    BoxPolygons(2, -0.9f, 0.3f, -2.2f, 0.9f, 1.2f, -2.0f) +
                    " group.size = 3\n group.polygonIndexOf[1] = 1\n group.colour[1] = 16711680\n"
                    " group.polygonIndexOf[2] = 2\n group.colour[2] = 4210752\n";
    auto model = modeltest::ReadModel(s, "2.01.00", true);
    if (!model) return nullptr;
    model->ComputeNormals();
    model->ComputeBounds();
    model->ModelGroup = ModelGroupType::_VehicleModel;
    model->Groups.at(2).CarLightType = CarLightModels::_BrakeLightModel;
    return model;
}

class CarDrawing : public frame_test::FrameTest {
protected:
    // A car seen from behind by the camera, which looks along -z.
    CarInstanceClass& PlaceCar(float x) {
        model = CarModel();
        auto* car = new CarInstanceClass(project.get());
        car->Model = model.get();
        car->Position = {x, -0.75f, 0, 1};
        car->Angle = M_PI / 2;
        project->movingObjects.push_back(car);
        state.trafficOn = true;
        return *car;
    }
    // Moving objects are culled in the frame before they are drawn.
    void PaintTwice() {
        Paint();
        Paint();
    }
    std::unique_ptr<ThreeDeeStudioClass> model;
};

TEST_F(CarDrawing, ACarIsDrawnWhereItIsPlaced) {
    ASSERT_TRUE(CarModel());
    CarInstanceClass& car = PlaceCar(4);
    PaintTwice();
    // 4 m to the right at 20 m: some 29 pixels right of the centre.
    EXPECT_FALSE(frame_test::Black(At(W / 2 + 29, H / 2)));
    EXPECT_TRUE(frame_test::Black(At(W / 2 - 29, H / 2)));
    EXPECT_TRUE(frame_test::Black(Centre()));
    car.Position.x = -4;
    PaintTwice();
    EXPECT_TRUE(frame_test::Black(At(W / 2 + 29, H / 2)));
    EXPECT_FALSE(frame_test::Black(At(W / 2 - 29, H / 2)));
    // Out of sight it is not drawn.
    car.Shown = false;
    PaintTwice();
    EXPECT_TRUE(frame_test::Black(At(W / 2 - 29, H / 2)));
}

TEST_F(CarDrawing, ABrakingCarShowsItsBrakeLamps) {
    CarInstanceClass& car = PlaceCar(0);
    PaintTwice();
    const Rgb off = Centre();
    EXPECT_FALSE(frame_test::Black(off));
    EXPECT_FALSE(frame_test::Reddish(off));
    car.SetBrakeLights(true);
    PaintTwice();
    EXPECT_TRUE(frame_test::Reddish(Centre()));
    car.SetBrakeLights(false);
    // An indicator alone lights no brake lamp, in either blink phase.
    car.SetLeftIndicator(true);
    for (uint8_t phase : {0, 1}) {
        car.BlinkPhase = phase;
        PaintTwice();
        EXPECT_FALSE(frame_test::Reddish(Centre())) << int(phase);
    }
}

TEST_F(CarDrawing, AFollowerIsDrawnOnlyOnItsRoad) {
    StationRoad road({{0, 2, 2}, {300, 2, 2}});
    CarInstanceClass leader(nullptr);
    CarInstanceClass& car = PlaceCar(0);
    car.Followed = &leader;
    car.RoadPosition.road = road.get();
    struct Case {
        float distance;
        bool drawn;
    } cases[] = {{-5, false}, {0, true}, {150, true}, {300, true}, {301, false}};
    for (const Case& c : cases) {
        car.RoadPosition.distance = c.distance;
        PaintTwice();
        EXPECT_EQ(!frame_test::Black(Centre()), c.drawn) << c.distance;
    }
    car.Followed = nullptr;
}

TEST_F(CarDrawing, ThePickPassDrawsTheWholeCarUnderItsName) {
    CarInstanceClass& car = PlaceCar(0);
    ASSERT_TRUE(view->MakeCurrent(true));
    std::vector<GLuint> buffer(64);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-10, 10, -10, 10, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glSelectBuffer(GLsizei(buffer.size()), buffer.data());
    glRenderMode(GL_SELECT);
    glInitNames();
    glPushName(0);
    car.SelectNumber = 7;
    car.Draw(view.get(), false);
    const GLint hits = glRenderMode(GL_RENDER);
    ASSERT_GT(hits, 0);
    EXPECT_EQ(buffer[3], 7u);
    // Drawn in full: its display list is not even made, nor are its transparent parts queued.
    EXPECT_LE(model->DisplayList, 0);
    // An ordinary frame draws it from the list.
    PaintTwice();
    EXPECT_GT(model->DisplayList, 0);
    EXPECT_FALSE(frame_test::Black(Centre()));
    // A model without transparent parts leaves the car's list of them empty (its first place unused).
    EXPECT_EQ(car.TransparentPolygons.size(), 1u);
}

TEST_F(CarDrawing, TheDriversNameIsWrittenCentredAboveTheCar) {
    ASSERT_TRUE(view->MakeCurrent(true));
    view->Build3DFont("DejaVu Sans");
    ASSERT_NE(view->Fonts.ListBase3D, 0u);
    for (float x : {0.0f, 4.0f}) {
        SCOPED_TRACE(x);
        CarInstanceClass& car = PlaceCar(x);
        // A driver standing still on a lane that runs away from the camera, so the car keeps its place.
        RoadLaneCurveClass lane(nullptr);
        lane.AddPoint({x, -0.75f, 0, 1}, 1, 0, 0);
        lane.AddPoint({x, -0.75f, -100, 1}, 1, 0, 0);
        car.InitialSpeed = 0;
        car.Driver = std::make_unique<CarDriverClass>(&car, 0.0f, &lane);
        car.Driver->Name = "WWWWWW";
        PaintTwice();
        const std::vector<uint32_t> without = pixels;
        car.Driver->ShowName = 1;
        PaintTwice();
        // The columns where the name changed the picture, in the rows above the car's top (1.5 m).
        int left = W, right = -1, rows = 0;
        for (int y = 0; y < H / 2 - 6; ++y) {
            bool any = false;
            for (int c = 0; c < W; ++c)
                if (pixels.at(size_t(y) * W + size_t(c)) != without.at(size_t(y) * W + size_t(c))) {
                    left = std::min(left, c);
                    right = std::max(right, c);
                    any = true;
                }
            rows += any;
        }
        ASSERT_GT(rows, 0) << "no name drawn";
        // About 7.2 pixels a metre at 20 m: the car's centre column lies x metres right of the middle.
        const double centre = W / 2.0 + x * 7.24;
        EXPECT_GT(right - left, 10);
        EXPECT_NEAR((left + right + 1) / 2.0, centre, 2.5);
        car.Driver.reset();
        project->movingObjects.pop_back();
        delete &car;
    }
}

TEST_F(CarDrawing, ATrailerIsDrawnBehindItsCabAlongTheCarsHeading) {
    CarInstanceClass& car = PlaceCar(0);
    car.Angle = 0; // heading along +x: seen from the side, the cab's front to the right
    // The trailer is the car's own model (4 m long, centred), its middle 7 - 2 m behind the cab's front
    // end: it spans -7 to -3 m.
    car.TrailerModel = model.get();
    car.TrailerPivot = 7;
    PaintTwice();
    // About 7.2 pixels a metre.
    for (float metres : {3.5f, 5.0f, 6.5f})
        EXPECT_FALSE(frame_test::Black(At(W / 2 - int(metres * 7.24f + 0.5f), H / 2))) << metres;
    EXPECT_TRUE(frame_test::Black(At(W / 2 - 55, H / 2)));
    EXPECT_TRUE(frame_test::Black(At(W / 2 + 20, H / 2)));
    car.TrailerModel = nullptr;
}

} // namespace
} // namespace car_test
