/*
 * Reads the project's street maps from a scene and lays them over the terrain as overlay textures.
 * The import fills two parallel lists counted from 1: the grid entries and the maps they point to.
 * BuildStreetMapTexture takes the joint bounds of the maps, drops the former textures and paints
 * either one picture for the whole area or one for each block of ten by ten cells. Both forms draw
 * through the caller's paint box, copy its surface into a bitmap and lend the resulting texture to
 * the cells, which is why cells are detached before textures are freed.
 */
#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "foundation/helpers/ZvHelpers.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/DebugLog.h"
#include "platform/IniSettings.h"
#include "project/ProjectClass.h"
#include "terrain/StreetMap.h"
#include "terrain/TerrainClass.h"
#include "terrain/TerrainGrid.h"
#include "terrain/TerrainPatch.h"
#include "terrain/TerrainPolygon.h"
#include "view/controls/ZvProgressState.h"
#include "view/opengl/Texture.h"
#include "view/plan/ZvPaintBox.h"

// Expects a name that starts with "streetMapGrid."; the prefix is cut off by length, not checked.
// The "size" field has to come before the others, because it makes the entries they index. Unknown
// keys go on to the base importer.
bool ProjectClass::ImportStreetMapGridField(const std::string& name, const ImportIndexList& indices,
                                            ImportVariantClass& value) {
    const std::string key = name.substr(std::string("streetMapGrid.").size());
    if (key == "size") {
        const int32_t n = ImportCount(value, MaxListSize, sizeof(MapGridType) + sizeof(streetMaps[0]));
        // Slot 0 stays unused in both lists: a size of 3 makes 4 slots with valid indices 1 to 3.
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
        tile.minX = ImportDistance(value);
    } else if (key == "minY") {
        tile.minY = ImportDistance(value);
    } else if (key == "maxX") {
        tile.maxX = ImportDistance(value);
    } else if (key == "maxY") {
        tile.maxY = ImportDistance(value);
    } else if (key == "path") {
        tile.path = value.AsString();
    } else if (key == "mapType") {
        const int32_t type = value.AsInteger();
        // Checked before narrowing to a byte, where 256 would turn into 0.
        if (type < 0 || type > 255) throw ERangeError();
        tile.mapType = uint8_t(type);
    } else if (key == "map") {
        std::unique_ptr<DBObjectClass> object = value.AsObject();
        if (!ZvAs<StreetMapClass>(object.get())) throw EInvalidCast();
        // Ownership moves only after the type check, so an object of another class is destroyed
        // with the exception. The grid entry keeps a plain pointer to what streetMaps owns.
        streetMaps[size_t(indices[0])].reset(static_cast<StreetMapClass*>(object.release()));
        tile.map = streetMaps[size_t(indices[0])].get();
    } else {
        return DBObjectClass::ImportField(name, indices, value);
    }
    return true;
}

uint32_t ProjectClass::StreetmapBackgroundColourSetting() {
    platform::TIniSettings settings;
    return uint32_t(settings.ReadInteger("Display", "StreetmapBackgroundColour", int32_t(clWhite)));
}

// Without a window every loaded map is drawn. With one, maps wholly outside it are skipped, while
// a map that just touches its edge is still drawn. Where maps overlap, the later entry is painted
// over the earlier.
void ProjectClass::DrawStreetMaps(TZvPaintBox& box, const WorldWindowType* within) {
    for (size_t i = 1; i < MapGridArray.size(); ++i) {
        const MapGridType& tile = MapGridArray[i];
        if (!tile.map) continue;
        if (within && (tile.minX > within->Right || tile.maxX < within->Left || tile.minY > within->Top ||
                       tile.maxY < within->Bottom))
            continue;
        tile.map->Draw(box, false, tile.minX, tile.minY, tile.maxX - tile.minX, tile.maxY - tile.minY);
    }
}

