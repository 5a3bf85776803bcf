/*
 * Keeps the colour and switch tables that the map kinds read while drawing, and gives those kinds
 * their common services. The tables are globals: they get their defaults while the program starts,
 * and ReadStreetMapOptions later restores the defaults and lays the stored settings over them. The
 * base class copies height points, opens and closes the progress panel and counts points against a
 * cap, so a reader calls CountPoints before storing points. The street_map helpers cut, convert
 * and write the text those readers and exporters work on.
 */
#include "terrain/StreetMap.h"

#include <cmath>
#include <limits>

#include "foundation/helpers/ZvHelpers.h"
#include "foundation/objectmodel/Errors.h"
#include "platform/Folders.h"
#include "platform/IniSettings.h"
#include "platform/Stream.h"
#include "view/controls/ZvProgressState.h"

ZV_DEFINE_ABSTRACT_CLASS(StreetMapClass, DBObjectClass)

StreetMapOptionsType StreetMapOptions;
std::array<TColor, 7> DMLineColours;
std::array<TColor, 17> LandUseColours;

// The order must follow StreetMapLayer, because ReadStreetMapOptions uses one index for the name
// here and for the four option arrays.
const std::array<const char*, StreetMapLayerCount> StreetMapLayerNames{
    "Background", "Roads", "Highways", "Blocks", "Parks", "WaterWays", "Rivers", "Buildings"};
const std::array<const char*, 6> DMLineColourNames{"RoadLine",   "BridgeLine", "BuildingLine",
                                                   "DetailLine", "OtherLine",  "StepLine"};
const std::array<const char*, 16> LandUseColourNames{"ForestArea",
                                                     "RiceArea",
                                                     "AgricultureArea",
                                                     "DevelopedArea",
                                                     "VacantArea",
                                                     "IndustrialArea",
                                                     "ResidentialArea",
                                                     "ResidentialDenseArea",
                                                     "ResidentialHighDensityArea",
                                                     "ComercialArea",
                                                     "RoadArea",
                                                     "ParkArea",
                                                     "PublicArea",
                                                     "WaterArea",
                                                     "OtherArea",
                                                     "SeaArea"};

namespace {
// Red goes in the lowest byte, so Rgb(0, 0, 255), which is blue, gives 0xFF0000.
constexpr TColor Rgb(uint32_t r, uint32_t g, uint32_t b) {
    return TColor(r | (g << 8) | (b << 16));
}
// Initialisation within a source file runs in order of definition, so this must stay below the
// tables: otherwise their own initialisers could run after the defaults were set.
const bool defaultsSet = (ResetStreetMapOptions(), true);
} // namespace

void ResetStreetMapOptions() {
    StreetMapOptions = StreetMapOptionsType();
    // An element's objectType picks the entry, so the order matches DMLineColourNames: index 1 is
    // BridgeLine, blue. Index 6 has no name and serves object types of 6 and above.
    DMLineColours = {Rgb(0, 0, 0),     Rgb(0, 0, 255), Rgb(255, 0, 0), Rgb(128, 128, 128),
                     Rgb(128, 0, 128), Rgb(128, 0, 0), Rgb(255, 0, 0)};
    LandUseColours = {Rgb(0, 128, 0),     Rgb(0, 255, 0), Rgb(128, 128, 0),   Rgb(255, 255, 0),
                      Rgb(128, 0, 128),   Rgb(128, 0, 0), Rgb(192, 192, 192), Rgb(128, 128, 128),
                      Rgb(128, 128, 128), Rgb(255, 0, 0), Rgb(0, 0, 0),       Rgb(0, 128, 128),
                      Rgb(255, 0, 255),   Rgb(0, 0, 255), Rgb(0, 255, 255),   Rgb(0, 0, 128),
                      Rgb(255, 255, 255)};
}

