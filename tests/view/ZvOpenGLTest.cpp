/*
 * Checks the view outside its frame drawing: the point and colour classes, free helper routines,
 * defaults, context creation, settings, error logging, pixel format choice and list sharing. The
 * plain tests need no GL at all. The fixture tests either build a bare view and set its fields by
 * hand, or call MakeView for a real context, which they must make current before any GL call of
 * their own.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>
#include <algorithm>
#include <clocale>
#include <cmath>
#include <iterator>

#include "foundation/objectmodel/Errors.h"
#include "platform/Cursors.h"
#include "platform/IniSettings.h"
#include "view/opengl/GLEntryPoints.h"
#include "ViewTestSupport.h"

using view_test::ViewTest;

TEST(GLPointTest, ComponentsByIndexAndDefaults) {
    GLPointClass p;
    EXPECT_EQ(p.x + p.y + p.z + p.w, 0);
    // Indices run from 1 to 4 for x, y, z and w, so this stores 10, 20, 30 and 40. Both 0 and 5
    // must throw.
    for (int i = 1; i <= 4; ++i)
        p.Set(i, float(i * 10));
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.w, 40);
    EXPECT_EQ(p.Get(3), 30);
    EXPECT_THROW(p.Get(0), ERangeError);
    EXPECT_THROW(p.Set(5, 1), ERangeError);
    p.SetPoint(ZvPointType{1, 2, 3, 4});
    EXPECT_EQ(p.w, 4);

    GLColourClass c;
    // All four components start at 1, unlike a point, whose components start at 0.
    EXPECT_EQ(c.Red + c.Green + c.Blue + c.Alpha, 4);
    c.Set(2, 0.5f);
    EXPECT_EQ(c.Green, 0.5f);
    EXPECT_THROW(c.Get(5), ERangeError);
}

TEST(ViewRoutinesTest, ArePointsCollinear) {
    // Covers vertical, horizontal and slanted lines, since a slope does not exist for the first.
    // The tolerance lies between the accepted offset of 0.0005 and the rejected one of 0.01.
    struct Case {
        TPoint2D a, b, c;
        bool expected;
    } cases[] = {
        {{0, 0}, {0, 5}, {0.0005, 9}, true},  {{0, 0}, {0, 5}, {0.01, 9}, false},
        {{0, 1}, {5, 1}, {20, 1.0005}, true}, {{0, 0}, {1, 1}, {3, 3.0001}, true},
        {{0, 0}, {1, 1}, {3, 2}, false},
    };
    for (const auto& k : cases)
        EXPECT_EQ(ArePointsCollinear(k.a, k.b, k.c), k.expected) << k.c.x << "," << k.c.y;
}

TEST(ViewRoutinesTest, RotationAboutAxis) {
    const float a = 0.3f;
    const float c = std::cos(a), s = std::sin(a);
    // Column order; a right-handed turn about each axis. The axis is divided by its squared length, so
    // (0, 2, 0) turns about half a unit axis.
    const float h = 0.25f * (1 - c) + c;
    // For the axis (0, 2, 0) the divided component is 2 / 4 = 0.5. With an angle of 0.3 the middle
    // element is 0.25 * 0.0447 + 0.9553 = 0.9665, and the sine terms halve to 0.1478. The result
    // is no pure rotation, so a caller who wants one has to pass a unit axis.
    struct Case {
        float x, y, z;
        float m[16];
    } cases[] = {
        {1, 0, 0, {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1}},
        {0, 1, 0, {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1}},
        {0, 0, 1, {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {0, 2, 0, {c, 0, -s / 2, 0, 0, h, 0, 0, s / 2, 0, c, 0, 0, 0, 0, 1}},
    };
    for (const auto& k : cases) {
        float m[16];
        // A filler that matches no expected value, so an element the routine leaves unwritten
        // fails the check.
        std::fill(std::begin(m), std::end(m), 99.0f);
        RotationMatrixAboutAxis(m, k.x, k.y, k.z, a);
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(m[i], k.m[i], 1e-6) << "axis " << k.x << "," << k.y << "," << k.z << " element " << i;
    }
}

TEST(ViewRoutinesTest, FilterAndFogMappings) {
    EXPECT_EQ(MinFilterToGL(fNearest), unsigned(GL_NEAREST));
    EXPECT_EQ(MinFilterToGL(fLinearMipmapLinear), unsigned(GL_LINEAR_MIPMAP_LINEAR));
    EXPECT_EQ(MinFilterToGL(fNearestMipmapLinear), unsigned(GL_NEAREST_MIPMAP_LINEAR));
    EXPECT_EQ(MagFilterToGL(ffNearest), unsigned(GL_NEAREST));
    EXPECT_EQ(FogModeToGL(0), unsigned(GL_EXP));
    EXPECT_EQ(FogModeToGL(1), unsigned(GL_EXP2));
    // A mode other than the two exponential ones gives linear fog, even a number as far out as 7.
    EXPECT_EQ(FogModeToGL(7), unsigned(GL_LINEAR));
}

TEST_F(ViewTest, ConstructorDefaults) {
    // Built without a surface source, so it has no surface, but its camera, lights and cursors are
    // ready.
    TZvOpenGL v;
    EXPECT_EQ(v.Surface(), nullptr);
    EXPECT_TRUE(v.Enabled && v.Visible && v.HiddenSurfaceRemoval && v.SelectObjects);
    EXPECT_FALSE(v.FlatLighting);
    EXPECT_EQ(v.BackgroundColour(), 0xFFFFFFu);
    EXPECT_EQ(v.MinFilter, fNearestMipmapLinear);
    EXPECT_EQ(v.MagFilter, ffLinear);
    EXPECT_EQ(v.Camera()->Eye.x, 45);
    EXPECT_EQ(v.Camera()->Eye.y, 10);
    EXPECT_EQ(v.Camera()->ViewAngle, 30);
    EXPECT_EQ(v.Camera()->TimerInterval, 10);
    EXPECT_DOUBLE_EQ(v.Camera()->FlyingSpeed, 0.1);
    EXPECT_FALSE(v.Camera()->FlyingRoll);
    EXPECT_DOUBLE_EQ(v.Camera()->MinViewDistance, 0.1);
    EXPECT_DOUBLE_EQ(v.Camera()->MaxViewDistance, 1000);
    EXPECT_TRUE(v.Lights()->EyeLight()->IsOn);
    for (int32_t cursor = 15; cursor <= 22; ++cursor)
        EXPECT_TRUE(platform::IsCursorRegistered(cursor)) << cursor;
    // A system colour (clBtnFace) is stored as the colour it stands for.
    v.SetBackgroundColour(0xFF00000F);
    EXPECT_EQ(v.BackgroundColour(), 0xF0F0F0u);
    // A plain colour has no system marker in its high byte and is stored unchanged.
    v.SetBackgroundColour(0x123456);
    EXPECT_EQ(v.BackgroundColour(), 0x123456u);
}

TEST_F(ViewTest, CreatesContextAndReadsCapabilities) {
    TZvOpenGL& v = MakeView();
    ASSERT_NE(v.Surface(), nullptr);
    EXPECT_FALSE(v.Surface()->IsCurrent());
    // These were read while WMCreate had the context current, so they can be used after its
    // release.
    EXPECT_FALSE(v.GLVendor.empty());
    EXPECT_FALSE(v.GLVersion.empty());
    EXPECT_GE(v.MaxTextureSize, 64);
    EXPECT_GE(v.DepthBits, 24);
    EXPECT_GE(v.ColourBits, 24);
    EXPECT_GE(v.MaxTextureUnits, 1);
    // The layer's own capability names follow GL_EXTENSIONS directly.
    EXPECT_NE(v.GLExtensions.find("WGL_ARB_pixel_format"), std::string::npos);
    EXPECT_TRUE(v.IsGLVersionAtLeast(1.2));
    EXPECT_TRUE(v.HasExtension("GL_ARB_multitexture"));
    EXPECT_NE(zvgl::glActiveTextureARB, nullptr);
    // Mesa lacks both occlusion extensions of the original; the ARB query stands in.
    EXPECT_FALSE(v.HasHPOcclusionTest);
    EXPECT_EQ(zvgl::glGenOcclusionQueriesNV, nullptr);
    EXPECT_TRUE(v.HasARBOcclusionQuery);
    EXPECT_EQ(v.HasMultisample, TEglSurface::Formats().HasMultisample());
    // Pixel buffers count as supported only if all three conditions hold, and DisablePBuffers can
    // still turn them off afterwards.
    EXPECT_EQ(v.PBufferSupport, v.HasMultisample && v.HasExtension("GL_ARB_texture_env_combine") &&
                                    v.HasExtension("WGL_ARB_pbuffer"));
    v.DisablePBuffers();
    EXPECT_FALSE(v.PBufferSupport);
}

TEST_F(ViewTest, ExtensionTestIsASubstringTest) {
    TZvOpenGL v;
    v.GLExtensions = "GL_ARB_texture_compression_bptc GL_EXT_foo";
    // Found inside the longer bptc name although the extension itself is not listed. A true result
    // therefore does not prove that exactly this name is present.
    EXPECT_TRUE(v.HasExtension("GL_ARB_texture_compression"));
    EXPECT_TRUE(v.HasExtension("foo"));
    EXPECT_FALSE(v.HasExtension("GL_EXT_bar"));
}

TEST_F(ViewTest, VersionTestIgnoresTheLocale) {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied because a later setlocale call may overwrite the string that the pointer refers to.
    std::string saved = old ? old : "C";
    // German uses a decimal comma, so number parsing bound to the locale would stop at the point
    // and read 1.2 as 1. If the locale is not installed, the call changes nothing and the cases
    // run under the old one.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    TZvOpenGL v;
    struct Case {
        const char* version;
        bool atLeast12;
    } cases[] = {{"1.2.1", true},
                 {"2.0.3", true},
                 {"1.1.0", false},
                 {"4.5 (Compatibility Profile) Mesa", true},
                 {"", false}};
    for (const auto& k : cases) {
        v.GLVersion = k.version;
        EXPECT_EQ(v.IsGLVersionAtLeast(1.2), k.atLeast12) << k.version;
    }
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST_F(ViewTest, DeleteDisplayListTakesTheAbsoluteId) {
    TZvOpenGL& v = MakeView();
    ASSERT_TRUE(v.MakeCurrent(true));
    // Reserves eight consecutive lists. They exist as empty lists at once, so glIsList can tell
    // which one is gone.
    GLuint base = glGenLists(8);
    v.MakeCurrent(false);
    ASSERT_GE(base, 1u);
    // With base 1 this is -7, and list 7 has to go while its neighbour 6 stays. The id is passed
    // by reference and set to 0, so it cannot be deleted twice.
    int32_t id = -int32_t(base + 6);
    // No context is current: the routine makes the view's current and releases it again.
    DeleteDisplayList(&v, id);
    EXPECT_EQ(id, 0);
    EXPECT_FALSE(v.Surface()->IsCurrent());
    ASSERT_TRUE(v.MakeCurrent(true));
    EXPECT_FALSE(glIsList(base + 6));
    EXPECT_TRUE(glIsList(base + 5));
    v.MakeCurrent(false);
    int32_t zero = 0;
    DeleteDisplayList(&v, zero);
    EXPECT_EQ(zero, 0);
}

TEST_F(ViewTest, RegistrySwitchesAreReadAtCreationAndWrittenAtOnce) {
    {
        platform::TIniSettings ini;
        // Written before the view exists, because WMCreate is what reads the switches. The file
        // lies in the fixture's private settings folder.
        ini.WriteBool("OpenGL", "anisotropicFiltering", true);
    }
    TZvOpenGL& v = MakeView();
    EXPECT_TRUE(v.AnisotropicFiltering());
    EXPECT_FALSE(v.Antialiasing());
    v.SetAntialiasing(true);
    v.SetAnisotropicFiltering(false);
    // Read while the view is still alive, so the setters themselves must have saved the values.
    // Each default is the opposite of the expected value, so a missing key fails.
    platform::TIniSettings ini;
    EXPECT_TRUE(ini.ReadBool("OpenGL", "antialiasing", false));
    EXPECT_FALSE(ini.ReadBool("OpenGL", "anisotropicFiltering", true));
}

TEST_F(ViewTest, AntialiasingTakesAMultisampleFormatOnTheSecondCreation) {
    if (!TEglSurface::Formats().HasMultisample()) GTEST_SKIP() << "no multisampled EGL configs";
    platform::TIniSettings().WriteBool("OpenGL", "antialiasing", true);
    TZvOpenGL& v = MakeView();
    const TGLPixelFormat* first = TEglSurface::Formats().Describe(v.ChosenPixelFormat());
    ASSERT_NE(first, nullptr);
    // The first creation cannot ask for samples, since HasMultisample is known only once a context
    // has been read.
    EXPECT_EQ(first->SampleBuffers, 0);
    ASSERT_TRUE(v.HasMultisample);
    // Created again on the same view, now with HasMultisample set, so the saved antialiasing
    // switch takes effect.
    v.WMCreate();
    v.MakeCurrent(false);
    const TGLPixelFormat* second = TEglSurface::Formats().Describe(v.ChosenPixelFormat());
    ASSERT_NE(second, nullptr);
    bool has4 = !TEglSurface::Formats().ChooseMultisample(16, 24, 4).empty();
    EXPECT_EQ(second->Samples, has4 ? 4 : 2);
}

TEST_F(ViewTest, LogGLErrorsReportsEachErrorAndHandlerNames) {
    TZvOpenGL& v = MakeView();
    EXPECT_EQ(v.LogGLErrors(), 0); // nothing current
    ASSERT_TRUE(v.MakeCurrent(true));
    // No GL capability has this value, so GL records an invalid enumerant, code 0x500. Reading the
    // error clears it, which is why the second count is 0.
    glEnable(0xFFFF);
    EXPECT_EQ(v.LogGLErrors(), 1);
    EXPECT_EQ(v.LogGLErrors(), 0);
    EXPECT_TRUE(Logged("OpenGL Error code 0x500: 'invalid enumerant'"));
    v.MakeCurrent(false);

    // Errors are collected after each handler, so this one is charged to the camera setup and is
    // gone by the time OnPaint is checked.
    v.OnSetupCamera = [] { glEnable(0xFFFF); };
    v.OnPaint = [](int32_t) {};
    v.Paint();
    EXPECT_TRUE(Logged("Detected Errors in 'OnSetupCamera' handler"));
    EXPECT_FALSE(Logged("Detected Errors in 'OnPaint' handler"));
}

namespace {
// Builds a windowed, double-buffered format from a few numbers. From 24 colour bits up each
// channel has 8 bits, below that 5, and only 32 bits leave 8 for alpha.
TGLPixelFormat ViewTestFormat(int id, int colour, int depth, int samples) {
    TGLPixelFormat f;
    f.Id = id;
    f.ColourBits = colour;
    f.RedBits = f.GreenBits = f.BlueBits = colour >= 24 ? 8 : 5;
    f.AlphaBits = colour == 32 ? 8 : 0;
    f.DepthBits = depth;
    f.Samples = samples;
    f.SampleBuffers = samples > 0;
    f.DrawToWindow = f.DoubleBuffer = true;
    return f;
}
} // namespace

TEST_F(ViewTest, PixelFormatChoiceAmongTheBackendsFormats) {
    struct Case {
        std::vector<TGLPixelFormat> formats;
        bool antialiasing;
        int expected;
    } cases[] = {
        // Standard formats: the first colour and depth pair that gives the depth asked for.
        {{ViewTestFormat(1, 32, 16, 0), ViewTestFormat(2, 32, 24, 0)}, false, 2},
        {{ViewTestFormat(1, 32, 24, 0), ViewTestFormat(2, 32, 24, 4)}, false, 1},
        // Four samples first, then two; the depth must suffice.
        {{ViewTestFormat(1, 32, 24, 0), ViewTestFormat(2, 32, 24, 2), ViewTestFormat(3, 32, 24, 4)}, true, 3},
        {{ViewTestFormat(1, 32, 24, 0), ViewTestFormat(2, 32, 24, 2), ViewTestFormat(3, 32, 16, 4)}, true, 2},
        // No multisampled format at all: the standard choice for (32, 32).
        {{ViewTestFormat(1, 32, 24, 0)}, true, 1},
    };
    for (const auto& k : cases) {
        // The source hands out a reference to this object, so it is declared before the view and
        // outlives it.
        TGLConfigChooser chooser(k.formats);
        TZvGLSurfaceSource source;
        source.Formats = [&]() -> const TGLConfigChooser& { return chooser; };
        TZvOpenGL v(source);
        // Set by hand, as no context is created here that could report it.
        v.HasMultisample = true;
        v.SetAntialiasing(k.antialiasing);
        // True asks for a window format, false for an off-screen one. The result is the Id of the
        // chosen format, not its position in the list.
        EXPECT_EQ(v.SetupPixelFormat(true), k.expected);
        // Off-screen buffers never take a multisampled format.
        if (k.antialiasing) {
            EXPECT_EQ(chooser.Describe(v.SetupPixelFormat(false))->Samples, 0);
        }
    }
}

// A second view drawing another's scene needs that view's display lists and texture names.
TEST_F(ViewTest, ShareListsGivesAContextInTheOtherViewsGroupOnce) {
    TZvOpenGL& owner = MakeView();
    TZvOpenGL other(HeadlessSurfaceSource(), 32, 24);
    other.WMCreate();
    ASSERT_TRUE(owner.MakeCurrent(true));
    const GLuint list = glGenLists(1);
    glNewList(list, GL_COMPILE);
    glEndList();
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // A generated name becomes a texture only when it is first bound; without this glIsTexture
    // would be false even with sharing.
    glBindTexture(GL_TEXTURE_2D, texture);
    ASSERT_TRUE(other.MakeCurrent(true));
    // Both views start with separate contexts, so the owner's list is unknown here. This shows
    // that the later success comes from ShareLists.
    EXPECT_FALSE(glIsList(list));

    ASSERT_TRUE(other.ShareLists(owner));
    EXPECT_TRUE(other.Surface()->IsCurrent());
    EXPECT_TRUE(glIsList(list));
    EXPECT_TRUE(glIsTexture(texture));
    // The view's size has to survive the change of context.
    EXPECT_EQ(other.Surface()->Width(), 32);
    // Already in the group: the context stays.
    const uint64_t context = other.Surface()->ContextId();
    ASSERT_TRUE(other.ShareLists(owner));
    // An equal id shows that the second call did not create another context, which would have cost
    // the view its GL state.
    EXPECT_EQ(other.Surface()->ContextId(), context);
    // A view shares with itself by having its own context.
    ASSERT_TRUE(owner.ShareLists(owner));
    EXPECT_TRUE(glIsList(list));
    other.MakeCurrent(false);
}
