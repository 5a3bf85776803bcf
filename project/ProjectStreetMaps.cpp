#include <memory>
#include <string>

#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "platform/Canvas.h"
#include "platform/IniSettings.h"
#include "project/ProjectClass.h"
#include "terrain/StreetMap.h"
#include "view/plan/ZvPaintBox.h"

bool ProjectClass::ImportStreetMapGridField(const std::string& name, const ImportIndexList& indices,
                                            ImportVariantClass& value) {
    const std::string key = name.substr(std::string("streetMapGrid.").size());
    if (key == "size") {
        const int32_t n = value.AsInteger();
        if (n < 0 || n > MaxListSize) throw ERangeError();
        streetMaps.clear();
        streetMaps.resize(size_t(n) + 1);
        MapGridArray.assign(size_t(n) + 1, MapGridType());
        return true;
    }
    if (indices.empty() || indices[0] < 1 || size_t(indices[0]) >= MapGridArray.size()) throw ERangeError();
    MapGridType& tile = MapGridArray[size_t(indices[0])];
    if (key == "coordinateSystem") {
        tile.coordinateSystem = value.AsInteger();
    } else if (key == "minX") {
        tile.minX = value.AsDouble();
    } else if (key == "minY") {
        tile.minY = value.AsDouble();
    } else if (key == "maxX") {
        tile.maxX = value.AsDouble();
    } else if (key == "maxY") {
        tile.maxY = value.AsDouble();
    } else if (key == "path") {
        tile.path = value.AsString();
    } else if (key == "mapType") {
        const int32_t type = value.AsInteger();
        if (type < 0 || type > 255) throw ERangeError();
        tile.mapType = uint8_t(type);
    } else if (key == "map") {
        std::unique_ptr<DBObjectClass> object = value.AsObject();
        if (!ZvAs<StreetMapClass>(object.get())) throw EInvalidCast();
        streetMaps[size_t(indices[0])].reset(static_cast<StreetMapClass*>(object.release()));
        tile.map = streetMaps[size_t(indices[0])].get();
    } else {
        return DBObjectClass::ImportField(name, indices, value);
    }
    return true;
}

uint32_t ProjectClass::StreetmapBackgroundColour() const {
    platform::TIniSettings settings;
    return uint32_t(settings.ReadInteger("Display", "StreetmapBackgroundColour", int32_t(clWhite)));
}

void ProjectClass::DrawStreetMaps(TZvPaintBox& box) {
    for (size_t i = 1; i < MapGridArray.size(); ++i) {
        const MapGridType& tile = MapGridArray[i];
        if (tile.map)
            tile.map->Draw(box, false, tile.minX, tile.minY, tile.maxX - tile.minX, tile.maxY - tile.minY);
    }
}
