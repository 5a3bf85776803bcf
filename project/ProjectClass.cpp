#include "project/ProjectClass.h"

#include "models/store/MeshStore.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/ZvAssert.h"

ZV_DEFINE_CLASS(ProjectClass, DBObjectClass)

ProjectClass* CurrentProject = nullptr;
int32_t CurrentViewSet = 0;

CurveBasicsClass* ProjectClass::GetCurve(int32_t kind, int32_t number) const {
    if (kind < 1 || kind >= static_cast<int32_t>(CurveFamilies.size())) return nullptr;
    const auto& family = CurveFamilies[static_cast<size_t>(kind)];
    if (number < 1 || static_cast<size_t>(number) >= family.size()) return nullptr;
    return family[static_cast<size_t>(number)];
}

void ProjectClass::RemoveFromArray(DBObjectArray& array, DBObjectClass* object) {
    for (size_t i = 1; i < array.size(); ++i)
        if (array[i] == object) {
            array.erase(array.begin() + static_cast<std::ptrdiff_t>(i));
            return;
        }
}

ProjectClass::ProjectClass(TObject* owner) : DBObjectClass(owner) {
    ResetMeshStores();
    TextureCategories[ModelTextureCategory].FolderName = "\\Model\\3DS\\";
    TextureCategories[BuildingTextureCategory].FolderName = "\\Model\\Building\\";
    TextureCategories[LightingTextureCategory].FolderName = "\\Model\\Lighting\\";
    TextureCategories[CarriagewayTextureCategory].FolderName = "\\Road\\Carriageway\\";
    TextureCategories[SurfaceTextureCategory].FolderName = "\\Road\\Surface\\";
    TextureCategories[CuttingBankingTextureCategory].FolderName = "\\Road\\CuttingBanking\\";
    TextureCategories[BridgeTextureCategory].FolderName = "\\Road\\Bridge\\";
    TextureCategories[TunnelTextureCategory].FolderName = "\\Road\\Tunnel\\";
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
