#include "project/ProjectClass.h"

#include "models/store/MeshStore.h"
#include "platform/Bitmap.h"
#include "platform/ZvAssert.h"

ZV_DEFINE_CLASS(ProjectClass, DBObjectClass)

ProjectClass* CurrentProject = nullptr;

ProjectClass::ProjectClass(TObject* owner) : DBObjectClass(owner) {
    ResetMeshStores();
    TextureCategories[ModelTextureCategory].FolderName = "\\Model\\3DS\\";
    TextureCategories[BuildingTextureCategory].FolderName = "\\Model\\Building\\";
    TextureCategories[LightingTextureCategory].FolderName = "\\Model\\Lighting\\";
}

ProjectClass::~ProjectClass() {
    ResetMeshStores();
    for (auto& category : TextureCategories)
        for (TextureClass* t : category.Textures)
            delete t;
    if (CurrentProject == this) CurrentProject = nullptr;
}

void ProjectClass::DrawNoTextureThumbnail(TBitmap* bitmap) {
    ZV_ASSERT(bitmap, "DrawNoTextureThumbnail: no bitmap");
    bitmap->SetSize(TextureClass::ThumbnailSize, TextureClass::ThumbnailSize);
    bitmap->TextOut(22, 2, "No", "Arial", 10, true);
    bitmap->TextOut(4, 18, "Texture", "Arial", 10, true);
    bitmap->TextOut(4, 34, "Applied", "Arial", 10, true);
}

void* ProjectClass::GetInterface(const TGUID& iid) {
    if (iid == IZvProject::IID) return static_cast<IZvProject*>(this);
    return DBObjectClass::GetInterface(iid);
}
