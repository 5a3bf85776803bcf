// The visibility pass and the passes that draw the ground, roads, models, intersections, scenery and
// signs, with the occlusion queue of large still models.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <mutex>
#include <string>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/objectmodel/Visible.h"
#include "intersections/IntersectionBase.h"
#include "intersections/OneRoadIntersection.h"
#include "models/instances/MovingObjectInstance.h"
#include "models/instances/ObjectInstance.h"
#include "platform/DebugLog.h"
#include "project/ProjectClass.h"
#include "project/RenderPasses.h"
#include "roads/RoadChunk.h"
#include "roads/RoadClass.h"
#include "scenery/CharacterInstance.h"
#include "scenery/SceneryObjects.h"
#include "scenery/ShorelineClass.h"
#include "terrain/TerrainClass.h"
#include "terrain/TerrainDrawing.h"
#include "terrain/TerrainPatch.h"
#include "traffic/CarInstanceClass.h"
#include "traffic/RoadObstructionClass.h"
#include "view/opengl/ZvOpenGL.h"

// Each frame is handled in two stages: a visibility pass marks what the view can see, then the
// draw passes read those marks and send the survivors to OpenGL. DrawTerrainRoadsAndModels has to
// come first among the draw passes, because it restarts the shared pick-name counter, empties the
// occlusion queue and records whether the environment is drawn. The passes for intersections,
// scenery and signs carry on counting from there. Large still models and leafy trees may be queued
// instead of drawn, and they appear only once DrawOcclusionQueue has tested them. Arrays, chunks
// and the queue are indexed from 1, with slot 0 left unused.
bool MapWindowDrawing = false;

namespace {

// The flag is cleared first, so a node stays hidden unless CullAndMark sets it again in this call;
// a mark from the previous frame cannot survive.
void Cull(VisibleClass& node, TZvOpenGL& view) {
    node.IsVisible = false;
    node.CullAndMark(&view);
}

// Scenery, signs and alpha-tested quads belong to the ordinary pass and the light and blend passes
// of the shadow renderer.
bool SceneryPass() {
    return CurrentRenderPass == 0 || CurrentRenderPass == 1 || CurrentRenderPass == 6;
}

const float kWhite[4] = {1, 1, 1, 1};

// The material is OpenGL state that outlives the call, so a pass resets it before drawing to avoid
// being tinted by whatever was drawn earlier.
void MaterialWhite() {
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, kWhite);
}

// Measured from the eye to the node's centre, not to its surface; callers compare the result with
// Radius to learn whether the eye is outside the node.
double EyeDistance(const TZvOpenGL& view, const VisibleClass& node) {
    const GLPointClass& eye = view.Camera()->Eye;
    const double dx = node.Centre.x - eye.x, dy = node.Centre.y - eye.y, dz = node.Centre.z - eye.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Large still models wait for their occlusion test only in the ordinary pass of the main view.
bool OcclusionTestsOn(const ProjectClass& project, uint32_t mode, const TZvOpenGL& view) {
    // In selection mode the test is off, so visible instances take the DrawPicked route and
    // receive a name. Both project switches must be on, and one of the two occlusion extensions is
    // enough.
    return mode == GL_RENDER && !MapWindowDrawing && !view.ReflectionPass && CurrentRenderPass == 0 &&
           project.performance && project.occlusionTesting &&
           (view.HasHPOcclusionTest || view.HasARBOcclusionQuery);
}

// A drawn instance takes the next pick name; one that is not drawn answers no pick.
void DrawPicked(ObjectInstanceClass& instance, const DBObjectClass* selected, TZvOpenGL& view,
                int32_t& nextPickName) {
    // Zero is set before the visibility check so that a name from an earlier frame cannot linger.
    // With the counter at 8, a visible, a hidden and a visible instance get 8, 0 and 9.
    instance.SetSelectNumber(0);
    if (!instance.IsVisible) return;
    instance.SetSelectNumber(nextPickName++);
    instance.Draw(&view, &instance == selected);
}

} // namespace

// The flag is cleared even when some road failed to build, so a broken road is not retried on
// every frame but waits until a rebuild is requested again.
void ProjectClass::BuildPendingRoadChunks() {
    if (roadsRebuildPending) BuildAllRoadChunks();
    roadsRebuildPending = false;
}

