// Textures whose pictures the reader could not read: a road mark with one is left off the road, a lane
// with one is drawn in its section's colour, and each says so in a diagnostic line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChunkTestSupport.h"
#include "platform/Bitmap.h"
#include "view/opengl/Texture.h"

namespace {

using namespace chunk_test;

// A texture record; its picture, unless good, is 14 bytes that are no BMP file.
std::string TextureRecord(const std::string& file, bool good) {
    std::string picture = "not a picture!";
    if (good) {
        TBitmap b;
        b.SetSize(4, 4);
        picture = b.SaveToBmpBytes();
    }
    return "TextureClass\n    fileName = \"" + file + "\"\n    bitmap = @\n" + picture +
           "  end TextureClass\n";
}

class RefusedPictures : public ChunkTest {
protected:
    // One straight road whose carriageway point names texture 1 of the carriageway category (its lane
    // layout does not fit the carriageway, so the lanes take the point's texture), and two lane marks
    // on it, at 30 m with the marking category's place 2 and at 60 m with place 3.
    ProjectClass& Open(bool laneGood, bool firstMarkGood) {
        SectionSpec section = DualCarriageway(1, 2.5, "refit");
        section.points = {{-3, 0, 1}, {0, 0, 1}, {3, 0}};
        for (int point : {1, 2})
            section.extra += "    points.texture[" + std::to_string(point) + "] = 1\n    points.colour[" +
                             std::to_string(point) + "] = " + std::to_string(0x405060) + "\n";
        std::string text = SceneText(SceneSpec({section}, {Straight(kEast, kNorth, kEast + 100, kNorth)}));
        const std::string keys = "  textureList.setup = 1\n  textureList.list = " +
                                 std::to_string(ProjectClass::CarriagewayTextureCategory) +
                                 "\n  textureList.start = 2\n  textureList.size = 2\n  textureList[2] = " +
                                 TextureRecord("lane.bmp", laneGood) + "  textureList.list = " +
                                 std::to_string(ProjectClass::MarkingTextureCategory) +
                                 "\n  textureList.start = 2\n  textureList.size = 3\n  textureList[2] = " +
                                 TextureRecord("arrow.bmp", firstMarkGood) +
                                 "  textureList[3] = " + TextureRecord("stop.bmp", true) +
                                 "  roadMark.size = 2\n"
                                 "  roadMark[1] = MarkClass\n    texture.indexOf = 2\n    road = 1\n    "
                                 "distance = 30\n  end MarkClass\n"
                                 "  roadMark[2] = MarkClass\n    texture.indexOf = 3\n    road = 1\n    "
                                 "distance = 60\n  end MarkClass\n";
        text.insert(text.rfind("end ProjectClass"), keys);
        ProjectClass& p = Read(text);
        bool moved = false;
        p.GenerateRoads(nullptr, 7, moved);
        Road().BuildChunks();
        return p;
    }
};

TEST_F(RefusedPictures, AMarkIsLeftOutAndALaneTakesItsColourEachWithALine) {
    struct Case {
        const char* name;
        bool laneGood, markGood;
    } cases[] = {{"both readable", true, true}, {"both refused", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DebugLines log;
        ProjectClass& p = Open(c.laneGood, c.markGood);
        TextureClass* lane = p.TextureCategory(ProjectClass::CarriagewayTextureCategory).Textures.at(2);
        ASSERT_TRUE(lane);
        EXPECT_EQ(lane->PictureRefused, !c.laneGood);
        int laneQuads = 0, quadsInItsColour = 0;
        for (const QuadType* q : AllQuads(Road())) {
            if (q->lane <= 0) continue;
            ++laneQuads;
            if (q->texture == lane) EXPECT_TRUE(c.laneGood) << "a lane painted with the reader's stand-in";
            quadsInItsColour += q->texture == nullptr && q->colour == 0x405060;
        }
        ASSERT_GT(laneQuads, 0);
        EXPECT_EQ(quadsInItsColour, c.laneGood ? 0 : laneQuads);
        int first = 0, second = 0;
        for (const QuadType* d : AllDecals(Road())) {
            EXPECT_TRUE(d->texture) << "a decal without a picture is an opaque box";
            (d->markIndex == 1 ? first : second) += 1;
        }
        EXPECT_EQ(first > 0, c.markGood);
        EXPECT_GT(second, 0) << "the mark with a readable picture lies on the road";
        // The lines name the texture's file as the scene resolved it.
        EXPECT_EQ(log.Contains("Road mark 1: the picture of its texture \"") &&
                      log.Contains("/arrow.bmp\" could not be read; the mark is left out"),
                  !c.markGood);
        EXPECT_EQ(log.Contains("Section \"refit\": the picture of texture 1 (\"") &&
                      log.Contains("/lane.bmp\") could not be read; drawn without it"),
                  !c.laneGood);
    }
}

// A mark whose number its category lacks is left out too.
TEST_F(RefusedPictures, AMarkWithoutATextureLaysNoDecal) {
    Open(true, true);
    auto* mark = ZvAs<MarkClass>(project->roadMarks.at(2));
    ASSERT_TRUE(mark);
    mark->Texture = nullptr;
    Road().BuildChunks();
    for (const QuadType* d : AllDecals(Road()))
        EXPECT_EQ(d->markIndex, 1);
    EXPECT_FALSE(AllDecals(Road()).empty());
}

} // namespace
