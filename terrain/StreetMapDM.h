#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "terrain/StreetMap.h"

struct ElementDataType {
    // 0 closed outline ("E1"), 1 open line ("E2").
    uint8_t dataType = 0;
    // Index into DMLineColours.
    uint8_t objectType = 0;
    // 1-based: x east, y north.
    std::vector<std::pair<float, float>> points{1};
};

// A street map made from a digital map file of fixed-column records.
class StreetMapDMClass : public StreetMapClass {
    ZV_DECLARE_CLASS(StreetMapDMClass)
public:
    explicit StreetMapDMClass(TObject* owner);

    // 1-based.
    std::vector<ElementDataType> elements{1};

    static std::unique_ptr<StreetMapDMClass> CreateImported(TObject* owner, const std::string& fileName,
                                                            const std::string& archiveName,
                                                            IZvProgress* progress);
    // The records of an open digital map file.
    void ReadRecords(TStream& stream, IZvProgress* progress);
    static uint8_t ObjectTypeOfCode(int32_t code);

    void Draw(TZvPaintBox& box, bool fast, double minX, double minY, double width, double height) override;
    void DrawHeightPoints(TZvPaintBox& box, double originX, double originY) override;
    void ExportTerrainXml(const std::string& fileName, double originX, double originY) override;
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    void Export(ExportClass& writer) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
};