// Tests a single point for each cell. Plan y runs against j: j = GridSizeZ lies on the origin and
// smaller j lie further up. The bounds are widened by 50 past maxX and below minY only, so with
// maxX at 1000 an x of 1040 still counts as covered, but a point just left of minX does not.
bool ProjectClass::CellInStreetMap(int32_t i, int32_t j) const {
    if (!terrain) return false;
    const double x = terrain->origin[0] + i * gridDeltaX;
    const double y = terrain->origin[1] + (GridSizeZ - j) * gridDeltaZ;
    for (size_t k = 1; k < MapGridArray.size(); ++k) {
        const MapGridType& tile = MapGridArray[k];
        if (tile.map && tile.minX <= x && x <= tile.maxX + 50 && tile.minY - 50 <= y && y <= tile.maxY)
            return true;
    }
    return false;
}

// Detaches and frees the project's own street map textures. A cell may instead show a ground
// patch's overlay, which the patch owns and which is not freed here, so each pointer is compared
// with the project's textures before it is cleared.
void ProjectClass::FreeStreetMapTextures() {
    // Cells must not keep textures that are about to go.
    auto ours = [&](const TextureClass* t) {
        if (!t) return false;
        if (t == streetMapTexture.get()) return true;
        for (const auto& row : streetMapTiles)
            for (const auto& tile : row)
                if (t == tile.get()) return true;
        return false;
    };
    if (terrain)
        for (int32_t i = 1; i < GridSizeX; ++i)
            for (int32_t j = 1; j < GridSizeZ; ++j)
                if (TerrainGridClass* cell = terrain->Cell(i, j); cell && ours(cell->overlayTexture)) {
                    cell->SetOverlayTexture(nullptr);
                    cell->dirty = true;
                }
    streetMapTexture.reset();
    for (auto& row : streetMapTiles)
        for (auto& tile : row)
            tile.reset();
}

namespace {

// The box is left small and empty for its next user.
void ResetStreetMapBox(TZvPaintBox& box) {
    box.SetSize(4, 4);
    box.ClearDrawing(true);
    box.FlushBuffer();
    box.SetFreeAspect(false);
}

// Codes 1, 2 and 3 give 2048, 1024 and 512 pixels, and any other code 256. The texture limit caps
// the result: code 2 under a limit of 512 gives 512.
int32_t TileSize(uint8_t resolution) {
    const int32_t size = resolution == 1 ? 2048 : resolution == 2 ? 1024 : resolution == 3 ? 512 : 256;
    return std::max(1, std::min(size, TextureSizeLimit));
}

} // namespace

// Flushes last, because the callers copy the box's surface straight afterwards.
void ProjectClass::FillStreetMapWindow(TZvPaintBox& box, const WorldWindowType& window, bool onlyOverlapping,
                                       uint32_t background) {
    box.SetWorldWindow(window);
    box.Color = background;
    box.ClearDrawing(true);
    box.GetCanvas().Brush.Color = clWhite;
    DrawStreetMaps(box, onlyOverlapping ? &window : nullptr);
    box.FlushBuffer();
}

void ProjectClass::BuildStandardStreetMap(TZvPaintBox& box) {
    const int32_t s = std::max(1, std::min(2048, TextureSizeLimit));
    const double ox = terrain->origin[0], oz = terrain->origin[1];
    box.SetFreeAspect(true);
    box.SetBuffered(true);
    box.SetSize(s, s);
    // The window is given as top, left, bottom, right. The stored bounds are relative to the
    // terrain's origin, so the origin is added back. The margin of 50 matches the slack in
    // CellInStreetMap, which keeps the tested point of every accepted cell inside the picture.
    FillStreetMapWindow(
        box,
        {oz + streetMapMaxY + 50, ox + streetMapMinX - 50, oz + streetMapMinY - 50, ox + streetMapMaxX + 50},
        false, StreetmapBackgroundColour());
    TBitmap bitmap(box.ControlSurface());
    streetMapTexture = TextureClass::CreateFromBitmap(this, bitmap);
    ResetStreetMapBox(box);
    for (int32_t i = 1; i < GridSizeX; ++i)
        for (int32_t j = 1; j < GridSizeZ; ++j) {
            TerrainGridClass* cell = terrain->Cell(i, j);
            if (!cell) continue;
            // Cleared even for covered cells: only the quality form sets this flag.
            cell->hasOverlay = false;
            if (CellInStreetMap(i, j)) {
                cell->dirty = true;
                cell->SetOverlayTexture(streetMapTexture.get());
                // The upload pass skips textures that are not marked as used in its view.
                if (TextureMainView) streetMapTexture->MarkUsed(*TextureMainView);
            } else {
                cell->SetOverlayTexture(nullptr);
            }
        }
}

