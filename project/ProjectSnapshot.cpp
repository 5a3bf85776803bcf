/*
 * Draws one frame of a project through a headless EGL view and copies it into a bitmap. The box
 * around the ground and the roads is worked out first and gives the default eye, target and far
 * distance; one paint then runs the project's own frame drawing, and the pixels are read back
 * under a current context. Road chunks must exist before the box is taken, and the shorelines' GL
 * resources must go before the local view does, whether the drawing succeeds or throws.
 */
#include "project/ProjectSnapshot.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>
#include <vector>

#include "foundation/helpers/DisplaySwitches.h"
#include "platform/Bitmap.h"
#include "platform/EglSurface.h"
#include "platform/GLSurface.h"
#include "project/ProjectClass.h"
#include "roads/RoadChunk.h"
#include "scenery/ShorelineClass.h"
#include "roads/RoadClass.h"
#include "terrain/TerrainClass.h"
#include "view/opengl/ZvOpenGL.h"

void ProjectSceneBounds(const ProjectClass& project, ZvPointType& centre, double& extent) {
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    auto take = [&](double x, double y, double z) {
        const double p[3] = {x, y, z};
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], p[k]);
            hi[k] = std::max(hi[k], p[k]);
        }
    };
    // Only the four corner vertices are read, so heights between them do not enter the box.
    if (project.terrain && GridSizeX > 1 && GridSizeZ > 1)
        for (int32_t i : {1, GridSizeX})
            for (int32_t j : {1, GridSizeZ}) {
                const ZvPointType& v = std::as_const(*project.terrain).Vertex(i, j).position;
                take(v.x, v.y, v.z);
            }
    for (int32_t r = 1; r <= project.GetRoadCount(); ++r) {
        const RoadClass& road = *project.GetRoad(r);
        for (int32_t c = 1; c <= road.ChunkCount(); ++c) {
            const RoadChunkClass& chunk = *road.chunks[size_t(c)];
            // These lists count from 1 and leave slot 0 unused, so a size below 2 means empty. A
            // chunk with neither quads nor polygons must not stretch the box.
            if (chunk.quads.size() < 2 && chunk.polygons.size() < 2) continue;
            take(chunk.Centre.x - chunk.Radius, chunk.Centre.y - chunk.Radius, chunk.Centre.z - chunk.Radius);
            take(chunk.Centre.x + chunk.Radius, chunk.Centre.y + chunk.Radius, chunk.Centre.z + chunk.Radius);
        }
    }
    // The limits start inverted and still are if nothing was taken; the camera then gets a box of
    // 100 at the origin.
    if (lo[0] > hi[0]) {
        centre = ZvPointType{0, 0, 0, 1};
        extent = 100;
        return;
    }
    centre =
        ZvPointType{float((lo[0] + hi[0]) / 2), float((lo[1] + hi[1]) / 2), float((lo[2] + hi[2]) / 2), 1};
    // Height is left out, and the floor of 1 keeps the extent above zero for a single point.
    extent = std::max({hi[0] - lo[0], hi[2] - lo[2], 1.0});
}

namespace {

// The water's render targets live in the view's context: they go while it is current.
void FreeContextResources(ProjectClass& project, TZvOpenGL& view) {
    if (!project.shorelines || !view.MakeCurrent(true)) return;
    for (int32_t i = 1; i <= project.shorelines->Count(); ++i)
        project.shorelines->Items(i)->FreeGLResources(view);
    view.MakeCurrent(false);
}

} // namespace

void RenderProjectSnapshot(ProjectClass& project, const ProjectSnapshotOptions& options, TBitmap& picture) {
    if (options.width < 1 || options.height < 1 || options.width > 16384 || options.height > 16384)
        throw std::invalid_argument("invalid picture size");
    if (!TEglSurface::Available()) throw std::runtime_error("no headless OpenGL context");
    // The chunks exist before the camera is placed, so that the scene's bounds include the roads.
    project.BuildPendingRoadChunks();
    ZvPointType centre;
    double extent = 0;
    ProjectSceneBounds(project, centre, extent);
    // An extent of 400 gives 300, so the default eye sits 300 above the centre and 300 along z,
    // which makes the 45 degrees.
    const double distance = std::max(extent * 0.75, 30.0);
    const ZvPointType at = options.at.value_or(centre);
    const ZvPointType eye = options.eye.value_or(
        ZvPointType{centre.x, float(centre.y + distance), float(centre.z + distance), 1});

    TZvOpenGL view(HeadlessSurfaceSource(), options.width, options.height);
    view.WMCreate();
    view.SetBackgroundColour(0xE0C0A0); // a pale sky
    GLCameraClass& camera = *view.Camera();
    camera.Eye = GLPointClass(eye.x, eye.y, eye.z, 1);
    camera.ViewPoint = GLPointClass(at.x, at.y, at.z, 1);
    const double dx = eye.x - at.x, dy = eye.y - at.y, dz = eye.z - at.z;
    camera.MinViewDistance = 1;
    // With that same eye the far distance is about 424 + 800 + 100 = 1324, which reaches well past
    // the far side of the scene.
    camera.MaxViewDistance = std::sqrt(dx * dx + dy * dy + dz * dz) + 2 * extent + 100;
    camera.ViewAngle = 45;
    // The frame places the sun and sets its strength; its ambient part lights what faces away.
    view.Lights()->GetByIndex(GL_LIGHT1)->Ambient = GLColourClass(0.45f, 0.45f, 0.45f, 1);
    ProjectClass::FrameStateType state;
    view.OnPaint = [&](int32_t mode) {
        state.mode = uint32_t(mode);
        project.DrawFrame(view, state);
    };
    try {
        view.Paint();
        // The read-back needs a current context, and Paint is not relied on to leave one.
        if (!view.MakeCurrent(true)) throw std::runtime_error("no headless OpenGL context");
        const int w = view.PixelWidth(), h = view.PixelHeight();
        const std::vector<uint32_t> pixels = view.Surface()->ReadPixels(0, 0, w, h);
        view.MakeCurrent(false);
        if (pixels.size() != size_t(w) * size_t(h))
            throw std::runtime_error("the frame could not be read back");
        picture.SetSize(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                picture.SetPixel(x, y, 0xFF000000u | pixels[size_t(y) * size_t(w) + size_t(x)]);
    } catch (...) {
        // The view is destroyed as the exception leaves, so this is the last moment its context
        // can be used.
        FreeContextResources(project, view);
        throw;
    }
    FreeContextResources(project, view);
}
