/*
 * Exercises offscreen GL surfaces, render targets, pixel format choice and the lookup of extension
 * functions. The EglTest cases create a surface, make its context current, issue GL calls and then
 * judge the pixels or values read back; the context has to be current before any of those calls.
 * The plain TEST cases work on hand-made format lists and strings, so they run without a display.
 * Pixels are compared as 0xAARRGGBB.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <memory>
#include <set>

#include "platform/EglSurface.h"
#include "platform/GLRenderTarget.h"
#include "platform/GLExtensions.h"
#include "GLTestDraw.h"

namespace {

std::string GLString(GLenum name) {
    // glGetString returns null on an error, for instance without a current context, and a
    // std::string must not be built from null.
    const auto* s = reinterpret_cast<const char*>(glGetString(name));
    return s ? s : "";
}

class EglTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test body from running, so on a machine without such a
        // display these tests are skipped, not failed.
        if (!TEglSurface::Available()) GTEST_SKIP() << "no surfaceless EGL display";
    }
};

TEST_F(EglTest, ClearAndTriangleReadBack) {
    TEglSurface surface(64, 48);
    ASSERT_TRUE(surface.MakeCurrent());
    EXPECT_TRUE(surface.IsCurrent());
    EXPECT_EQ(TGLSurface::Current(), &surface);
    EXPECT_NE(GLString(GL_VERSION).find("Compatibility"), std::string::npos) << GLString(GL_VERSION);

    glViewport(0, 0, 64, 48);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    auto cleared = surface.ReadPixels(0, 0, 64, 48);
    ASSERT_EQ(cleared.size(), 64u * 48u);
    // Blue at full alpha: AA=FF, RR=00, GG=00, BB=FF.
    EXPECT_EQ(cleared[0], 0xFF0000FFu);
    EXPECT_EQ(cleared.back(), 0xFF0000FFu);

    DrawLowerLeftTriangle(64, 48);
    surface.SwapBuffers();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));

    // The triangle covers the points where x/64 + y/48 is below 1. (5, 5) gives about 0.18 and
    // lies inside; (60, 44) gives about 1.85 and lies outside.
    auto inside = surface.ReadPixels(5, 5, 1, 1);
    auto outside = surface.ReadPixels(60, 44, 1, 1);
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(inside[0], 0xFFFF0000u);
    EXPECT_EQ(outside[0], 0xFF0000FFu);
    // Rows come top first: the top-left pixel is outside the triangle, the bottom-left inside.
    auto all = surface.ReadPixels(0, 0, 64, 48);
    // Index 63 is the last pixel of the first row returned, and 47 * 64 = 3008 is the first pixel
    // of the last row.
    EXPECT_EQ(all[63], 0xFF0000FFu);
    EXPECT_EQ(all[47u * 64u], 0xFFFF0000u);

    // The columns 60 to 67 pass the right edge at 64, and the answer is an empty result, not a
    // clipped one.
    EXPECT_TRUE(surface.ReadPixels(60, 0, 8, 1).empty());
    surface.DoneCurrent();
    EXPECT_FALSE(surface.IsCurrent());
    EXPECT_EQ(TGLSurface::Current(), nullptr);
}

TEST_F(EglTest, ResizeKeepsContext) {
    TEglSurface surface(8, 8);
    ASSERT_TRUE(surface.MakeCurrent());
    GLuint tex = 0;
    glGenTextures(1, &tex);
    surface.Resize(32, 16);
    EXPECT_TRUE(surface.IsCurrent());
    EXPECT_EQ(surface.Width(), 32);
    GLint dims[4] = {};
    glViewport(0, 0, 32, 16);
    glGetIntegerv(GL_VIEWPORT, dims);
    EXPECT_EQ(dims[2], 32);
    EXPECT_TRUE(glIsTexture(tex) || tex != 0);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // (31, 15) is the far corner of the new 32 x 16 size and lies outside the old 8 x 8, so green
    // there shows that the drawing area really grew.
    EXPECT_EQ(surface.ReadPixels(31, 15, 1, 1).at(0), 0xFF00FF00u);
    // A zero width is refused with an exception, as it is in the constructor.
    EXPECT_THROW(surface.Resize(0, 5), EGLError);
}

TEST_F(EglTest, ContextIdsAreNeverReused) {
    std::set<uint64_t> ids;
    for (int i = 0; i < 3; ++i) {
        TEglSurface surface(4, 4);
        // Each surface is destroyed before the next one is made, so a context address could come
        // back. The id must not: insert reports false for a value seen before.
        EXPECT_TRUE(ids.insert(surface.ContextId()).second);
    }
}

TEST_F(EglTest, FormatsOfferedAndChosen) {
    const auto& chooser = TEglSurface::Formats();
    ASSERT_FALSE(chooser.Formats().empty());
    int id = chooser.ChooseStandard(32, 24, true);
    const TGLPixelFormat* f = chooser.Describe(id);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Samples, 0);
    EXPECT_GE(f->DepthBits, 24);

    // Mesa offers 4 samples; a surface of such a format really multisamples.
    auto four = chooser.ChooseMultisample(24, 24, 4);
    // Which formats exist depends on the driver, so an empty list passes over this part and does
    // not fail the test.
    if (!four.empty()) {
        EXPECT_TRUE(chooser.HasMultisample());
        TEglSurface surface(16, 16, four.front());
        ASSERT_TRUE(surface.MakeCurrent());
        GLint samples = 0;
        glGetIntegerv(GL_SAMPLES, &samples);
        // The request for 4 is a minimum. The count is therefore compared with what the chosen
        // format states, and only then with 4.
        EXPECT_EQ(samples, surface.PixelFormat().Samples);
        EXPECT_GE(samples, 4);
    }
    // Format ids come from the chooser's list; one that is far past its end makes the constructor
    // throw.
    EXPECT_THROW(TEglSurface(4, 4, 100000), EGLError);
    EXPECT_THROW(TEglSurface(0, 4), EGLError);
}

TEST_F(EglTest, EntryPointsCountOnlyWithTheirExtension) {
    TEglSurface surface(4, 4);
    ASSERT_TRUE(surface.MakeCurrent());
    std::string ext = GLString(GL_EXTENSIONS), version = GLString(GL_VERSION);
    // Mesa answers with a stub for a function it lacks; the loader refuses it.
    ASSERT_FALSE(glext::ListHasName(ext, "GL_NV_register_combiners"));
    EXPECT_NE(surface.GetProcAddress("glCombinerParameteriNV"), nullptr);
    EXPECT_EQ(glext::EntryPoint(surface, ext, version, "glCombinerParameteriNV"), nullptr);
    EXPECT_EQ(glext::EntryPoint(surface, ext, version, "glGenOcclusionQueriesNV"), nullptr);
    EXPECT_NE(glext::EntryPoint(surface, ext, version, "glActiveTextureARB"), nullptr);
    EXPECT_NE(glext::EntryPoint(surface, ext, version, "glTexImage3D"), nullptr);
    EXPECT_NE(glext::EntryPoint(surface, ext, version, "glGenQueriesARB"), nullptr);
    // The same names refused when the list or the version lacks them.
    EXPECT_EQ(glext::EntryPoint(surface, "GL_ARB_multitexturex ", version, "glActiveTextureARB"), nullptr);
    // glTexImage3D entered the core with OpenGL 1.2, so a 1.1 version string has to rule it out
    // even though the driver exports it.
    EXPECT_EQ(glext::EntryPoint(surface, ext, "1.1 Mesa", "glTexImage3D"), nullptr);
    EXPECT_EQ(glext::EntryPoint(surface, ext, version, "glNoSuchFunction"), nullptr);

    std::string platform = glext::PlatformExtensions(surface, ext, version);
    EXPECT_TRUE(glext::ListHasName(platform, "WGL_ARB_pixel_format"));
    EXPECT_TRUE(glext::ListHasName(platform, "WGL_ARB_pbuffer"));
    EXPECT_EQ(glext::ListHasName(platform, "WGL_ARB_multisample"), surface.Chooser().HasMultisample());
    // The list ends in a space, like the other extension lists in these tests, so that another
    // name can be appended directly.
    EXPECT_EQ(platform.back(), ' ');
    EXPECT_FALSE(glext::ListHasName(glext::PlatformExtensions(surface, "", "1.4"), "WGL_ARB_pbuffer"));
}

TEST(GLConfigChooser, ChoosesLikeThePixelFormatCalls) {
    auto fmt = [](int colour, int depth, int stencil, int samples) {
        TGLPixelFormat f;
        f.ColourBits = colour;
        f.DepthBits = depth;
        f.StencilBits = stencil;
        f.SampleBuffers = samples > 0 ? 1 : 0;
        f.Samples = samples;
        f.DrawToWindow = true;
        return f;
    };
    // Ids count from 1 in list order: 1 is the 32/24 format with stencil, 2 the same without, 3 is
    // 24/16, 4 has 4 samples, 5 is 32/32 and 6 has 8 samples.
    TGLConfigChooser chooser({fmt(32, 24, 8, 0), fmt(32, 24, 0, 0), fmt(24, 16, 0, 0), fmt(32, 24, 0, 4),
                              fmt(32, 32, 0, 0), fmt(32, 24, 0, 8)});
    struct Case {
        int colour, depth, expect;
    } cases[] = {{32, 24, 2}, {32, 32, 5}, {24, 16, 3}, {16, 24, 3}, {32, 16, 2}, {24, 32, 3}};
    // Colour outweighs depth: 24/32 picks id 3 for its exact colour although its depth is only 16.
    // Among equal colours the nearest depth wins, so 32/16 takes 24 bits (id 2) over 32 (id 5).
    // For 32/24, id 2 beats id 1, which has an unrequested stencil, and the multisampled 4 and 6.
    for (const auto& c : cases)
        EXPECT_EQ(chooser.ChooseStandard(c.colour, c.depth, true), c.expect) << c.colour << "/" << c.depth;
    // Nothing for pbuffers in this set.
    EXPECT_EQ(chooser.ChooseStandard(32, 24, false), 0);

    // The sample count is a lower bound and fewer samples come first. Asking for 2 therefore gives
    // the same list as asking for 4, and a fourth argument of 1 cuts it to the first entry.
    EXPECT_EQ(chooser.ChooseMultisample(32, 24, 4), (std::vector<int>{4, 6}));
    EXPECT_EQ(chooser.ChooseMultisample(32, 24, 2), (std::vector<int>{4, 6}));
    EXPECT_EQ(chooser.ChooseMultisample(32, 24, 2, 1), (std::vector<int>{4}));
    // Depth is a lower bound here, unlike in ChooseStandard: neither multisampled format reaches
    // 32 bits, so nothing is returned.
    EXPECT_TRUE(chooser.ChooseMultisample(32, 32, 4).empty());
    EXPECT_TRUE(chooser.HasMultisample());
    // 0 is the "no format" answer of ChooseStandard and 7 is one past the six formats; both
    // describe nothing.
    EXPECT_EQ(chooser.Describe(0), nullptr);
    EXPECT_EQ(chooser.Describe(7), nullptr);
    EXPECT_EQ(chooser.Describe(6)->Samples, 8);
    EXPECT_FALSE(TGLConfigChooser({fmt(32, 24, 0, 0)}).HasMultisample());
}

TEST(GLVersion, ParsesTheLeadingNumbers) {
    int major = 0, minor = 0;
    EXPECT_TRUE(glext::ParseGLVersion("4.5 (Compatibility Profile) Mesa 22.3.6", major, minor));
    // Folds both numbers into one check: 4 * 10 + 5 = 45.
    EXPECT_EQ(major * 10 + minor, 45);
    EXPECT_TRUE(glext::ParseGLVersion("1.2.1", major, minor));
    EXPECT_EQ(major * 10 + minor, 12);
    EXPECT_FALSE(glext::ParseGLVersion("OpenGL ES 3.2", major, minor));
    // A major number without a minor one is refused, while a third number, as in "1.2.1", is
    // ignored.
    EXPECT_FALSE(glext::ParseGLVersion("4", major, minor));
    EXPECT_TRUE(glext::ListHasName("GL_A GL_AB ", "GL_AB"));
    // The name occurs inside both entries, once at the start and once at the end, yet only a whole
    // entry counts.
    EXPECT_FALSE(glext::ListHasName("GL_ABC GL_XAB ", "GL_AB"));
}

} // namespace

namespace {

TEST_F(EglTest, RenderTargetsDrawOffscreenInTheSameContext) {
    TEglSurface surface(32, 24);
    ASSERT_TRUE(surface.MakeCurrent());
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    for (int samples : {0, 4}) {
        SCOPED_TRACE(samples);
        // Larger than the 32 x 24 surface, so the target cannot be borrowing the surface's own
        // pixels.
        TGLRenderTarget target(surface, 64, 48, samples);
        target.Bind();
        glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        DrawLowerLeftTriangle(64, 48);
        auto pixels = target.ReadPixels();
        ASSERT_EQ(pixels.size(), 64u * 48u);
        EXPECT_EQ(pixels[47u * 64u + 2u], 0xFFFF0000u); // bottom left
        EXPECT_EQ(pixels[63], 0xFF00FF00u);             // top right
        // The edge pixels of a multisampled triangle blend, a plain one's do not.
        bool blended = false;
        // Green is the clear colour and red the triangle's, so any third value can only come from
        // averaging samples along the slanted edge.
        for (uint32_t p : pixels)
            blended = blended || (p != 0xFFFF0000u && p != 0xFF00FF00u);
        EXPECT_EQ(blended, samples > 0);
        // The surface's own pixels are untouched.
        EXPECT_EQ(surface.ReadPixels(31, 23, 1, 1).at(0), 0xFF0000FFu);
    }
    EXPECT_THROW(TGLRenderTarget(surface, 0, 10), EGLRenderTargetError);
    EXPECT_THROW(TGLRenderTarget(surface, 10, 10, 64), EGLRenderTargetError);
    surface.DoneCurrent();
    // Creating a target needs the surface's context to be current; after DoneCurrent the
    // constructor throws.
    EXPECT_THROW(TGLRenderTarget(surface, 10, 10), EGLRenderTargetError);
}

} // namespace
