// The project's visibility pass and the passes that draw the ground and the roads.
#include <GL/gl.h>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/objectmodel/Visible.h"
#include "intersections/IntersectionBase.h"
#include "intersections/OneRoadIntersection.h"
#include "project/ProjectClass.h"
#include "roads/RoadChunk.h"
#include "roads/RoadClass.h"
#include "terrain/TerrainClass.h"
#include "terrain/TerrainDrawing.h"
#include "terrain/TerrainPatch.h"
#include "view/opengl/Texture.h"
#include "view/opengl/ZvOpenGL.h"

void ProjectClass::BuildPendingRoadChunks() {
    if (roadsRebuildPending)
        for (int32_t i = 1; i <= GetRoadCount(); ++i)
            GetRoad(i)->BuildChunks();
    roadsRebuildPending = false;
}

void ProjectClass::UpdateVisibility(TZvOpenGL& view) {
    ++FrameNumber;
    double projection[16], modelView[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    SetFrustumMatrices(projection, modelView);
    BuildPendingRoadChunks();
    for (int32_t i = 1; i <= GetRoadCount(); ++i)
        for (int32_t c = 1; c <= GetRoad(i)->ChunkCount(); ++c) {
            RoadChunkClass& chunk = *GetRoad(i)->chunks[size_t(c)];
            chunk.visible = false;
            chunk.CullAndMark(&view);
        }
    if (terrain) terrain->CollectVisibleCells(&view);
}

void ProjectClass::UploadFrameTextures(TZvOpenGL& view) {
    for (const TextureListType& category : TextureCategories)
        for (TextureClass* texture : category.Textures)
            if (texture && texture->IsUsedIn(view)) EnsureTextureUploaded(view, texture, category.UploadMode);
    // Textures the chunks and the ground draw with, whichever category holds them.
    for (int32_t i = 1; i <= GetRoadCount(); ++i)
        for (int32_t c = 1; c <= GetRoad(i)->ChunkCount(); ++c) {
            const RoadChunkClass& chunk = *GetRoad(i)->chunks[size_t(c)];
            for (const QuadArrayType* list : {&chunk.quads, &chunk.decals})
                for (size_t q = 1; q < list->size(); ++q) {
                    const QuadType& quad = (*list)[q];
                    EnsureTextureUploaded(view, quad.texture,
                                          quad.alphaTested || list == &chunk.decals ? umAutoTransparent
                                                                                    : umPlain);
                }
            for (size_t p = 1; p < chunk.polygons.size(); ++p)
                EnsureTextureUploaded(view, chunk.polygons[p].texture, umPlain);
        }
    if (terrain)
        for (size_t b = 1; b < terrain->batchTextures.size(); ++b)
            EnsureTextureUploaded(view, terrain->batchTextures[b], umPlain);
}

void ProjectClass::DrawTerrainRoadsAndModels(TZvOpenGL& view) {
    if (terrain && !DisplaySwitches[_TransparentGround]) terrain->Draw(view);
    for (int32_t i = 1; i <= GetRoadCount(); ++i)
        for (int32_t c = 1; c <= GetRoad(i)->ChunkCount(); ++c) {
            RoadChunkClass& chunk = *GetRoad(i)->chunks[size_t(c)];
            if (!chunk.visible) continue;
            chunk.pickName = nextPickName++;
            chunk.Draw(view);
        }
    for (int32_t i = 1; i <= GetRoadCount(); ++i)
        for (const auto& intersection : GetRoad(i)->oneRoadIntersections)
            if (intersection) intersection->DrawWithPickName(view, nextPickName);
    if (!groundPatchs) return;
    // Offscreen frames cannot call the cells' display lists, so the patches draw themselves.
    if (view.Offscreen)
        for (int32_t i = 1; i <= groundPatchs->PatchCount(); ++i)
            if (DelaunayClass* patch = groundPatchs->Patch(i)) patch->DrawTriangles(view);
    if (DelaunayClass* selected =
            SelectedPatchId != 0 ? groundPatchs->FindPatchById(SelectedPatchId) : nullptr) {
        selected->DrawBounds();
        selected->DrawPoints(view, SelectedPatchPoint);
    }
}

void ProjectClass::DrawIntersections(TZvOpenGL& view) {
    for (int32_t i = 1; i <= GetIntersectionCount(); ++i) {
        IntersectionBaseClass* intersection = GetIntersection(i);
        // A failed make leaves nothing worth drawing.
        if (intersection->IsIgnored() || !intersection->MakeSucceeded()) continue;
        intersection->PickName = nextPickName++;
        intersection->Draw(view, false);
    }
}

void ProjectClass::DrawAlphaTestedRoadQuads(TZvOpenGL& view) {
    if (!DisplaySwitches[_Road]) return;
    if (CurrentRenderPass != 0 && CurrentRenderPass != 1 && CurrentRenderPass != 6) return;
    for (int32_t i = 1; i <= GetRoadCount(); ++i)
        for (int32_t c = 1; c <= GetRoad(i)->ChunkCount(); ++c) {
            RoadChunkClass& chunk = *GetRoad(i)->chunks[size_t(c)];
            if (chunk.visible) chunk.DrawAlphaTestedQuads(view);
        }
}

void ProjectClass::DrawFrame(TZvOpenGL& view) {
    nextPickName = 1;
    UpdateVisibility(view);
    UploadFrameTextures(view);
    DrawTerrainRoadsAndModels(view);
    DrawIntersections(view);
    DrawAlphaTestedRoadQuads(view);
    if (terrain && DisplaySwitches[_TransparentGround]) terrain->DrawTransparent(view);
}