void ProjectClass::BuildQualityStreetMap(TZvPaintBox& box, IZvProgress* progress) {
    {
        // Counts the distinct blocks that hold a covered cell, to estimate the memory before
        // anything is painted.
        const int64_t size = TileSize(streetMapTileResolution);
        std::vector<bool> seen(size_t(TileGridSize) * TileGridSize, false);
        int64_t tiles = 0;
        for (int32_t i = 1; i < GridSizeX; ++i)
            for (int32_t j = 1; j < GridSizeZ; ++j) {
                // Cells 1 to 10 fall in block 0 and cell 11 starts block 1; rows follow i and
                // columns follow j.
                const int32_t row = (i - 1) / 10, column = (j - 1) / 10;
                if (row >= TileGridSize || column >= TileGridSize || !CellInStreetMap(i, j)) continue;
                if (!seen[size_t(row) * TileGridSize + size_t(column)]) {
                    seen[size_t(row) * TileGridSize + size_t(column)] = true;
                    ++tiles;
                }
            }
        // Three bytes a pixel: a tile of 2048 takes 12,582,912 bytes, so the message appears from
        // 40 tiles on. The product is taken in double, out of reach of integer overflow.
        const double memory = double(tiles) * double(size) * double(size) * 3;
        // The quiet dialog answers neither Yes nor Cancel, so the quality form goes on.
        if (memory > 500000000.0)
            QuietMessageDlg("You Are About To Create " + FormatFixed(memory / 1e9, 2) +
                                " Gigabytes Of Textures. Do You Wish To Lower The Resolution?",
                            0, 0, 0);
    }
    // The patches come first because the cell loop below prefers their overlays to the block
    // tiles, and because they are handed the same box before it is set up for the tiles.
    if (groundPatchs)
        for (int32_t p = 1; p <= groundPatchs->PatchCount(); ++p)
            if (DelaunayClass* patch = groundPatchs->Patch(p))
                patch->BuildOverlayTexture(box, TextureSizeLimit);
    const int32_t size = TileSize(streetMapTileResolution);
    box.SetFreeAspect(true);
    box.SetBuffered(true);
    box.SetSize(size, size);
    const double ox = terrain->origin[0], oz = terrain->origin[1];
    const uint32_t background = StreetmapBackgroundColour();
    for (int32_t i = 1; i < GridSizeX; ++i) {
        for (int32_t j = 1; j < GridSizeZ; ++j) {
            TerrainGridClass* cell = terrain->Cell(i, j);
            if (!cell) continue;
            const int32_t row = (i - 1) / 10, column = (j - 1) / 10;
            // Cells beyond the tile grid are treated like uncovered ones and lose their overlay.
            if (row >= TileGridSize || column >= TileGridSize || !CellInStreetMap(i, j)) {
                cell->hasOverlay = false;
                cell->SetOverlayTexture(nullptr);
                continue;
            }
            std::unique_ptr<TextureClass>& tile = streetMapTiles[size_t(row)][size_t(column)];
            // A block is painted once, when its first covered cell is met; the block's other cells
            // reuse the tile.
            if (!tile) {
                // Tiles are counted along the plan's z, as the ground's texture coordinates count them.
                const double left = ox + row * 10 * gridDeltaX;
                // With cells of 10 and a plan depth of 1000, column 0 covers 900 to 1000 above the
                // origin and column 9 covers 0 to 100.
                const double bottom = oz + TerrainPlanDepth - (column + 1) * 10 * gridDeltaZ;
                FillStreetMapWindow(box, {bottom + 10 * gridDeltaZ, left, bottom, left + 10 * gridDeltaX},
                                    true, background);
                TBitmap bitmap(box.ControlSurface());
                tile = TextureClass::CreateFromBitmap(this, bitmap);
            }
            if (TextureMainView) tile->MarkUsed(*TextureMainView);
            cell->dirty = true;
            cell->hasOverlay = true;
            TextureClass* texture = tile.get();
            // A cell cut by a ground patch shows that patch's overlay, if it has one, in place of
            // the block tile.
            if (cell->patchTriangles && groundPatchs)
                if (DelaunayClass* patch = groundPatchs->FindPatchById(cell->patchTriangles->pickId);
                    patch && patch->overlayTexture)
                    texture = patch->overlayTexture.get();
            cell->SetOverlayTexture(texture);
        }
        if (progress) progress->SetPercent(double(i) / GridSizeX * 100);
    }
    ResetStreetMapBox(box);
}

