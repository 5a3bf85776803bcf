/*
 * Tests an MD3 model from its two inputs, binary files and scene keys, through frame stepping, tag
 * links and drawing to cloning. Most cases start from one generated model: a one-unit square with
 * two frames and one tag, centred at x = -1 in frame 0 and x = 1 in frame 1, with the tag at y = 1
 * and then y = -1. Refusal cases change a single value of that model, so a failure points at one
 * check. The drawing tests render into a small off-screen surface and probe pixels where the
 * square should or should not be. CurrentProject and DisplaySwitches are shared by the whole
 * program, so tests that change them put them back.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "MD3TestSupport.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/objectmodel/Errors.h"
#include "platform/EglSurface.h"
#include "project/ProjectClass.h"
#include "scenery/Q3Player.h"
#include "tests/support/ProgramStart.h"
#include "view/opengl/Texture.h"
#include "view/opengl/TextureUpload.h"

using namespace md3test;

TEST(MD3Reader, ReadsTheGeneratedModel) {
    const auto m = ReadMD3(QuadBytes());
    EXPECT_EQ(m->MD3name, "quad.md3");
    // After a binary read this field holds the index of the last frame, not a count, so 1 here
    // goes with a FrameCount() of 2 and an endFrame of 1.
    EXPECT_EQ(m->header.numberOfBoneFrames, 1) << "the last frame's index after a binary read";
    EXPECT_EQ(m->FrameCount(), 2);
    EXPECT_EQ(m->startFrame, 0);
    EXPECT_EQ(m->endFrame, 1);
    // Tags lie in one flat array, frame after frame. With one tag per frame, tags[0] belongs to
    // frame 0 and tags[1] to frame 1, while links has one entry per tag name and not per frame.
    ASSERT_EQ(m->tags.size(), 2u);
    EXPECT_EQ(MD3FieldText(m->tags[0].name, 64), "tag_torso");
    EXPECT_FLOAT_EQ(m->tags[0].position[1], 1);
    EXPECT_FLOAT_EQ(m->tags[1].position[1], -1);
    EXPECT_FLOAT_EQ(m->tags[1].rotation[2][2], 1);
    ASSERT_EQ(m->links.size(), 1u);
    EXPECT_EQ(m->links[0], nullptr);
    ASSERT_EQ(m->meshes.size(), 1u);
    const TMesh& mesh = m->meshes[0];
    EXPECT_EQ(MD3FieldText(mesh.meshHeader.name, 68), "quad");
    ASSERT_EQ(mesh.triangles.size(), 2u);
    EXPECT_EQ(mesh.triangles[1], (std::array<int32_t, 3>{0, 2, 3}));
    ASSERT_EQ(mesh.texCoords.size(), 4u);
    EXPECT_FLOAT_EQ(mesh.texCoords[0].t, 1) << "t is flipped";
    EXPECT_FLOAT_EQ(mesh.texCoords[2].t, 0);
    // Points of all frames share one array: vertex v of frame f is at f * 4 + v for this square,
    // so two frames of four vertices give 8 points and frame 1 starts at index 4.
    ASSERT_EQ(mesh.points.size(), 8u);
    EXPECT_FLOAT_EQ(mesh.points[0].x, -1.5f) << "1/64 units";
    EXPECT_FLOAT_EQ(mesh.points[4].x, 0.5f) << "frame 1 follows frame 0";
    EXPECT_NEAR(mesh.normals[0].z, 1, 1e-6);
    EXPECT_NEAR(mesh.normals[0].x, 0, 1e-6);
    EXPECT_EQ(mesh.textureList.size(), 1u) << "only the empty place 0";
}

TEST(MD3Reader, OtherFormatsLeaveTheMeshEmpty) {
    // The id matches without regard to case, but both id and version must fit. A mismatch is not
    // an error: the read returns normally with no meshes, unlike the damaged files below, which
    // throw.
    const struct {
        const char* id;
        int32_t version;
        bool read;
    } cases[] = {{"IDP3", 15, true}, {"idp3", 15, true}, {"IDP2", 15, false}, {"IDP3", 14, false}};
    for (const auto& c : cases) {
        std::string bytes = QuadBytes();
        // The id fills the first four bytes and the version is the 32-bit integer right after it,
        // so these two edits leave the rest of the file as generated.
        bytes.replace(0, 4, c.id);
        PutInt32(bytes, 4, c.version);
        const auto m = ReadMD3(bytes);
        EXPECT_EQ(m->meshes.size(), c.read ? 1u : 0u) << c.id << " " << c.version;
        EXPECT_EQ(m->MD3name, "quad.md3");
    }
    // Read over a mesh that was read before, too: nothing of it stays under the new name.
    const auto m = ReadMD3(QuadBytes());
    std::string other = QuadBytes();
    other.replace(0, 4, "IDP2");
    TMemoryStream stream(other);
    m->LoadFromStream(stream, "other.md3");
    EXPECT_EQ(m->MD3name, "other.md3");
    EXPECT_TRUE(m->meshes.empty());
    EXPECT_TRUE(m->tags.empty());
    // A count of 1 remains although nothing was read, because the frame count is one more than the
    // last frame's index. Callers cannot take a non-zero FrameCount() as a sign that there are
    // meshes.
    EXPECT_EQ(m->FrameCount(), 1) << "only frame 0, which draws nothing";
}

TEST(MD3Reader, DamagedFilesAreRefused) {
    // Each case overwrites one 32-bit field of an otherwise good file. The values sit on both
    // sides of the valid range and at 0x7FFFFFFF, where a size or offset computed in 32 bits would
    // wrap and could slip past a bounds check.
    const struct {
        size_t at;
        int32_t value;
        const char* what;
    } cases[] = {
        {kFramesAt, 0, "no frame"},
        {kFramesAt, 1000, "frames beyond the file"},
        {kFramesAt, 0x7FFFFFFF, "frame count overflow"},
        {kLinksAt, -1, "negative tag count"},
        {kLinksAt, 1000, "tags beyond the file"},
        {kMeshesAt, -1, "negative mesh count"},
        {kMeshesAt, 2, "second mesh beyond the file"},
        {kMeshesAt, 0x7FFFFFFF, "endless meshes"},
        {kMeshFramesAt, 1, "a mesh with fewer frames than the model"},
        {kSkinsAt, 100, "skins beyond the file"},
        {kSkinsAt, -1, "negative skin count"},
        {kVertexesAt, -1, "negative vertex count"},
        {kVertexesAt, 3, "a triangle names a missing vertex"},
        {kVertexesAt, 1000, "vertices beyond the file"},
        {kTrianglesAt, 1000, "triangles beyond the file"},
        {kTrianglesAt, -2, "negative triangle count"},
        {kTriangleStartAt, -1000, "triangles before the file"},
        {kTriangleStartAt, 0x7FFFFFFF, "triangle offset overflow"},
        {kTexStartAt, 100000, "texture coordinates beyond the file"},
        {kVertexStartAt, 700, "vertex frames beyond the file"},
        {kMeshSizeAt, 0, "a mesh smaller than its header"},
        {kMeshSizeAt, 100000, "a mesh beyond the file"},
        // Meshes share no data: a part before its mesh's data, or in its header, would let many
        // small meshes expand one block again and again.
        {kVertexStartAt, -200, "vertex frames before their mesh"},
        {kTexStartAt, 8, "texture coordinates inside the mesh header"},
        {kTriangleStartAt, 0, "triangles on the mesh header"},
        {kFirstIndexAt, 4, "vertex index past the end"},
        {kFirstIndexAt, -1, "negative vertex index"},
    };
    for (const auto& c : cases) {
        std::string bytes = QuadBytes();
        PutInt32(bytes, c.at, c.value);
        // The model is built here and not through ReadMD3, so that it outlives the exception and
        // its meshes can be inspected afterwards.
        auto m = std::make_unique<TMD3Model>(nullptr);
        TMemoryStream stream(bytes);
        EXPECT_THROW(m->LoadFromStream(stream, "bad"), EImportError) << c.what;
        EXPECT_TRUE(m->meshes.empty()) << c.what << ": nothing half-read is kept";
    }
    // Every byte of the generated file is needed: any shorter copy is refused.
    const std::string whole = QuadBytes();
    // Starts at 0, so an empty stream is refused as well, and stops one byte short of the whole
    // file, which is the first length that reads.
    for (size_t n = 0; n < whole.size(); ++n) {
        auto m = std::make_unique<TMD3Model>(nullptr);
        TMemoryStream stream(whole.substr(0, n));
        EXPECT_THROW(m->LoadFromStream(stream, "cut"), EImportError) << n << " bytes";
    }
}

// A long session reloads models: each read takes the place of what the model held, and the file's
// bytes are held only while they are read.
TEST(MD3Reader, ReloadsHoldOnlyWhatTheModelKeeps) {
    StartProgramOffscreen();
    ProjectClass* const outer = CurrentProject;
    ProjectClass project(nullptr);
    // Memory is counted against the current project's budget. A fresh project keeps the numbers
    // free of whatever other tests hold, and the old pointer must come back before this local
    // project goes out of scope.
    CurrentProject = &project;
    SceneMemoryBudget& budget = project.memoryBudget;
    const int64_t before = budget.Used();
    const std::string bytes = QuadBytes();
    auto m = ReadMD3(bytes);
    // The cost of one loaded model is the yardstick. If a reload added its new data without giving
    // back the old, 200 rounds would push Used() well above this value.
    const int64_t once = budget.Used();
    EXPECT_GT(once, before) << "the tags and meshes are held";
    for (int i = 0; i < 200; ++i) {
        TMemoryStream stream(bytes);
        m->LoadFromStream(stream, "quad.md3");
    }
    EXPECT_EQ(budget.Used(), once);
    std::string bad = bytes;
    // The square has vertices 0 to 3, so index 4 is the first invalid one. The fault lies in the
    // mesh data, so the refusal comes after earlier parts of the file have been read, and those
    // must be given back too.
    PutInt32(bad, kFirstIndexAt, 4);
    TMemoryStream refused(bad);
    EXPECT_THROW(m->LoadFromStream(refused, "bad"), EImportError);
    EXPECT_EQ(budget.Used(), before) << "a refused read keeps nothing and holds nothing";
    // The refused read left the model empty, so it is loaded again to have something for reset()
    // to give back.
    m = ReadMD3(bytes);
    m.reset();
    EXPECT_EQ(budget.Used(), before) << "a freed model gives its bytes back";
    CurrentProject = outer;

    // The file's bytes count while they are read: a budget that cannot hold them refuses the file.
    SceneMemoryBudget tight(0, {int64_t(bytes.size()) - 1, 0});
    SceneMemoryBudget::ReadScope scope(tight);
    try {
        ReadMD3(bytes);
        ADD_FAILURE() << "no refusal";
    } catch (const ESceneBudgetError& e) {
        EXPECT_NE(std::string(e.what()).find("MD3 file: the scene needs more memory"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(tight.Used(), 0);
}

// A size key read again takes the place of what it sized before, so a character whose keys are read
// many times does not creep towards refusals; what the sizes hold goes with the model or the player.
TEST(MD3Reader, SizesFromSceneKeysHoldOnlyWhatIsKept) {
    StartProgramOffscreen();
    ProjectClass* const outer = CurrentProject;
    ProjectClass project(nullptr);
    CurrentProject = &project;
    const SceneMemoryBudget& budget = project.memoryBudget;
    const int64_t before = budget.Used();
    {
        // The player lives in an inner block so that its destructor has run by the time the budget
        // is compared with the starting value.
        Q3Player player(nullptr);
        TMD3Model& model = *player.lower;
        // Order matters: a size key gives the highest index, so meshes.size = 2 makes meshes 0, 1
        // and 2, and only then do the point and triangle keys for meshes 1 and 2 have a target.
        const struct {
            DBObjectClass* object;
            const char* key;
            ImportIndexList indices;
            int32_t size;
        } keys[] = {
            {&model, "tags.size", {}, 999},           {&model, "meshes.size", {}, 2},
            {&model, "meshes.point.size", {1}, 9999}, {&model, "meshes.triangle.size", {2}, 999},
            {&player, "skinList.size", {}, 1000},     {&player, "skinTextureList.size", {}, 1000},
        };
        for (const auto& k : keys) {
            ImportVariantClass value;
            value.SetNumber(k.size);
            // Taken anew for each key, because what the earlier keys sized is still held and would
            // hide a key that counts nothing.
            const int64_t was = budget.Used();
            ASSERT_TRUE(k.object->ImportField(k.key, k.indices, value)) << k.key;
            const int64_t once = budget.Used();
            EXPECT_GT(once, was) << k.key << " holds what it sizes";
            for (int i = 0; i < 200; ++i)
                k.object->ImportField(k.key, k.indices, value);
            EXPECT_EQ(budget.Used(), once) << k.key;
        }
    }
    EXPECT_EQ(budget.Used(), before) << "the player and its meshes give their bytes back";
    CurrentProject = outer;
}

TEST(MD3Animation, AdvancesWholeFramesAndKeepsTheRest) {
    // One frame lasts 1 / fps seconds, and a step is taken while the elapsed time is more than
    // that. In the first case 0.12 s at 20 fps makes two steps of 0.05 s and leaves 0.02 s. In the
    // second, frames 2 and 3 become 3 and 0, then 0 and 1.
    const struct {
        int32_t fps, start, end, current, next;
        double dT;
        int32_t wantCurrent, wantNext;
        double wantElapsed;
    } cases[] = {
        {20, 0, 3, 0, 1, 0.12, 2, 3, 0.02}, // two frames at once, 0.02 s kept
        {20, 0, 3, 2, 3, 0.12, 0, 1, 0.02}, // next wraps from the end to the start
        {20, 2, 3, 0, 3, 0.06, 3, 2, 0.01}, // the wrap goes to the start frame, not 0
        {10, 0, 3, 0, 1, 0.1, 0, 1, 0.1},   // exactly one period is not yet more than it
        {0, 0, 3, 0, 1, 5.0, 0, 1, 5.0},    // FPS 0 stops the animation but time still adds up
        {-4, 0, 3, 0, 1, 5.0, 0, 1, 5.0},   // so does a negative rate, which would never catch up
    };
    for (const auto& c : cases) {
        TMD3Model m(nullptr);
        m.FPS = c.fps, m.startFrame = c.start, m.endFrame = c.end;
        m.currentFrame = c.current, m.nextFrame = c.next;
        m.Animate(c.dT);
        EXPECT_EQ(m.currentFrame, c.wantCurrent) << c.fps << " " << c.dT;
        EXPECT_EQ(m.nextFrame, c.wantNext) << c.fps << " " << c.dT;
        EXPECT_NEAR(m.elapsed, c.wantElapsed, 1e-9);
        EXPECT_FLOAT_EQ(m.fraction, static_cast<float>(c.dT)) << "the fraction is the step itself";
    }
}

// A link is a plain pointer to a model the caller owns, here one on the stack. A name that matches
// no tag changes nothing and raises no error.
TEST(MD3Links, FirstFrameTagByExactName) {
    auto m = ReadMD3(QuadBytes());
    TMD3Model other(nullptr);
    m->LinkModel("TAG_TORSO", &other);
    EXPECT_EQ(m->links[0], nullptr) << "names compare exactly";
    m->LinkModel("tag_head", &other);
    EXPECT_EQ(m->links[0], nullptr);
    m->LinkModel("tag_torso", &other);
    EXPECT_EQ(m->links[0], &other);
}

// Sets up a 64 x 64 surface that shows x and y from -2 to 2, so one unit is 16 pixels and the
// square covers about 16 x 16. Lighting is off and the colour is white on black, so a pixel that
// is not black was drawn.
class MD3DrawingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp at once and leaves surface null. TearDown still runs after
        // a skip, hence its null check.
        if (!TEglSurface::Available()) GTEST_SKIP() << "no surfaceless EGL display";
        surface = std::make_unique<TEglSurface>(64, 64);
        ASSERT_TRUE(surface->MakeCurrent());
        view = std::make_unique<TZvTextureUploader>(surface.get());
        glViewport(0, 0, 64, 64);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-2, 2, -2, 2, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glDisable(GL_LIGHTING);
        glColor3f(1, 1, 1);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        DisplaySwitches[_WireFrame] = false;
    }
    void TearDown() override {
        DisplaySwitches[_WireFrame] = false;
        if (surface) surface->DoneCurrent();
    }
    bool Lit(float x, float y) {
        // Maps -2..2 to pixels 0..64, so (-1, 0) reads pixel (16, 32). Coordinates must stay below
        // 2, since 2 itself would land on pixel 64, outside the surface.
        const int px = static_cast<int>((x + 2) / 4 * 64), py = static_cast<int>((y + 2) / 4 * 64);
        // The top byte is masked off because it holds alpha, which the clear colour sets to 1;
        // without the mask a black background would count as lit.
        return (surface->ReadPixels(px, py, 1, 1).at(0) & 0xFFFFFF) != 0;
    }
    std::unique_ptr<TEglSurface> surface;
    // Declared after surface so that it is destroyed first, as it was built with a pointer to that
    // surface.
    std::unique_ptr<TZvTextureUploader> view;
};

TEST_F(MD3DrawingTest, BlendsBetweenFrames) {
    auto m = ReadMD3(QuadBytes());
    // litX is the blended centre of the square. From frame 0 to 1 at 0.25 it is -1 + 0.25 * 2 =
    // -0.5, and from 1 to 0 at 0.25 it is 1 - 0.25 * 2 = 0.5.
    const struct {
        int32_t current, next;
        float fraction;
        float litX;
    } cases[] = {{0, 0, 0, -1}, {1, 1, 0, 1}, {0, 1, 0.5f, 0}, {0, 1, 0.25f, -0.5f}, {1, 0, 0.25f, 0.5f}};
    for (const auto& c : cases) {
        glClear(GL_COLOR_BUFFER_BIT);
        m->currentFrame = c.current, m->nextFrame = c.next, m->fraction = c.fraction;
        m->DrawMeshes(view.get(), false);
        EXPECT_TRUE(Lit(c.litX, 0)) << c.current << "->" << c.next << " at " << c.fraction;
        // The square reaches 0.5 to either side of its centre. Probes within 0.6 are left out, so
        // pixel rounding at an edge cannot decide the result.
        for (float x : {-1.5f, -0.75f, 0.0f, 0.75f, 1.5f})
            if (std::fabs(x - c.litX) > 0.6f) {
                EXPECT_FALSE(Lit(x, 0)) << x;
            }
    }
    // Lit by a half-bright light along the view, a blended normal of unit length gives half the colour.
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    const float half[4] = {0.5f, 0.5f, 0.5f, 1}, none[4] = {0, 0, 0, 1}, along[4] = {0, 0, 1, 0};
    glLightfv(GL_LIGHT0, GL_DIFFUSE, half);
    glLightfv(GL_LIGHT0, GL_POSITION, along);
    // Without ambient light from the scene the diffuse term alone makes the colour: 0.5 * 0.8 =
    // 0.4, and 0.4 * 255 = 102, which is 0x66. With lighting on, glColor no longer sets the colour
    // and the default material applies.
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
    glClear(GL_COLOR_BUFFER_BIT);
    m->currentFrame = 0, m->nextFrame = 1, m->fraction = 0.5f;
    m->DrawMeshes(view.get(), false);
    // Pixel (32, 32) is the point (0, 0), the centre of the square when it is halfway between the
    // frames. Red is in bits 16 to 23.
    const uint32_t red = (surface->ReadPixels(32, 32, 1, 1).at(0) >> 16) & 0xFF;
    EXPECT_NEAR(red, 0x66, 3) << "0.5 of the default diffuse 0.8";
    glDisable(GL_LIGHTING);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(MD3DrawingTest, LinkedModelSitsOnTheTagOfTheCurrentFrame) {
    auto legs = ReadMD3(QuadBytes());
    auto torso = ReadMD3(QuadBytes());
    legs->LinkModel("tag_torso", torso.get());
    // The torso is the same square, so its own frame 0 puts it at x = -1, and the legs' tag moves
    // it to y = 1. Moving the legs to frame 1 shifts the legs to x = 1 but the torso only by the
    // tag, to y = -1.
    legs->DrawLinked(view.get(), *legs, false);
    EXPECT_TRUE(Lit(-1, 0)) << "the legs";
    EXPECT_TRUE(Lit(-1, 1)) << "the torso, one up at frame 0's tag";
    EXPECT_FALSE(Lit(-1, -1));
    glClear(GL_COLOR_BUFFER_BIT);
    // With both frames equal, blending gives frame 1 whatever the fraction is.
    legs->currentFrame = legs->nextFrame = 1;
    legs->DrawLinked(view.get(), *legs, false);
    EXPECT_TRUE(Lit(1, 0));
    EXPECT_TRUE(Lit(-1, -1)) << "frame 1's tag, one down; the torso keeps its own frame 0";
    EXPECT_FALSE(Lit(-1, 1));
}

TEST_F(MD3DrawingTest, WireframeDrawsOutlines) {
    auto m = ReadMD3(QuadBytes());
    auto litCount = [&] {
        int n = 0;
        for (uint32_t p : surface->ReadPixels(0, 0, 64, 64))
            n += (p & 0xFFFFFF) != 0;
        return n;
    };
    m->DrawMeshes(view.get(), false);
    const int filled = litCount();
    EXPECT_GE(filled, 240) << "a 16 x 16 pixel square";
    glClear(GL_COLOR_BUFFER_BIT);
    DisplaySwitches[_WireFrame] = true;
    m->DrawMeshes(view.get(), false);
    // Four sides and one diagonal, each about 16 pixels long, give roughly 80 pixels against about
    // 256 when filled. The wide bounds leave room for differences in how lines are rasterised.
    const int outlined = litCount();
    EXPECT_GT(outlined, 30);
    EXPECT_LT(outlined, filled / 2);
    // The shared diagonal runs from the lower left to the upper right corner and passes x = -1.2
    // at y = -0.2, so this point is several pixels away from each line.
    EXPECT_FALSE(Lit(-1.2f, 0.2f)) << "inside a triangle";
}

TEST_F(MD3DrawingTest, FramesTheDataLackDrawNothing) {
    auto m = ReadMD3(QuadBytes());
    // An empty model draws nothing itself, but linking it makes DrawLinked look up the tag for the
    // bad frame too, where an unchecked index would read outside the tag array.
    TMD3Model torso(nullptr);
    m->LinkModel("tag_torso", &torso);
    // Covers the first frame past the end, as current and as next, a negative frame, and one so
    // large that multiplying it by the vertex count overflows 32 bits. One bad frame of the pair
    // is enough to draw nothing. The first pair is spelled out because the braced ones take their
    // type from it.
    for (auto [current, next] : {std::pair{2, 0}, {0, 2}, {-1, 0}, {0x7FFFFFFF, 0}}) {
        // The surface is not cleared between cases: it has to stay black throughout, so anything
        // drawn by an earlier case would show up as well.
        m->currentFrame = current, m->nextFrame = next;
        m->DrawLinked(view.get(), *m, false);
        EXPECT_FALSE(Lit(-1, 0)) << current << "->" << next;
        EXPECT_FALSE(Lit(1, 0)) << current << "->" << next;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(MD3SceneKeys, ReadsAModelAndLinksAtItsEnd) {
    const auto m = ReadModelKeys(QuadKeys());
    ASSERT_TRUE(m);
    EXPECT_EQ(m->FrameCount(), 2);
    EXPECT_EQ(m->FPS, 10);
    EXPECT_EQ(m->MD3name, "quad.md3");
    ASSERT_EQ(m->tags.size(), 2u);
    EXPECT_FLOAT_EQ(m->tags[1].position[1], -1);
    EXPECT_EQ(m->links.size(), 1u) << "end gives one empty link per tag";
    ASSERT_EQ(m->meshes.size(), 1u);
    EXPECT_EQ(m->meshes[0].triangles[1], (std::array<int32_t, 3>{0, 2, 3}));
    EXPECT_FLOAT_EQ(m->meshes[0].points[4].x, 0.5f);
    // Index 6 is vertex 2 of frame 1, since 1 * 4 + 2 = 6.
    EXPECT_FLOAT_EQ(m->meshes[0].points[6].y, 0.5f);
    EXPECT_FLOAT_EQ(m->meshes[0].points[6].z, 0);
    EXPECT_FLOAT_EQ(m->meshes[0].normals[6].y, 0);
    EXPECT_FLOAT_EQ(m->meshes[0].normals[6].z, 1);
    ASSERT_EQ(m->meshes[0].textureList.size(), 2u);
    EXPECT_EQ(m->meshes[0].textureList[1].skinName, "default");
}

TEST(MD3SceneKeys, BadKeysAreRangeErrors) {
    // One character more than the 68 that fit. Dropping the first one below gives exactly 68,
    // which must still be accepted.
    const std::string tooLong68(69, 'x');
    // Each line is added to the good keys. Some are refused by themselves, such as an index
    // outside its array; others only contradict the rest. For example, numberOfBoneFrames = 2
    // means three frames, which need 3 * 4 = 12 points where 8 are held, and point.size = 3 leaves
    // 4 points where two frames need 8.
    const char* cases[] = {
        "header.ID = \"IDP3X\"\n",
        "tags.name[5] = \"x\"\n",
        "tags.position[0,3] = 1\n",
        "tags.rotation[0,1,-1] = 1\n",
        "tags.size = -2\n",
        "meshes.meshHeader.numberOfVertexes[3] = 4\n",
        "meshes.textureList.skinName[0,2] = \"x\"\n",
        "header.numberOfLinks = 3\n", // more tags than the array holds
        "header.numberOfLinks = -1\n",
        "meshes.meshHeader.numberOfVertexes[0] = 3\n", // a triangle names vertex 3
        "meshes.meshHeader.numberOfVertexes[0] = 5\n", // more vertices than points
        "header.numberOfBoneFrames = 2\n",             // a frame the points lack
        "header.numberOfBoneFrames = -1\n",
        "endFrame = 2\n",
        "startFrame = -1\n",
        "meshes.point.size[0] = 3\n",
        "tags.size = 67108864\n", // past the cap, before any memory is asked for // fewer points than two
                                  // frames need
    };
    for (const char* extra : cases)
        EXPECT_THROW(ReadModelKeys(QuadKeys(extra)), ERangeError) << extra;
    EXPECT_THROW(ReadModelKeys(QuadKeys("header.fileName = \"" + tooLong68 + "\"\n")), ERangeError);
    EXPECT_NO_THROW(ReadModelKeys(QuadKeys("header.fileName = \"" + tooLong68.substr(1) + "\"\n")));
    // A negative or fractional index in the stored triangles.
    std::string keys = QuadKeys();
    // Triangle indices are stored in the scene as single-precision floats, so the text to replace
    // is the encoded form of both triangles and must match what QuadKeys writes.
    const std::string good = Singles({0, 1, 2, 0, 2, 3});
    // -0.6 rounds to -1 and is refused like it. Truncation would turn it into 0, a valid vertex,
    // and let it through.
    for (float bad : {-1.0f, -0.6f}) {
        std::string edited = keys;
        edited.replace(edited.find(good), good.size(), Singles({0, 1, 2, 0, 2, bad}));
        EXPECT_THROW(ReadModelKeys(edited), ERangeError) << bad;
    }
    std::string rounded = keys;
    // 2.6 rounds to 3 and so gives back the original triangle, where truncation would give 2.
    rounded.replace(rounded.find(good), good.size(), Singles({0, 1, 2, 0, 2, 2.6f}));
    EXPECT_EQ(ReadModelKeys(rounded)->meshes[0].triangles[1][2], 3) << "indices are rounded";
}

// What the end of a model finds contradictory is said at the line and key of one of the values that
// disagree, as the reader says a value it refuses.
TEST(MD3SceneKeys, ContradictionsNameTheKeyAndItsLine) {
    const struct {
        const char* extra;
        const char* key; // the key said, with its indices
    } cases[] = {
        {"header.numberOfLinks = 3\n", "header.numberOfLinks"},
        {"header.numberOfBoneFrames = 2\n", "header.numberOfBoneFrames"},
        {"startFrame = -1\n", "startFrame"},
        {"endFrame = 2\n", "endFrame"},
        {"meshes.meshHeader.numberOfVertexes[0] = 5\n", "meshes.meshHeader.numberOfVertexes[0]"},
        {"meshes.meshHeader.numberOfVertexes[0] = 3\n", "meshes.triangle[0]"}, // a triangle names vertex 3
    };
    for (const auto& c : cases) {
        const std::string keys = QuadKeys(c.extra);
        // Rebuilds the text that the reader sees, with three lines ahead of the keys, so that line
        // numbers agree. If ReadModelKeys puts other lines in front, this prefix has to follow.
        const std::string file = "product = \"KavroRoad\"\nversion = \"2.00.43\"\nmodel = TMD3Model\n" + keys;
        // Searches from the end because the extra line repeats a key that the model may already
        // have set, and the later line is the one whose value counts.
        const size_t at = file.rfind(std::string(c.key) + " =");
        ASSERT_NE(at, std::string::npos) << c.key;
        const auto line = 1 + std::count(file.begin(), file.begin() + std::ptrdiff_t(at), '\n');
        const std::string place = "line " + std::to_string(line) + ", TMD3Model key \"" + c.key + "\": ";
        try {
            ReadModelKeys(keys);
            ADD_FAILURE() << c.extra << " accepted";
        } catch (const ERangeError& e) {
            // rfind with position 0 can match only at the start, so this checks that the message
            // begins with the place; what follows is left open.
            EXPECT_EQ(std::string(e.what()).rfind(place, 0), 0u) << c.extra << e.what();
        }
    }
}

TEST(MD3SceneKeys, UnknownKeysPassOn) {
    // The index 9 is beyond the meshes the model has, yet it raises no range error, because the
    // key itself is unknown and its indices are not judged.
    for (const char* extra :
         {"meshes.colour[9] = 1\n", "header.flags = 2\n", "meshes.meshHeader.shader[0] = 1\n"})
        EXPECT_NO_THROW(ReadModelKeys(QuadKeys(extra))) << extra;
}

TEST(MD3SceneKeys, EmptyArraysAndMemoryBudget) {
    // A size of -1 means an empty array, as the size is the highest index; -2 is the first value
    // refused. A last frame index of 0 still stands for one frame, and with no links or meshes
    // that frame needs no data.
    const auto m = ReadModelKeys("header.numberOfBoneFrames = 0\nheader.numberOfLinks = 0\nmeshes.size = -1\n"
                                 "tags.size = -1\n");
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->meshes.empty());
    EXPECT_TRUE(m->links.empty());
    // Stays below the 67108864 used above as a size past the cap, so the memory needed is what has
    // to stop it. The test accepts whichever standard exception reports that.
    EXPECT_THROW(ReadModelKeys("meshes.size = 60000000\n"), std::exception);
}

TEST(MD3Clone, CopiesDataButNotLinksOrTextures) {
    auto m = ReadMD3(QuadBytes());
    TMD3Model other(nullptr);
    m->LinkModel("tag_torso", &other);
    // Values that differ from those of a freshly read model, so a clone that only kept its
    // defaults would fail the checks below.
    m->currentFrame = 1, m->FPS = 7, m->elapsed = 0.3;
    TextureClass skin(nullptr);
    m->meshes[0].currentTexture = &skin;
    auto copy = m->Clone(nullptr, false, nullptr);
    auto* c = ZvAs<TMD3Model>(copy.get());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->currentFrame, 1);
    EXPECT_EQ(c->FPS, 7);
    EXPECT_DOUBLE_EQ(c->elapsed, 0.3);
    EXPECT_EQ(c->tags.size(), 2u);
    // The copy keeps a place for each link but leaves it empty. The linked model belongs to
    // someone else, and a copied pointer would tie the clone to the lifetime of the original's
    // parts.
    ASSERT_EQ(c->links.size(), 1u);
    EXPECT_EQ(c->links[0], nullptr);
    ASSERT_EQ(c->meshes.size(), 1u);
    EXPECT_EQ(c->meshes[0].points.size(), 8u);
    EXPECT_EQ(c->meshes[0].currentTexture, nullptr);
    // The texture is declared after the model and is therefore destroyed first, so the pointer is
    // cleared to keep the model from holding a dead texture while it is torn down.
    m->meshes[0].currentTexture = nullptr;
}
