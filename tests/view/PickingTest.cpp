/*
 * Picks among named quads through OpenGL's selection mode and checks which name reaches OnSelect,
 * with -1 for no usable hit. The fixture paints one ordinary frame first, then replaces the paint
 * handler with one that draws the quads for the pick. The last test feeds hand-written hit records
 * straight to the routine that chooses the nearest, so it needs no context.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include "platform/Cursors.h"
#include "ViewTestSupport.h"

using view_test::ViewTest;

namespace {

struct PickingQuad {
    GLuint name;
    double centreX, centreY, z, halfSize;
};

// Loading a name replaces the top of the name stack, which must not be empty, so the pick has to
// have pushed one first. Each change of name closes the hit record of what was drawn before,
// giving every quad its own.
void DrawPickingQuads(const std::vector<PickingQuad>& quads) {
    for (const auto& q : quads) {
        glLoadName(q.name);
        glBegin(GL_QUADS);
        glVertex3d(q.centreX - q.halfSize, q.centreY - q.halfSize, q.z);
        glVertex3d(q.centreX + q.halfSize, q.centreY - q.halfSize, q.z);
        glVertex3d(q.centreX + q.halfSize, q.centreY + q.halfSize, q.z);
        glVertex3d(q.centreX - q.halfSize, q.centreY + q.halfSize, q.z);
        glEnd();
        glLoadName(0);
    }
}

} // namespace

class PickingTest : public ViewTest {
protected:
    // Picks at (X, Y) of a 100 x 100 view looking down -z from (0, 0, 10) at the quads.
    int32_t PickAt(const std::vector<PickingQuad>& quads, int32_t X, int32_t Y) {
        // The view is made once per test and reused by later picks, so only the first call pays
        // for the setup frame.
        if (!view) {
            MakeView(100, 100);
            view->Camera()->Eye = GLPointClass(0, 0, 10);
            view->Paint(); // a frame sets the viewport the pick reads
        }
        int modes = 0;
        view->OnPaint = [&](int32_t mode) {
            EXPECT_EQ(mode, GL_SELECT);
            EXPECT_TRUE(view->HiddenSurfaceRemoval);
            EXPECT_FALSE(view->PBufferSupport);
            ++modes;
            DrawPickingQuads(quads);
        };
        // No pick reports -2, so a handler that never ran cannot pass for a background hit.
        int32_t result = -2;
        view->OnSelect = [&](TShiftState shift, int32_t selected) {
            EXPECT_EQ(shift, ssCtrl);
            result = selected;
        };
        view->PickObject(ssCtrl, X, Y);
        EXPECT_EQ(modes, 1);
        return result;
    }
};

TEST_F(PickingTest, NearestNamedQuadIsReported) {
    const std::vector<PickingQuad> quads = {{7, 0, 0, -2, 1}, {8, 0, 0, 2, 1}, {9, 0, 0, 0, 1}};
    // The eye is at z 10, so the quad at z 2 is nearest. It is drawn second of three, which shows
    // that depth decides rather than drawing order.
    EXPECT_EQ(PickAt(quads, 50, 50), 8);
    // (-2, 2) lies about 37 pixels up and left of the centre; Y counts from the top of the control.
    const std::vector<PickingQuad> apart = {{3, -2, 2, 0, 0.5}, {4, 2, -2, 0, 0.5}};
    EXPECT_EQ(PickAt(apart, 13, 13), 3);
    EXPECT_EQ(PickAt(apart, 87, 87), 4);
    EXPECT_EQ(PickAt(apart, 13, 87), -1);
}

TEST_F(PickingTest, BackgroundReportsMinusOne) {
    EXPECT_EQ(PickAt({{5, 3, 3, 0, 0.2}}, 50, 50), -1);
    EXPECT_EQ(PickAt({}, 50, 50), -1);
}

TEST_F(PickingTest, EqualDepthsGoToTheLaterRecord) {
    EXPECT_EQ(PickAt({{11, 0, 0, 1, 1}, {12, 0, 0, 1, 1}}, 50, 50), 12);
}

TEST_F(PickingTest, OverflowReportsMinusOne) {
    // Each record takes four entries: 200 hits cannot fit in 512.
    std::vector<PickingQuad> many;
    for (GLuint i = 1; i <= 200; ++i)
        many.push_back({i, 0, 0, -double(i) / 100, 1});
    EXPECT_EQ(PickAt(many, 50, 50), -1);
    many.resize(100);
    // 100 records take 400 entries and fit. The first quad, at z -0.01, is nearest because each
    // later one lies deeper.
    EXPECT_EQ(PickAt(many, 50, 50), 1);
}

TEST_F(PickingTest, RestoresStateAndSkipsWhenSelectionIsOff) {
    MakeView(100, 100);
    // Both flags start opposite to the values PickAt expects during a pick, so a missing restore
    // would be noticed.
    view->HiddenSurfaceRemoval = false;
    view->PBufferSupport = true;
    platform::SetScreenCursor(TZvOpenGL::crFly);
    int cursorDuringPick = 0;
    view->OnPaint = [&](int32_t) { cursorDuringPick = platform::ScreenCursor(); };
    view->PickObject(0, 50, 50);
    EXPECT_EQ(cursorDuringPick, platform::crHourGlass);
    EXPECT_EQ(platform::ScreenCursor(), TZvOpenGL::crFly);
    EXPECT_FALSE(view->HiddenSurfaceRemoval);
    EXPECT_TRUE(view->PBufferSupport);
    EXPECT_FALSE(view->Surface()->IsCurrent());
    // An invalid capability raises an OpenGL error inside the handler, which the pick then logs.
    view->OnPaint = [&](int32_t) { glEnable(0xFFFF); };
    view->PickObject(0, 50, 50);
    EXPECT_TRUE(Logged("Detected Errors in 'OnSelect' handler"));
    view->SelectObjects = false;
    int selects = 0;
    view->OnSelect = [&](TShiftState, int32_t) { ++selects; };
    view->PickObject(0, 50, 50);
    EXPECT_EQ(selects, 0);
    platform::SetScreenCursor(platform::crDefault);
}

// A record is the number of names, the minimum depth, the maximum depth and then the names.
// Records vary in length, so each count leads to the next record and must be checked against the
// buffer size. A hit count of -1 is how OpenGL reports an overflow.
TEST(NearestHitTest, WalksRecordsWithinTheBuffer) {
    struct Case {
        std::vector<uint32_t> buffer;
        int32_t hits, expected;
    } cases[] = {
        {{1, 100, 200, 5, 1, 50, 300, 6}, 2, 6},
        {{1, 50, 300, 6, 1, 100, 40, 5}, 2, 5}, // a record whose maximum depth is nearer also wins
        {{1, 4294967295u, 4294967295u, 9}, 1, 9},
        {{2, 10, 20, 3, 4}, 1, 3}, // the first name counts
        {{1, 10, 20, 3}, -1, -1},
        {{1, 10, 20, 3}, 0, -1},
        {{5, 10, 20, 3}, 1, -1}, // names beyond the buffer are not read
    };
    for (const auto& k : cases)
        EXPECT_EQ(TZvOpenGL::NearestHit(k.buffer.data(), k.buffer.size(), k.hits), k.expected);
}
