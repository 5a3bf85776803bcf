// A frame of the project: the per-frame animation, the lights, the sky and star passes, the
// transparent pass and the overlays, and the paint handler's order of all the passes.
#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "foundation/helpers/Angles.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/GLDrawing.h"
#include "foundation/helpers/ZvRandom.h"
#include "foundation/helpers/ZvVector.h"
#include "foundation/objectmodel/Visible.h"
#include "intersections/IntersectionBase.h"
#include "models/instances/ModelInstance.h"
#include "models/instances/MovingObjectInstance.h"
#include "platform/Bitmap.h"
#include "project/ProjectClass.h"
#include "project/RenderPasses.h"
#include "roads/RoadChunk.h"
#include "roads/RoadClass.h"
#include "scenery/Q3Player.h"
#include "scenery/SceneryCurves.h"
#include "scenery/SceneryObjects.h"
#include "scenery/ShorelineClass.h"
#include "terrain/TerrainClass.h"
#include "traffic/CarInstanceClass.h"
#include "view/opengl/ZvOpenGL.h"

// Both hooks are static and so shared by all projects. They start empty, and calling an empty
// std::function throws, so test one before use.
std::function<void()> ProjectClass::BeforeTextureUpload;
std::function<void()> ProjectClass::HideLoadingTexturesPanel;

namespace {

// A soft round spot that fades out to its rim; its brightness becomes its alpha when uploaded.
std::unique_ptr<TextureClass> MakeStarTexture() {
    constexpr int size = 16;
    TBitmap picture;
    picture.SetSize(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Pixel centres are mapped to the range -1 to 1: column 0 gives -0.9375 and column 15
            // gives 0.9375, so the spot is symmetrical.
            const double dx = (x + 0.5) / size * 2 - 1, dy = (y + 0.5) / size * 2 - 1;
            // Brightness falls in a straight line with distance from the centre. A corner pixel
            // lies about 1.33 away and is clamped to 0, while the four middle ones lie about 0.09
            // away and give 232.
            const double f = std::clamp(1 - std::sqrt(dx * dx + dy * dy), 0.0, 1.0);
            const uint32_t v = uint32_t(std::lround(255 * f));
            picture.SetPixel(x, y, 0xFF000000u | v << 16 | v << 8 | v);
        }
    auto texture = TextureClass::CreateFromBitmap(nullptr, picture);
    texture->fileName = "Star";
    return texture;
}

} // namespace

// Advances the scene by dt seconds. Model animation and sound run whatever the switches say;
// trafficOn governs the moving objects, and environmentOn governs characters, road textures,
// backdrops, weather, trees and waves.
void ProjectClass::UpdateFrame(bool trafficOn, bool environmentOn, TZvOpenGL& view, double dt) {
    // Queued commands run first, ahead of the animation steps of the same frame.
    RunQueuedInstanceCommands();
    for (const DBObjectArray* array : {&ModelInstances, &RoadModelInstances})
        for (size_t i = 1; i < array->size(); ++i)
            if (auto* instance = PassInstanceAt<ObjectInstanceClass>(*array, i))
                instance->UpdateAnimation(dt);
    if (environmentOn) {
        if (characters)
            for (int32_t i = 1; i <= characters->Count(); ++i)
                if (auto* player = ZvAs<Q3Player>(characters->GetItem(i))) player->Animate(false, dt);
        if (characterInstances)
            for (int32_t i = 1; i <= characterInstances->Count(); ++i)
                if (auto* c = ZvAs<MovingObjectInstanceClass>(characterInstances->GetItem(i)))
                    c->MoveInFrame(0, std::chrono::duration<double>(dt));
        for (int32_t i = 1; i <= GetRoadCount(); ++i)
            for (int32_t c = 1; c <= GetRoad(i)->ChunkCount(); ++c)
                GetRoad(i)->chunks[size_t(c)]->ScrollTextures(environmentOn, dt);
        // Backdrops, like the shorelines below, take milliseconds, while the other steps take
        // seconds: 0.04 becomes 40.
        AnimateBackdrops(environmentOn, dt * 1000);
        // The shorelines' waves move below.
    }
    for (size_t i = 1; i < ModelInstances.size(); ++i)
        if (auto* instance = PassInstanceAt<ObjectInstanceClass>(ModelInstances, i)) instance->UpdateSound();
    if (trafficOn) {
        // Two full rounds: every moving object finishes step 0 before any car begins step 1.
        // Merging the loops would let a car do step 1 while later objects still stood where the
        // last frame left them.
        for (size_t i = 1; i < movingObjects.size(); ++i)
            if (auto* object = PassInstanceAt<MovingObjectInstanceClass>(movingObjects, i);
                object && object->Moving)
                object->MoveInFrame(0, std::chrono::duration<double>(dt));
        // Moving is tested again, since step 0 may have changed it.
        for (size_t i = 1; i < movingObjects.size(); ++i)
            if (auto* car = PassInstanceAt<CarInstanceClass>(movingObjects, i); car && car->Moving)
                car->MoveInFrame(1, std::chrono::duration<double>(dt));
    }
    if (DisplaySwitches[_Weather] && environmentOn && weather) weather->Update(view, dt);
    // With the environment off the trees are given a step of 0 instead of being skipped, so that
    // the step from an earlier frame does not stay set.
    for (size_t i = 1; i < Tree3DInstances.size(); ++i)
        if (auto* tree = PassInstanceAt<Tree3DInstanceclass>(Tree3DInstances, i))
            tree->SetAnimationStep(environmentOn ? dt : 0);
    for (size_t i = 1; i < powerLines.size(); ++i) {
        auto* line = PassInstanceAt<PowerLineClass>(powerLines, i);
        if (!line) continue;
        // Either pole may be missing. Bounds are worked out again only while a pole is running a
        // command, which spares the lines that stand still.
        const bool moving = (line->pole[0] && line->pole[0]->IsCommandRunning()) ||
                            (line->pole[1] && line->pole[1]->IsCommandRunning());
        if (moving) line->UpdateBounds();
    }
    if (environmentOn && shorelines)
        for (int32_t i = 1; i <= shorelines->Count(); ++i)
            shorelines->Items(i)->AnimateWaves(dt * 1000);
}