void ProjectClass::BuildStreetMapTexture(TZvPaintBox& box, IZvProgress* progress) {
    if (!terrain) return;
    double minX = 2147483647, minY = 2147483647, maxX = -2147483647, maxY = -2147483647;
    bool any = false;
    for (size_t k = 1; k < MapGridArray.size(); ++k) {
        const MapGridType& tile = MapGridArray[k];
        if (!tile.map) continue;
        any = true;
        minX = std::min(minX, tile.minX);
        maxX = std::max(maxX, tile.maxX);
        minY = std::min(minY, tile.minY);
        maxY = std::max(maxY, tile.maxY);
    }
    // With no map loaded, every cell just loses its overlay, and the progress display is never
    // started.
    if (!any) {
        for (int32_t i = 1; i < GridSizeX; ++i)
            for (int32_t j = 1; j < GridSizeZ; ++j)
                if (TerrainGridClass* cell = terrain->Cell(i, j)) cell->SetOverlayTexture(nullptr);
        return;
    }
    // Kept relative to the terrain's origin; BuildStandardStreetMap relies on that.
    streetMapMinX = minX - terrain->origin[0];
    streetMapMaxX = maxX - terrain->origin[0];
    streetMapMinY = minY - terrain->origin[1];
    streetMapMaxY = maxY - terrain->origin[1];
    if (progress) {
        progress->Start("Loading Street Map...", 2);
        progress->NextSection("Creating Texture");
    }
    // Has to precede both forms: the quality form paints only blocks whose tile is null, so a tile
    // left over would show the old maps.
    FreeStreetMapTextures();
    if (useQualityStreetMap) {
        try {
            BuildQualityStreetMap(box, progress);
        } catch (...) {
            std::string message = "Streetmap Error. Creating Standard Streetmap";
            try {
                // Throws the caught exception again just to sort it by type. bad_alloc must be
                // caught before std::exception, its base, or its own message would never be
                // chosen.
                throw;
            } catch (const std::bad_alloc&) {
                message = "Out Of Memory. Creating Standard Streetmap";
            } catch (const std::exception& e) {
                message = "Received \"" + std::string(e.what()) + "\" Error. Creating Standard Streetmap";
            } catch (...) {
            }
            DebugLog(message);
            QuietMessageDlg(message, 0, 0, 0);
            // The switch stays off, so later builds go straight to the standard form until it is
            // set again.
            useQualityStreetMap = false;
            // Tiles finished before the failure are already lent to cells, so they are detached
            // and freed before the standard picture is made. An exception from that second build
            // goes on to the caller.
            FreeStreetMapTextures();
            BuildStandardStreetMap(box);
        }
    } else {
        BuildStandardStreetMap(box);
    }
    if (progress) {
        progress->SetPercent(100);
        progress->Finish();
    }
}
