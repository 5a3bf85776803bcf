#pragma once
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "foundation/objectmodel/ZvPoint.h"
#include "terrain/StreetMap.h"

// One arc of a survey layer: its number and its points (1-based, x east, y north).
struct ArcType {
    int32_t number = 0;
    std::vector<TPoint2D> points{1};
};
using ArcArrayType = std::vector<ArcType>;
// A line keeps its points from place 1 (place 0 holds (0, 0)); a polygon from place 0.
struct PointListType {
    std::vector<TPoint2D> points;
};
using PointArrayType = std::vector<PointListType>;

// A street map made from the vector layer files of a national survey map sheet.
class StreetMapGSIClass : public StreetMapClass {
    ZV_DECLARE_CLASS(StreetMapGSIClass)
public:
    explicit StreetMapGSIClass(TObject* owner);

    // The lists in the order of their scene keys.
    enum List { lRoads, lHighways, lOther, lWater, lRivers, lBuildings, lBlocks, lTowns, lCities };
    static constexpr int32_t ListCount = 9;
    static const std::array<const char*, ListCount> KeyNames;

    // 1-based, the arcs of the layer read last.
    ArcArrayType arcs{1};
    // 1-based each.
    std::array<PointArrayType, ListCount> lists;

    // From a sheet folder (ending in "\") or, with an archive name, from the archive's members below
    // that folder. A folder without its index file gives an empty map; a failed extraction raises.
    static std::unique_ptr<StreetMapGSIClass> CreateImported(TObject* owner, const std::string& folder,
                                                             const std::string& archiveName,
                                                             IZvProgress* progress);
    // The parsers of the three file kinds, on an open stream.
    void ReadArcFile(TStream& stream);
    void ReadLineFile(TStream& stream, PointArrayType& list);
    void ReadPolygonFile(TStream& stream, PointArrayType& list);

    void Draw(TZvPaintBox& box, bool fast, double minX, double minY, double width, double height) override;
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    void Export(ExportClass& writer) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
};