// Sets the sun (GL_LIGHT1) and the moon (GL_LIGHT5) for one of four cases: fixed sun, twilight,
// night or day. Each case writes both IsOn flags, so no lamp stays lit from the frame before. Both
// lights must exist in the view, as the lookups are dereferenced untested.
void ProjectClass::ClearAndSetLights(TZvOpenGL& view) {
    GLOneLightClass& sunLight = *view.Lights()->GetByIndex(GL_LIGHT1);
    GLOneLightClass& moonLight = *view.Lights()->GetByIndex(GL_LIGHT5);
    const double a = SunAltitude;
    // Runs from 0 at altitude 5, through 0.5 at the horizon, to 1 at altitude -5.
    const double f = (10 - (a + 5)) / 10;
    if (positionSunAndMoon && sky) ClearSkyBackground(a, f);
    // Without positioned bodies the sun is fixed, and the altitude, the sun's elevation and the
    // light all use the same 20 degrees so that they agree. This overwrites SunAltitude and clears
    // the twilight and night flags.
    if (!positionSunAndMoon) {
        twilight = false;
        night = false;
        moon->visible = false;
        SunAltitude = 20;
        sun->elevation = 20;
        const ZvPointType p = SphericalToCartesian({float(150 * DegToRad), float(20 * DegToRad), 1.5e11f, 1});
        sunLight.Position = GLPointClass(p.x, p.y, p.z, 1);
        sunLight.Diffuse = GLColourClass(0.9f, 0.9f, 0.9f, 1);
        sunLight.IsOn = DisplaySwitches[_SunLight];
        moonLight.IsOn = false;
    } else if (twilight) {
        // Placed here too: a scene that opens in twilight has never had a daylight frame to place it.
        sunLight.Position = GLPointClass(sun->direction.x, sun->direction.y, sun->direction.z, 1);
        // Capped at the daylight value so that there is no jump on entering twilight: altitude 5
        // and altitude 4 both give 0.9, altitude 0 gives 0.5 and altitude -5 gives 0.
        const float g = float(std::clamp(1 - f, 0.0, 0.9));
        sunLight.Diffuse = GLColourClass(g, g, g, 1);
        sunLight.IsOn = DisplaySwitches[_SunLight];
        moonLight.IsOn = false;
    } else if (night) {
        moonLight.Position = GLPointClass(moon->direction.x, moon->direction.y, moon->direction.z, 1);
        // A moon that is not visible still gives 0.01, so this light never drops to nothing for
        // that reason.
        const float m = moon->visible ? float(moon->phase / 10) : 0.01f;
        moonLight.Diffuse = GLColourClass(m, m, m, 1);
        sunLight.IsOn = false;
        moonLight.IsOn = true;
    } else {
        sunLight.Position = GLPointClass(sun->direction.x, sun->direction.y, sun->direction.z, 1);
        sunLight.Diffuse = GLColourClass(0.9f, 0.9f, 0.9f, 1);
        sunLight.IsOn = DisplaySwitches[_SunLight];
        moonLight.IsOn = false;
    }
    view.ApplyLights();
}

