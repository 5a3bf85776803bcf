// Rivers built and cut into the ground during generation; backdrop panels built when a scene opens.
#include <GL/gl.h>

#include <exception>
#include <string>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/settings/ResourceStrings.h"
#include "platform/DebugLog.h"
#include "project/ProjectClass.h"
#include "project/RenderPasses.h"
#include "roads/RoadChunk.h"
#include "scenery/SceneryCurves.h"
#include "view/controls/ZvProgressState.h"
#include "view/opengl/Texture.h"

// Looks the texture up by file name in the given category. Without a match it settles for place 1,
// provided the category has more than one entry and that place is filled. When that fails too, a
// new texture is made for this project and handed to KeepSceneryTexture, so the caller gets a
// pointer in every case. The pointer is not the caller's to delete.
TextureClass* ProjectClass::DefaultSceneryTexture(int category, const std::string& fileName) {
    const TextureArrayType& textures = TextureCategory(category).Textures;
    TextureClass* texture = FindTextureByFileName(fileName, textures);
    if (!texture && textures.size() > 1) texture = textures[1];
    // Returns at once because KeepSceneryTexture does its own marking for the main view.
    if (!texture) return KeepSceneryTexture(std::make_unique<TextureClass>(this));
    if (TextureMainView) texture->MarkUsed(*TextureMainView);
    return texture;
}

// Takes over ownership and gives back a plain pointer. It stays valid when sceneryTextures grows,
// since growing moves the owning pointers and not the textures themselves.
TextureClass* ProjectClass::KeepSceneryTexture(std::unique_ptr<TextureClass> texture) {
    sceneryTextures.push_back(std::move(texture));
    TextureClass* kept = sceneryTextures.back().get();
    if (TextureMainView) kept->MarkUsed(*TextureMainView);
    return kept;
}

// Returns true only when the rivers were cut into the ground; building models alone gives false.
// With no rivers it returns before progress is touched, otherwise progress must not be null.
bool ProjectClass::GenerateRivers(IZvProgress* progress, uint8_t flags) {
    const int32_t n = rivers ? rivers->Count() : 0;
    if (n == 0) return false;
    progress->Start(SMakingRivers, (flags & _gfGround) ? 2 : 1);
    progress->NextSection(SGeneratingRivers);
    for (int32_t i = 1; i <= n; ++i) {
        RiverClass* river = rivers->Items(i);
        try {
            // built is set only after BuildModel returns, so a river whose model fails stays
            // unbuilt and is tried again on the next run with _gfModels. There is no view here to
            // build chunks with, so riversNeedMaking leaves that to CullRivers.
            if ((flags & _gfModels) && !river->built) {
                river->BuildModel(progress, i, n);
                river->built = true;
                riversNeedMaking = true;
            } else {
                river->BuildTriangles();
            }
        } catch (const std::exception& e) {
            DebugLog("River " + std::to_string(i) + " \"" + river->FriendlyName +
                     "\": its model could not be built: " + e.what());
        }
    }
    bool cut = false;
    if (flags & _gfGround) {
        // The edge points of all rivers are added up first, so that each CutTerrain call can
        // report its share of one common total. The running count starts at 1 and passes from
        // river to river through the return value.
        int32_t total = 0;
        for (int32_t i = 1; i <= n; ++i)
            total += rivers->Items(i)->CountEdgePoints();
        if (total > 0) {
            progress->NextSection(SCuttingRiversIntoGround);
            int32_t done = 1;
            for (int32_t i = 1; i <= n; ++i)
                done = rivers->Items(i)->CutTerrain(progress, total, done);
            cut = true;
        }
    }
    progress->SetPercent(100);
    return cut;
}

void ProjectClass::BuildBackdrops() {
    for (int32_t i = 1; i <= backdrops->Count(); ++i) {
        BackdropClass* backdrop = backdrops->Items(i);
        backdrop->BuildChunks();
    }
}

