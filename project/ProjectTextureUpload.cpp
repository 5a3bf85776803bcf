// The texture upload pass and the texture-memory budget of the project's views.
#include <functional>
#include <vector>

#include "foundation/helpers/ZvHelpers.h"
#include "intersections/IntersectionBase.h"
#include "intersections/OneRoadIntersection.h"
#include "models/instances/ObjectInstance.h"
#include "models/store/ThreeDeeStudio.h"
#include "platform/DebugLog.h"
#include "project/ProjectClass.h"
#include "project/RenderPasses.h"
#include "roads/RoadChunk.h"
#include "roads/RoadClass.h"
#include "scenery/RiverClass.h"
#include "scenery/SceneryObjects.h"
#include "terrain/TerrainClass.h"
#include "terrain/TerrainDrawing.h"
#include "terrain/TerrainPatch.h"
#include "view/opengl/ZvOpenGL.h"

MagFilterType SignMagFilter = ffLinear;
MinFilterType SignMinFilter = fLinearMipmapNearest;
MagFilterType TreeMagFilter = ffLinear;
MinFilterType TreeMinFilter = fLinearMipmapNearest;

namespace {

bool NeedsUpload(const TextureClass* texture, const TZvOpenGL& view) {
    return texture && texture->IsUsedIn(view) && !texture->IsUploadedTo(view);
}

void ShowLoadingPanel() {
    if (ProjectClass::BeforeTextureUpload) ProjectClass::BeforeTextureUpload();
}

// Groups of the budget, in the order they are halved.
enum TextureGroup { tgStreetMap = 1, tgTerrain, tgTrees, tgModels, tgScenery, tgRoads, tgIntersections };

} // namespace

void ProjectClass::UploadTextures(TZvOpenGL& view, bool full) {
    (void)full; // every pass uploads what is used and missing; a full pass differs only in what was marked
    EnsureNoTextureTexture();
    auto upload = [&view](IntersectionBaseClass* x) {
        for (TextureClass* t : {x->RoadwayTexture.get(), x->SidewalkTexture.get(), x->BankingTexture.get()})
            if (t) {
                t->MarkUsed(view);
                t->UploadCompressed(view);
            }
    };
    for (int32_t i = 1; i <= GetIntersectionCount(); ++i)
        upload(GetIntersection(i));
    // The one-road intersections belong to their roads, not to the list; their pictures show all the same.
    for (int32_t r = 1; r <= GetRoadCount(); ++r)
        for (int32_t k = 1; k <= GetRoad(r)->OneRoadIntersectionCount(); ++k)
            if (IntersectionBaseClass* x = GetRoad(r)->oneRoadIntersections[size_t(k)].get()) upload(x);
    for (const auto& row : streetMapTiles)
        for (const auto& tile : row)
            if (NeedsUpload(tile.get(), view)) {
                ShowLoadingPanel();
                tile->UploadClampedCompressed(view);
            }
    if (textureReloadPending) {
        for (int k : {FlagTextureCategory, ModelTextureCategory, WavesTextureCategory}) {
            const TextureArrayType& textures = TextureCategory(k).Textures;
            for (size_t i = 2; i < textures.size(); ++i)
                if (textures[i] && textures[i]->IsUploadedTo(view)) textures[i]->ReleaseGLTexture(view);
        }
        for (ThreeDeeStudioClass* model : Models())
            if (model) {
                model->NeedsCompile = true;
                for (const MeshGroupType& group : model->Groups)
                    for (TextureClass* t : {group.Texture, group.Texture2})
                        if (t) t->MarkUsed(view);
            }
        textureReloadPending = false;
    }
    if (NeedsUpload(streetMapTexture.get(), view)) streetMapTexture->UploadCompressed(view);
    // Cloud lists bind the cloud pictures for good when they are made, here or in the overlay pass:
    // in a view the opening did not mark them in, they are marked here so that the categories below
    // upload them first.
    if (sky)
        for (TextureClass* t : {sky->lowerCloudTexture, sky->upperCloudTexture})
            if (t) t->MarkUsed(view);
    const MagFilterType magOnEntry = view.MagFilter;
    const MinFilterType minOnEntry = view.MinFilter;
    for (int k = 1; k <= TextureCategoryCount; ++k) {
        const TextureListType& category = TextureCategory(k);
        const bool sign = k == BackdropTextureCategory || k == FlagTextureCategory ||
                          k == MarkingTextureCategory || k == SignTextureCategory;
        for (size_t i = size_t(std::max(1, category.FirstIndex)); i < category.Textures.size(); ++i) {
            TextureClass* texture = category.Textures[i];
            if (!NeedsUpload(texture, view)) continue;
            ShowLoadingPanel();
            view.MagFilter = sign ? SignMagFilter : magOnEntry;
            view.MinFilter = sign ? SignMinFilter : minOnEntry;
            if (category.UploadMode == umWithAlpha)
                texture->UploadWithAlpha(view, 0.5);
            else
                texture->UploadWithMode(view, category.UploadMode);
        }
    }
    view.MagFilter = TreeMagFilter;
    view.MinFilter = TreeMinFilter;
    for (const DBObjectArray* array : {&TreeInstances, &RoadTreeInstances})
        for (size_t i = 1; i < array->size(); ++i) {
            auto* tree = PassInstanceAt<ObjectInstanceClass>(*array, i);
            if (!tree || !NeedsUpload(tree->Texture, view)) continue;
            ShowLoadingPanel();
            tree->Texture->UploadTransparentClamped(view);
        }
    view.MagFilter = magOnEntry;
    view.MinFilter = minOnEntry;
    if (groundPatchs)
        for (int32_t i = 1; i <= groundPatchs->PatchCount(); ++i)
            if (DelaunayClass* patch = groundPatchs->Patch(i);
                patch && NeedsUpload(patch->overlayTexture.get(), view))
                patch->overlayTexture->UploadCompressed(view);
    if (TextureClass* unknown = EnsureUnknownTexture()) unknown->UploadCompressed(view);
    if (HideLoadingTexturesPanel) HideLoadingTexturesPanel();
    for (ThreeDeeStudioClass* model : Models())
        if (model && model->NeedsCompile) model->CompileDisplayList(view);
    if (sky && sky->changed && !view.Offscreen) sky->BuildCloudLists(3, view, full);
}