// Clears the buffers in twilight and at night only; by day it leaves them as they are.
void ProjectClass::ClearSkyBackground(double altitude, double f) {
    // Red is the lowest byte of a colour, then green, then blue, so shifts of 0, 8 and 16 give the
    // channels in the order glClearColor takes them.
    auto channel = [](uint32_t colour, int shift) { return ((colour >> shift) & 0xFF) / 255.0; };
    if (SkyClass::InTwilight(altitude)) {
        float rgb[3];
        for (int c = 0; c < 3; ++c) {
            const double day = channel(sky->colour, 8 * c), night = channel(sky->nightColour, 8 * c);
            // A straight blend from day at f = 0 to night at f = 1. A channel of 0.8 by day and
            // 0.2 by night gives 0.5 at the horizon.
            rgb[c] = float(day - (day - night) * f);
        }
        glClearColor(rgb[0], rgb[1], rgb[2], 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        // The sky colour changes from frame to frame in twilight, so DrawCloudsAndWeather is asked
        // to rebuild the cloud layers.
        skyNeedsUpdate = true;
    } else if (altitude <= -5) {
        glClearColor(float(channel(sky->nightColour, 0)), float(channel(sky->nightColour, 8)),
                     float(channel(sky->nightColour, 16)), 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
}

// The sky cannot be picked, so selection passes return at once. Stars and moon replace the sun
// only when the bodies are positioned and it is night; in that case the sun is not drawn even if
// both are switched off.
void ProjectClass::DrawSkySunAndMoon(uint32_t mode, TZvOpenGL& view) {
    if (mode != GL_RENDER) return;
    if (sky && DisplaySwitches[_Sky]) sky->DrawSkyBox(view);
    if (positionSunAndMoon && night) {
        if (DisplaySwitches[_Stars]) DrawStars(view);
        if (moon->visible && DisplaySwitches[_Moon]) {
            moon->Draw(view);
            // The moon lights its sphere alone; the ground, roads and models need the night's lights back.
            view.ApplyLights();
        }
    } else if (DisplaySwitches[_Sun]) {
        sun->Draw(view);
    }
}

// Projects each star to window pixels with the scene's matrices, then draws it as a flat square in
// a pixel projection, so its size does not depend on distance.
void ProjectClass::DrawStars(TZvOpenGL& view) {
    if (numberOfStars < 0) numberOfStars = 0;
    // New positions are drawn only when the number changes; otherwise the sky would flicker with
    // fresh stars every frame.
    if (stars.size() != size_t(numberOfStars)) {
        stars.resize(size_t(numberOfStars));
        for (StarType& star : stars) {
            star.x = Random(1000000) - 500000;
            star.y = Random(1000000) - 500000;
            star.z = Random(1000000) - 500000;
            star.size = Random(5) + 1;
        }
    }
    const int width = view.GetViewportWidth(), height = view.GetViewportHeight();
    // Star sizes follow the shorter side of the window. At 800 pixels s is 2, so a star of size 3
    // reaches 6 pixels from its centre.
    const double s = std::min(width, height) / 400.0;
    double modelView[16], projection[16];
    GLint viewport[4];
    // Read before the identity matrices are loaded below, because gluProject needs the scene's
    // own.
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glDisable(GL_LIGHTING);
    glEnable(GL_COLOR_MATERIAL);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (!starTexture) starTexture = MakeStarTexture();
    starTexture->MarkUsed(view);
    if (!starTexture->IsUploadedTo(view)) starTexture->UploadBrightnessAlpha(view);
    glColor3f(1, 1, 1);
    glBindTexture(GL_TEXTURE_2D, starTexture->GetGLName(view));
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    DisableDepthTestForSky();
    const double rolls[2] = {view.Roll, view.ExtraRoll};
    for (const StarType& star : stars) {
        // A star behind the eye would project mirrored into the view.
        const double eyeZ =
            modelView[2] * star.x + modelView[6] * star.y + modelView[10] * star.z + modelView[14];
        // OpenGL stores matrices by columns, so elements 2, 6, 10 and 14 form the row that gives
        // eye z. The eye looks along negative z, so zero or more is not in front of it.
        if (eyeZ >= 0) continue;
        double wx = 0, wy = 0, wz = 0;
        if (!gluProject(star.x, star.y, star.z, modelView, projection, viewport, &wx, &wy, &wz)) continue;
        const double h = star.size * s;
        glPushMatrix();
        glTranslated(wx, wy, 0);
        for (double roll : rolls)
            if (roll != 0) glRotated(roll, 0, 0, 1);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0), glVertex2d(-h, -h);
        glTexCoord2f(1, 0), glVertex2d(h, -h);
        glTexCoord2f(1, 1), glVertex2d(h, h);
        glTexCoord2f(0, 1), glVertex2d(-h, h);
        glEnd();
        glPopMatrix();
    }
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    // Puts back the camera that the pixel projection replaced, so later passes draw in the scene
    // again.
    view.ApplyCamera();
    glEnable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
}

void ProjectClass::DrawShorelines(int32_t passValue, TZvOpenGL& view) {
    if (!DisplaySwitches[_Shoreline] || !shorelines) return;
    for (int32_t i = 1; i <= shorelines->Count(); ++i) {
        ShorelineClass& shoreline = *shorelines->Items(i);
        // Its before and after flags choose the variants it belongs to, as a backdrop's do.
        if (!shoreline.visible || !shoreline.IsDisplayedIn(CurrentViewSet)) {
            // Without this a hidden shoreline would keep the number of an earlier frame, which by
            // now may belong to something else.
            shoreline.pickNumber = 0;
            continue;
        }
        shoreline.passValue = passValue;
        // Draw3D is given the next pick name and returns the one to go on from, so the value must
        // be carried from one shoreline to the next and on to the flight paths.
        nextPickName = shoreline.Draw3D(view, nextPickName);
    }
}

// Draws the scene once more with the traffic and environment switches that DrawOpaqueScene stored
// at its end, so that must have run before.
void ProjectClass::DrawReflectedScene(TZvOpenGL& view, int32_t passValue) {
    // The pass value stands where the selection goes; the frame's pass hands 0, which selects nothing.
    (void)passValue;
    // The mirrored objects must not use up pick names, so the counter is put back afterwards.
    const int32_t savedPickName = nextPickName;
    // A list of its own, because the frame's list may already be filled and waiting for its pass.
    TransparentPolygonArrayType mirrored{1};
    DrawTerrainRoadsAndModels(GL_RENDER, frameTrafficOn, view, nullptr, frameEnvironmentOn);
    DrawSceneryInstances(GL_RENDER, nullptr, view);
    DrawSignInstances(nullptr, view);
    CollectTransparentPolygons(mirrored, frameTrafficOn);
    try {
        DrawTransparentPolygons(view, mirrored);
    } catch (const std::exception&) {
        // As in the frame's own pass, a bad triangle loses only the transparent triangles.
    }
    nextPickName = savedPickName;
}

void ProjectClass::DrawFlightPaths3D(TZvOpenGL& view) {
    if (!DisplaySwitches[_FlightPath] || !flightPaths3D) return;
    for (int32_t i = 1; i <= flightPaths3D->Count(); ++i)
        nextPickName = flightPaths3D->Items(i)->Draw3D(view, nextPickName);
}

void ProjectClass::DrawCloudsAndWeather(TZvOpenGL& view) {
    if (skyNeedsUpdate) {
        skyNeedsUpdate = false;
        // Off-screen the layers draw at once, so a rebuild here would draw clouds unasked.
        if (sky && !view.Offscreen) sky->BuildCloudLists(3, view, false);
    }
    if (sky && DisplaySwitches[_Clouds]) {
        sky->DrawClouds(view, view.Camera()->Eye.AsZvPoint().y);
    }
    // Inside a tunnel the weather is not drawn, though UpdateFrame still moves it on.
    if (DisplaySwitches[_Weather] && weather && !cameraInTunnel) weather->Draw();
}

// Lays the cockpit picture over the finished scene in a projection that runs from 0 to 1 both
// ways, with the depth test off so that nothing in the scene can cover it.
void ProjectClass::DrawCockpit(TZvOpenGL& view, bool flying) {
    // A reference to the member, so the texture found is kept for later frames. If none is found
    // it stays null, the search is repeated next time and no picture is drawn.
    TextureClass*& cached = flying ? planeCockpitTexture : carCockpitTexture;
    if (!cached)
        cached = FindTextureByFileName(flying ? "Heli001.bmp" : "Car001.bmp",
                                       TextureCategory(CockpitTextureCategory).Textures);
    const float white[4] = {1, 1, 1, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, white);
    glColor4f(1, 1, 1, 1);
    glDisable(GL_LIGHTING);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1, 0, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    if (cached) {
        cached->MarkUsed(view);
        if (!cached->IsUploadedTo(view)) cached->UploadTransparent(view);
        glBindTexture(GL_TEXTURE_2D, cached->GetGLName(view));
        // Drops texels with an alpha of 0.1 or less, so the scene shows through the windows
        // without blending.
        glAlphaFunc(GL_GREATER, 0.1f);
        glEnable(GL_ALPHA_TEST);
        glEnable(GL_TEXTURE_2D);
        // Keeps the picture twice as wide as it is high. A window of 1600 by 800 gives 1 and is
        // filled; 1600 by 900 gives 1.125 and the right edge is cut off; 2000 by 800 gives 0.8 and
        // leaves a strip open. The lower limit of 1 avoids dividing by zero.
        const double right = 2.0 * view.GetViewportHeight() / std::max(1, view.GetViewportWidth());
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0), glVertex2d(0, 0);
        glTexCoord2f(1, 0), glVertex2d(right, 0);
        glTexCoord2f(1, 1), glVertex2d(right, 1);
        glTexCoord2f(0, 1), glVertex2d(0, 1);
        glEnd();
    }
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_ALPHA_TEST);
    view.ApplyCamera();
    glEnable(GL_LIGHTING);
}