void ProjectClass::BuildAllRoadChunks() {
    // Each road has its own try block, so one that throws does not stop the roads after it from
    // being built.
    for (int32_t i = 1; i <= GetRoadCount(); ++i) {
        RoadClass* road = GetRoad(i);
        try {
            road->BuildChunks();
        } catch (const std::exception& e) {
            // Half-built chunks would draw a half road: the frame goes on without this one.
            road->chunks.resize(1);
            DebugLog("Road " + std::to_string(i) + " \"" + road->FriendlyName +
                     "\": its display geometry could not be built: " + e.what());
        }
    }
    roadsRebuildPending = false;
}

// Sets the flags that the draw passes later read, so it has to run before them. A group whose
// display switch is off is skipped and keeps its old flags.
void ProjectClass::UpdateVisibility(TZvOpenGL& view) {
    // Counts visibility passes; the occlusion code compares this number with
    // NextOcclusionTestFrame to decide when an instance is due for another test.
    ++FrameNumber;
    if (terrain) terrain->CollectVisibleCells(&view);
    auto cullAll = [&](const DBObjectArray& array) {
        for (size_t i = 1; i < array.size(); ++i)
            if (array[i]) Cull(*array[i], view);
    };
    if (DisplaySwitches[_Trees]) {
        cullAll(TreeInstances);
        cullAll(Tree3DInstances);
    }
    if (DisplaySwitches[_Models]) cullAll(ModelInstances);
    if (DisplaySwitches[_Road]) {
        // Pending chunks are built before the loops below, because a rebuild changes the chunk
        // list that is about to be culled.
        BuildPendingRoadChunks();
        for (int32_t i = 1; i <= GetRoadCount(); ++i)
            for (int32_t c = 1; c <= GetRoad(i)->ChunkCount(); ++c) {
                RoadChunkClass& chunk = *GetRoad(i)->chunks[size_t(c)];
                // The chunk draw loop reads this flag, which is separate from the IsVisible that
                // Cull clears, so it needs its own reset.
                chunk.visible = false;
                Cull(chunk, view);
            }
        for (int32_t i = 1; i <= GetRoadCount(); ++i)
            for (int32_t k = 1; k <= GetRoad(i)->GetObstructionCount(); ++k)
                Cull(*GetRoad(i)->GetObstruction(k), view);
    }
    if (DisplaySwitches[_Models]) cullAll(FlagInstances);
    CullRivers(view);
    if (DisplaySwitches[_RoadSign]) cullAll(SignInstances);
    cullAll(RoadModelInstances);
    cullAll(powerLines);
    cullAll(RoadTreeInstances);
    CullBackdrops(view);
    if (shorelines)
        for (int32_t i = 1; i <= shorelines->Count(); ++i) {
            ShorelineClass& shoreline = *shorelines->Items(i);
            shoreline.visible = false;
            Cull(shoreline, view);
        }
    if (characterInstances)
        for (int32_t i = 1; i <= characterInstances->Count(); ++i)
            if (auto* c = ZvAs<VisibleClass>(characterInstances->GetItem(i))) Cull(*c, view);
}

void ProjectClass::ApplyFog() {
    // Fog left enabled by an earlier frame would persist in the OpenGL state, so it is switched
    // off explicitly when there is no sky or the switch is off.
    if (!sky || !DisplaySwitches[_Fog]) {
        glDisable(GL_FOG);
        return;
    }
    GLfloat colour[4] = {0.1f, 0.1f, 0.1f, 1};
    // By day the colour is unpacked from the lowest byte up, red first: 0xFF8040 gives red 64/255,
    // green 128/255 and blue 255/255. At night the dark grey above stays.
    if (!night)
        for (int c = 0; c < 3; ++c)
            colour[c] = float((sky->fogColour >> (8 * c)) & 0xFF) / 255;
    glFogi(GL_FOG_MODE, GLint(FogModeToGL(sky->fogMode)));
    glFogfv(GL_FOG_COLOR, colour);
    // Density matters only to the exponential modes, and start and end only to the linear one;
    // setting all three makes the code independent of the mode.
    glFogf(GL_FOG_DENSITY, float(sky->fogDensity));
    glFogf(GL_FOG_START, float(sky->fogStart));
    glFogf(GL_FOG_END, float(sky->fogEnd));
    glEnable(GL_FOG);
}

