#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/objectmodel/ZvPoint.h"
#include "scenery/Tree3DClass.h"

// One level of palm fronds: a strip of six segments from the trunk outward, shared by the level's six
// fronds, with the sway state they share.
struct FrondType {
    ZvPointType base;
    std::array<ZvPointType, 7> left{}, right{}, normals{};
    double swayAngle = 0;
    bool swayUp = true;
};

// A procedural tree type whose trunk carries no branches but levels of fronds near its top.
class PalmTree3DClass : public Tree3DClass {
    ZV_DECLARE_CLASS(PalmTree3DClass)
public:
    explicit PalmTree3DClass(TObject* owner);

    // 1-based: one record per frond level; empty when the palm has fewer than two levels.
    std::vector<FrondType> fronds;
    double leafLength = 1.25;
    double leafBend = 30;

    int32_t CountLeaves() override;
    int32_t CountBlossoms() override { return 0; }
    void Generate(double age) override;
    void Draw(TZvOpenGL& view, bool moveBranches, double dT, bool moveLeaves, bool showLeaves,
              bool showBlossoms) override;
    bool Equals(Tree3DClass& other) override;
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;

    void GenerateFronds();
    void DrawFronds(TZvOpenGL& view, bool moveBranches, double dT, bool moveLeaves);

    double GetLeafBend() override { return leafBend; }
    double GetLeafLength() override { return leafLength; }
    void SetLeafBend(double value) override { leafBend = value; }
    void SetLeafLength(double value) override { leafLength = value; }
    // Frond levels that were generated (0 for a palm with fewer than two).
    int32_t FrondLevelCount() const { return fronds.empty() ? 0 : int32_t(fronds.size()) - 1; }
};
