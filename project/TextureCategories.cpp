/*
 * Keeps a project's textures in numbered categories and its tree types in a separate list, and
 * fills both from picture folders on disk. InitTextureCategories sets each category up from the
 * table and must run before a scan, because new textures are appended and the null places it makes
 * decide where the first one lands. A scan goes through the texture roots in order, matches files
 * to known textures by file name and adds the rest. RenumberTextures later closes the gaps and
 * gives each remaining texture the number of its place. For 3D-tree categories that stay empty, a
 * plain picture is drawn in code.
 */
#include "project/TextureCategories.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "foundation/helpers/ZvHelpers.h"
#include "foundation/objectmodel/Errors.h"
#include "platform/Bitmap.h"
#include "platform/DebugLog.h"
#include "platform/IniSettings.h"
#include "platform/ProgramFolder.h"
#include "platform/StringList.h"
#include "project/ProjectClass.h"
#include "scenery/TreeClass.h"

namespace texture_categories {

namespace {
// Numbers, folders, first indices and upload modes are what stored scenes and the
// texture folders on disk rely on: keep them as they are.
const CategoryInfo Table[Count + 1] = {
    {"", 1, umPlain, false},
    {"\\Clouds\\", 1, umBrightnessAlpha, false},
    {"\\Backdrop\\", 1, umTransparentClamped, false},
    {"\\Cockpit\\", 2, umTransparent, true},
    {"\\Flag\\", 1, umAutoTransparentClamped, false},
    {"\\Model\\3DS\\", 2, umAutoTransparent, true},
    {"\\Model\\Building\\", 2, umAutoTransparent, true},
    {"\\River\\", 1, umCompressed, false},
    {"\\Road\\Carriageway\\", 2, umAutoTransparent, true},
    {"\\Road\\Surface\\", 2, umAutoTransparent, true},
    {"\\Road\\CuttingBanking\\", 2, umCompressed, true},
    {"\\Road\\Bridge\\", 2, umAutoTransparent, true},
    {"\\Road\\Tunnel\\", 2, umAutoTransparent, true},
    // Road markings start at place 2 but number their places from 1.
    {"\\Road\\Marking\\", 2, umTransparentClamped, false},
    {"\\Sign\\", 1, umAutoTransparentClamped, false},
    {"\\Terrain\\Ground\\", 1, umCompressed, false},
    {"\\Tree\\Leaves\\", 1, umTransparentMaxLevel4, false},
    {"\\Tree\\Bark\\", 1, umCompressed, false},
    {"\\Tree\\Blossom\\", 1, umAutoTransparent, false},
    {"\\Waves\\", 1, umCompressed, false},
    {"\\Model\\Lighting\\", 2, umAutoTransparent, true},
    {"\\Road\\Obstruction\\", 1, umCompressed, false},
};

// "\Road\Carriageway\" as a path below a folder.
std::string SubFolder(const std::string& folder) {
    // Just the separators change, so "\Road\Surface\" becomes "/Road/Surface/" and its leading
    // slash lets it be appended straight to a root.
    std::string path = folder;
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

} // namespace

// A null texture counts as holding no image, so callers can pass empty places without testing them
// first.
bool HoldsImage(const TextureClass* texture) {
    return texture && const_cast<TextureClass*>(texture)->GetThumbnail() != nullptr;
}

// Row 0 of the table is a filler, so 0 is refused like a number above Count. Other methods call
// this for its range check alone.
const CategoryInfo& Info(int k) {
    if (k < 1 || k > Count) throw ERangeError();
    return Table[k];
}

// A category that starts at place 2 and is numbered from zero gives its first texture number 1;
// road markings also start at place 2 but keep number 2.
int32_t NumberOfPlace(int k, int32_t p) {
    return Info(k).numberedFromZero ? p - 1 : p;
}

} // namespace texture_categories

using texture_categories::HoldsImage;

TextureListType& ProjectClass::TextureCategory(int k) {
    // Called for its exception: it has to come before the index below, which checks nothing
    // itself.
    texture_categories::Info(k);
    return TextureCategories[size_t(k)];
}

void ProjectClass::InitTextureCategories() {
    for (int k = 1; k <= TextureCategoryCount; ++k) {
        const texture_categories::CategoryInfo& info = texture_categories::Info(k);
        TextureListType& category = TextureCategories[size_t(k)];
        // The category owns its textures through raw pointers, so pointers to them held elsewhere
        // are dangling after this.
        for (TextureClass* texture : category.Textures)
            delete texture;
        // The list gets firstIndex null places, so the first push_back lands exactly on
        // firstIndex: with 2, places 0 and 1 stay null and the first picture takes place 2.
        category.Textures.assign(size_t(info.firstIndex), nullptr);
        category.FirstIndex = info.firstIndex;
        category.FolderName = info.folder;
        category.UploadMode = info.uploadMode;
    }
}

void ProjectClass::RenumberTextures() {
    // Going backwards, an erase moves entries already visited and none is skipped. The loop ends
    // after place 1, so place 0 is never touched; a list of four visits 3, 2, 1.
    for (size_t i = treeList.size(); i-- > 1;) {
        auto* type = ZvAs<TreeClass>(treeList[i]);
        if (!type || !HoldsImage(type->texture.get())) {
            // The dropped entry is handed to droppedTreeTypes instead of being deleted here.
            droppedTreeTypes.emplace_back(treeList[i]);
            treeList.erase(treeList.begin() + std::ptrdiff_t(i));
        }
    }
    // The loop above left only TreeClass entries with a texture from place 1 up, which is what the
    // static_cast and the unchecked texture rely on.
    for (size_t i = 1; i < treeList.size(); ++i)
        static_cast<TreeClass*>(treeList[i])->texture->indexOf = int32_t(i);
    for (int k = 1; k <= TextureCategoryCount; ++k) {
        TextureListType& category = TextureCategories[size_t(k)];
        TextureArrayType& textures = category.Textures;
        const size_t first = size_t(category.FirstIndex);
        // An empty place between the first index and the end is dropped with the imageless textures.
        for (size_t p = textures.size(); p-- > first;)
            if (!HoldsImage(textures[p])) {
                if (textures[p]) droppedTextures.emplace_back(textures[p]);
                textures.erase(textures.begin() + std::ptrdiff_t(p));
            }
        // Numbers follow the closed-up places. If places 2 to 4 were filled and 3 was dropped, the
        // texture from place 4 is now at 3 and gets number 2 in a category numbered from zero.
        for (size_t p = first; p < textures.size(); ++p)
            textures[p]->indexOf = texture_categories::NumberOfPlace(k, int32_t(p));
    }
}

// Without a match n itself comes back, so the result does not prove that such a tree type exists.
int32_t ProjectClass::FindTreeTypeByTextureNumber(int32_t n) const {
    for (size_t i = 1; i < treeList.size(); ++i) {
        const auto* type = ZvAs<TreeClass>(treeList[i]);
        const TextureClass* texture = type ? type->texture.get() : nullptr;
        if (texture && texture->indexOf == n && HoldsImage(texture)) return int32_t(i);
    }
    return n;
}

std::string ProjectClass::HostProgramFolder() const {
    return platform::ProgramFolder();
}

std::vector<std::string> ProjectClass::TextureFolderRoots() const {
    // The program's own folder comes first, so its pictures take the earlier places and win over
    // network pictures of the same name.
    std::vector<std::string> roots{HostProgramFolder() + "/Textures"};
    platform::TIniSettings settings;
    if (settings.ReadBool("Settings", "useNetworkTexturePath", false)) {
        const std::string network = settings.ReadString("Settings", "networkTexturePath", "");
        if (!network.empty()) roots.push_back(texture_categories::SubFolder(network));
    }
    return roots;
}

namespace {

// A picture in a texture folder that cannot be read is not a texture: it is passed over.
bool LoadPicture(TextureClass& texture, const std::string& file) {
    // Only EPictureError is swallowed; any other exception ends the scan.
    try {
        texture.LoadFromFile(file);
        return true;
    } catch (const EPictureError& e) {
        DebugLog("Texture not loaded: " + file + ": " + e.what());
        return false;
    }
}

} // namespace

// Files are matched by exact name without their folder, so scanning again, or scanning a second
// root, adds no duplicates.
void ProjectClass::ScanCategoryFolder(int k, const std::string& folder) {
    TextureListType& category = TextureCategories[size_t(k)];
    const TStringList files = FindPictureFiles(folder, "*.");
    for (int32_t f = 0; f < files.Count(); ++f) {
        const std::string& name = files.Strings[size_t(f)];
        const std::string path = folder + "/" + name;
        TextureClass* found = nullptr;
        for (size_t p = size_t(category.FirstIndex); p < category.Textures.size() && !found; ++p)
            if (category.Textures[p] && ExtractFileName(category.Textures[p]->fileName) == name)
                found = category.Textures[p];
        if (found) {
            // A known texture without an image is loaded again in place and keeps its number; if
            // that fails it stays in the list.
            if (!HoldsImage(found)) LoadPicture(*found, path);
            continue;
        }
        auto texture = std::make_unique<TextureClass>(this);
        // The size before push_back is the place the texture will get. If loading fails, the
        // unique_ptr frees it and the next file takes that place.
        texture->indexOf = texture_categories::NumberOfPlace(k, int32_t(category.Textures.size()));
        if (!LoadPicture(*texture, path)) continue;
        category.Textures.push_back(texture.release());
    }
}

void ProjectClass::ScanTreeFolder(const std::string& folder) {
    // The folder is noted on its first scan and later calls return at once, so pictures added to
    // it afterwards are not picked up while the note stands.
    if (!scannedTreeFolders.insert(folder).second) return;
    const TStringList files = FindPictureFiles(folder, "*.");
    for (int32_t f = 0; f < files.Count(); ++f) {
        const std::string& name = files.Strings[size_t(f)];
        const std::string path = folder + "/" + name;
        TreeClass* found = nullptr;
        for (size_t i = 1; i < treeList.size() && !found; ++i)
            if (auto* type = ZvAs<TreeClass>(treeList[i]);
                type && type->texture && ExtractFileName(type->texture->fileName) == name)
                found = type;
        if (found) {
            if (!HoldsImage(found->texture.get())) LoadPicture(*found->texture, path);
            continue;
        }
        try {
            // The type is told its place, the current list size, before it is appended; if its
            // picture cannot be read, the list stays unchanged.
            treeList.push_back(std::make_unique<TreeClass>(this, int32_t(treeList.size()), path).release());
        } catch (const EPictureError& e) {
            DebugLog("Tree picture not loaded: " + path + ": " + e.what());
        }
    }
}

void ProjectClass::ScanTextureFolder(int k) {
    // 0 stands for the tree types, which live in treeList and not in a category.
    if (k == 0) {
        for (const std::string& root : TextureFolderRoots()) {
            const std::string folder = root + "/Tree";
            if (std::filesystem::is_directory(folder)) ScanTreeFolder(folder);
        }
        return;
    }
    texture_categories::Info(k);
    TextureListType& cockpit = TextureCategories[CockpitTextureCategory];
    // Whichever category is scanned, the cockpit list gets at least places 0 and 1, so a picture
    // appended to it lands at place 2 or later.
    if (cockpit.Textures.size() < 2) cockpit.Textures.resize(2, nullptr);
    ScanCategoryFolders(k);
}

void ProjectClass::ScanCategoryFolders(int k) {
    const texture_categories::CategoryInfo& info = texture_categories::Info(k);
    for (const std::string& root : TextureFolderRoots()) {
        std::string folder = root + texture_categories::SubFolder(info.folder);
        // ScanCategoryFolder puts its own slash before each file name, so the trailing one is
        // removed.
        if (!folder.empty() && folder.back() == '/') folder.pop_back();
        if (std::filesystem::is_directory(folder)) ScanCategoryFolder(k, folder);
    }
}

namespace texture_categories {
namespace {

// A 64 x 64 picture for a 3D-tree category without pictures: a green leaf or a pink flower on black (which
// the leaves' and blossoms' uploads make transparent), or brown bark furrowed along the trunk.
TBitmap PlainTreePicture(int k) {
    constexpr int Size = 64;
    TBitmap picture;
    picture.SetSize(Size, Size);
    for (int y = 0; y < Size; ++y)
        for (int x = 0; x < Size; ++x) {
            // Pixel centres are mapped to about -0.49 to 0.49, with the middle of the picture at
            // 0.
            const double u = (x + 0.5) / Size - 0.5, v = (y + 0.5) / Size - 0.5;
            uint32_t argb = 0xFF000000u;
            if (k == ProjectClass::TreeBarkTextureCategory) {
                // Two of every eight columns are darker: red falls from 110 to 70, green from 80
                // to 40 and blue from 55 to 35.
                const int furrow = (x % 8 < 2) ? 40 : 0;
                argb = 0xFF000000u | uint32_t(110 - furrow) << 16 | uint32_t(80 - furrow) << 8 |
                       uint32_t(55 - furrow / 2);
            } else if (k == ProjectClass::TreeLeavesTextureCategory) {
                // A leaf pointing up: an ellipse narrowing to its tip.
                const double half = 0.22 * std::sqrt(std::max(0.0, 0.25 - v * v) / 0.25);
                // At mid-height half is about 0.22, which makes the leaf 28 pixels wide; the
                // lighter midrib covers the two middle columns.
                if (std::fabs(u) < half) argb = std::fabs(u) < 0.015 ? 0xFF8CC850u : 0xFF3C8C28u;
            } else {
                // A yellow centre about 5 pixels in radius lies inside a pink disc of about 25;
                // the corners stay black.
                const double r = std::hypot(u, v);
                if (r < 0.08)
                    argb = 0xFFF0D040u;
                else if (r < 0.4)
                    argb = 0xFFF0A0C0u;
            }
            picture.SetPixel(x, y, argb);
        }
    return picture;
}

} // namespace
} // namespace texture_categories

void ProjectClass::EnsureTreeTextures(int k) {
    TextureListType& category = TextureCategories[size_t(k)];
    // More than one place means that something stands at place 1 or later. The plain picture
    // counts too, so once it is added, later calls return here without looking at the folders.
    if (category.Textures.size() > 1) return;
    ScanCategoryFolders(k);
    if (category.Textures.size() > 1) return;
    std::string folders;
    for (const std::string& root : TextureFolderRoots())
        folders += (folders.empty() ? "" : ", ") + root +
                   texture_categories::SubFolder(texture_categories::Info(k).folder);
    DebugLog("3D trees: no pictures in " + folders + "; the trees take the program's plain one");
    auto texture = TextureClass::CreateFromBitmap(this, texture_categories::PlainTreePicture(k));
    texture->indexOf = texture_categories::NumberOfPlace(k, int32_t(category.Textures.size()));
    category.Textures.push_back(texture.release());
}

// Names are compared without folder and regardless of case, and size and checksum must agree as
// well. Places before from are ignored, and a candidate already listed at or after it can be found
// as its own equal.
TextureClass* ProjectClass::FindEqualTexture(const TextureListType& category, size_t from,
                                             const TextureClass& candidate) {
    const std::string name = UpperCase(ExtractFileName(candidate.fileName));
    for (size_t p = from; p < category.Textures.size(); ++p) {
        TextureClass* t = category.Textures[p];
        if (t && UpperCase(ExtractFileName(t->fileName)) == name && t->imageWidth == candidate.imageWidth &&
            t->imageHeight == candidate.imageHeight && t->Checksum == candidate.Checksum)
            return t;
    }
    return nullptr;
}
