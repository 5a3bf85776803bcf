/*
 * Exercises Q3Player, a character made of separate legs, torso and head meshes, from reading its
 * package or scene text to drawing and copying it. Small packages are built in memory, varied one
 * member at a time and written to a temporary folder, while other tests set the player's fields
 * directly. A row of the animation table reaches the legs and torso meshes through SetAnimation,
 * and skin files give a mesh a number into the player's shared texture list. Skins and textures
 * are numbered from 1, with place 0 left unused. The drawing fixture also resets the global
 * CurrentRenderPass and the GL state.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include <GL/gl.h>

#include <filesystem>
#include <cstdint>
#include <functional>
#include <tuple>

#include "MD3TestSupport.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/objectmodel/Errors.h"
#include "platform/Bitmap.h"
#include "platform/EglSurface.h"
#include "platform/StringList.h"
#include "tests/archive/ArchiveTestUtil.h"
#include "tests/support/TempFolder.h"
#include "view/opengl/Texture.h"
#include "view/opengl/TextureUpload.h"

using namespace md3test;

namespace {

// Feeds the text straight to the parser, so the animation table can be tested on a player that has
// no meshes or package.
void ParseConfig(Q3Player& p, const std::string& text) {
    TMemoryStream s(text);
    p.ParseAnimationConfig(s);
}

// The animation table of a valid config: six shared, seven torso and twelve legs animations.
std::string ConfigLines(int legsFirst = 2) {
    // These header lines carry no "//", so the parser passes over them, even the one with three
    // numbers, and the first row below becomes animation 0.
    std::string s = "sex m\r\nheadoffset 0 0 0\r\nfootsteps normal\r\n";
    for (int i = 0; i < 25; ++i) {
        // Rows 13 to 24 are the legs rows. With the default of 2 they are lowered on reading by
        // first(13) - first(6) = 2 - 0, so they start at frame 0 again.
        const int first = i < 13 ? 0 : legsFirst;
        // The parser stores the frame count less one: the shared rows' 1 becomes 0 and the others'
        // 2 becomes 1.
        s += std::to_string(first) + "\t" + std::to_string(i < 6 ? 1 : 2) + "\t0\t10\t\t// anim\r\n";
    }
    return s;
}

// The fixture package's meshes and a few text files, packed by the test as it needs them.
struct PackageParts {
    std::vector<archive_test::CraftedMember> members;
    void Put(const std::string& name, const std::string& data) {
        // Overwriting an existing member keeps its name from occurring twice in the archive, so a
        // test can spoil one file of an otherwise valid package.
        for (auto& m : members)
            if (m.name == name) {
                m.data = data;
                return;
            }
        members.push_back({name, data});
    }
    // Dropping a name that was not put in changes nothing, so a misspelt name would leave the
    // package valid.
    void Drop(const std::string& name) {
        std::erase_if(members, [&](const auto& m) { return m.name == name; });
    }
};

// Builds a complete package that loads without error and has one skin, "blue". It has no icon, so
// the thumbnail has to be made up. The failure cases each start from a new copy of it and change
// one member.
PackageParts QuadPackage() {
    const std::string dir = "models/players/quad/";
    PackageParts p;
    // One quad serves as legs, torso and head, which is why the three skin files can share the
    // same line for the mesh "quad".
    p.Put(dir + "lower.md3", QuadBytes());
    p.Put(dir + "upper.md3", QuadBytes());
    p.Put(dir + "head.md3", QuadBytes());
    p.Put(dir + "animation.cfg", ConfigLines());
    for (const char* part : {"lower_", "upper_", "head_"})
        p.Put(dir + part + "blue.skin", "quad,models/players/quad/blue.bmp\r\n");
    // A real 2 by 2 bitmap is needed because an undecodable texture sets the player's error flag.
    TBitmap blue;
    blue.SetSize(2, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            blue.SetPixel(x, y, 0xFF0000FF);
    p.Put(dir + "blue.bmp", blue.SaveToBmpBytes());
    return p;
}

// Packs the parts and loads them into a new player. Each call writes the same path in the folder,
// so a package stands for one call only. A load failure shows in the player's error flag, which
// the caller must check.
std::unique_ptr<Q3Player> LoadPackage(const test_support::TempFolder& folder, const PackageParts& parts) {
    const std::string path = folder.Path() + "/package.zip";
    archive_test::WriteFileBytes(path, archive_test::MakeZip(parts.members));
    auto player = std::make_unique<Q3Player>(nullptr);
    player->LoadFromPackage(path);
    return player;
}

} // namespace

// Each case parses its text into a new player and looks at animation 0 alone, so a line that is
// wrongly accepted shows up as wrong numbers there. The second number is stored less one, 30
// giving 29, but a 0 stays 0 instead of becoming -1. Signs are dropped: "-5 10 -1 20" is read as
// 5, 10, 1, 20.
TEST(Q3PlayerConfig, ReadsNumberedLinesWithComments) {
    const struct {
        const char* text;
        TQ3Animation want;
    } cases[] = {
        {"0 30 0 25 // both death\n", {0, 29, 0, 25}},
        {"0 30 0 25\n1 2 3 4 // next\n", {1, 1, 3, 4}}, // the line without a comment is skipped
        {"sex m // 1 2 3 4\n5 6 7 8 // x\n", {5, 5, 7, 8}},
        {"1 2 // no\n1 2 3 // yes\n", {1, 1, 3, 0}}, // "//" before the sixth character is skipped
        {"-5 10 -1 20 // signs\n", {5, 9, 1, 20}},
        {"7     // anim 2\n", {7, 1, 0, 0}}, // numbers run on into the comment
        {"7     // anim\n", {7, 0, 0, 0}},   // a missing number is 0 and stays 0
        {"3 0 0 9 //\r\n", {3, 0, 0, 9}},
    };
    for (const auto& c : cases) {
        Q3Player p(nullptr);
        ParseConfig(p, c.text);
        const TQ3Animation& a = p.animations[0];
        EXPECT_EQ(a.firstFrame, c.want.firstFrame) << c.text;
        EXPECT_EQ(a.numberOfFrames, c.want.numberOfFrames) << c.text;
        EXPECT_EQ(a.loopingFrames, c.want.loopingFrames) << c.text;
        EXPECT_EQ(a.FPS, c.want.FPS) << c.text;
    }
}

// The legs rows of a config count on from the torso rows, while the legs mesh has its own frames,
// so the parser lowers them by the difference between rows 13 and 6. Here that is 113 - 46 = 67,
// which puts row 13 at 46 and row 24 at 57.
TEST(Q3PlayerConfig, LegsFramesFollowTheTorsoFrames) {
    Q3Player p(nullptr);
    std::string text;
    for (int i = 0; i < 25; ++i)
        text += std::to_string(i < 6 ? 0 : i < 13 ? 40 + i : 100 + i) + " 5 0 15 // a\n";
    // The table has one place more than the 25 rows. The first extra line lands in it and is
    // lowered too, 1 - 67 = -66, and the second must not be written past the end.
    text += "1 1 1 1 // past the table\n9 9 9 9 // past the table\n";
    ParseConfig(p, text);
    EXPECT_EQ(p.animations[6].firstFrame, 46);
    EXPECT_EQ(p.animations[12].firstFrame, 52);
    EXPECT_EQ(p.animations[13].firstFrame, 113 - (113 - 46)) << "lowered by first(13) - first(6)";
    EXPECT_EQ(p.animations[24].firstFrame, 124 - 67);
    EXPECT_EQ(p.animations[25].firstFrame, 1 - 67) << "the 26th line fills the unused place";
    EXPECT_EQ(p.animations[3].numberOfFrames, 4);

    Q3Player q(nullptr);
    // The number does not fit in 32 bits, and the parser has to throw instead of wrapping it. When
    // a package is loaded, the same kind of number sets the error flag.
    EXPECT_THROW(ParseConfig(q, "99999999999 1 1 1 // too big\n"), EImportError);
}

// Index 3 drives both parts, 8 the torso, 20 the legs, and 25 and -1 lie outside the usable range
// and must leave everything alone. The head takes no animation in any case.
TEST(Q3PlayerAnimation, IndexPicksTheParts) {
    const struct {
        int32_t index;
        bool lower, upper;
    } cases[] = {
        {3, true, true}, {8, false, true}, {20, true, false}, {25, false, false}, {-1, false, false}};
    for (const auto& c : cases) {
        Q3Player p(nullptr);
        // Every row gets its own numbers, so a wrong row cannot pass unnoticed: index 8 must give
        // start 80, end 80 + 3 = 83 and FPS 13.
        for (int32_t a = 0; a < Q3AnimationCount; ++a)
            p.animations[static_cast<size_t>(a)] = {10 * a, 3, 0, 5 + a};
        // The values 99 and -7 come from no row, so finding them afterwards proves that
        // SetAnimation did not write there.
        p.lowerAnimation = p.upperAnimation = 99;
        for (TMD3Model* m : {p.lower.get(), p.upper.get()})
            m->nextFrame = -7;
        p.SetAnimation(c.index);
        const int32_t first = 10 * c.index;
        // The tuples copy the animation numbers after SetAnimation has run, so the list has to be
        // built below that call.
        for (auto [m, touched, index] : {std::tuple{p.lower.get(), c.lower, p.lowerAnimation},
                                         std::tuple{p.upper.get(), c.upper, p.upperAnimation}}) {
            EXPECT_EQ(m->startFrame, touched ? first : 0) << c.index;
            EXPECT_EQ(m->endFrame, touched ? first + 3 : 0) << c.index;
            EXPECT_EQ(m->FPS, touched ? 5 + c.index : 0) << c.index;
            EXPECT_EQ(index, touched ? c.index : 99) << c.index;
            // Only an animation of one part restarts that part at its first frame.
            EXPECT_EQ(m->nextFrame, touched && !(c.lower && c.upper) ? first : -7) << c.index;
        }
        EXPECT_EQ(p.head->FPS, 0);
    }
}

// The end frame is first plus count, which would overflow a 32-bit integer here. It is held at the
// limits instead, and the lower limit is -INT32_MAX, one above INT32_MIN.
TEST(Q3PlayerAnimation, FramesBeyondTheNumberRangeEndAtItsEnd) {
    for (const auto& [first, count, end] :
         {std::tuple{INT32_MAX, 5, INT32_MAX}, std::tuple{INT32_MIN, -5, -INT32_MAX}}) {
        Q3Player p(nullptr);
        // Row 6 is the first torso row, so the result is read from the upper mesh.
        p.animations[6] = {first, count, 0, 5};
        p.SetAnimation(6);
        EXPECT_EQ(p.upper->endFrame, end) << first;
    }
}

// The distance grows only while walking, by speed / 3.6 times the seconds passed. Past 4 m it
// restarts at exactly -4, and the excess is not carried over: 3.95 + 0.1 = 4.05 gives -4, not
// -3.95.
TEST(Q3PlayerAnimation, WalkingMovesAndWraps) {
    Q3Player p(nullptr);
    p.speed = 3.6;
    p.Animate(false, 1.0);
    EXPECT_DOUBLE_EQ(p.walkDistance, 0);
    p.Animate(true, 1.0);
    EXPECT_NEAR(p.walkDistance, 1.0, 1e-6) << "3.6 km/h is a metre a second";
    p.walkDistance = 3.9;
    p.Animate(true, 0.05);
    EXPECT_NEAR(p.walkDistance, 3.95, 1e-6) << "4 m is not yet exceeded";
    p.Animate(true, 0.1);
    EXPECT_DOUBLE_EQ(p.walkDistance, -4);
    // The expected fraction is the last step of 0.1 alone, not the 2.15 that the four calls add up
    // to.
    EXPECT_FLOAT_EQ(p.head->fraction, 0.1f) << "all three meshes step";
}

// Checks one load from end to end: folder, skins, links between the parts, starting animations,
// shared texture and thumbnail.
TEST(Q3PlayerPackage, LoadsTheGeneratedPlayer) {
    Q3Player p(nullptr);
    p.LoadFromPackage(kMD3Data + "player.zip");
    ASSERT_FALSE(p.error);
    EXPECT_EQ(p.directoryPath, "models\\players\\tester\\");
    // Groups count every skin name found in the package, while SkinCount has only those with a
    // file for each of the three parts.
    EXPECT_EQ(p.skinGroupCount, 2) << "default and half";
    ASSERT_EQ(p.SkinCount(), 1) << "half has no head skin";
    EXPECT_EQ(p.GetSkinName(1), "default");
    EXPECT_THROW(p.GetSkinName(2), ERangeError);

    EXPECT_EQ(p.lower->MD3name, "models\\players\\tester\\lower.md3");
    EXPECT_EQ(p.lower->links.at(0), p.upper.get()) << "the torso sits on the legs' tag";
    EXPECT_EQ(p.upper->links.at(0), p.head.get());
    // Loading leaves the player in animation 14 for the legs and 7 for the torso, so it can be
    // drawn without a call to SetAnimation.
    EXPECT_EQ(p.lowerAnimation, 14);
    EXPECT_EQ(p.upperAnimation, 7);
    EXPECT_EQ(p.lower->startFrame, 0) << "legs frames lowered by 2 - 0";
    EXPECT_EQ(p.lower->endFrame, 1);
    EXPECT_EQ(p.head->endFrame, 0);

    // Place 0 is the unused one, so a size of 2 means a single texture, although three skin files
    // name it.
    ASSERT_EQ(p.skinTextures.size(), 2u) << "one texture, shared by the three parts";
    TextureClass* red = p.SkinTexture(1);
    ASSERT_TRUE(red);
    EXPECT_EQ(red->fileName, "models\\players\\tester\\red.tga");
    EXPECT_TRUE(red->EmbedImage);
    // The player owns the texture. The meshes keep only its number, which has to be looked up in
    // this player.
    EXPECT_EQ(red->Owner(), &p);
    for (TMD3Model* m : {p.lower.get(), p.upper.get(), p.head.get()}) {
        ASSERT_EQ(m->meshes.at(0).textureList.size(), 2u) << m->MD3name << ": the tag line is skipped";
        EXPECT_EQ(m->meshes[0].textureList[1].skinName, "default");
        EXPECT_EQ(m->meshes[0].textureList[1].textureIndex, 1);
    }
    ASSERT_TRUE(p.thumbnail);
    EXPECT_EQ(p.thumbnail->Width(), 58);
    // The mask removes the top byte, so the comparison rests on the colour alone.
    EXPECT_EQ(p.thumbnail->Pixel(29, 29) & 0xFFFFFF, 0x0000FFu) << "the package's blue icon";
}

// A faulty package must end in the error flag and not in an exception, since the loads here are
// not guarded by a try block.
TEST(Q3PlayerPackage, BrokenPackagesSetTheErrorFlag) {
    test_support::TempFolder folder;
    {
        auto p = LoadPackage(folder, QuadPackage());
        ASSERT_FALSE(p->error);
        EXPECT_EQ(p->SkinCount(), 1);
        ASSERT_TRUE(p->thumbnail);
        // The quad package has no icon, so the drawn substitute is recognised by its count of pure
        // black pixels.
        int dark = 0;
        for (int y = 0; y < 58; ++y)
            for (int x = 0; x < 58; ++x)
                dark += (p->thumbnail->Pixel(x, y) & 0xFFFFFF) == 0;
        EXPECT_GT(dark, 50) << "a question mark without an icon";
    }
    const std::string dir = "models/players/quad/";
    // Cutting the mesh at 500 bytes leaves its beginning intact, so the fault lies in data that
    // ends too early and not in the file's start.
    std::string cut = QuadBytes();
    cut.resize(500);
    const struct {
        const char* what;
        std::function<void(PackageParts&)> change;
    } cases[] = {
        {"no head", [&](PackageParts& p) { p.Drop(dir + "head.md3"); }},
        {"a cut torso", [&](PackageParts& p) { p.Put(dir + "upper.md3", cut); }},
        {"no animation.cfg", [&](PackageParts& p) { p.Drop(dir + "animation.cfg"); }},
        {"a skin's texture missing", [&](PackageParts& p) { p.Drop(dir + "blue.bmp"); }},
        {"a texture that is no picture",
         [&](PackageParts& p) { p.Put(dir + "blue.bmp", "BMnot a picture"); }},
        {"an animation number too big",
         [&](PackageParts& p) { p.Put(dir + "animation.cfg", "77777777777 1 1 1 // x\n"); }},
    };
    for (const auto& c : cases) {
        // A new package for each case keeps one change from hiding the effect of the next.
        PackageParts parts = QuadPackage();
        c.change(parts);
        EXPECT_TRUE(LoadPackage(folder, parts)->error) << c.what;
    }
    Q3Player missing(nullptr);
    missing.LoadFromPackage(folder.Path() + "/none.zip");
    EXPECT_TRUE(missing.error);
    archive_test::WriteFileBytes(folder.Path() + "/plain.zip", "this is not an archive");
    Q3Player plain(nullptr);
    plain.LoadFromPackage(folder.Path() + "/plain.zip");
    EXPECT_TRUE(plain.error);
    EXPECT_FALSE(std::filesystem::exists(folder.Path() + "/models")) << "nothing is extracted to disk";
}

// Entries are passed as the archive names them, with either slash and in any case. "lower_",
// "upper_" and "head_" files with the same rest of the name join one group, so the first three
// entries make up "red". A skin file without such a prefix opens a group with no part found.
TEST(Q3PlayerPackage, ScanCountsOnlyThePlayersFolder) {
    Q3Player p(nullptr);
    for (const char* entry : {"models/players/bob/lower_red.skin", "Models\\Players\\Bob\\UPPER_red.skin",
                              "models/players/bob/head_red.skin", "textures/lower_blue.skin",
                              "models/players/bob/upper_blue.skin", "models/players/bob/plain.skin",
                              "models/players/bob/sub/animation.cfg", "models/players/bob/lower.md3"})
        p.ScanPackageEntry(entry);
    // The folder comes from the animation.cfg entry, and the mesh in "bob" that follows does not
    // replace it. At this stage the path is still relative to the players folder; a full load
    // completes it.
    EXPECT_EQ(p.directoryPath, "bob\\sub");
    ASSERT_EQ(p.skinGroupCount, 3);
    EXPECT_EQ(p.skinGroups[1].name, "red");
    EXPECT_TRUE(p.skinGroups[1].lowerFound && p.skinGroups[1].upperFound && p.skinGroups[1].headFound);
    EXPECT_EQ(p.skinGroups[2].name, "blue");
    EXPECT_TRUE(p.skinGroups[2].upperFound);
    EXPECT_FALSE(p.skinGroups[2].lowerFound) << "outside the players folder";
    EXPECT_EQ(p.skinGroups[3].name, "plain");
    EXPECT_FALSE(p.skinGroups[3].lowerFound || p.skinGroups[3].upperFound || p.skinGroups[3].headFound);
}

// Gives each test a current 64 by 64 off-screen surface with a fixed view: x from -1 to 1 and
// height from -0.2 to 1.8, both in metres, so 32 pixels make a metre.
class Q3PlayerDrawingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping here leaves surface and view null. The test body does not run then, but
        // TearDown does, which is why it checks the surface.
        if (!TEglSurface::Available()) GTEST_SKIP() << "no surfaceless EGL display";
        surface = std::make_unique<TEglSurface>(64, 64);
        ASSERT_TRUE(surface->MakeCurrent());
        view = std::make_unique<TZvTextureUploader>(surface.get());
        glViewport(0, 0, 64, 64);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-1, 1, -0.2, 1.8, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        // Lighting off and a white colour make untextured pixels exactly 0xFFFFFF, so they can be
        // compared without a tolerance.
        glDisable(GL_LIGHTING);
        glColor3f(1, 1, 1);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        CurrentRenderPass = 0;
    }
    void TearDown() override {
        CurrentRenderPass = 0;
        if (surface) surface->DoneCurrent();
    }
    // Turns a point of the view into a pixel by undoing the projection set above. At(0, 0.05)
    // reads column 32 and row 0.25 / 2 * 64 = 8. The points must stay inside the view, as nothing
    // is clamped.
    uint32_t At(float x, float y) {
        const int px = static_cast<int>((x + 1) / 2 * 64), py = static_cast<int>((y + 0.2f) / 2 * 64);
        return surface->ReadPixels(px, py, 1, 1).at(0) & 0xFFFFFF;
    }
    // The limits leave room for filtering and rounding of the texture's colour.
    static bool Red(uint32_t rgb) {
        return ((rgb >> 16) & 0xFF) > 200 && ((rgb >> 8) & 0xFF) < 60 && (rgb & 0xFF) < 60;
    }
    std::unique_ptr<TEglSurface> surface;
    // Declared after the surface it is given, so it is destroyed before it.
    std::unique_ptr<TZvTextureUploader> view;
};

// Draws the player three times: skinned at the origin, carried along by walking, then enlarged.
// Each draw is judged by single pixels inside and outside the expected figure.
TEST_F(Q3PlayerDrawingTest, DrawsTheSkinnedCharacterStandingOnZero) {
    Q3Player p(nullptr);
    p.LoadFromPackage(kMD3Data + "player.zip");
    ASSERT_FALSE(p.error);
    p.ComputeBounds();
    EXPECT_DOUBLE_EQ(p.minZ, 0);
    EXPECT_DOUBLE_EQ(p.maxZ, 20);
    EXPECT_DOUBLE_EQ(p.minX, -10);
    EXPECT_DOUBLE_EQ(p.maxY, 0);
    // Choosing a skin only notes its name. The next Draw applies it, clears pendingSkin and sets
    // currentSkin, since textures need a view.
    p.SetCurrentSkin("default");
    p.Draw(*view, false);
    EXPECT_TRUE(p.pendingSkin.empty());
    EXPECT_EQ(p.currentSkin, "default");
    // Legs 0.5 m tall from the ground, the torso 0.25 m on them, the head 0.1 m above that.
    EXPECT_TRUE(Red(At(0, 0.05f))) << std::hex << At(0, 0.05f);
    EXPECT_TRUE(Red(At(0, 0.6f))) << std::hex << At(0, 0.6f);
    EXPECT_TRUE(Red(At(0, 0.8f))) << std::hex << At(0, 0.8f);
    EXPECT_EQ(At(0, -0.1f), 0u) << "nothing below the ground";
    // The point lies half a metre beside a figure that reaches 0.25 m to either side, and the next
    // one is above its full height of 0.5 + 0.25 + 0.1 = 0.85 m.
    EXPECT_EQ(At(0.5f, 0.25f), 0u);
    EXPECT_EQ(At(0, 1.0f), 0u);
    // Draw has to restore the texture switch and the winding order, or whatever is drawn after the
    // character would be affected.
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    GLint front = 0;
    glGetIntegerv(GL_FRONT_FACE, &front);
    EXPECT_EQ(front, GL_CCW);

    // Walking carries the figure along x; a render pass without textures draws it in its colour.
    glClear(GL_COLOR_BUFFER_BIT);
    // The second argument of Draw decides whether walkDistance is used. The figure now stands at x
    // = 0.5, and the origin has to be empty.
    p.walkDistance = 0.5;
    CurrentRenderPass = 2;
    p.Draw(*view, true);
    EXPECT_EQ(At(0.5f, 0.25f), 0xFFFFFFu);
    EXPECT_EQ(At(0, 0.25f), 0u);
    // Scale and width grow it about its feet.
    glClear(GL_COLOR_BUFFER_BIT);
    p.scale = 2;
    p.width = 3;
    p.Draw(*view, false);
    // At the old scale the whole figure ended at 0.85 m, so a lit point at 0.9 proves the growth.
    // At 1.5 m wide it reaches 0.75 m to each side, which covers x = 0.65.
    EXPECT_EQ(At(0, 0.9f), 0xFFFFFFu) << "legs a metre tall";
    EXPECT_EQ(At(0.65f, 0.5f), 0xFFFFFFu) << "and 1.5 m wide";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Reads a player from scene text, copies it, and then spoils the text in several ways. Links
// between parts are not stored; they are rebuilt from the tag names.
TEST(Q3PlayerSceneKeys, ReadsAStoredCharacter) {
    const std::string mesh = QuadKeys() + "end TMD3Model\n";
    std::string torso = mesh;
    // The torso needs a tag for the head where the legs have one for the torso. The loop ends
    // because the replacement does not contain the searched name.
    for (size_t at; (at = torso.find("tag_torso")) != std::string::npos;)
        torso.replace(at, 9, "tag_head");
    const std::string body = "model = Q3Player\ndirectoryPath = \"q\"\n"
                             "p_currentSkin = \"default\"\np_defaultSkin = \"default\"\n"
                             "lower = TMD3Model\n" +
                             mesh + "upper = TMD3Model\n" + torso + "head = TMD3Model\n" + mesh +
                             "anim.firstFrame[7] = 0\nanim.numberOfFrames[7] = 1\nanim.FPS[7] = 12\n"
                             "anim.firstFrame[14] = 1\nanim.numberOfFrames[14] = 0\nanim.FPS[14] = 8\n"
                             "p_animLower = 14\np_animUpper = 7\np_scale = 2\np_width = 0.5\np_speed = 6\n"
                             "skinTextureList.size = 1\nskinTextureList[1] = TextureClass\nend TextureClass\n"
                             "skinList.size = 1\nskinList[1] = \"default\"\nminZ = -0.5\nmaxZ = 0.5\n";
    auto p = ReadAs<Q3Player>(body + "end Q3Player\n");
    ASSERT_TRUE(p);
    // Must run before the checks below, which look at the linked meshes and the animation rows 14
    // and 7 applied to them.
    p->AfterLoad();
    EXPECT_EQ(p->lower->Owner(), p.get());
    EXPECT_EQ(p->lower->links.at(0), p->upper.get());
    EXPECT_EQ(p->upper->links.at(0), p->head.get());
    EXPECT_EQ(p->upper->FPS, 12);
    EXPECT_EQ(p->lower->startFrame, 1);
    EXPECT_EQ(p->lower->FPS, 8);
    EXPECT_DOUBLE_EQ(p->scale, 2);
    EXPECT_DOUBLE_EQ(p->speed, 6);
    EXPECT_DOUBLE_EQ(p->minZ, -0.5);
    ASSERT_EQ(p->SkinCount(), 1);
    ASSERT_TRUE(p->SkinTexture(1));
    EXPECT_EQ(p->SkinTexture(1)->Owner(), p.get());

    // A copy links its own meshes and takes its skin at the next draw.
    auto copy = p->Clone(nullptr, false, nullptr);
    auto* c = ZvAs<Q3Player>(copy.get());
    ASSERT_TRUE(c);
    EXPECT_NE(c->lower.get(), p->lower.get());
    EXPECT_EQ(c->lower->Owner(), c);
    EXPECT_EQ(c->lower->links.at(0), c->upper.get());
    EXPECT_EQ(c->upper->links.at(0), c->head.get());
    EXPECT_EQ(c->pendingSkin, "default");
    ASSERT_TRUE(c->SkinTexture(1));
    EXPECT_NE(c->SkinTexture(1), p->SkinTexture(1));
    EXPECT_EQ(c->SkinTexture(1)->Owner(), c);
    EXPECT_EQ(c->upper->FPS, 12);
    EXPECT_DOUBLE_EQ(c->width, 0.5);

    // Each extra line follows a valid body, so a repeated size key takes effect last. With the
    // texture list set to 0, the meshes' texture number 1 no longer has a target.
    const struct {
        std::string extra;
        const char* what;
    } bad[] = {
        {"anim.FPS[26] = 1\n", "animation 26"},
        {"anim.FPS[-1] = 1\n", "animation -1"},
        {"skinTextureList[2] = TextureClass\nend TextureClass\n", "texture beyond the list"},
        {"skinList[0] = \"x\"\n", "skin place 0"},
        {"skinTextureList.size = 0\n", "a mesh names a texture the player lacks"},
        {"skinList.size = -1\n", "negative skin count"},
    };
    for (const auto& b : bad)
        EXPECT_THROW(ReadAs<Q3Player>(body + b.extra + "end Q3Player\n"), ERangeError) << b.what;
    // A skin number the player lacks is said at the mesh's own key and line.
    try {
        ReadAs<Q3Player>(body + "skinTextureList.size = 0\nend Q3Player\n");
        ADD_FAILURE() << "a skin number beyond the skins accepted";
    } catch (const ERangeError& e) {
        // Rebuilds the text with the two header lines that come before the body, so that counting
        // line ends up to the key gives the line number the message must name. The first match is
        // the legs mesh.
        const std::string file = "product = \"KavroRoad\"\nversion = \"2.00.43\"\n" + body;
        const size_t at = file.find("meshes.textureList.textureIndex[0,1]");
        const auto line = 1 + std::count(file.begin(), file.begin() + std::ptrdiff_t(at), '\n');
        EXPECT_EQ(std::string(e.what()).rfind("line " + std::to_string(line) +
                                                  ", TMD3Model key \"meshes.textureList.textureIndex[0,1]\": ",
                                              0),
                  0u)
            << e.what();
    }
    EXPECT_THROW(ReadAs<Q3Player>("model = Q3Player\nlower = TextureClass\nend TextureClass\nend Q3Player\n"),
                 EInvalidCast);
}

// Checks the listing by fixed line positions. Spacing counts, as the lines are compared as a
// whole.
TEST(Q3PlayerDump, ListsPartsAndAnimations) {
    Q3Player p(nullptr);
    p.LoadFromPackage(kMD3Data + "player.zip");
    ASSERT_FALSE(p.error);
    TStringList lines;
    lines.Add("old");
    p.Dump(lines);
    const auto& s = lines.Strings;
    ASSERT_GE(s.size(), 30u);
    EXPECT_EQ(s[0], "Head: models\\players\\tester\\head.md3");
    EXPECT_EQ(s[1], "    Bones  =   0");
    EXPECT_EQ(s[2], "    Links  =   0");
    EXPECT_EQ(s[3], "    Meshes =   1");
    EXPECT_EQ(s[4], "    Tags   =   0");
    EXPECT_EQ(s[5], "    Meshes: (  1)");
    EXPECT_EQ(s[6], "        h_head");
    EXPECT_EQ(s[7], "            Frames    = 1");
    EXPECT_EQ(s[8], "            Vertices  = 4");
    EXPECT_EQ(s[9], "            Triangles = 2");
    EXPECT_EQ(s[10], " ");
    EXPECT_EQ(s[11], "Torso: models\\players\\tester\\upper.md3");
    EXPECT_EQ(s[15], "    Tags   =   2");
    const size_t table = 3 * 11;
    EXPECT_EQ(s[table], "Animation:  StartFrame NumberOfFrames LoopingFrame FPS");
    EXPECT_EQ(s[table + 1], "    Death      0   0   0  10");
    EXPECT_EQ(s[table + 6], "    Dead 3     0   0   0  10");
    EXPECT_EQ(s[table + 24], "    IdleC      0   1   2  10");
    EXPECT_EQ(s.size(), table + 25) << "animations 0 to 23";
}

TEST(Q3PlayerList, HoldsPlayersAndAnswersTheCharacterInterface) {
    MD3ListClass list;
    auto* p = new Q3Player(nullptr);
    list.Add(p);
    EXPECT_EQ(list.GetItem(1), p);
    EXPECT_THROW(list.GetItem(2), std::exception);
    // The query starts from the database object interface, as code that does not know the concrete
    // class would. The setters must reach the same player's fields.
    IZvCharacter* character = ZvQuery<IZvCharacter>(static_cast<IZvDBObject*>(p));
    ASSERT_TRUE(character);
    character->SetSpeed(7);
    character->SetDefaultSkin("blue");
    EXPECT_DOUBLE_EQ(p->speed, 7);
    EXPECT_EQ(p->defaultSkin, "blue");
    EXPECT_EQ(character->SkinCount(), 0);
}

// A skin line is "mesh,texture". It is taken when the mesh exists and the picture type is
// accepted, and then adds one entry with the skin's name and the texture's number.
TEST(Q3PlayerSkins, SkinLinesPickMeshesAndTextures) {
    Q3Player p(nullptr);
    TMemoryStream quad(QuadBytes());
    p.lower->LoadFromStream(quad, "quad.md3");
    auto known = std::make_unique<TextureClass>(&p);
    known->fileName = "folder\\a.tga";
    // The new texture gets number 1 because the player starts with the unused place 0.
    p.skinTextures.push_back(std::move(known));
    const struct {
        const char* line;
        bool taken;
    } cases[] = {
        {"quad,models/x/a.tga", true}, // forward slashes, reduced to the file name
        {"QUAD,a.tga", true},          // mesh names ignore case
        {"quad,sub\\A.tga", true},     // so does the texture search
        {"tag_torso,a.tga", false},    // tags carry no skin
        {"quad,", false},              // nothing after the comma
        {"q", false},                  // too short
        {"quad,a.png", false},         // not a skin picture type
        {"quad,a.TGA", false},         // types compare in lower case only
        {"other,a.tga", false},        // no such mesh
    };
    for (const auto& c : cases) {
        // Cutting back to the unused place 0 removes the entry of the previous case, so sizes 2
        // and 1 tell taken from refused.
        p.lower->meshes[0].textureList.resize(1);
        TMemoryStream skin(std::string(c.line) + "\r\n");
        p.lower->LoadSkin(skin, "red", "folder\\");
        ASSERT_EQ(p.lower->meshes[0].textureList.size(), c.taken ? 2u : 1u) << c.line;
        if (c.taken) {
            EXPECT_EQ(p.lower->meshes[0].textureList[1].skinName, "red");
            EXPECT_EQ(p.lower->meshes[0].textureList[1].textureIndex, 1);
        }
    }
    EXPECT_EQ(p.skinTextures.size(), 2u) << "known textures are reused";
    // A texture the player lacks is read from the package, which is only open while one loads.
    TMemoryStream missing("quad,b.tga\n");
    EXPECT_THROW(p.lower->LoadSkin(missing, "red", "folder\\"), std::runtime_error);
    EXPECT_FALSE(ZipContains("folder\\b.tga"));

    // The current texture follows the skin name in any case; an unknown name leaves none.
    TZvTextureUploader view;
    p.lower->meshes[0].textureList.resize(1);
    // Number 9 is beyond the player's textures on purpose. Asking for "blue" after "RED" shows
    // that the pointer from the earlier skin is cleared and not kept.
    p.lower->meshes[0].textureList.push_back({"blue", 9});
    p.lower->meshes[0].textureList.push_back({"Red", 1});
    p.lower->SetSkin(view, "RED");
    EXPECT_EQ(p.lower->meshes[0].currentTexture, p.SkinTexture(1));
    EXPECT_TRUE(p.SkinTexture(1)->IsUsedIn(view));
    p.lower->SetSkin(view, "blue");
    EXPECT_EQ(p.lower->meshes[0].currentTexture, nullptr) << "a place the player lacks";
    p.lower->SetSkin(view, "green");
    EXPECT_EQ(p.lower->meshes[0].currentTexture, nullptr);
}

// The box is taken from the legs' frames from startFrame up to but not including endFrame. An
// empty range leaves the starting values, with the minimum above the maximum, so callers can meet
// an inverted box. The range with a billion frames must be cut to those the mesh has.
TEST(Q3PlayerBounds, MeasureTheLegsOverTheirAnimation) {
    Q3Player p(nullptr);
    TMemoryStream quad(QuadBytes());
    p.lower->LoadFromStream(quad, "quad.md3");
    TMemoryStream torso(QuadBytes());
    p.upper->LoadFromStream(torso, "quad.md3");
    // The torso is linked so that its being left out of the box is really tested.
    p.lower->LinkModel("tag_torso", p.upper.get());
    const struct {
        int32_t start, end;
        double minX, maxX;
    } cases[] = {
        {0, 1, -1.5, -0.5},                  // frame 0 only: the last frame is where the walk ends
        {0, 0, 2147483647.0, -2147483647.0}, // no frame: the box stays empty
        {0, 1000000000, -1.5, -0.5},         // frames the legs lack add nothing
        {-5, 1, -1.5, -0.5},
    };
    for (const auto& c : cases) {
        p.lower->startFrame = c.start, p.lower->endFrame = c.end;
        p.ComputeBounds();
        EXPECT_DOUBLE_EQ(p.minX, c.minX) << c.start << ".." << c.end;
        EXPECT_DOUBLE_EQ(p.maxX, c.maxX) << c.start << ".." << c.end;
    }
    EXPECT_DOUBLE_EQ(p.minY, -0.5) << "the torso is not measured";
    EXPECT_DOUBLE_EQ(p.maxY, 0.5);
    EXPECT_DOUBLE_EQ(p.minZ, 0);
}