void ReadStreetMapOptions(const platform::TIniSettings& settings) {
    // The current entry is the fallback of each read below; without the reset, a value missing
    // from these settings would keep what an earlier call had read.
    ResetStreetMapOptions();
    StreetMapOptionsType& o = StreetMapOptions;
    for (size_t k = 0; k < StreetMapLayerNames.size(); ++k) {
        const char* layer = StreetMapLayerNames[k];
        o.drawLines[k] = settings.ReadBool("StreetMapOptions", layer, o.drawLines[k]);
        o.fill[k] = settings.ReadBool("StreetMapFillOptions", layer, o.fill[k]);
        // Three name tables share the section "StreetMapColours", so a name used in two of them
        // would give both the same stored colour.
        o.lineColours[k] = TColor(settings.ReadInteger("StreetMapColours", layer, int32_t(o.lineColours[k])));
        o.fillColours[k] =
            TColor(settings.ReadInteger("StreetMapFillColours", layer, int32_t(o.fillColours[k])));
    }
    // The last entry of each table is not a setting.
    for (size_t k = 0; k < DMLineColourNames.size(); ++k)
        DMLineColours[k] =
            TColor(settings.ReadInteger("StreetMapColours", DMLineColourNames[k], int32_t(DMLineColours[k])));
    for (size_t k = 0; k < LandUseColourNames.size(); ++k)
        LandUseColours[k] = TColor(
            settings.ReadInteger("StreetMapColours", LandUseColourNames[k], int32_t(LandUseColours[k])));
}

StreetMapClass::StreetMapClass(TObject* owner) : DBObjectClass(owner) {
    (void)defaultsSet;
}

std::unique_ptr<DBObjectClass> StreetMapClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                     ClassRef classRef) {
    auto copy = DBObjectClass::Clone(newOwner, referencesAsIndices, classRef);
    if (auto* map = ZvAs<StreetMapClass>(copy.get())) {
        map->hasHeights = hasHeights;
        map->heightPoints = heightPoints;
    }
    return copy;
}

void StreetMapClass::StartImport(IZvProgress* progress) {
    if (!progress) return;
    progress->Start("Making Street Map...", 1);
    progress->NextSection("Collecting Data");
}

void StreetMapClass::FinishImport(IZvProgress* progress) {
    if (progress) progress->Finish();
}

void StreetMapClass::CountPoints(int64_t n) {
    // Comparing with the room left avoids overflowing the sum. With 8,388,600 points counted the
    // room is 8, so n = 9 raises and the total stays unchanged.
    if (n < 0 || n > MaxPointTotal - pointTotal_) throw ERangeError("Street map holds too many points");
    pointTotal_ += n;
}

namespace street_map {

std::string Field(const std::string& line, int32_t column, int32_t width) {
    // substr raises when its start lies beyond the end, so a missing column yields "" instead.
    // Field("ABCDE", 4, 3) gives "DE".
    if (column < 1 || size_t(column - 1) >= line.size()) return "";
    return line.substr(size_t(column - 1), size_t(width));
}

double StrToFloat(const std::string& text) {
    // NaN marks text that could not be converted, so the single isfinite test rejects it together
    // with infinite values.
    const double v = StrToFloatDef(text, std::numeric_limits<double>::quiet_NaN());
    if (!std::isfinite(v)) throw EConvertError("'" + text + "' is not a valid floating point value");
    return v;
}

// No points give "<>"; (1, 2) and (3, 4.567) give "<1.00, 2.00, 3.00, 4.57>", so finer digits are
// lost on export.
std::string PointBlock(const std::vector<std::pair<double, double>>& points) {
    std::string s = "<";
    for (size_t i = 0; i < points.size(); ++i) {
        if (i) s += ", ";
        s += FormatFixed(points[i].first, 2) + ", " + FormatFixed(points[i].second, 2);
    }
    return s + ">";
}

std::unique_ptr<TStream> OpenSource(const std::string& path) {
    return std::make_unique<TFileStream>(platform::ResolveScenePath(path), TFileStream::fmOpenRead);
}

} // namespace street_map
