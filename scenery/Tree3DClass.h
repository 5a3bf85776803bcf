#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/objectmodel/DBObject.h"
#include "foundation/objectmodel/ZvInterfaces.h"
#include "scenery/Tree3DBranch.h"

class TBitmap;
class TextureClass;
class TZvOpenGL;

// 1000 consecutive outputs of the standard generator from state 80861453: entry k is s(k + 1) / 2^32.
// Every shape decision of a tree reads it, so a seed always grows the same tree.
extern const std::array<double, 1000> TreeRandomTable;

// A procedural tree type as plug-ins see it. The order of operations is what a plug-in compiles
// against: never change it.
class IZvTree3D : public IInterface {
public:
    static constexpr TGUID IID{0x2C6F8B31, 0x94D7, 0x4E25, {0xB1, 0x3A, 0x7E, 0x40, 0x5D, 0x19, 0xC8, 0x01}};
    virtual double GetHeight() = 0;
    virtual std::string GetDescription() = 0;
    virtual double GetRadius() = 0;
    virtual int32_t GetWiggly() = 0;
    virtual int32_t GetLeafColourVariation() = 0;
    virtual bool GetDefaultMoveBranches() = 0;
    virtual bool GetDefaultMoveLeaves() = 0;
    virtual bool GetDefaultShowLeaves() = 0;
    virtual int32_t GetLeafFlatness() = 0;
    virtual int32_t GetLeafDensity() = 0;
    virtual int32_t GetLeafEnd() = 0;
    virtual double GetLeafSize() = 0;
    virtual int32_t GetLeafStart() = 0;
    virtual double GetLeafBend() = 0;
    virtual double GetLeafLength() = 0;
    virtual int32_t GetBranchDensity() = 0;
    virtual int32_t GetBranchEnd() = 0;
    virtual int32_t GetBranchMaxAngle() = 0;
    virtual int32_t GetBranchMinAngle() = 0;
    virtual int32_t GetBranchStart() = 0;
    virtual TBitmap* GetThumbnail() = 0;
    virtual int32_t GetBranchCount() = 0;
    virtual int32_t GetLeafCount() = 0;
    virtual int32_t GetBarkTextureRepeat() = 0;
    virtual TreeProfileType GetLeafProfile() = 0;
    virtual double GetTrunkLength() = 0;
    virtual TreeProfileType GetBranchProfile() = 0;
    virtual TreeProfileType GetTreeProfile() = 0;
    virtual TreeProfileType GetTrunkProfile() = 0;
    virtual int32_t GetBarkTextureIndex() = 0;
    virtual int32_t GetBlossomTextureIndex() = 0;
    virtual int32_t GetLeafTextureIndex() = 0;
    virtual int32_t GetDesignedAge() = 0;
    virtual double GetBlossomDensity() = 0;
    virtual double GetBlossomSize() = 0;
    virtual bool GetDefaultShowBlossoms() = 0;
    virtual int32_t GetBlossomCount() = 0;
    virtual void SetHeight(double value) = 0;
    virtual void SetDescription(const std::string& value) = 0;
    virtual void SetRadius(double value) = 0;
    virtual void SetWiggly(int32_t value) = 0;
    virtual void SetLeafColourVariation(int32_t value) = 0;
    virtual void SetDefaultMoveBranches(bool value) = 0;
    virtual void SetDefaultMoveLeaves(bool value) = 0;
    virtual void SetDefaultShowLeaves(bool value) = 0;
    virtual void SetLeafFlatness(int32_t value) = 0;
    virtual void SetLeafDensity(int32_t value) = 0;
    virtual void SetLeafEnd(int32_t value) = 0;
    virtual void SetLeafSize(double value) = 0;
    virtual void SetLeafStart(int32_t value) = 0;
    virtual void SetLeafBend(double value) = 0;
    virtual void SetLeafLength(double value) = 0;
    virtual void SetBranchDensity(int32_t value) = 0;
    virtual void SetBranchEnd(int32_t value) = 0;
    virtual void SetBranchMaxAngle(int32_t value) = 0;
    virtual void SetBranchMinAngle(int32_t value) = 0;
    virtual void SetBranchStart(int32_t value) = 0;
    // Keeps a copy of the picture; null clears the thumbnail.
    virtual void SetThumbnail(const TBitmap* value) = 0;
    virtual void SetBarkTextureRepeat(int32_t value) = 0;
    virtual void SetLeafProfile(const TreeProfileType& value) = 0;
    virtual void SetTrunkLength(double value) = 0;
    virtual void SetBranchProfile(const TreeProfileType& value) = 0;
    virtual void SetTreeProfile(const TreeProfileType& value) = 0;
    virtual void SetTrunkProfile(const TreeProfileType& value) = 0;
    virtual void SetBarkTextureIndex(int32_t value) = 0;
    virtual void SetBlossomTextureIndex(int32_t value) = 0;
    virtual void SetLeafTextureIndex(int32_t value) = 0;
    virtual void SetDesignedAge(int32_t value) = 0;
    virtual void SetBlossomDensity(double value) = 0;
    virtual void SetBlossomSize(double value) = 0;
    virtual void SetDefaultShowBlossoms(bool value) = 0;
    virtual bool IsPalm() = 0;
    virtual void Draw(TZvOpenGL& view, bool moveBranches, double dT, bool moveLeaves, bool showLeaves,
                      bool showBlossoms) = 0;
    virtual void NextSeed() = 0;
    virtual void GenerateAtDesignedAge() = 0;
    // A new type owned by the current project; null without one.
    virtual IZvTree3D* CreateTree() = 0;
    virtual IZvTree3D* CreatePalmTree() = 0;

protected:
    ~IZvTree3D() = default;
};