void ProjectClass::DrawTerrainRoadsAndModels(uint32_t mode, bool trafficOn, TZvOpenGL& view,
                                             const DBObjectClass* selected, bool environmentOn) {
    environmentDrawn = environmentOn;
    // Restarting the count is enough to empty the queue; the vector keeps its size, and old
    // pointers beyond the count are not read.
    occlusionQueueCount = 0;
    glShadeModel(GL_SMOOTH);
    ApplyFog();
    // Pick names start above the highest patch id so that they cannot collide with one: patches 3
    // and 7 give a base of 8, and no patches give 1.
    pickNameBase = 1;
    if (groundPatchs)
        for (int32_t i = 1; i <= groundPatchs->PatchCount(); ++i)
            if (DelaunayClass* patch = groundPatchs->Patch(i))
                pickNameBase = std::max(pickNameBase, patch->id + 1);
    nextPickName = pickNameBase;
    UploadDrawnTextures(view);
    if (terrain && !DisplaySwitches[_TransparentGround]) try {
            terrain->Draw(view);
        } catch (const std::exception&) {
            // The rest of the frame is still worth drawing.
        }
    if (groundPatchs) {
        // Offscreen frames cannot call the cells' display lists, so the patches draw themselves.
        if (view.Offscreen)
            for (int32_t i = 1; i <= groundPatchs->PatchCount(); ++i)
                if (DelaunayClass* patch = groundPatchs->Patch(i)) patch->DrawTriangles(view);
        // A selected id of 0 means no patch is selected, and an id that is not found simply draws
        // no bounds or points.
        if (DelaunayClass* patch =
                SelectedPatchId != 0 ? groundPatchs->FindPatchById(SelectedPatchId) : nullptr) {
            patch->DrawBounds();
            patch->DrawPoints(view, SelectedPatchPoint);
        }
    }
    // Asked once for all the river and road chunks of the pass.
    GLint renderMode = GL_RENDER;
    if (DisplaySwitches[_Road]) {
        glGetIntegerv(GL_RENDER_MODE, &renderMode);
        DrawRivers(view, renderMode);
    }
    if (environmentOn && characterInstances)
        for (int32_t i = 1; i <= characterInstances->Count(); ++i) {
            auto* c = ZvAs<ObjectInstanceClass>(characterInstances->GetItem(i));
            if (c && c->IsVisible) c->Draw(&view, false);
        }
    if (DisplaySwitches[_Road]) {
        // Road marks only take their names here; this loop does not draw them.
        for (size_t i = 1; i < roadMarks.size(); ++i)
            if (auto* mark = PassInstanceAt<ObjectInstanceClass>(roadMarks, i))
                mark->SetSelectNumber(nextPickName++);
        for (int32_t i = 1; i <= GetRoadCount(); ++i) {
            RoadClass& road = *GetRoad(i);
            for (int32_t c = 1; c <= road.ChunkCount(); ++c) {
                RoadChunkClass& chunk = *road.chunks[size_t(c)];
                // Cleared before the visibility check, so a hidden chunk answers no pick and uses
                // up no name.
                chunk.pickName = 0;
                if (!chunk.visible) continue;
                chunk.pickName = nextPickName++;
                chunk.Draw(view, renderMode);
            }
            for (int32_t k = 1; k <= road.GetObstructionCount(); ++k) {
                RoadObstructionClass& obstruction = *road.GetObstruction(k);
                obstruction.pickName = 0;
                if (!obstruction.IsVisible) continue;
                obstruction.pickName = nextPickName++;
                obstruction.Draw(view);
            }
            for (const auto& intersection : road.oneRoadIntersections)
                if (intersection) intersection->DrawWithPickName(view, nextPickName);
        }
        MaterialWhite();
        for (size_t i = 1; i < powerLines.size(); ++i)
            if (auto* line = PassInstanceAt<ObjectInstanceClass>(powerLines, i))
                DrawPicked(*line, selected, view, nextPickName);
    }
    if (trafficOn) {
        auto drawMoving = [&](MovingObjectInstanceClass& object) {
            // A projectile shows only during its flight: its end must not be undone here.
            if (auto* torpedo = ZvAs<PhotonTorpedoInstanceClass>(&object)) {
                if (torpedo->IsVisible) torpedo->Draw(&view, false);
                return;
            }
            const bool car = ZvAs<CarInstanceClass>(&object) != nullptr;
            // Only planes and cars other than the driven one go further. The driven car returns
            // here with its pick number and visibility untouched.
            if (!(car && &object != drivenCar) && !ZvAs<PlaneInstanceClass>(&object)) return;
            object.SetSelectNumber(0);
            // An object hidden on entry is skipped for this pass only, since the flag is set again
            // at the end.
            if (object.IsVisible) {
                // The bounds are refreshed before culling because the object may have moved since
                // they were last computed; stale bounds could cull it wrongly.
                object.UpdateBounds();
                object.IsVisible = false;
                object.CullAndMark(&view);
                if (object.IsVisible) {
                    object.SetSelectNumber(nextPickName++);
                    object.Draw(&view, false);
                }
            }
            // Moving objects are culled here, not by the visibility pass: they are always candidates.
            object.IsVisible = true;
        };
        for (size_t i = 1; i < movingObjects.size(); ++i)
            if (auto* object = PassInstanceAt<MovingObjectInstanceClass>(movingObjects, i))
                drawMoving(*object);
        // Held for the whole walk, so that another thread taking this lock cannot relink the list
        // between two Next steps. Being recursive, it can be taken again by this thread while an
        // object draws.
        std::lock_guard<std::recursive_mutex> guard(movingObjectLock);
        for (MovingObjectInstanceClass* car = movingObjectHead; car; car = car->Next)
            drawMoving(*car);
    }
    const bool occlusion = OcclusionTestsOn(*this, mode, view);
    auto drawInstances = [&](const DBObjectArray& array) {
        for (size_t i = 1; i < array.size(); ++i) {
            auto* instance = PassInstanceAt<ObjectInstanceClass>(array, i);
            if (!instance) continue;
            if (!occlusion) {
                DrawPicked(*instance, selected, view, nextPickName);
                continue;
            }
            // No pick numbers are handed out from here on, as this branch is reached only in
            // ordinary render mode.
            if (!instance->IsVisible) continue;
            const int32_t polygons = instance->Model ? instance->Model->PolygonCount : 0;
            // Drawn at once without a test: models too small to repay one, those running a
            // command, and those found visible recently.
            if (polygons < occlusionMinModelSize || instance->IsCommandRunning() ||
                instance->NextOcclusionTestFrame > FrameNumber) {
                instance->Draw(&view, instance == selected);
                continue;
            }
            const double d = EyeDistance(view, *instance);
            // Only an instance whose centre is at least Radius away is queued: with Radius 5, a
            // distance of 12 queues it, while 3 puts the eye within its extent and draws it
            // directly.
            if (instance->Radius <= d) {
                instance->CameraDistance = d;
                // Slot 0 is spare, so the vector needs one more element than the count. With an
                // empty vector and count 0, it grows to 2 and the instance goes into slot 1.
                if (size_t(occlusionQueueCount + 1) >= occlusionQueue.size())
                    occlusionQueue.resize(size_t(occlusionQueueCount) + 2);
                occlusionQueue[size_t(++occlusionQueueCount)] = instance;
            } else {
                instance->Draw(&view, instance == selected);
            }
        }
    };
    drawInstances(ModelInstances);
    if (DisplaySwitches[_Road]) drawInstances(RoadModelInstances);
    view.LogGLErrors();
}

