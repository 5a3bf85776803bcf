/*
 * Draws one cell through DrawTextureThumbnail, which works out the caption from the texture's file
 * name, and a second through DrawThumbnailCaption with the caption given, then compares the two
 * pictures pixel by pixel.
 */
#include <gtest/gtest.h>

#include "foundation/helpers/ZvHelpers.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "tests/support/ProgramStart.h"
#include "view/opengl/Texture.h"

TEST(TextureThumbnail, CaptionIsTheBareFileNameBelowTheThumbnail) {
    StartProgramOffscreen();
    TBitmap picture;
    picture.SetSize(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            picture.SetPixel(x, y, 0xFFCC2020u);
    auto texture = TextureClass::CreateFromPicture(nullptr, picture);
    // A folder and two dots, so a caption cut at the last dot (Brick.Wall) would differ from the
    // reference.
    texture->fileName = "C:\\Pics\\Brick.Wall.bmp";

    const TRect cell{10, 10, 90, 90};
    TBitmap drawn, expected;
    drawn.SetSize(100, 100);
    expected.SetSize(100, 100);
    TCanvas canvas(drawn), reference(expected);
    DrawTextureThumbnail(*texture, canvas, cell);
    DrawThumbnailCaption(texture->GetThumbnail(), "Brick", reference, false, cell);

    EXPECT_EQ(drawn.Pixel(11, 11) & 0xFFFFFFu, 0xCC2020u) << "thumbnail at the cell's corner";
    // Equal pictures prove nothing if both lack text, so rows 71 to 87 must also hold a pixel that
    // is not white.
    bool same = true, caption = false;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            same = same && drawn.Pixel(x, y) == expected.Pixel(x, y);
            if (y > 70 && y < 88 && (drawn.Pixel(x, y) & 0xFFFFFFu) != 0xFFFFFFu) caption = true;
        }
    EXPECT_TRUE(same) << "the folder and everything from the first dot are left out";
    EXPECT_TRUE(caption);
}
