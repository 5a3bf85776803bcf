#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/Bitmap.h"
#include "terrain/StreetMap.h"

struct LandUseRunType {
    uint8_t landUse = 0;
    int32_t count = 0;
};

// A street map made from a land-use grid of 300 rows of 400 cells of 10 m, 4000 m by 3000 m.
class StreetmapLandUsageClass : public StreetMapClass {
    ZV_DECLARE_CLASS(StreetmapLandUsageClass)
public:
    explicit StreetmapLandUsageClass(TObject* owner);

    static constexpr int32_t RowCount = 300;
    static constexpr int32_t ColumnCount = 400;

    // Made on the first drawing and kept.
    std::unique_ptr<TBitmap> picture;
    // Rows 1..300 (row 1 northernmost), each 1-based runs.
    std::array<std::vector<LandUseRunType>, RowCount + 1> rows;

    static std::unique_ptr<StreetmapLandUsageClass> CreateImported(TObject* owner,
                                                                   const std::string& fileName,
                                                                   const std::string& archiveName,
                                                                   IZvProgress* progress);
    void ReadGrid(TStream& stream, IZvProgress* progress);

    void Draw(TZvPaintBox& box, bool fast, double minX, double minY, double width, double height) override;
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    void Export(ExportClass& writer) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;

private:
    void MakePicture();
};