void ProjectClass::UploadDrawnTextures(TZvOpenGL& view) {
    // Chunks draw with the sections' textures, whichever category holds them, and nothing marks those
    // used: they are uploaded once the visibility pass has found them. A chunk whose texture is not up
    // would draw with whatever texture was bound last. The ground uploads its own as it draws.
    // A chunk's textures are fixed when it is built; one that had them all up stays so until some
    // texture gives up its name (every release counts) or the view draws in another context.
    if (drawnTexturesContext != view.ContextId() || drawnTexturesNames != TextureClass::NameChanges()) {
        drawnTexturesContext = view.ContextId();
        ++drawnTexturesGeneration;
    }
    drawnTexturesChecked = 0;
    auto allUp = [&](RoadChunkClass& chunk, const auto& check) {
        if (chunk.texturesUpIn == drawnTexturesGeneration) return;
        ++drawnTexturesChecked;
        bool up = true;
        check([&](TextureClass* texture, int32_t mode) {
            EnsureTextureUploaded(view, texture, mode);
            up = up && (!texture || texture->IsUploadedTo(view));
        });
        // A failed upload is tried again next frame.
        if (up) chunk.texturesUpIn = drawnTexturesGeneration;
    };
    for (int32_t i = 1; i <= GetRoadCount(); ++i)
        for (int32_t c = 1; c <= GetRoad(i)->ChunkCount(); ++c) {
            RoadChunkClass& chunk = *GetRoad(i)->chunks[size_t(c)];
            if (!chunk.visible) continue;
            allUp(chunk, [&](const auto& ensure) {
                for (const QuadArrayType* list : {&chunk.quads, &chunk.decals})
                    for (size_t q = 1; q < list->size(); ++q) {
                        const QuadType& quad = (*list)[q];
                        ensure(quad.texture,
                               quad.alphaTested || list == &chunk.decals ? umAutoTransparent : umPlain);
                    }
                for (size_t p = 1; p < chunk.polygons.size(); ++p)
                    ensure(chunk.polygons[p].texture, umPlain);
            });
        }
    // A river's picture is marked only in the view that was the main one when the scene opened; any
    // other view drawing the water gets it here, as the pass would have uploaded it.
    if (rivers) {
        const int32_t riverMode = TextureCategory(RiverTextureCategory).UploadMode;
        for (int32_t i = 1; i <= rivers->Count(); ++i)
            for (const auto& chunk : rivers->Items(i)->chunks)
                if (chunk && chunk->visible)
                    allUp(*chunk, [&](const auto& ensure) {
                        for (size_t q = 1; q < chunk->quads.size(); ++q)
                            ensure(chunk->quads[q].texture, riverMode);
                    });
    }
    // The uploads above moved the name count only for textures now up, or for failures whose chunks
    // stay unmarked.
    drawnTexturesNames = TextureClass::NameChanges();
}

