/*
 * Checks the WGL-style entry points that work on top of an EGL surface, reached by name through
 * glext::EntryPoint as well as by direct calls. The fixture keeps one small surface current and
 * holds its extension and version strings, which decide what a name resolves to. One helper
 * repeats the view's search for a multisampled format; the tests then use the format numbers it or
 * the chooser returns to build surfaces and pbuffers. The calls depend on the current context, so
 * its order of changes matters.
 */
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <string>

#include "platform/EglSurface.h"
#include "platform/GLExtensions.h"
#include "platform/WglStandIns.h"

namespace {

using ChooseFn = int (*)(void*, const int*, const float*, unsigned, int*, unsigned*);
using AttribFn = int (*)(void*, int, int, unsigned, const int*, int*);

class WglStandInsTest : public ::testing::Test {
protected:
    // Without an EGL display the test is skipped before any surface exists. Otherwise the context
    // is made current first, because glGetString needs one; the two strings are kept for the
    // lookups in Load.
    void SetUp() override {
        if (!TEglSurface::Available()) GTEST_SKIP() << "no surfaceless EGL display";
        surface_ = std::make_unique<TEglSurface>(8, 8);
        ASSERT_TRUE(surface_->MakeCurrent());
        ext_ = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        version_ = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    }
    // This also runs after a skipped SetUp, where surface_ is still empty and the reset does
    // nothing.
    void TearDown() override { surface_.reset(); }
    void* Load(const char* name) { return glext::EntryPoint(*surface_, ext_, version_, name); }

    // The view's multisample chooser: ask for formats, then take the first
    // whose 25 queried attributes show enough depth and exactly these samples.
    int ChooseLikeTheView(int colour, int depth, int samples) {
        auto choose = reinterpret_cast<ChooseFn>(Load("wglChoosePixelFormatARB"));
        auto attribs = reinterpret_cast<AttribFn>(Load("wglGetPixelFormatAttribivARB"));
        // Attribute and value alternate, and a single 0 in the place of an attribute ends the
        // list.
        const int request[] = {wgl::DRAW_TO_WINDOW_ARB,
                               1,
                               wgl::ACCELERATION_ARB,
                               wgl::FULL_ACCELERATION_ARB,
                               wgl::COLOR_BITS_ARB,
                               colour,
                               wgl::DEPTH_BITS_ARB,
                               depth,
                               wgl::DOUBLE_BUFFER_ARB,
                               1,
                               wgl::SAMPLE_BUFFERS_ARB,
                               1,
                               wgl::SAMPLES_ARB,
                               samples,
                               0};
        // The array length and the 256 passed to choose must agree, since that argument is the
        // room for format numbers.
        int formats[256];
        unsigned count = 0;
        // A failed call and an empty result both give 0. Format numbers start at 1, so callers can
        // read 0 as no match.
        if (!choose(nullptr, request, nullptr, 256, formats, &count) || count == 0) return 0;
        // The order matters: values come back in the places of their queries, so values[6] is the
        // depth and values[9] the sample count used below. Inserting an attribute before either
        // one shifts those indices.
        const int query[25] = {wgl::PIXEL_TYPE_ARB,
                               wgl::COLOR_BITS_ARB,
                               wgl::RED_BITS_ARB,
                               wgl::GREEN_BITS_ARB,
                               wgl::BLUE_BITS_ARB,
                               wgl::ALPHA_BITS_ARB,
                               wgl::DEPTH_BITS_ARB,
                               wgl::STENCIL_BITS_ARB,
                               wgl::SAMPLE_BUFFERS_ARB,
                               wgl::SAMPLES_ARB,
                               wgl::DRAW_TO_WINDOW_ARB,
                               wgl::DRAW_TO_BITMAP_ARB,
                               wgl::DRAW_TO_PBUFFER_ARB,
                               wgl::DOUBLE_BUFFER_ARB,
                               wgl::STEREO_ARB,
                               wgl::ACCELERATION_ARB,
                               wgl::NEED_PALETTE_ARB,
                               wgl::NEED_SYSTEM_PALETTE_ARB,
                               wgl::SWAP_LAYER_BUFFERS_ARB,
                               wgl::SWAP_METHOD_ARB,
                               wgl::NUMBER_OVERLAYS_ARB,
                               wgl::NUMBER_UNDERLAYS_ARB,
                               wgl::TRANSPARENT_ARB,
                               wgl::SHARE_ACCUM_ARB,
                               wgl::SUPPORT_OPENGL_ARB};
        for (unsigned i = 0; i < count; ++i) {
            int values[25] = {};
            EXPECT_EQ(attribs(nullptr, formats[i], 0, 25, query, values), 1);
            // Depth may be more than asked for, but samples must match exactly. With 2 samples
            // requested, a format of depth 24 and 4 samples is passed over, and the search goes on
            // to the next one.
            if (values[6] >= depth && values[9] == samples) return formats[i];
        }
        return 0;
    }