// A procedural tree type: how trees of one kind grow from a seed and an age. Placed trees clone it
// and grow their own copy.
class Tree3DClass : public DBObjectClass, public IZvTree3D {
    ZV_DECLARE_CLASS(Tree3DClass)
public:
    explicit Tree3DClass(TObject* owner);
    ~Tree3DClass() override;

    int32_t seed = 0;
    // Read positions in TreeRandomTable; every generation sets them to the seed.
    int32_t leafCursor = 0, bendCursor = 0, shapeCursor = 0;
    std::string description = "Tree";
    std::unique_ptr<TBitmap> thumbNail;
    double height = 5;
    double radius = 0.08;
    int32_t wiggly = 12;
    double leafSize = 0.2;
    int32_t leafStart = 75, leafEnd = 120;
    int32_t leafDensity = 30;
    int32_t leafFlatness = 0;
    int32_t LeafColourVariation = 20;
    bool defaultShowLeaves = true;
    bool defaultShowBlossoms = false;
    bool defaultMoveLeaves = false;
    bool defaultMoveBranches = false;
    TreeProfileType leafProfile{};
    TreeProfileType treeProfile{};
    TreeProfileType trunkProfile{};
    TreeProfileType branchProfile{};
    int32_t barkTextureRepeat = 6;
    double blossomSize = 0.1;
    double blossomDensity = 30;
    int32_t DesignedAge = 5;
    int32_t indexOf = 0;
    // The project's textures (categories Tree\Leaves, Tree\Bark, Tree\Blossom).
    TextureClass* leafTexture = nullptr;
    TextureClass* barkTexture = nullptr;
    TextureClass* blossomTexture = nullptr;
    // Texture numbers from the file, resolved by the project after loading.
    int32_t leafTextureIndex = 0, barkTextureIndex = 0, blossomTextureIndex = 0;
    ImportPlace leafTexturePlace, barkTexturePlace, blossomTexturePlace;
    // The leaf texture bound while drawing: the leaf texture or its reflection copy.
    TextureClass* drawnLeafTexture = nullptr;
    std::unique_ptr<TextureClass> reflectionLeafCopy;
    std::unique_ptr<TrunkClass> trunk;

    virtual int32_t CountLeaves();
    virtual int32_t CountBlossoms();
    // Where the texture number field was read; nullptr for a field that is none.
    ImportPlace* TexturePlaceOf(int32_t Tree3DClass::*field);
    // A seed read from a scene: the table has 1000 places, and one from beyond them is taken
    // modulo 1000.
    static int32_t SeedFrom(const ImportVariantClass& value);
    // All three cursors to the seed, then the trunk and its branches at age.
    virtual void Generate(double age);
    void Draw(TZvOpenGL& view, bool moveBranches, double dT, bool moveLeaves, bool showLeaves,
              bool showBlossoms) override;
    virtual bool Equals(Tree3DClass& other);

    void SetSeedAndGenerate(int32_t newSeed, double age);
    void ApplyWind(double w);

    // The table's entry at the cursor; the cursor then moves on, from 999 back to 0.
    double NextLeafRandom();
    double NextBendRandom(double x);
    double NextShapeRandom();
    double NextShapeRandomScaled(double x);

    void Export(ExportClass&) override {}
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;

    // IInterface and IZvObject, answered once for every base
    ZV_FORWARD_IZVOBJECT(DBObjectClass)

