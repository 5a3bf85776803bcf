// A view that was not the program's view while the scene opened (the benchmark's, a test's) draws the
// water and the clouds with their pictures from its first frame on.
#include <gtest/gtest.h>

#include "foundation/helpers/DisplaySwitches.h"
#include "platform/EglSurface.h"
#include "project/ProjectClass.h"
#include "project/ViewerSwitches.h"
#include "roads/RoadChunk.h"
#include "scenery/RiverClass.h"
#include "scenery/SceneryCurves.h"
#include "scenery/ShorelineClass.h"
#include "scenery/SkyClass.h"
#include "tests/showcase/ShowcaseSuite.h"
#include "tests/support/ProgramStart.h"
#include "tests/support/TourView.h"
#include "view/opengl/Texture.h"
#include "view/opengl/ZvOpenGL.h"

namespace {

using showcase::ShowcaseSuite;

TEST_F(ShowcaseSuite, TheTourFirstFrameHasTheWaterAndCloudPicturesUploaded) {
    if (!TEglSurface::Available()) GTEST_SKIP() << "no EGL surfaceless display";
    FlightPath3DClass* tour = tour_view::FindTour(*project);
    ASSERT_NE(tour, nullptr);
    ASSERT_NE(project->sky, nullptr);
    test_support::ManualPump pump;
    // The switches outlive this test, so a copy is taken before the viewer's start values go in,
    // and the last line puts it back.
    const auto switches = DisplaySwitches;
    SetViewerStartSwitches();
    {
        TZvOpenGL view(HeadlessSurfaceSource(), 320, 180);
        view.WMCreate();
        ProjectClass::FrameStateType frame;
        tour_view::Prepare(view, *project, frame);
        // Over the river.
        tour_view::LookAlong(view, *tour, 250);
        // Painted once only: a second paint could hide a picture that was uploaded a frame late.
        view.Paint();
        int visibleChunks = 0;
        for (int32_t i = 1; i <= project->rivers->Count(); ++i)
            for (const auto& chunk : project->rivers->Items(i)->chunks)
                if (chunk && chunk->visible) {
                    ++visibleChunks;
                    // Slot 0 is passed over, as the lists here count from 1; a quad without a
                    // texture has nothing to check.
                    for (size_t q = 1; q < chunk->quads.size(); ++q)
                        if (TextureClass* t = chunk->quads[q].texture) {
                            EXPECT_TRUE(t->IsUploadedTo(view));
                        }
                }
        // With no visible chunk the loop above would check nothing and still pass, so the view
        // must really show the river.
        EXPECT_GT(visibleChunks, 0);
        for (TextureClass* t : {project->sky->lowerCloudTexture, project->sky->upperCloudTexture})
            if (t) {
                EXPECT_TRUE(t->IsUploadedTo(view)) << t->fileName;
            }
        // The loop skips a null texture, so the lower one is required here; the upper may be
        // absent.
        ASSERT_NE(project->sky->lowerCloudTexture, nullptr);
        // The shorelines belong to the project, which outlives this view: their GL resources are
        // freed before the view goes, with its context current because GL deletes in the current
        // context.
        ASSERT_TRUE(view.MakeCurrent(true));
        for (int32_t i = 1; i <= project->shorelines->Count(); ++i)
            project->shorelines->Items(i)->FreeGLResources(view);
    }
    DisplaySwitches = switches;
}

} // namespace
