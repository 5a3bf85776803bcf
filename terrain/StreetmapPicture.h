#pragma once
#include <memory>
#include <string>

#include "platform/Bitmap.h"
#include "terrain/StreetMap.h"

// A street map made from a picture stretched over its tile. It keeps a thumbnail and a copy in the
// work folder, and loads the full picture only while it draws it.
class StreetmapPictureClass : public StreetMapClass {
    ZV_DECLARE_CLASS(StreetmapPictureClass)
public:
    explicit StreetmapPictureClass(TObject* owner);
    ~StreetmapPictureClass() override;

    static constexpr int32_t ThumbnailSize = 64;
    // Picture files larger than this are refused.
    static constexpr int64_t MaxPictureFileSize = int64_t(256) << 20;

    // Present only while needed.
    std::unique_ptr<TBitmap> picture;
    std::string fileName;
    std::string cacheFileName;
    TBitmap thumbnail;

    static std::unique_ptr<StreetmapPictureClass> CreateImported(TObject* owner, const std::string& fileName,
                                                                 const std::string& archiveName,
                                                                 IZvProgress* progress);
    // The picture from the file named, from the cache copy, or the placeholder; none (with a log
    // line) when the file is there but refused.
    void Reload();
    // Nothing when the cache file exists; else a new "Streetmap_N.bmp" among this program's temporary
    // files, held while a map names it. Releases the picture.
    void WriteCache();

    void Draw(TZvPaintBox& box, bool fast, double minX, double minY, double width, double height) override;
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    void Export(ExportClass& writer) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;

private:
    // Loads a regular file within the size cap; False, with a log line, for anything else.
    bool LoadPictureFile(const std::string& path);
    void MakeThumbnail();
};
