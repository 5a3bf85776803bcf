#pragma once
#include <cstdint>
#include <vector>

#include "foundation/objectmodel/DBObject.h"
#include "view/opengl/Texture.h"

class TZvTextureUploader;

// One elevation and slope rule of the ground textures.
struct TerrainTextureRuleType {
    // Applies to triangles whose highest corner is above this height, in metres.
    int32_t height = 0;
    // Applies to triangles that slope at least this many degrees.
    int32_t angle = 0;
    // Place of the texture in the terrain-ground category, as the scene file stores it.
    int32_t textureNumber = 0;
    TextureClass* texture = nullptr;
    // Sort key height x 1000 + angle.
    int32_t order = 0;
};

// The terrain's ground texture rules, decided per triangle from the last rule back.
class TerrainTextureClass : public DBObjectClass {
    ZV_DECLARE_CLASS(TerrainTextureClass)
public:
    static constexpr int32_t MaxRuleCount = 10000;

    // The six default rules, with the textures of the current project's terrain-ground category.
    explicit TerrainTextureClass(TObject* owner);

    // 1-based.
    std::vector<TerrainTextureRuleType> rules{1};

    int32_t RuleCount() const { return static_cast<int32_t>(rules.size()) - 1; }
    // Removes the record (found by address among the rules), then sorts.
    void DeleteRule(const TerrainTextureRuleType* rule);
    void SortRules();
    // From the last rule to the first: the category's texture at the rule's number when it holds
    // an image (marked used in `view`, which may be nullptr, and in use); rules left without a
    // texture are removed.
    void ResolveTextures(const TextureArrayType& category, TZvTextureUploader* view);

    void Export(ExportClass& writer) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;

private:
    TerrainTextureRuleType& Rule(const ImportIndexList& indices);
};
