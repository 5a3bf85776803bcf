/*
 * Shows a picture file over a map tile while keeping little of it in memory. A load makes a small
 * thumbnail, WriteCache saves a copy among the temporary files and releases the full picture, and
 * Draw and Export bring it back through Reload. Reload tries the named file first, then the copy,
 * then draws a placeholder. Maps cloned from one another share one copy, and each holds it until
 * it is destroyed.
 */
#include "terrain/StreetmapPicture.h"

#include <filesystem>
#include <system_error>

#include "foundation/helpers/ZvHelpers.h"
#include "foundation/objectmodel/Export.h"
#include "foundation/objectmodel/Import.h"
#include "platform/Canvas.h"
#include "platform/DebugLog.h"
#include "platform/Folders.h"
#include "platform/TemporaryFiles.h"
// The placeholder picture is the project's.
#include "project/ProjectClass.h"
#include "view/plan/ZvPaintBox.h"

ZV_DEFINE_CLASS(StreetmapPictureClass, StreetMapClass)

namespace street_map_picture {

// The error code keeps a failing lookup from throwing; it counts as no file. A directory passes
// here and is turned away later by LoadPictureFile.
bool IsFile(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::exists(path, ec);
}

} // namespace street_map_picture

StreetmapPictureClass::StreetmapPictureClass(TObject* owner) : StreetMapClass(owner) {}

StreetmapPictureClass::~StreetmapPictureClass() {
    platform::DropTemporaryFile(cacheFileName);
}

std::unique_ptr<StreetmapPictureClass> StreetmapPictureClass::CreateImported(TObject* owner,
                                                                             const std::string& fileName,
                                                                             const std::string&,
                                                                             IZvProgress*) {
    auto map = std::make_unique<StreetmapPictureClass>(owner);
    const std::string path = platform::ResolveScenePath(fileName);
    // A file that is refused still gives a map, one without picture or copy.
    if (street_map_picture::IsFile(path) && map->LoadPictureFile(path)) map->WriteCache();
    return map;
}

bool StreetmapPictureClass::LoadPictureFile(const std::string& path) {
    namespace fs = std::filesystem;
    // The name is taken before the checks, so it stays set when the load is refused.
    fileName = path;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    const uintmax_t size = ec ? 0 : fs::file_size(path, ec);
    // A file of exactly MaxPictureFileSize still passes.
    if (ec || !fs::is_regular_file(status) || size > uintmax_t(MaxPictureFileSize)) {
        DebugLog("Street map picture refused: " + path);
        return false;
    }
    // Decoding goes into a separate bitmap, so a failure leaves the present picture and thumbnail
    // as they were.
    auto loaded = std::make_unique<TBitmap>();
    try {
        loaded->LoadFromFile(path);
    } catch (const std::exception& e) {
        DebugLog("Street map picture not loaded: " + path + ": " + e.what());
        return false;
    }
    picture = std::move(loaded);
    MakeThumbnail();
    return true;
}

void StreetmapPictureClass::MakeThumbnail() {
    // The picture is squeezed into the square whatever its proportions; without a picture the
    // thumbnail is left undrawn.
    thumbnail = TBitmap();
    thumbnail.SetSize(ThumbnailSize, ThumbnailSize);
    if (picture) thumbnail.StretchDraw(*picture);
}

void StreetmapPictureClass::WriteCache() {
    if (!picture) return;
    // An existing copy is kept as it is and not compared with the picture.
    if (street_map_picture::IsFile(cacheFileName)) {
        picture.reset();
        return;
    }
    std::string work;
    if (!GetWorkFolder(work)) {
        DebugLog("Street map picture: no work folder for its copy");
        // Here, and after a failed write below, the picture stays in memory and cacheFileName is
        // unchanged.
        return;
    }
    try {
        const std::string path = platform::WriteHeldTemporaryFile(work + "/TemporaryFiles", "Streetmap_",
                                                                  ".bmp", picture->SaveToBmpBytes());
        // The old copy is dropped only once the new one is written, so a failed write costs
        // nothing.
        platform::DropTemporaryFile(cacheFileName);
        cacheFileName = path;
    } catch (const std::exception& e) {
        DebugLog(std::string("Street map picture copy not written: ") + e.what());
        return;
    }
    picture.reset();
}

void StreetmapPictureClass::Reload() {
    picture.reset();
    if (const std::string path = platform::ResolveScenePath(fileName); street_map_picture::IsFile(path)) {
        LoadPictureFile(path);
        // A named file that exists but fails to load ends the search: neither the copy nor the
        // placeholder takes its place, and picture stays null.
        return;
    }
    if (street_map_picture::IsFile(cacheFileName)) {
        LoadPictureFile(cacheFileName);
        return;
    }
    DebugLog("Street map picture missing: " + fileName);
    picture = std::make_unique<TBitmap>();
    ProjectClass::DrawNoTextureThumbnail(*picture);
}

void StreetmapPictureClass::Draw(TZvPaintBox& box, bool fast, double minX, double minY, double width,
                                 double height) {
    const TRect r{box.WorldXToPixel(minX), box.WorldYToPixel(minY + height), box.WorldXToPixel(minX + width),
                  box.WorldYToPixel(minY)};
    // Tiles outside the paint box are left before the costly load from disk.
    if (r.Right < 0 || r.Bottom < 0 || r.Left > box.Width() || r.Top > box.Height()) return;
    // In a fast drawing a tile under 128 pixels wide is served by the 64-pixel thumbnail, without
    // touching the disk.
    if (fast && r.Width() < 128) {
        box.GetCanvas().StretchDraw(r, thumbnail);
        return;
    }
    Reload();
    if (picture) box.GetCanvas().StretchDraw(r, *picture);
    picture.reset();
}

std::unique_ptr<DBObjectClass> StreetmapPictureClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                            ClassRef classRef) {
    auto copy = StreetMapClass::Clone(newOwner, referencesAsIndices, classRef);
    if (auto* map = ZvAs<StreetmapPictureClass>(copy.get())) {
        map->fileName = fileName;
        map->cacheFileName = cacheFileName;
        // Both maps now name the same file and each destructor drops it once, so the copy needs a
        // hold of its own.
        platform::HoldTemporaryFile(cacheFileName);
        map->thumbnail = thumbnail;
    }
    return copy;
}

void StreetmapPictureClass::Export(ExportClass& writer) {
    // Written before Reload, since loading a file sets fileName anew.
    writer.WriteString("fileName", fileName);
    // A picture that was already loaded stays loaded; one loaded just for the export is released
    // again.
    const bool present = picture != nullptr;
    if (!present) Reload();
    if (picture) writer.WriteBitmap("bitmap", *picture);
    if (!present) picture.reset();
}

bool StreetmapPictureClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                        ImportVariantClass& value) {
    if (name == "fileName") {
        fileName = value.AsString();
        return true;
    }
    if (name == "bitmap") {
        picture = value.AsBitmap();
        MakeThumbnail();
        WriteCache();
        // WriteCache keeps the picture when it cannot write the copy, so it is released here in
        // either case.
        picture.reset();
        return true;
    }
    return StreetMapClass::ImportField(name, indices, value);
}