void ProjectClass::ShareOffscreenTextures(TZvOpenGL& view) {
    std::vector<TextureClass*> shared{EnsureUnknownTexture(), starTexture.get(), streetMapTexture.get()};
    if (sky)
        for (const auto& t : sky->skyTextures)
            shared.push_back(t.get());
    if (moon) shared.push_back(moon->moonTexture.get());
    if (sun) shared.push_back(sun->spriteTexture.get());
    for (const auto& row : streetMapTiles)
        for (const auto& tile : row)
            shared.push_back(tile.get());
    for (int k = 1; k <= TextureCategoryCount; ++k) {
        const TextureListType& category = TextureCategory(k);
        for (size_t i = size_t(std::max(1, category.FirstIndex)); i < category.Textures.size(); ++i)
            shared.push_back(category.Textures[i]);
    }
    for (const DBObjectArray* array : {&TreeInstances, &RoadTreeInstances})
        for (size_t i = 1; i < array->size(); ++i)
            if (auto* tree = PassInstanceAt<ObjectInstanceClass>(*array, i)) shared.push_back(tree->Texture);
    const TZvTextureUploader* main = TextureMainView;
    for (TextureClass* t : shared)
        if (t && main && main != &view && t->IsUsedIn(*main)) t->MarkUsed(view);
}

namespace {

void ForGroup(ProjectClass& p, int group, const std::function<void(TextureClass*)>& take) {
    auto category = [&](int k) {
        const TextureListType& c = p.TextureCategory(k);
        for (size_t i = size_t(std::max(1, c.FirstIndex)); i < c.Textures.size(); ++i)
            take(c.Textures[i]);
    };
    switch (group) {
    case tgIntersections:
        for (int32_t i = 1; i <= p.GetIntersectionCount(); ++i)
            take(p.GetIntersection(i)->RoadwayTexture.get());
        break;
    case tgStreetMap:
        for (const auto& row : p.streetMapTiles)
            for (const auto& tile : row)
                take(tile.get());
        take(p.streetMapTexture.get());
        break;
    case tgModels:
        for (int k : {5, 6, 20})
            category(k);
        break;
    case tgRoads:
        for (int k : {7, 8, 9, 10, 11, 12, 13, 21})
            category(k);
        break;
    case tgScenery:
        for (int k : {1, 2, 3, 4, 14, 19})
            category(k);
        break;
    case tgTrees:
        for (const DBObjectArray* array : {&p.TreeInstances, &p.RoadTreeInstances})
            for (size_t i = 1; i < array->size(); ++i)
                if (auto* tree = PassInstanceAt<ObjectInstanceClass>(*array, i)) take(tree->Texture);
        for (int k : {16, 17, 18})
            category(k);
        break;
    case tgTerrain:
        if (p.groundPatchs)
            for (int32_t i = 1; i <= p.groundPatchs->PatchCount(); ++i)
                if (DelaunayClass* patch = p.groundPatchs->Patch(i)) take(patch->overlayTexture.get());
        category(15);
        break;
    default:
        break;
    }
}

// A texture counts once, however many groups or places hold it.
void ForUsed(ProjectClass& p, int group, const TZvOpenGL& view, std::vector<const TextureClass*>& seen,
             const std::function<void(TextureClass&)>& take) {
    ForGroup(p, group, [&](TextureClass* t) {
        if (!t || !t->IsUsedIn(view) || t->imageWidth == 0 || t->imageHeight == 0) return;
        for (const TextureClass* s : seen)
            if (s == t) return;
        seen.push_back(t);
        take(*t);
    });
}

} // namespace

int64_t ProjectClass::GetTextureMemory(TZvOpenGL& view) {
    int64_t total = 0;
    std::vector<const TextureClass*> seen;
    for (int group = tgStreetMap; group <= tgIntersections; ++group)
        ForUsed(*this, group, view, seen, [&](TextureClass& t) { total += t.GetMemorySize(); });
    DebugLog("Texture Memory = " + FormatByteSize(total));
    return total;
}

void ProjectClass::LimitTextureMemory(TZvOpenGL& view) {
    textureReductionLevel = 0;
    while (textureReductionLevel < tgIntersections && GetTextureMemory(view) > TextureMemoryBudget) {
        ++textureReductionLevel;
        std::vector<const TextureClass*> seen;
        ForUsed(*this, textureReductionLevel, view, seen, [](TextureClass& t) { t.HalfSize = true; });
    }
}
