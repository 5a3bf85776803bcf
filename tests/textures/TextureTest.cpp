/*
 * Follows TextureClass from a bitmap through its temporary file on disk to GL textures, scene
 * files and clones. Creating a texture computes its sizes and leaves the image in the temporary
 * file, from which uploads, copies and exports fetch it again. A TZvTextureUploader stands for one
 * GL context, and the texture keeps a separate entry for each, so the right surface must be
 * current before an upload or release. The scene tests feed handmade text to ImportClass and
 * compare what ExportClass writes.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <filesystem>
#include <fstream>

#include "../support/TempFolder.h"
#include "TextureTestSupport.h"
#include "foundation/objectmodel/Export.h"
#include "foundation/objectmodel/Import.h"
#include "platform/Stream.h"
#include "platform/ZvAssert.h"
#include "project/ProjectClass.h"
#include "view/opengl/Texture.h"
#include "view/opengl/TextureUpload.h"

using texture_test::Filled;
using texture_test::ReadBoundTexture;

namespace {

// Temporary images go to a private folder of the test.
class TextureTest : public texture_test::GLContextTest {
protected:
    void SetUp() override {
        texture_test::GLContextTest::SetUp();
        // The limit is a global that tests change, so it is put back in TearDown for those that
        // follow.
        savedLimit = TextureSizeLimit;
    }
    void TearDown() override {
        TextureSizeLimit = savedLimit;
        texture_test::GLContextTest::TearDown();
    }
    std::string TempFiles() const { return tmp.Path() + "/KavroWork/TemporaryFiles/"; }
    test_support::TempFolder tmp;
    // Declared after tmp because it needs the path. Members are destroyed in reverse, so the
    // variable is dealt with before the folder object goes.
    test_support::ScopedEnv env{"TMPDIR", (tmp.Path() + "/").c_str()};
    int32_t savedLimit = 0;
};

// Asks about the texture bound at the moment, so it relies on the upload leaving its texture
// bound.
GLint BoundLevel0Width() {
    GLint w = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &w);
    return w;
}

TEST_F(TextureTest, SizesFromTheImageTheLimitAndHalfSize) {
    struct Case {
        int w, h, limit;
        bool half;
        int texW, texH, uploadW;
    };
    // Each side goes down to a power of two and then to the limit: 300 by 200 becomes 256 by 128,
    // or 128 by 128 under a limit of 128. HalfSize leaves width and height alone and halves only
    // what is uploaded, 256 to 128; a side of 1 is not halved.
    const Case cases[] = {
        {300, 200, 2048, false, 256, 128, 256},
        {300, 200, 128, false, 128, 128, 128},
        {300, 200, 2048, true, 256, 128, 128},
        {300, 200, 128, true, 128, 128, 64},
        {1, 1, 2048, true, 1, 1, 1},
    };
    for (const Case& c : cases) {
        TextureSizeLimit = c.limit;
        auto t = TextureClass::CreateFromBitmap(nullptr, Filled(c.w, c.h, 0xFF336699u));
        EXPECT_EQ(t->imageWidth, c.w);
        EXPECT_EQ(t->imageHeight, c.h);
        EXPECT_EQ(t->width, c.texW) << c.w << "x" << c.h << " limit " << c.limit;
        EXPECT_EQ(t->height, c.texH);
        EXPECT_FALSE(t->HasWorkingImage()) << "the working image waits on disk";
        t->HalfSize = c.half;
        TZvTextureUploader view(surface.get());
        t->UploadPlain(view);
        EXPECT_TRUE(t->IsUploadedTo(view));
        EXPECT_EQ(BoundLevel0Width(), c.uploadW);
        int half = c.half && c.texW > 1 ? 2 : 1;
        // Three bytes per texel of the uploaded size: 256 by 128 halved is 128 * 64 * 3 = 24576
        // bytes, and the 1 by 1 image takes 3.
        EXPECT_EQ(t->GetMemorySize(), int64_t(c.texW / half) * (c.texH > 1 ? c.texH / half : 1) * 3);
    }
}

TEST_F(TextureTest, BlackPixelAnywhereMakesItTransparent) {
    // One step away from black in each channel, so only an exact match may count. The black pixel
    // set below is in the last column and row, which a scan that stops early would miss.
    TBitmap b = Filled(5, 3, 0xFF010101u);
    EXPECT_FALSE(TextureClass::CreateFromBitmap(nullptr, b)->Transparent);
    b.SetPixel(4, 2, 0xFF000000u);
    EXPECT_TRUE(TextureClass::CreateFromBitmap(nullptr, b)->Transparent);
}

TEST_F(TextureTest, UploadsOncePerContext) {
    auto t = TextureClass::CreateFromBitmap(nullptr, Filled(4, 4, 0xFFFFFFFFu));
    TZvTextureUploader view(surface.get());
    t->MarkUsed(view);
    EXPECT_TRUE(t->IsUsedIn(view));
    EXPECT_FALSE(t->IsUploadedTo(view));
    t->UploadTransparent(view);
    // Kept for the end of the test, because GetGLName gives 0 once the texture is released.
    uint32_t first = t->GetGLName(view);
    EXPECT_NE(first, 0u);
    t->UploadTransparent(view);
    EXPECT_EQ(t->GetGLName(view), first);
    // The list holds one element more than there are contexts: 2 after the first and 3 after the
    // second. Marking and uploading in the same context share an entry.
    EXPECT_EQ(t->ContextEntries().size(), 2u);

    TEglSurface second(16, 16);
    // GL works on the current context, so the second one has to be current before its uploader is
    // used.
    ASSERT_TRUE(second.MakeCurrent());
    TZvTextureUploader otherView(&second);
    EXPECT_FALSE(t->IsUploadedTo(otherView));
    t->UploadTransparent(otherView);
    EXPECT_TRUE(t->IsUploadedTo(otherView));
    EXPECT_TRUE(glIsTexture(t->GetGLName(otherView)));
    EXPECT_EQ(t->ContextEntries().size(), 3u);
    EXPECT_TRUE(t->IsUsedInContext(view.ContextId()));
    // Being used and being uploaded are separate: the first context was marked, the second only
    // received the image.
    EXPECT_FALSE(t->IsUsedInContext(otherView.ContextId())) << "uploaded, never marked";
    // The release below deletes a GL name of the first context, so that context must be current
    // again.
    ASSERT_TRUE(surface->MakeCurrent());

    t->ReleaseGLTexture(view);
    EXPECT_FALSE(t->IsUploadedTo(view));
    // Releasing drops the GL texture but keeps the mark, so the entry itself survives.
    EXPECT_TRUE(t->IsUsedIn(view));
    EXPECT_EQ(t->GetGLName(view), 0u);
    EXPECT_FALSE(glIsTexture(first));
}

// A new context is a new entry even when the old one's handles come back.
TEST_F(TextureTest, ContextEntriesAreKeyedByContextId) {
    auto t = TextureClass::CreateFromBitmap(nullptr, Filled(2, 2, 0xFFFFFFFFu));
    uint64_t oldId = 0;
    {
        // Destroyed at the end of this block, so that the next surface may be given the same
        // handles. Only the context id can then tell the two apart.
        TEglSurface s(8, 8);
        ASSERT_TRUE(s.MakeCurrent());
        TZvTextureUploader v(&s);
        t->UploadPlain(v);
        oldId = v.ContextId();
    }
    TEglSurface s(8, 8);
    ASSERT_TRUE(s.MakeCurrent());
    TZvTextureUploader v(&s);
    EXPECT_NE(v.ContextId(), oldId);
    EXPECT_FALSE(t->IsUploadedTo(v));
    t->UploadPlain(v);
    EXPECT_TRUE(t->IsUploadedTo(v));
    ASSERT_TRUE(surface->MakeCurrent());
}

TEST_F(TextureTest, UploadModesPickTheirKind) {
    struct Case {
        int mode;
        bool compression;
        GLint wrap;
        GLint alpha; // of the black pixel; -1: no alpha channel
    };
    const Case cases[] = {
        {umPlain, false, GL_REPEAT, -1},
        {umClamped, false, GL_CLAMP_TO_EDGE, -1},
        {umCompressed, false, GL_REPEAT, -1},
        {umClampedCompressed, false, GL_CLAMP_TO_EDGE, -1},
        {umClampedCompressed, true, GL_CLAMP_TO_EDGE, -1},
        {umTransparent, false, GL_REPEAT, 0},
        {umTransparentClamped, false, GL_CLAMP_TO_EDGE, 0},
        {umAutoTransparent, false, GL_REPEAT, 0},
        {umAutoTransparentClamped, false, GL_CLAMP_TO_EDGE, 0},
        {umBrightnessAlpha, false, GL_REPEAT, 0},
        {umLuminance, false, GL_CLAMP_TO_EDGE, -1},
        {umTransparentLinear, false, GL_REPEAT, 0},
    };
    TBitmap b = Filled(4, 4, 0xFFFFFFFFu);
    // Black is the pixel that the transparent modes turn to alpha 0.
    b.SetPixel(0, 3, 0xFF000000u); // bottom-left: GL's first texel
    auto t = TextureClass::CreateFromBitmap(nullptr, b);
    for (const Case& c : cases) {
        // A texture uploads once per context, so every mode needs a context of its own; in a
        // shared one the second mode would be ignored.
        TEglSurface s(8, 8);
        ASSERT_TRUE(s.MakeCurrent());
        TZvTextureUploader v(&s);
        v.HasTextureCompression = c.compression;
        t->UploadWithMode(v, c.mode);
        ASSERT_TRUE(t->IsUploadedTo(v)) << c.mode;
        EXPECT_EQ(texture_test::TexParameter(GL_TEXTURE_WRAP_S), c.wrap) << c.mode;
        GLint alphaBits = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE, &alphaBits);
        if (c.alpha < 0) {
            EXPECT_EQ(alphaBits, 0) << c.mode;
        } else {
            EXPECT_GT(alphaBits, 0) << c.mode;
            // The first texel's alpha byte, which belongs to the black pixel.
            EXPECT_EQ(ReadBoundTexture(GL_RGBA, 4)[3], c.alpha) << c.mode;
        }
    }
    ASSERT_TRUE(surface->MakeCurrent());
    // Without a black pixel the automatic modes upload plain RGB.
    auto plain = TextureClass::CreateFromBitmap(nullptr, Filled(4, 4, 0xFF808080u));
    TZvTextureUploader v(surface.get());
    plain->UploadAutoTransparentClamped(v);
    // The clamping goes along with the alpha: the clamped automatic mode gave GL_CLAMP_TO_EDGE
    // above, where a black pixel was present.
    EXPECT_EQ(texture_test::TexParameter(GL_TEXTURE_WRAP_S), GL_REPEAT);
    // Starts at 1 so that a query that writes nothing cannot pass for a texture without alpha.
    GLint alphaBits = 1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_ALPHA_SIZE, &alphaBits);
    EXPECT_EQ(alphaBits, 0);
}

TEST_F(TextureTest, FailedUploadIsRetried) {
    auto t = TextureClass::CreateFromBitmap(nullptr, Filled(2, 2, 0xFFFFFFFFu));
    TZvTextureUploader v(surface.get());
    // An alpha above 1 makes the upload fail. The texture must then not count as uploaded, or the
    // second call would return without doing anything, and the image loaded for the attempt must
    // be let go.
    t->UploadWithAlpha(v, 1.5);
    EXPECT_FALSE(t->IsUploadedTo(v));
    EXPECT_FALSE(t->HasWorkingImage());
    t->UploadWithAlpha(v, 0.5);
    EXPECT_TRUE(t->IsUploadedTo(v));
    // 0.5 * 255 is 127.5, rounded up to 128.
    EXPECT_EQ(ReadBoundTexture(GL_RGBA, 4)[3], 128);
}

TEST_F(TextureTest, TemporaryFilesArePrivateAndNeverOverwritten) {
    auto first = TextureClass::CreateFromBitmap(nullptr, Filled(2, 2, 0xFFFF0000u));
    namespace fs = std::filesystem;
    // In this process's own folder of the shared one.
    const std::string folder = fs::path(first->TempFileName()).parent_path().string() + "/";
    // The first parent_path only takes off the trailing slash and the second goes up a level, so
    // the folder must lie directly inside the shared one.
    ASSERT_EQ(fs::path(folder).parent_path().parent_path().string() + "/", TempFiles()) << folder;
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(TempFiles()).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(first->TempFileName()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // Someone else's files (or links) under the next names are skipped, not written through.
    int n = std::stoi(fs::path(first->TempFileName()).stem().string().substr(8));
    // The prefix "Texture_" has 8 characters, so "Texture_12.bmp" gives n = 12. Names 13 and 14
    // are then occupied here, and the next texture has to take 15.
    const std::string planted1 = folder + "Texture_" + std::to_string(n + 1) + ".bmp";
    const std::string planted2 = folder + "Texture_" + std::to_string(n + 2) + ".bmp";
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // next texture is made.
    std::ofstream(planted1) << "mine";
    // The link points to a file that does not exist. Opening it for writing in the ordinary way
    // would create that target, which is what the check on "/target" would notice.
    fs::create_symlink(tmp.Path() + "/target", planted2);
    auto second = TextureClass::CreateFromBitmap(nullptr, Filled(2, 2, 0xFF00FF00u));
    EXPECT_EQ(second->TempFileName(), folder + "Texture_" + std::to_string(n + 3) + ".bmp");
    std::ifstream in(planted1);
    std::string text;
    in >> text;
    EXPECT_EQ(text, "mine");
    EXPECT_FALSE(fs::exists(tmp.Path() + "/target"));
    TBitmap copy;
    // Read back to show that the skipped names did not cost the second texture its own image.
    second->CopyToBitmap(copy);
    EXPECT_EQ(copy.Pixel(1, 1), 0xFF00FF00u);
}

TEST_F(TextureTest, MissingTemporaryFileGivesThePlaceholder) {
    StartProgramOffscreen();
    auto t = TextureClass::CreateFromBitmap(nullptr, Filled(64, 64, 0xFF0000FFu));
    // The working image is not held in memory after creation, so this removes the only copy of the
    // picture.
    std::filesystem::remove(t->TempFileName());
    TBitmap copy;
    t->CopyToBitmap(copy);
    // The placeholder takes the size of the lost image; the loops below also depend on it.
    ASSERT_EQ(copy.Width(), 64);
    ASSERT_EQ(copy.Height(), 64);
    // White background with black writing; nothing of the lost blue.
    int black = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            uint32_t p = copy.Pixel(x, y) & 0xFFFFFFu;
            EXPECT_NE(p, 0x0000FFu);
            black += p == 0;
        }
    // A plain white picture would pass the colour check alone, so some writing has to be found.
    EXPECT_GT(black, 20);
}

TEST(TextureFind, LastMatchingFileNameInAnyCase) {
    TextureClass a(nullptr), b(nullptr), c(nullptr);
    a.fileName = "c:\\a\\road.bmp";
    b.fileName = "d:\\b\\ROAD.BMP";
    c.fileName = "grass.bmp";
    // Place 0 is empty and places may be empty further on as well, so the search has to step over
    // null entries.
    TextureArrayType list{nullptr, &a, &b, nullptr, &c};
    // Both a and b match once folder and letter case are ignored, and the later one wins.
    EXPECT_EQ(FindTextureByFileName("road.bmp", list), &b);
    EXPECT_EQ(FindTextureByFileName("GRASS.bmp", list), &c);
    EXPECT_EQ(FindTextureByFileName("sky.bmp", list), nullptr);
    // A list with nothing but its empty place 0 finds nothing.
    EXPECT_EQ(FindTextureByFileName("road.bmp", TextureArrayType{nullptr}), nullptr);
}

TEST(TextureSizes, MemorySizeNeedsAnImageSize) {
    TextureClass t(nullptr);
    // A texture made without an image has no size to compute from, and asking raises an assertion
    // instead of giving 0.
    EXPECT_THROW(t.GetMemorySize(), EAssertionFailed);
}

// A texture as the root object of a scene file (roots take any scene class).
std::string SceneWith(const std::string& fields) {
    // The fields are inserted as they are, so each must bring its own indentation and line end.
    return "product = \"KavroRoad\"\r\nversion = \"1.03.28\"\r\nmodel = TextureClass\r\n" + fields +
           "end TextureClass\r\n";
}

TEST_F(TextureTest, SceneFieldsAndEmbeddedBitmap) {
    // Not a power of two on either side, so the texture size of 4 by 2 differs from the image and
    // from the stored width of 99.
    TBitmap image = Filled(6, 3, 0xFF204060u);
    image.SetPixel(0, 0, 0xFF000000u);
    const std::string bmp = image.SaveToBmpBytes();
    // "imageHeight" before "bitmap" keeps the stored image size.
    TMemoryStream stream(SceneWith("  fileName = \"c:\\\\tex\\\\wall.bmp\"\r\n  imageWidth = 600\r\n"
                                   "  imageHeight = 300\r\n  width = 99\r\n  bitmap = @\r\n" +
                                   bmp + "  indexOf = 7\r\n"));
    ImportClass reader(stream);
    auto* t = ZvAs<TextureClass>(reader.TopObject());
    ASSERT_TRUE(t);
    EXPECT_EQ(t->fileName, "c:\\tex\\wall.bmp");
    EXPECT_EQ(t->imageWidth, 600);
    EXPECT_EQ(t->imageHeight, 300);
    EXPECT_EQ(t->width, 4) << "recomputed from the embedded image";
    EXPECT_EQ(t->height, 2);
    // This field follows the raw bitmap bytes, so reading it correctly shows that the reader
    // stopped exactly at their end.
    EXPECT_EQ(t->indexOf, 7);
    EXPECT_TRUE(t->Transparent);

    // Without it the embedded image's size is recorded.
    TMemoryStream plain(SceneWith("  bitmap = @\r\n" + bmp));
    ImportClass reader2(plain);
    auto* t2 = ZvAs<TextureClass>(reader2.TopObject());
    ASSERT_TRUE(t2);
    // With no stored image size to keep, the 6 by 3 of the embedded picture is taken, not the 4 by
    // 2 of the texture.
    EXPECT_EQ(t2->imageWidth, 6);
    EXPECT_EQ(t2->imageHeight, 3);
}

TEST_F(TextureTest, NegativeSizesInSceneAreRefused) {
    for (const char* field : {"imageWidth", "imageHeight", "width", "height"}) {
        TMemoryStream stream(SceneWith(std::string("  ") + field + " = -5\r\n"));
        // The whole scene is read in the constructor, so that is where the exception has to come
        // from.
        EXPECT_THROW(ImportClass reader(stream), std::runtime_error) << field;
    }
}

TEST_F(TextureTest, ExportWritesTheImageOnlyWhenUsedOrEmbedded) {
    auto t = TextureClass::CreateFromBitmap(nullptr, Filled(4, 2, 0xFF123456u));
    t->fileName = "x.bmp";
    t->indexOf = 3;
    auto exported = [&] {
        TMemoryStream out;
        ExportClass writer(out);
        writer.WriteObject("model", *t);
        // The length is given explicitly because an embedded image puts zero bytes into the text.
        return std::string(reinterpret_cast<const char*>(out.Memory()), size_t(out.Size()));
    };
    std::string text = exported();
    // The texture is neither in use nor set to embed its image, so only its fields are written.
    EXPECT_EQ(text.find("bitmap"), std::string::npos);
    EXPECT_NE(text.find("indexOf = 3"), std::string::npos);
    t->EmbedImage = true;
    text = exported();
    ASSERT_NE(text.find("bitmap = @"), std::string::npos);
    // Writing the image loads it from the temporary file, and it has to be let go again
    // afterwards.
    EXPECT_FALSE(t->HasWorkingImage());
    // Read back, it is the same picture.
    TMemoryStream in("product = \"KavroRoad\"\r\nversion = \"1.03.28\"\r\n" + text);
    // WriteObject was called for the texture alone, so the product and version lines were put in
    // front by hand for the reader.
    ImportClass reader(in);
    auto* back = ZvAs<TextureClass>(reader.TopObject());
    ASSERT_TRUE(back);
    // Equal checksums stand for equal pictures, without comparing pixels.
    EXPECT_EQ(back->Checksum, t->Checksum);
    EXPECT_EQ(back->indexOf, 3);
}

TEST_F(TextureTest, CloneCopiesImageFieldsButNoContexts) {
    auto t = TextureClass::CreateFromBitmap(nullptr, Filled(8, 8, 0xFF000000u));
    t->fileName = "a.bmp";
    t->indexOf = 2;
    t->Opacity = 0.3;
    TZvTextureUploader v(surface.get());
    t->UploadPlain(v);
    auto base = t->Clone(nullptr, false, nullptr);
    auto* c = ZvAs<TextureClass>(base.get());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->fileName, "a.bmp");
    EXPECT_EQ(c->indexOf, 2);
    EXPECT_EQ(c->Opacity, 0.3);
    // The clone refers to the same temporary file instead of making a copy of it.
    EXPECT_EQ(c->TempFileName(), t->TempFileName());
    EXPECT_EQ(c->Checksum, t->Checksum);
    EXPECT_TRUE(c->Transparent);
    EXPECT_EQ(c->width, 8);
    // Only the element that is there without any context remains: the upload of the original does
    // not carry over, and the clone must be uploaded for itself.
    EXPECT_EQ(c->ContextEntries().size(), 1u);
    ASSERT_TRUE(c->GetThumbnail());
    // The thumbnail has its own width, whatever the image's: 58 here for a picture of 8.
    EXPECT_EQ(c->GetThumbnail()->Width(), 58);
    void* iface = nullptr;
    EXPECT_EQ(c->QueryInterface(IZvTexture::IID, &iface), 0);
    // The pointer handed out must be the one to the interface part of the object, which need not
    // have the same address as the object itself.
    EXPECT_EQ(iface, static_cast<IZvTexture*>(c));
}

} // namespace
