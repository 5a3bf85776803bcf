/*
 * Chooses ground textures for terrain triangles from height and slope rules, and reads and writes
 * those rules as scene fields. Importing stores only texture numbers; ResolveTextures must then
 * turn them into pointers before triangles are given textures by rule. Rules are tried from the
 * last to the first, so the sort by height and then angle decides which of several matching rules
 * wins. ApplyTextureRows is a separate path that takes stored texture numbers for the base
 * triangles and ignores the rules.
 */
#include "terrain/TerrainTexture.h"

#include <cmath>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/helpers/FastTrig.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Export.h"
#include "foundation/objectmodel/Import.h"
#include "platform/Bitmap.h"
#include "platform/ZvAssert.h"
// The rules read the current project's texture categories and its placeholder texture.
#include "project/ProjectClass.h"
#include "terrain/TerrainClass.h"
#include "view/opengl/Texture.h"

ZV_DEFINE_CLASS(TerrainTextureClass, DBObjectClass)

TerrainTextureClass::TerrainTextureClass(TObject* owner) : DBObjectClass(owner) {
    // Without a project there is no category to search, and the list keeps only its empty place 0.
    if (!CurrentProject) return;
    const TextureArrayType& ground =
        CurrentProject->TextureCategories[ProjectClass::TerrainGroundTextureCategory].Textures;
    struct Default {
        int32_t height, angle;
        const char* file;
    };
    // The table already stands in ascending order of height x 1000 + angle, which matters because
    // the constructor does not sort.
    static const Default defaults[] = {{-100, 0, "water001.jpg"}, {1, 0, "grass001.jpg"},
                                       {100, 0, "field001.jpg"},  {100, 5, "forest001.jpg"},
                                       {620, 0, "forest003.jpg"}, {660, 0, "mountain001.jpg"}};
    for (const Default& d : defaults) {
        TerrainTextureRuleType rule;
        rule.height = d.height;
        rule.angle = d.angle;
        // A texture that is not found leaves a null pointer, but the rule stays in the list.
        rule.texture = FindTextureByFileName(d.file, ground);
        if (rule.texture) rule.texture->InUse = true;
        rules.push_back(rule);
    }
}

// The record is matched by address, so the pointer must point into this list. After the call,
// pointers to rules may refer to other records, because both the erase and the sort move them. An
// unknown address removes nothing, yet the list is still sorted.
void TerrainTextureClass::DeleteRule(const TerrainTextureRuleType* rule) {
    for (size_t k = 1; k < rules.size(); ++k)
        if (&rules[k] == rule) {
            rules.erase(rules.begin() + std::ptrdiff_t(k));
            break;
        }
    SortRules();
}

void TerrainTextureClass::SortRules() {
    // Height outweighs angle as long as the angle is below 1000: height 100 with angle 5 gives
    // 100005, between 100000 and 620000.
    for (size_t k = 1; k < rules.size(); ++k)
        rules[k].order = rules[k].height * 1000 + rules[k].angle;
    for (size_t j = 1; j < rules.size(); ++j)
        for (size_t k = j + 1; k < rules.size(); ++k)
            if (rules[k].order < rules[j].order) std::swap(rules[j], rules[k]);
}

void TerrainTextureClass::ResolveTextures(const TextureArrayType& category, TZvTextureUploader* view) {
    // Walking backwards lets the erase shift only rules that are already resolved. If rule 2 of 3
    // goes, the old rule 3 moves to place 2 and the loop continues with 1. Place 0 must exist, or
    // the unsigned start value would wrap.
    for (size_t k = rules.size() - 1; k >= 1; --k) {
        TerrainTextureRuleType& rule = rules[k];
        rule.texture = nullptr;
        // The category is 1-based too, so number 0, which Export writes for a rule without a
        // texture, finds nothing and the rule is removed.
        const int32_t n = rule.textureNumber;
        if (n >= 1 && size_t(n) < category.size() && category[size_t(n)] &&
            category[size_t(n)]->GetThumbnail()) {
            rule.texture = category[size_t(n)];
            if (view) rule.texture->MarkUsed(*view);
            rule.texture->InUse = true;
        } else {
            rules.erase(rules.begin() + std::ptrdiff_t(k));
        }
    }
}

TerrainTextureRuleType& TerrainTextureClass::Rule(const ImportIndexList& indices) {
    // A missing index is an error as well as one outside 1 to RuleCount, so the size has to be
    // read before the fields of the rules.
    if (indices.empty() || indices[0] < 1 || size_t(indices[0]) >= rules.size()) throw ERangeError();
    return rules[size_t(indices[0])];
}

bool TerrainTextureClass::ImportField(const std::string& name, const ImportIndexList& indices,
                                      ImportVariantClass& value) {
    if (name == "texture.size") {
        const int32_t n = value.AsInteger();
        if (n < 0 || n > MaxRuleCount) throw ERangeError();
        // One extra place for the unused 0. Resizing keeps the rules already there, so fields that
        // the scene does not mention retain their earlier values.
        rules.resize(size_t(n) + 1);
    } else if (name == "texture.height") {
        Rule(indices).height = value.AsInteger();
    } else if (name == "texture.angle") {
        Rule(indices).angle = value.AsInteger();
    } else if (name == "texture.texture") {
        Rule(indices).textureNumber = value.AsInteger();
    } else if (name == "texture.order") {
        Rule(indices).order = value.AsInteger();
    } else {
        return DBObjectClass::ImportField(name, indices, value);
    }
    return true;
}