// Must run after the passes that fill the queue, since queued instances are drawn nowhere else in
// the frame, and after the ordinary scenery that should be able to hide them.
void ProjectClass::DrawOcclusionQueue(TZvOpenGL& view, const DBObjectClass* selected) {
    if (occlusionQueueCount <= 0) return;
    // Sorting nearest first puts close instances into the depth buffer before the farther ones are
    // tested, so they can hide them. Only slots 1 to the count are sorted; later ones may hold old
    // pointers.
    std::sort(occlusionQueue.begin() + 1, occlusionQueue.begin() + 1 + occlusionQueueCount,
              [](const ObjectInstanceClass* a, const ObjectInstanceClass* b) {
                  return a->CameraDistance < b->CameraDistance;
              });
    // Writes stay off during the tests, so the test geometry leaves no trace in the picture or the
    // depth buffer.
    DisableColourDepthWrites();
    for (int32_t i = 1; i <= occlusionQueueCount; ++i) {
        ObjectInstanceClass& instance = *occlusionQueue[size_t(i)];
        instance.TestOcclusion();
        if (!instance.IsVisible) continue;
        // Writes come back on just for the real drawing, which must reach the depth buffer to
        // count in the next instance's test.
        EnableColourDepthWrites();
        instance.Draw(&view, &instance == selected);
        // An instance found visible at frame 100 is drawn untested through frame 119 and tested
        // again at 120. A hidden one gets no such delay, so it can reappear as soon as the next
        // frame.
        instance.NextOcclusionTestFrame = FrameNumber + 20;
        DisableColourDepthWrites();
    }
    EnableColourDepthWrites();
}

