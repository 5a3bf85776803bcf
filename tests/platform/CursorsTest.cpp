/*
 * Registers eight named cursors, reads their pixels back to see that no two look alike, then sets
 * and reads the screen cursor. Registrations and the current cursor live behind free functions, so
 * they carry over from call to call.
 */
#include <gtest/gtest.h>

#include <set>

#include "platform/Cursors.h"

TEST(CursorsTest, ProgramCursorsAreDistinctPictures) {
    const char* names[] = {"ZV_HAND_MOVE", "ZV_ROTATE_3D", "ZV_MOVE",       "ZV_IN_OUT",
                           "ZV_FLY",       "ZV_UP_DOWN",   "ZV_MOVE_ABOUT", "ZV_ROTATE_ABOUT"};
    std::set<std::vector<uint32_t>> pictures;
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(platform::RegisterCursor(1000 + i, names[i])) << names[i];
        const platform::TCursorPicture* picture = platform::RegisteredCursor(1000 + i);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->name, names[i]);
        int opaque = 0;
        // The top byte of a pixel is its alpha. With more than 20 and fewer than 32 * 32 / 2 = 512
        // opaque pixels, a picture is neither blank nor a solid block.
        for (uint32_t p : picture->pixels)
            opaque += (p >> 24) != 0;
        EXPECT_GT(opaque, 20) << names[i];
        EXPECT_LT(opaque, 32 * 32 / 2) << names[i];
        // Equal pictures collapse into one entry of the set, so a size below 8 betrays a
        // duplicate.
        pictures.insert(std::vector<uint32_t>(std::begin(picture->pixels), std::end(picture->pixels)));
    }
    EXPECT_EQ(pictures.size(), 8u);
    EXPECT_FALSE(platform::RegisterCursor(1100, "NO_SUCH_CURSOR"));
    EXPECT_FALSE(platform::IsCursorRegistered(1100));
}

TEST(CursorsTest, ScreenCursorIsRemembered) {
    platform::SetScreenCursor(1000);
    EXPECT_EQ(platform::ScreenCursor(), 1000);
    platform::SetScreenCursor(platform::crHourGlass);
    EXPECT_EQ(platform::ScreenCursor(), platform::crHourGlass);
    platform::SetScreenCursor(platform::crDefault);
    EXPECT_EQ(platform::ScreenCursor(), platform::crDefault);
}
