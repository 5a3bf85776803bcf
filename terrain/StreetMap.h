#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/objectmodel/DBObject.h"
#include "platform/Font.h"

class IZvProgress;
class TStream;
class TZvPaintBox;
namespace platform {
class TIniSettings;
}

// The street-map layers of the drawing options.
enum StreetMapLayer {
    smBackground,
    smRoads,
    smHighways,
    smBlocks,
    smParks,
    smWaterWays,
    smRivers,
    smBuildings
};
constexpr int32_t StreetMapLayerCount = 8;

// The drawing options the map kinds share, set by the host from the settings; colours as TColor
// (red in the lowest byte).
struct StreetMapOptionsType {
    std::array<bool, StreetMapLayerCount> drawLines{true, false, false, true, true, true, true, true};
    std::array<bool, StreetMapLayerCount> fill{true, false, false, true, true, true, false, true};
    std::array<TColor, StreetMapLayerCount> lineColours{0x808080, 0x000000, 0xFF0000, 0x008000,
                                                        0x008000, 0xFF0000, 0xFF0000, 0x000080};
    std::array<TColor, StreetMapLayerCount> fillColours{0x808080, 0x000000, 0xFF0000, 0x00FF00,
                                                        0x008000, 0xFFFF00, 0xFF0000, 0x0000FF};
};
extern StreetMapOptionsType StreetMapOptions;
// By the object type of a digital-map element; the last entry is fixed.
extern std::array<TColor, 7> DMLineColours;
// By land-use class; the last entry is fixed.
extern std::array<TColor, 17> LandUseColours;
// The setting names of the layers and of the colour tables, in table order.
extern const std::array<const char*, StreetMapLayerCount> StreetMapLayerNames;
extern const std::array<const char*, 6> DMLineColourNames;
extern const std::array<const char*, 16> LandUseColourNames;
// The built-in defaults of all tables.
void ResetStreetMapOptions();
// The tables from the settings sections of their names; a missing value keeps the default.
void ReadStreetMapOptions(const platform::TIniSettings& settings);

struct HeightPointType {
    float x = 0, y = 0, z = 0;
};

// The base of the background street maps.
class StreetMapClass : public DBObjectClass {
    ZV_DECLARE_CLASS(StreetMapClass)
public:
    explicit StreetMapClass(TObject* owner);

    // 1-based; found while importing a digital map file, not stored in the scene file.
    std::vector<HeightPointType> heightPoints{1};
    bool hasHeights = false;

    // The map of a tile whose lower corner is (minX, minY), width by height metres, into the box.
    virtual void Draw(TZvPaintBox& box, bool fast, double minX, double minY, double width, double height) = 0;
    virtual void DrawHeightPoints(TZvPaintBox&, double, double) {}
    virtual void ExportTerrainXml(const std::string&, double, double) {}

    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;

    // Reading caps: a file cannot ask for more than these.
    static constexpr int32_t MaxListSize = 1 << 20;
    static constexpr int64_t MaxPointTotal = int64_t(1) << 23;

protected:
    // The progress panel and its sections as every import shows them, around read; the panel is
    // closed however read ends.
    template <class Read> static void RunImport(IZvProgress* progress, Read&& read) {
        StartImport(progress);
        try {
            read();
        } catch (...) {
            FinishImport(progress);
            throw;
        }
        FinishImport(progress);
    }
    static void StartImport(IZvProgress* progress);
    static void FinishImport(IZvProgress* progress);
    // Counts points stored by an import or a read; more than MaxPointTotal is a range error.
    void CountPoints(int64_t n);
    int64_t pointTotal_ = 0;
};

// One tile of the project's street-map grid.
struct MapGridType {
    int32_t coordinateSystem = 0;
    double minX = 0, minY = 0, maxX = 0, maxY = 0;
    std::string path;
    uint8_t mapType = 0;
    // Owned through the project.
    StreetMapClass* map = nullptr;
};

namespace street_map {
// Fixed-column fields, columns counted from 1: the text of columns c to c + w - 1 (shorter at the
// end of the line).
std::string Field(const std::string& line, int32_t column, int32_t width);
// Decimal numbers with blanks around; anything else raises EConvertError.
double StrToFloat(const std::string& text);
// "<x, y, x, y>" with two decimals.
std::string PointBlock(const std::vector<std::pair<double, double>>& points);
// Streams a file of a map's source, opened for reading; raises when it cannot be opened.
std::unique_ptr<TStream> OpenSource(const std::string& path);
} // namespace street_map