// Gathers the transparent triangles of all visible owners in one list for a single pass. The list
// is emptied first, down to the unused slot 0, so with models switched off the caller gets an
// empty list and not the last frame's.
void ProjectClass::CollectTransparentPolygons(TransparentPolygonArrayType& list, bool withMovingObjects) {
    list.resize(1);
    if (!DisplaySwitches[_Models]) return;
    auto append = [&](const ObjectInstanceClass& owner) {
        for (size_t i = 1; i < owner.TransparentPolygons.size(); ++i) {
            list.push_back(owner.TransparentPolygons[i]);
            // The copy carries its owner's number, so a picked triangle leads back to the object.
            list.back().PickName = owner.SelectNumber;
        }
    };
    for (const DBObjectArray* array : {&ModelInstances, &RoadModelInstances})
        for (size_t i = 1; i < array->size(); ++i) {
            auto* instance = PassInstanceAt<ObjectInstanceClass>(*array, i);
            if (instance && instance->IsDisplayedIn(CurrentViewSet) && instance->IsVisible) append(*instance);
        }
    for (int32_t i = 1; i <= GetIntersectionCount(); ++i) {
        IntersectionBaseClass* intersection = GetIntersection(i);
        // Only an intersection that shows a replacement model adds triangles here.
        if (intersection->IsVisible && intersection->ReplacementModel)
            append(*intersection->ReplacementModel);
    }
    if (!withMovingObjects) return;
    auto appendMoving = [&](MovingObjectInstanceClass& object) {
        if (!object.IsVisible) return;
        // The flag is borrowed for the culling: it is lowered, and only if CullAndMark raises it
        // is the object added. It goes back to true because objects hidden from the start have
        // already returned, so an object out of view is not left hidden.
        object.IsVisible = false;
        object.CullAndMark(TextureMainView ? dynamic_cast<TZvOpenGL*>(TextureMainView) : nullptr);
        if (object.IsVisible) append(object);
        object.IsVisible = true;
    };
    for (size_t i = 1; i < movingObjects.size(); ++i)
        if (auto* object = PassInstanceAt<MovingObjectInstanceClass>(movingObjects, i)) appendMoving(*object);
    // The worker moves the cars and writes their triangles: walk the chain under its lock.
    std::lock_guard<std::recursive_mutex> guard(movingObjectLock);
    // These cars are linked through Next and are separate from the walk over the movingObjects
    // array above.
    for (MovingObjectInstanceClass* car = movingObjectHead; car; car = car->Next)
        appendMoving(*car);
}