// Each river gets two chances. If its stored model loads, continue skips the rest; if that throws,
// the river is built afresh, without progress, and its chunks are made at once because the view is
// at hand. A second failure is logged and the loop goes on with the next river.
void ProjectClass::BuildRiversFromStoredData(TZvOpenGL* view) {
    const int32_t n = rivers->Count();
    for (int32_t i = 1; i <= n; ++i) {
        RiverClass* river = rivers->Items(i);
        try {
            river->BuildFromStoredModel(view);
            continue;
        } catch (const std::exception& e) {
            DebugLog("River " + std::to_string(i) + " \"" + river->FriendlyName +
                     "\": the stored model is damaged, the river is built anew: " + e.what());
        }
        try {
            river->BuildModel(nullptr, i, n);
            river->built = true;
            river->BuildChunks(view);
        } catch (const std::exception& e) {
            DebugLog("River " + std::to_string(i) + " \"" + river->FriendlyName +
                     "\" left without a model: " + e.what());
        }
    }
}

void ProjectClass::CullRivers(TZvOpenGL& view) {
    // Chunks must exist before the loop below counts them. The flag is cleared after the last
    // river, so an exception on the way leaves it set and the next call starts over.
    if (riversNeedMaking) {
        for (int32_t i = 1; i <= rivers->Count(); ++i)
            rivers->Items(i)->BuildChunks(&view);
        riversNeedMaking = false;
    }
    for (int32_t i = 1; i <= rivers->Count(); ++i)
        for (int32_t c = 1; c <= rivers->Items(i)->ChunkCount(); ++c) {
            RoadChunkClass& chunk = *rivers->Items(i)->chunks[size_t(c)];
            // Both flags are reset before CullAndMark, so a result from an earlier view cannot
            // linger. DrawRivers tests visible, so culling has to come before drawing.
            chunk.visible = false;
            chunk.IsVisible = false;
            chunk.CullAndMark(&view);
        }
}

void ProjectClass::CullBackdrops(TZvOpenGL& view) {
    for (int32_t i = 1; i <= backdrops->Count(); ++i)
        for (int32_t c = 1; c <= backdrops->Items(i)->PanelCount(); ++c) {
            BackdropChunkClass& panel = *backdrops->Items(i)->panels[size_t(c)];
            // DrawBackdrops goes by IsVisible, while DrawRivers goes by visible.
            panel.IsVisible = false;
            panel.CullAndMark(&view);
        }
}

void ProjectClass::DrawRivers(TZvOpenGL& view, int32_t renderMode) {
    // Water lies flat and would look dull in the sun's ordinary light.
    const bool brighten = CurrentRenderPass == 0 || CurrentRenderPass == 4 || CurrentRenderPass == 5;
    GLfloat diffuse[4] = {0, 0, 0, 1};
    if (brighten) {
        glGetLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse);
        // Each colour part is raised by 1.6 and alpha is kept: 0.5 becomes 0.8, and 0.7 becomes
        // 1.12, which OpenGL accepts without clamping here.
        const GLfloat bright[4] = {diffuse[0] * 1.6f, diffuse[1] * 1.6f, diffuse[2] * 1.6f, diffuse[3]};
        glLightfv(GL_LIGHT1, GL_DIFFUSE, bright);
    }
    for (int32_t i = 1; i <= rivers->Count(); ++i)
        for (int32_t c = 1; c <= rivers->Items(i)->ChunkCount(); ++c) {
            RoadChunkClass& chunk = *rivers->Items(i)->chunks[size_t(c)];
            if (chunk.visible) chunk.Draw(view, renderMode);
        }
    // Light settings persist in the OpenGL context, so the saved colour is put back; otherwise
    // later drawing would be brighter, and the next call would multiply the raised value again.
    if (brighten) glLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse);
}

void ProjectClass::DrawBackdrops(TZvOpenGL& view) {
    const float white[4] = {1, 1, 1, 1};
    // The material also persists in the context and is not restored here, so whatever is drawn
    // next has to set its own.
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, white);
    for (int32_t i = 1; i <= backdrops->Count(); ++i) {
        BackdropClass& backdrop = *backdrops->Items(i);
        if (!backdrop.IsDisplayedIn(CurrentViewSet)) continue;
        for (int32_t c = 1; c <= backdrop.PanelCount(); ++c)
            if (backdrop.panels[size_t(c)]->IsVisible) backdrop.panels[size_t(c)]->Draw(view);
    }
}

// Runs over all panels, whether or not they passed culling or belong to the current view set.
void ProjectClass::AnimateBackdrops(bool environmentOn, double milliseconds) {
    for (int32_t i = 1; i <= backdrops->Count(); ++i)
        for (int32_t c = 1; c <= backdrops->Items(i)->PanelCount(); ++c)
            backdrops->Items(i)->panels[size_t(c)]->AnimateTexture(environmentOn, milliseconds);
}
