#include "project/ProjectClass.h"

#include "models/store/MeshStore.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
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
    TCanvas canvas(*bitmap);
    canvas.Font.Name = "Arial";
    canvas.Font.Size = 10;
    canvas.Font.Style.Include(TFontStyle::fsBold);
    canvas.Brush.Style = TBrushStyle::bsClear;
    canvas.TextOut(22, 2, "No");
    canvas.TextOut(4, 18, "Texture");
    canvas.TextOut(4, 34, "Applied");
}

void* ProjectClass::GetInterface(const TGUID& iid) {
    if (iid == IZvProject::IID) return static_cast<IZvProject*>(this);
    return DBObjectClass::GetInterface(iid);
}