void ProjectClass::DrawSkyBehindScene(TZvOpenGL& view, const double* projection, const double* modelView,
                                      const int32_t* viewport) {
    // At the far plane, tested and never written: the sky fills only the pixels the scene left
    // open, which llvmpipe rejects early instead of shading the whole box first.
    struct DepthState {
        // Saves the depth state when built and restores it when destroyed, so the later passes get
        // it back even if drawing the sky throws.
        GLint func = GL_LESS;
        GLboolean mask = GL_TRUE;
        DepthState() {
            glGetIntegerv(GL_DEPTH_FUNC, &func);
            glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
            glEnable(GL_DEPTH_TEST);
            // Equal depths must pass: the open pixels hold the cleared depth, normally 1, and the
            // sky is drawn at exactly 1, so GL_LESS would reject it everywhere.
            glDepthFunc(GL_LEQUAL);
            glDepthMask(GL_FALSE);
            glDepthRange(1, 1);
            SkyBehindScene = true;
        }
        ~DepthState() {
            SkyBehindScene = false;
            glDepthRange(0, 1);
            glDepthMask(mask);
            glDepthFunc(GLenum(func));
        }
    } behind;
    // As the frame began: the sun and the stars are placed through these.
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(projection);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixd(modelView);
    DrawSkySunAndMoon(GL_RENDER, view);
}