void TerrainTextureClass::Export(ExportClass& writer) {
    // The size goes first because ImportField needs the places to exist before it fills them.
    writer.WriteNumber("texture.size", RuleCount());
    for (int32_t i = 1; i <= RuleCount(); ++i) {
        const TerrainTextureRuleType& rule = rules[size_t(i)];
        const std::string index = "[" + std::to_string(i) + "]";
        writer.WriteNumber("texture.height" + index, rule.height);
        writer.WriteNumber("texture.angle" + index, rule.angle);
        // The number comes from the texture in use, not from textureNumber, which ResolveTextures
        // only reads.
        writer.WriteNumber("texture.texture" + index, rule.texture ? rule.texture->indexOf : 0);
        writer.WriteNumber("texture.order" + index, rule.order);
    }
}

namespace {

// The placeholder as the ground shows it. The ground's texture coordinates run from the picture's foot
// towards +z, so from above, with -z at the top as street maps lie, the plain placeholder reads upside
// down: the ground's copy is turned over.
TextureClass* GroundPlaceholder() {
    static std::once_flag made;
    static std::unique_ptr<TextureClass> texture;
    // Made on first use and only once, even if several threads ask together. The static pointer
    // keeps ownership, so triangles merely borrow the texture.
    std::call_once(made, [] {
        TBitmap upright;
        ProjectClass::DrawNoTextureThumbnail(upright);
        TBitmap turned;
        turned.SetSize(upright.Width(), upright.Height());
        // Only rows change places, columns stay: in a picture 4 high, row 0 goes to row 3.
        for (int y = 0; y < upright.Height(); ++y)
            for (int x = 0; x < upright.Width(); ++x)
                turned.SetPixel(x, upright.Height() - 1 - y, upright.Pixel(x, y));
        texture = TextureClass::CreateFromBitmap(nullptr, turned);
    });
    return texture.get();
}

} // namespace

// The terrain's side of the rules.

void TerrainClass::AssignPolygonTexture(TZvTextureUploader* view, PolygonClass& triangle) {
    NoteGroundChanged();
    const std::vector<TerrainTextureRuleType>& rules = textureRules->rules;
    // The y of a unit normal is the cosine of the slope: 1 is level ground, 0.5 is 60 degrees. The
    // triangle's plane must therefore be up to date before this call.
    const double slope = FastArcCos(triangle.plane.y) * 180 / M_PI;
    const double highest = triangle.MaxHeight();
    // With the default rules, a highest corner at 150 and a slope of 10 degrees pass over 660 and
    // 620 and stop at height 100, angle 5. The height must be exceeded, while the angle may be
    // equal.
    for (size_t n = rules.size() - 1; n >= 1; --n)
        if (rules[n].height < highest && rules[n].angle <= slope) {
            triangle.texture = rules[n].texture;
            if (triangle.texture && view) triangle.texture->MarkUsed(*view);
            break;
        }
    // A triangle that matches no rule keeps the texture it had; this fallback serves only those
    // left with none.
    if (!triangle.texture) {
        triangle.texture = rules.size() > 1 ? rules[1].texture : GroundPlaceholder();
        if (triangle.texture && view) triangle.texture->MarkUsed(*view);
    }
}

// 0 for which takes all triangles, -1 those of patches, and another value those with that pickId.
// NextPolygon takes no argument, so the cell keeps the place of the walk, and nothing inside the
// loop may start another walk on the same cell.
void TerrainClass::AssignPolygonTextures(TZvTextureUploader* view, int32_t which) {
    for (int32_t i = 1; i <= GridSizeX - 1; ++i)
        for (int32_t j = 1; j <= GridSizeZ - 1; ++j)
            if (TerrainGridClass* cell = Cell(i, j))
                for (PolygonClass* t = cell->FirstPolygon(); t; t = cell->NextPolygon())
                    if (which == 0 || (which == -1 ? t->pickId != 0 : t->pickId == which))
                        AssignPolygonTexture(view, *t);
}

void TerrainClass::ApplyTextureRows(const std::vector<TextureClass*>& category, TZvTextureUploader* view) {
    if (textureRows.size() <= 1) return;
    NoteGroundChanged();
    // A short row, a number outside the category or an empty place leaves the triangle's texture
    // as it is.
    auto give = [&](PolygonClass* t, const std::vector<int32_t>& row, size_t place) {
        if (place >= row.size()) return;
        const int32_t n = row[place];
        if (n < 1 || size_t(n) >= category.size() || !category[size_t(n)]) return;
        t->texture = category[size_t(n)];
        if (view) t->texture->MarkUsed(*view);
    };
    for (int32_t i = 1; i <= GridSizeX - 1; ++i)
        for (int32_t j = 1; j <= GridSizeZ - 1; ++j) {
            TerrainGridClass* cell = Cell(i, j);
            ZV_ASSERT(cell && cell->baseTriangles && cell->baseTriangles->next &&
                          !cell->baseTriangles->next->next,
                      "Assertion failure");
            if (size_t(i) >= textureRows.size()) continue;
            const std::vector<int32_t>& row = textureRows[size_t(i)];
            // A row holds two numbers per cell after its unused place 0: cell j = 3 reads places 5
            // and 6.
            give(cell->baseTriangles, row, 2 * size_t(j) - 1);
            give(cell->baseTriangles->next, row, 2 * size_t(j));
        }
}
