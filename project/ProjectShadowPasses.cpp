// The scene as the shadow renderer asks for it, pass by pass, and the shadowed frame around it.
#include <GL/gl.h>

#include <exception>
#include <string>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/objectmodel/Visible.h"
#include "models/store/TransparentPolygons.h"
#include "platform/ZvAssert.h"
#include "project/ProjectClass.h"
#include "project/ShadowClass.h"
#include "view/opengl/ZvOpenGL.h"

bool ProjectClass::ShadowedFrame(const FrameStateType& state) const {
    // Shadows need a renderer in the frame state, a normal drawing pass rather than picking, both
    // display switches and daylight. If one is missing, the answer is false.
    return state.shadow && state.mode == GL_RENDER && DisplaySwitches[_Shadows] &&
           DisplaySwitches[_SunLight] && !night;
}

void ProjectClass::DrawShadowedFrame(TZvOpenGL& view, const FrameStateType& state) {
    // The renderer calls back into DrawShadowPass, which finds the frame's settings through this
    // pointer.
    shadowFrame = &state;
    shadowLightPass = false;
    // The state belongs to the caller, so the pointer must not outlive this call. The destructor
    // clears it even when Render throws.
    struct Reset {
        ProjectClass& project;
        ~Reset() {
            project.shadowFrame = nullptr;
            CurrentRenderPass = 0;
        }
    } reset{*this};
    state.shadow->PlaceLights(0);
    state.shadow->Render();
    // The passes leave their own number here, and what follows is ordinary drawing.
    CurrentRenderPass = 0;
    CollectTransparentPolygons(frameTransparentPolygons, state.trafficOn);
    view.ApplyLights();
    glEnable(GL_LIGHTING);
    try {
        DrawTransparentPolygons(view, frameTransparentPolygons);
    } catch (const std::exception&) {
        // A bad triangle loses the transparent pass of this frame only.
    }
    DrawFlightPaths3D(view);
    if (view.Offscreen) ReleaseTextures();
}

void ProjectClass::DrawShadowPass(TZvOpenGL& view, uint8_t kind, const double* projection,
                                  const double* modelView) {
    // Only a frame that is being shadowed hands out passes.
    if (!shadowFrame) return;
    const FrameStateType& state = *shadowFrame;
    CurrentRenderPass = kind;
    auto scenePair = [&] {
        DrawTerrainRoadsAndModels(GL_RENDER, state.trafficOn, view, state.selected, state.environmentOn);
        DrawIntersections(state.selected, view);
    };
    // Culling is redone for the light in pass 1 and for the camera in pass 2. Later passes draw
    // with the visibility that pass 2 left.
    auto cullFrom = [&](const double* p, const double* m) {
        SetFrustumMatrices(p, m);
        UpdateVisibility(view);
    };
    // These passes rely on the camera and culling of pass 2, so one that comes straight after the
    // light pass is stopped here.
    if (kind == 0 || (kind >= 3 && kind <= 6))
        ZV_ASSERT(!shadowLightPass,
                  "shadow pass " + std::to_string(kind) + " without a camera pass after the light");
    switch (kind) {
    case 0:
        // Unshadowed: the frame's own opaque passes and its water; the transparent triangles follow
        // the renderer.
        DrawOpaqueScene(view, state);
        DrawShorelines(0, view);
        DrawFrameOverlays(view, state);
        break;
    case 1:
        shadowLightPass = true;
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixd(projection);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixd(modelView);
        cullFrom(projection, modelView);
        scenePair();
        DrawSceneryInstances(GL_RENDER, state.selected, view);
        DrawSignInstances(state.selected, view);
        break;
    case 2: {
        shadowLightPass = false;
        view.ApplyCamera();
        cullFrom(projection, modelView);
        const uint32_t c = view.BackgroundColour();
        // The lowest byte is red: 0x00FF8040 gives red 64/255, green 128/255 and blue 255/255.
        glClearColor((c & 0xFF) / 255.0f, ((c >> 8) & 0xFF) / 255.0f, ((c >> 16) & 0xFF) / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        DrawSkySunAndMoon(GL_RENDER, view);
        break;
    }
    case 3:
    case 4:
    case 5:
        scenePair();
        break;
    case 6:
        glDisable(GL_LIGHTING);
        glColor4f(1, 1, 1, 1);
        glEnable(GL_BLEND);
        // Source times destination: a stored 0.5 under a drawn 0.8 becomes 0.4. With GL_EQUAL,
        // only fragments at the depth already stored are darkened, so the same pair must be drawn
        // as in passes 3 to 5.
        glBlendFunc(GL_DST_COLOR, GL_ZERO);
        glDepthFunc(GL_EQUAL);
        scenePair();
        // Scenery and signs were not drawn in passes 3 to 5, so they would fail an equal-depth
        // test. The normal state has to return before them.
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_LIGHTING);
        glDisable(GL_BLEND);
        DrawSceneryInstances(GL_RENDER, state.selected, view);
        DrawSignInstances(state.selected, view);
        DrawRoadAlphaTestedQuads(view);
        if (state.drawFormPaths) state.drawFormPaths();
        DrawShorelines(0, view);
        DrawFrameOverlays(view, state);
        break;
    default:
        break;
    }
}