// Draws all that is not blended, in an order that later steps rely on. The matrices and viewport
// are read first, because the frustum and a sky drawn last both need them as the frame began.
void ProjectClass::DrawOpaqueScene(TZvOpenGL& view, const FrameStateType& state) {
    double projection[16], modelView[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    // The frustum has to be set before UpdateVisibility, which decides what the passes below draw.
    SetFrustumMatrices(projection, modelView);
    UpdateVisibility(view);
    CurrentRenderPass = 0;
    // In selection mode this is false, and the early sky call then returns without drawing.
    const bool skyLast = skyBehindScene && state.mode == GL_RENDER;
    if (!skyLast) DrawSkySunAndMoon(state.mode, view);
    DrawTerrainRoadsAndModels(state.mode, state.trafficOn, view, state.selected, state.environmentOn);
    DrawIntersections(state.selected, view);
    DrawSceneryInstances(state.mode, state.selected, view);
    DrawSignInstances(state.selected, view);
    DrawOcclusionQueue(view, state.selected);
    // The sky must be in place before the transparent ground, which blends with what is already
    // there.
    if (skyLast) DrawSkyBehindScene(view, projection, modelView, viewport);
    if (state.drawFormPaths) state.drawFormPaths();
    // The callback just above may leave lighting off, and the ground needs it.
    glEnable(GL_LIGHTING);
    if (terrain && DisplaySwitches[_TransparentGround]) terrain->DrawTransparent(view);
    // Kept for DrawReflectedScene, which is not given the frame state.
    frameTrafficOn = state.trafficOn;
    frameEnvironmentOn = state.environmentOn;
}

// Opaque things come first so that the transparent triangles blend over them and are hidden by
// their depth.
void ProjectClass::DrawScene(TZvOpenGL& view, const FrameStateType& state) {
    DrawOpaqueScene(view, state);
    CollectTransparentPolygons(frameTransparentPolygons, state.trafficOn);
    DrawShorelines(0, view);
    try {
        DrawTransparentPolygons(view, frameTransparentPolygons);
    } catch (const std::exception&) {
        // A bad triangle loses the transparent pass of this frame only.
    }
    // Outside the try block, so the paths are drawn even when the transparent pass fails.
    DrawFlightPaths3D(view);
}

// Textures and lights are made ready first, as both ways of drawing below depend on them.
void ProjectClass::DrawFrame(TZvOpenGL& view, const FrameStateType& state) {
    if (state.reloadTextures) {
        // A reload also marks the sky as changed, so its layers are not left with the old
        // textures.
        skyNeedsUpdate = true;
        if (sky) sky->changed = true;
        UploadTextures(view, true);
    }
    // Sharing comes before the upload, so that the upload can find what the off-screen view
    // already shares.
    if (view.Offscreen) ShareOffscreenTextures(view);
    UploadTextures(view, false);
    ClearAndSetLights(view);
    // The shadowed path draws the whole frame itself and takes the place of the plain scene and
    // overlays, so the two must not both run.
    if (ShadowedFrame(state)) {
        DrawShadowedFrame(view, state);
        view.LogGLErrors();
        return;
    }
    DrawScene(view, state);
    DrawFrameOverlays(view, state);
    if (view.Offscreen) ReleaseTextures();
    view.LogGLErrors();
}

void ProjectClass::DrawFrameOverlays(TZvOpenGL& view, const FrameStateType& state) {
    // A pick draws only what can be picked; some drivers fail on text lists in selection mode.
    if (state.mode != GL_RENDER) return;
    // Clouds and weather go over the finished scene, and the caller's optional overlays go on top
    // of them.
    DrawCloudsAndWeather(view);
    if (state.drawOverlays) state.drawOverlays();
}