// The name is given before the view check, so an intersection that is culled or failed to build
// still uses one up; only ignored ones are left with 0.
void ProjectClass::DrawIntersections(const DBObjectClass* selected, TZvOpenGL& view) {
    for (int32_t i = 1; i <= GetIntersectionCount(); ++i) {
        IntersectionBaseClass* intersection = GetIntersection(i);
        intersection->PickName = 0;
        if (intersection->IsIgnored()) continue;
        intersection->PickName = nextPickName++;
        // One wholly outside the view would be clipped whole; the selected one keeps its box.
        if (intersection != selected && cullIntersections && intersection->OutsideView()) continue;
        if (intersection->MakeSucceeded()) intersection->Draw(view, intersection == selected);
    }
}

void ProjectClass::DrawSceneryInstances(uint32_t mode, const DBObjectClass* selected, TZvOpenGL& view) {
    if (!SceneryPass()) return;
    auto drawPicked = [&](const DBObjectArray& array, bool onlyDisplayed) {
        for (size_t i = 1; i < array.size(); ++i) {
            auto* instance = PassInstanceAt<ObjectInstanceClass>(array, i);
            if (instance && (!onlyDisplayed || instance->IsDisplayedIn(CurrentViewSet)))
                DrawPicked(*instance, selected, view, nextPickName);
        }
    };
    if (DisplaySwitches[_Models])
        for (size_t i = 1; i < FlagInstances.size(); ++i) {
            // Follows the same naming steps as DrawPicked, but calls DrawFlag, which also needs
            // the environment setting stored by DrawTerrainRoadsAndModels.
            auto* flag = PassInstanceAt<FlagInstanceClass>(FlagInstances, i);
            if (!flag || !flag->IsDisplayedIn(CurrentViewSet)) continue;
            flag->SetSelectNumber(0);
            if (!flag->IsVisible) continue;
            flag->SetSelectNumber(nextPickName++);
            flag->DrawFlag(&view, flag == selected, environmentDrawn);
        }
    if (DisplaySwitches[_Backdrops]) DrawBackdrops(view);
    if (DisplaySwitches[_Trees]) {
        MaterialWhite();
        drawPicked(TreeInstances, false);
        // Roadside trees need both the tree and the road switch.
        if (DisplaySwitches[_Road]) drawPicked(RoadTreeInstances, false);
        if (!OcclusionTestsOn(*this, mode, view)) {
            drawPicked(Tree3DInstances, false);
            return;
        }
        // A leafy tree close enough to hide others is tested against what is drawn before it.
        for (size_t i = 1; i < Tree3DInstances.size(); ++i) {
            auto* tree = PassInstanceAt<Tree3DInstanceclass>(Tree3DInstances, i);
            if (!tree || !tree->IsVisible) continue;
            // The leaf count stands in for the polygon count here, against the same size limit as
            // the models.
            if (tree->GetLeafCount() < occlusionMinModelSize || tree->NextOcclusionTestFrame > FrameNumber) {
                tree->Draw(&view, tree == selected);
                continue;
            }
            const double d = EyeDistance(view, *tree);
            if (tree->Radius <= d) {
                tree->CameraDistance = d;
                if (size_t(occlusionQueueCount + 1) >= occlusionQueue.size())
                    occlusionQueue.resize(size_t(occlusionQueueCount) + 2);
                // Trees join the same queue behind the models already in it, and the later sort
                // mixes both by distance.
                occlusionQueue[size_t(++occlusionQueueCount)] = tree;
            } else {
                tree->Draw(&view, tree == selected);
            }
        }
    }
}

void ProjectClass::DrawSignInstances(const DBObjectClass* selected, TZvOpenGL& view) {
    if (!SceneryPass() || !DisplaySwitches[_Road]) return;
    // Set before the sign switch is checked, so the material is white after this point even when
    // no signs are drawn.
    MaterialWhite();
    if (!DisplaySwitches[_RoadSign]) return;
    for (size_t i = 1; i < SignInstances.size(); ++i) {
        if (auto* sign = PassInstanceAt<ObjectInstanceClass>(SignInstances, i))
            DrawPicked(*sign, selected, view, nextPickName);
    }
}

// Runs over the chunks of all roads without consulting their visible flag here, and gives out no
// pick names.
void ProjectClass::DrawRoadAlphaTestedQuads(TZvOpenGL& view) {
    if (!SceneryPass() || !DisplaySwitches[_Road]) return;
    for (int32_t i = 1; i <= GetRoadCount(); ++i)
        for (int32_t c = 1; c <= GetRoad(i)->ChunkCount(); ++c)
            GetRoad(i)->chunks[size_t(c)]->DrawAlphaTestedQuads(view);
}