    std::unique_ptr<TEglSurface> surface_;
    std::string ext_, version_;
};

TEST_F(WglStandInsTest, EveryEntryPointThePbufferTestNeeds) {
    for (const char* name :
         {"wglGetExtensionsStringARB", "wglGetPixelFormatAttribivARB", "wglGetPixelFormatAttribfvARB",
          "wglChoosePixelFormatARB", "wglCreatePbufferARB", "wglGetPbufferDCARB", "wglReleasePbufferDCARB",
          "wglDestroyPbufferARB", "wglQueryPbufferARB"})
        EXPECT_NE(Load(name), nullptr) << name;
    // Render-to-texture is not offered, so its entry points stay empty.
    EXPECT_EQ(Load("wglBindTexImageARB"), nullptr);
    EXPECT_EQ(Load("wglReleaseTexImageARB"), nullptr);
    // Without framebuffer objects there are no pbuffers either.
    EXPECT_EQ(glext::EntryPoint(*surface_, "", "1.4", "wglCreatePbufferARB"), nullptr);

    // The returned text is copied into a std::string at once, and the names are then looked up as
    // whole list entries.
    auto getString = reinterpret_cast<const char* (*)(void*)>(Load("wglGetExtensionsStringARB"));
    std::string names = getString(nullptr);
    EXPECT_TRUE(glext::ListHasName(names, "WGL_ARB_pixel_format"));
    EXPECT_TRUE(glext::ListHasName(names, "WGL_ARB_pbuffer"));
}

TEST_F(WglStandInsTest, TheViewsMultisampleChooserRunsUnchanged) {
    if (!surface_->Chooser().HasMultisample()) GTEST_SKIP() << "no multisampled formats";
    int four = ChooseLikeTheView(32, 24, 4);
    ASSERT_NE(four, 0);
    // The number found by the chooser goes straight into a new surface. GL_SAMPLES is then read
    // from that surface's own context, which shows that the format delivers the samples its
    // attributes promise.
    TEglSurface multisampled(16, 16, four);
    ASSERT_TRUE(multisampled.MakeCurrent());
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLES, &samples);
    EXPECT_EQ(samples, 4);
    // The fixture's surface becomes current again before the chooser is run a second time, so that
    // the second search starts from the same context as the first.
    ASSERT_TRUE(surface_->MakeCurrent());
    // Mesa has no 2-sample format: the chooser finds 4-sample ones, the view refuses them.
    bool hasTwo = false;
    // The refusal of 2 samples is tested just where no such format exists; on a driver that has
    // one, the chooser may rightly find it.
    for (const auto& f : surface_->Chooser().Formats())
        hasTwo = hasTwo || f.Samples == 2;
    if (!hasTwo) {
        EXPECT_EQ(ChooseLikeTheView(32, 24, 2), 0);
    }
}

TEST_F(WglStandInsTest, QueriesAndPbuffers) {
    auto choose = reinterpret_cast<ChooseFn>(Load("wglChoosePixelFormatARB"));
    auto attribs = reinterpret_cast<AttribFn>(Load("wglGetPixelFormatAttribivARB"));
    int formats[4];
    unsigned count = 99;
    // One attribute the chooser does not know makes the whole request fail with 0, rather than
    // being passed over.
    const int unknown[] = {0x7777, 1, 0};
    EXPECT_EQ(choose(nullptr, unknown, nullptr, 4, formats, &count), 0);
    const int pbuffer[] = {wgl::DRAW_TO_PBUFFER_ARB, 1, wgl::DEPTH_BITS_ARB, 24, 0};
    ASSERT_EQ(choose(nullptr, pbuffer, nullptr, 4, formats, &count), 1);
    ASSERT_GE(count, 1u);
    // The count stays within the four places offered, even if more formats would match.
    EXPECT_LE(count, 4u);
    // The number of formats is asked for with format 0, which names no format of its own. Real
    // formats run from 1 to total, so total + 1 below is refused.
    const int countQuery = wgl::NUMBER_PIXEL_FORMATS_ARB;
    int total = 0;
    EXPECT_EQ(attribs(nullptr, 0, 0, 1, &countQuery, &total), 1);
    EXPECT_EQ(total, static_cast<int>(surface_->Chooser().Formats().size()));
    const int depthQuery = wgl::DEPTH_BITS_ARB;
    int depth = 0;
    EXPECT_EQ(attribs(nullptr, total + 1, 0, 1, &depthQuery, &depth), 0);

    void* pb = wgl::CreatePbufferARB(nullptr, formats[0], 40, 30, nullptr);
    ASSERT_NE(pb, nullptr);
    int w = 0, h = 0;
    EXPECT_EQ(wgl::QueryPbufferARB(pb, wgl::PBUFFER_WIDTH_ARB, &w), 1);
    EXPECT_EQ(wgl::QueryPbufferARB(pb, wgl::PBUFFER_HEIGHT_ARB, &h), 1);
    // Both sizes are checked in one number: 40 * 1000 + 30 = 40030. Swapped sizes would give
    // 30040.
    EXPECT_EQ(w * 1000 + h, 40030);
    void* dc = wgl::GetPbufferDCARB(pb);
    // The device context is given back before the pbuffer it came from is destroyed.
    EXPECT_EQ(wgl::ReleasePbufferDCARB(pb, dc), 1);
    EXPECT_EQ(wgl::DestroyPbufferARB(pb), 1);
    // A width of 0 yields no pbuffer, with the same format that worked above.
    EXPECT_EQ(wgl::CreatePbufferARB(nullptr, formats[0], 0, 30, nullptr), nullptr);
    // The context is released last because the pbuffer calls above need it. The format number is
    // still valid here, so the null results come from the missing context.
    surface_->DoneCurrent();
    // Without a current context there is nothing to answer for.
    EXPECT_EQ(wgl::CreatePbufferARB(nullptr, formats[0], 4, 4, nullptr), nullptr);
    EXPECT_EQ(wgl::GetExtensionsStringARB(nullptr), nullptr);
}

} // namespace