    // IZvTree3D
    double GetHeight() override { return height; }
    std::string GetDescription() override { return description; }
    double GetRadius() override { return radius; }
    int32_t GetWiggly() override { return wiggly; }
    int32_t GetLeafColourVariation() override { return LeafColourVariation; }
    bool GetDefaultMoveBranches() override { return defaultMoveBranches; }
    bool GetDefaultMoveLeaves() override { return defaultMoveLeaves; }
    bool GetDefaultShowLeaves() override { return defaultShowLeaves; }
    int32_t GetLeafFlatness() override { return leafFlatness; }
    int32_t GetLeafDensity() override { return leafDensity; }
    int32_t GetLeafEnd() override { return leafEnd; }
    double GetLeafSize() override { return leafSize; }
    int32_t GetLeafStart() override { return leafStart; }
    // Palms only; any other type fails an assertion.
    double GetLeafBend() override;
    double GetLeafLength() override;
    int32_t GetBranchDensity() override;
    int32_t GetBranchEnd() override;
    int32_t GetBranchMaxAngle() override;
    int32_t GetBranchMinAngle() override;
    int32_t GetBranchStart() override;
    TBitmap* GetThumbnail() override { return thumbNail.get(); }
    int32_t GetBranchCount() override;
    int32_t GetLeafCount() override { return CountLeaves(); }
    int32_t GetBarkTextureRepeat() override { return barkTextureRepeat; }
    TreeProfileType GetLeafProfile() override { return leafProfile; }
    double GetTrunkLength() override;
    TreeProfileType GetBranchProfile() override { return branchProfile; }
    TreeProfileType GetTreeProfile() override { return treeProfile; }
    TreeProfileType GetTrunkProfile() override { return trunkProfile; }
    int32_t GetBarkTextureIndex() override;
    int32_t GetBlossomTextureIndex() override;
    int32_t GetLeafTextureIndex() override;
    int32_t GetDesignedAge() override { return DesignedAge; }
    double GetBlossomDensity() override { return blossomDensity; }
    double GetBlossomSize() override { return blossomSize; }
    bool GetDefaultShowBlossoms() override { return defaultShowBlossoms; }
    int32_t GetBlossomCount() override { return CountBlossoms(); }
    void SetHeight(double value) override { height = value; }
    void SetDescription(const std::string& value) override { description = value; }
    void SetRadius(double value) override { radius = value; }
    void SetWiggly(int32_t value) override { wiggly = value; }
    void SetLeafColourVariation(int32_t value) override { LeafColourVariation = value; }
    void SetDefaultMoveBranches(bool value) override { defaultMoveBranches = value; }
    void SetDefaultMoveLeaves(bool value) override { defaultMoveLeaves = value; }
    void SetDefaultShowLeaves(bool value) override { defaultShowLeaves = value; }
    void SetLeafFlatness(int32_t value) override { leafFlatness = value; }
    void SetLeafDensity(int32_t value) override { leafDensity = value; }
    void SetLeafEnd(int32_t value) override { leafEnd = value; }
    void SetLeafSize(double value) override { leafSize = value; }
    void SetLeafStart(int32_t value) override { leafStart = value; }
    void SetLeafBend(double value) override;
    void SetLeafLength(double value) override;
    void SetBranchDensity(int32_t value) override;
    void SetBranchEnd(int32_t value) override;
    void SetBranchMaxAngle(int32_t value) override;
    void SetBranchMinAngle(int32_t value) override;
    void SetBranchStart(int32_t value) override;
    void SetThumbnail(const TBitmap* value) override;
    void SetBarkTextureRepeat(int32_t value) override { barkTextureRepeat = value; }
    void SetLeafProfile(const TreeProfileType& value) override { leafProfile = value; }
    void SetTrunkLength(double value) override;
    void SetBranchProfile(const TreeProfileType& value) override { branchProfile = value; }
    void SetTreeProfile(const TreeProfileType& value) override { treeProfile = value; }
    void SetTrunkProfile(const TreeProfileType& value) override { trunkProfile = value; }
    void SetBarkTextureIndex(int32_t value) override;
    void SetBlossomTextureIndex(int32_t value) override;
    void SetLeafTextureIndex(int32_t value) override;
    void SetDesignedAge(int32_t value) override { DesignedAge = value; }
    void SetBlossomDensity(double value) override { blossomDensity = value; }
    void SetBlossomSize(double value) override { blossomSize = value; }
    void SetDefaultShowBlossoms(bool value) override { defaultShowBlossoms = value; }
    bool IsPalm() override;
    // seed := (seed + 1) mod 1000; nothing is regenerated.
    void NextSeed() override;
    void GenerateAtDesignedAge() override { Generate(DesignedAge); }
    IZvTree3D* CreateTree() override;
    IZvTree3D* CreatePalmTree() override;

protected:
    void* GetInterface(const TGUID& iid) override;

private:
    // Leaf, bark and blossom textures embedded in the file, kept until the type is freed.
    std::array<std::unique_ptr<TextureClass>, 3> embeddedTextures_;
};
