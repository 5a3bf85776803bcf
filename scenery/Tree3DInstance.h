#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/objectmodel/SceneBudget.h"
#include "models/instances/ObjectInstance.h"

class Tree3DClass;
class TZvOpenGL;
class TZvPaintBox;

// One procedural tree placed in the scene: a private copy of its species, grown from the instance's own
// seed at its display age, drawn at its position and heading with its own switches.
class Tree3DInstanceclass : public ObjectInstanceClass {
    ZV_DECLARE_CLASS(Tree3DInstanceclass)
public:
    static constexpr int32_t DefaultClickList = 44;
    // Leaves rock only while the eye is closer than this many bounding radii.
    static constexpr double StillLeavesRatio = 8;
    // A grown branch besides its leaves: its rings and their points.
    static constexpr int64_t BranchBytes = 4096;

    explicit Tree3DInstanceclass(TObject* owner);
    ~Tree3DInstanceclass() override;

    // Frame time in seconds for the next draw; 0 while the environment does not move.
    double animationStep = 0;
    int32_t seed = 0;
    double eyeDistanceRatio = 0;
    int32_t treeIndex = 0;
    ImportPlace treeIndexPlace;
    Tree3DClass* species = nullptr;
    std::unique_ptr<Tree3DClass> tree;
    // What the grown tree takes of the scene's memory budget.
    SceneMemoryHold treeMemory;
    bool showLeaves = true;
    bool showBlossoms = false;
    bool moveLeaves = false;
    bool moveBranches = false;
    int32_t displayAge = 0;

    void MarkVisible(TZvOpenGL* view) override;
    void UpdateBounds() override;
    void TestOcclusion() override;
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
    std::string GetDescription() override;
    void Draw(TZvOpenGL* view, bool highlighted) override;
    void DrawPlan(TZvPaintBox* paintBox, bool selected, int32_t clickList) override;

    // A fresh private copy of the species grown at age; none without a species.
    void RebuildTree(int32_t age);
    // The weather's wind on the private tree, whether or not the wind blows.
    void ApplyWind();
    void SetAnimationStep(double dT) { animationStep = dT; }
    // The private tree's trunk length; 0 without a tree or for a degenerate one.
    double TrunkLength() const;
    // Leaves of the private tree, which decide whether it goes through the occlusion queue.
    int32_t GetLeafCount() const;
};
