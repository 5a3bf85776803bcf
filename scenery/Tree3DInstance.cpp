/*
 * Keeps one placed tree: grows its private copy of the species, charges it to the scene's memory
 * budget, and draws it in 3D and on the plan. RebuildTree is the centre of it; the constructor and
 * Clone both end there, and a changed seed, age or species shows only after another call. Bounds,
 * occlusion box and selection box all follow from TrunkLength, which is 0 when no tree stands.
 * MarkVisible leaves behind the distance ratio by which Draw decides whether leaves rock.
 */
#include "scenery/Tree3DInstance.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/ZvRandom.h"
#include "foundation/helpers/ZvVector.h"
#include "foundation/objectmodel/Import.h"
#include "platform/DebugLog.h"
#include "platform/ZvAssert.h"
#include "project/ProjectClass.h"
#include "scenery/ParticleSystemClass.h"
#include "scenery/Tree3DBranch.h"
#include "scenery/Tree3DClass.h"
#include "scenery/Tree3DDrawing.h"
#include "view/opengl/ZvOpenGL.h"
#include "view/plan/Click.h"
#include "view/plan/ZvPaintBox.h"

ZV_DEFINE_CLASS(Tree3DInstanceclass, ObjectInstanceClass)

Tree3DInstanceclass::Tree3DInstanceclass(TObject* owner) : ObjectInstanceClass(owner) {
    auto* type = dynamic_cast<Tree3DClass*>(owner);
    // With any other owner the instance keeps its defaults and has neither species nor tree, a
    // state the other methods accept.
    if (!type) return;
    species = type;
    showLeaves = type->defaultShowLeaves;
    showBlossoms = type->defaultShowBlossoms;
    moveLeaves = type->defaultMoveLeaves;
    moveBranches = type->defaultMoveBranches;
    displayAge = type->DesignedAge;
    // The seed has to be drawn before RebuildTree, which grows the tree from it.
    seed = Random(1000);
    RebuildTree(displayAge);
}

// A placed tree leaves the project's array as it goes, and takes its place with it.
Tree3DInstanceclass::~Tree3DInstanceclass() {
    if (!CurrentProject) return;
    DBObjectArray& trees = CurrentProject->Tree3DInstances;
    // Looked up before the removal, after which the tree could no longer be found. The array
    // shrinks only if this tree was in it, so destroying an unlisted copy does not cost another
    // tree its slot. Slot 0 is not searched.
    const bool listed = trees.size() > 1 && std::find(trees.begin() + 1, trees.end(), this) != trees.end();
    ProjectClass::RemoveFromArray(trees, this);
    if (listed) trees.pop_back();
}

// The old tree and its memory hold go first, so that the two trees are not counted together.
void Tree3DInstanceclass::RebuildTree(int32_t age) {
    tree.reset();
    treeMemory.Release();
    if (!species) return;
    auto copy = species->Clone(nullptr, false, nullptr);
    tree.reset(ZvAs<Tree3DClass>(copy.get()));
    ZV_ASSERT(tree, "RebuildTree: the species' clone is not a tree type");
    // Ownership passes only once the cast has proved good. If the clone is of another type, copy
    // still owns it and frees it.
    copy.release();
    tree->SetSeedAndGenerate(seed, age);
    // Paid for once grown: a tree has at most TrunkClass::MaxLeaves leaves, so no more than one
    // tree's worth can stand beyond the budget, and only until it is dropped here.
    const int64_t leaves = tree->CountLeaves(), blossoms = tree->CountBlossoms();
    // Leaves and blossoms are drawn one kind at a time through the shared batch.
    const int64_t bytes = (leaves + blossoms) * int64_t(sizeof(TreeLeafType)) +
                          std::max(leaves, blossoms) * FoliageBytesPerSquare +
                          int64_t(tree->GetBranchCount()) * BranchBytes;
    // A refused budget does not reach the caller: the tree is dropped and the instance lives on
    // with trunk length 0. For 1000 leaves and 400 blossoms the request covers 1400 leaf records,
    // a batch of 1000 squares, since the kinds share it, and 4096 bytes per branch.
    try {
        treeMemory.Set(bytes, "3D tree " + std::to_string(Index));
    } catch (const ESceneBudgetError& e) {
        DebugLog(std::string(e.what()) + "; the tree is left out");
        tree.reset();
        return;
    }
    ApplyWind();
}

// A freshly grown copy has not been given the wind yet, so RebuildTree ends with this call.
// Without a project or weather the speed passed on is 0.
void Tree3DInstanceclass::ApplyWind() {
    if (!tree) return;
    const ParticleSystemClass* weather = CurrentProject ? CurrentProject->weather.get() : nullptr;
    tree->ApplyWind(10.0 * (weather ? weather->windSpeed : 0));
}

// Callers can halve the result or test it against 0 without a check of their own, as NaN, infinity
// and negative lengths come back as 0. A result above 0 also means that tree is not null.
double Tree3DInstanceclass::TrunkLength() const {
    if (!tree || !tree->trunk) return 0;
    const double length = tree->trunk->length;
    return std::isfinite(length) && length > 0 ? length : 0;
}

int32_t Tree3DInstanceclass::GetLeafCount() const {
    return tree ? tree->GetLeafCount() : 0;
}

// A trunk 8 long puts the centre 4 above the foot and gives radius 1.25 * 8 / 2 = 5, a quarter
// more than half the trunk.
void Tree3DInstanceclass::UpdateBounds() {
    const double length = TrunkLength();
    Centre = Position;
    Centre.y = static_cast<float>(Position.y + Dy + length / 2);
    Radius = 1.25 * length / 2;
}

// Reads Centre and Radius, so UpdateBounds has to come first. With radius 5 and the eye 30 away
// the ratio is 6, below StillLeavesRatio, and leaves may rock. Without a camera the previous ratio
// stands.
void Tree3DInstanceclass::MarkVisible(TZvOpenGL* view) {
    ObjectInstanceClass::MarkVisible(view);
    if (!view || !view->Camera()) return;
    const auto& eye = view->Camera()->Eye;
    const double distance = VectorDistance(Centre, ZvPointType{eye.x, eye.y, eye.z, 1});
    // A tree without size is never near enough to rock its leaves.
    eyeDistanceRatio = Radius > 0 ? distance / Radius : std::numeric_limits<double>::infinity();
}

// Tests a box as wide as the trunk is long, in the tree's own turned frame; Draw outlines the same
// box for a selected tree.
void Tree3DInstanceclass::TestOcclusion() {
    const float length = static_cast<float>(TrunkLength()), h = length / 2;
    glPushMatrix();
    glTranslated(Position.x, Position.y + Dy, Position.z);
    glRotated(Angle, 0, 1, 0);
    TestOcclusionHP(ZvPointType{-h, 0, -h, 1}, ZvPointType{h, length, h, 1});
    glPopMatrix();
}

// The grown tree is not copied but grown again from the same seed and age, so the species and both
// numbers must be set before RebuildTree. Base stays the owner throughout, and copy is just a
// typed view of it.
std::unique_ptr<DBObjectClass> Tree3DInstanceclass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                          ClassRef classRef) {
    auto base = ObjectInstanceClass::Clone(newOwner, referencesAsIndices, classRef);
    auto* copy = ZvAs<Tree3DInstanceclass>(base.get());
    ZV_ASSERT(copy, "Clone: not a 3D tree");
    copy->animationStep = animationStep;
    copy->seed = seed;
    copy->eyeDistanceRatio = eyeDistanceRatio;
    copy->treeIndex = treeIndex;
    copy->showLeaves = showLeaves;
    copy->showBlossoms = showBlossoms;
    copy->moveLeaves = moveLeaves;
    copy->moveBranches = moveBranches;
    copy->displayAge = displayAge;
    copy->species = species;
    copy->RebuildTree(displayAge);
    return base;
}

// Only stores values; nothing is regrown here. Names not known here go on to the base class.
bool Tree3DInstanceclass::ImportField(const std::string& name, const ImportIndexList& indices,
                                      ImportVariantClass& value) {
    if (name == "treeIndex") {
        treeIndex = value.AsInteger();
        treeIndexPlace = ImportPlace::Here();
    } else if (name == "seed")
        seed = Tree3DClass::SeedFrom(value);
    else if (name == "displayAge")
        displayAge = value.AsInteger();
    else if (name == "showLeaves")
        showLeaves = value.AsBoolean();
    else if (name == "showBlossoms")
        showBlossoms = value.AsBoolean();
    else if (name == "moveLeaves")
        moveLeaves = value.AsBoolean();
    else if (name == "moveBranches")
        moveBranches = value.AsBoolean();
    else
        return ObjectInstanceClass::ImportField(name, indices, value);
    return true;
}

std::string Tree3DInstanceclass::GetDescription() {
    std::string d = TrimmedDescription();
    if (!d.empty()) return d;
    return DescribeAtPlanPosition(species ? species->description : std::string());
}

void Tree3DInstanceclass::Draw(TZvOpenGL* view, bool highlighted) {
    ZV_ASSERT(view, "Draw without a view");
    if (!DisplaySwitches[_Trees] || !IsDisplayedIn(CurrentViewSet)) return;
    CheckSelectNumber();
    // Loaded before any drawing so that a pick reports this tree, and set back to 0 at the end.
    glLoadName(static_cast<GLuint>(SelectNumber));
    glPushMatrix();
    glTranslated(Position.x, Position.y + Dy, Position.z);
    glRotated(Angle, 0, 1, 0);
    const double length = TrunkLength();
    if (length > 0) {
        // Mirroring reverses the winding of the faces, so front and back are swapped for this pass
        // and restored straight after.
        if (view->ReflectionPass) glFrontFace(GL_CW);
        tree->Draw(*view, moveBranches, animationStep, moveLeaves && eyeDistanceRatio < StillLeavesRatio,
                   showLeaves, showBlossoms);
        if (view->ReflectionPass) glFrontFace(GL_CCW);
    }
    glDisable(GL_LIGHTING);
    const bool inSelection = CurrentProject && SelectNumber == CurrentProject->SelectionMark;
    // Red for the selection wins over yellow for the highlight. The box is drawn in both cases
    // except in render pass 1.
    if ((highlighted || inSelection) && CurrentRenderPass != 1) {
        glLineWidth(3);
        if (inSelection)
            glColor3d(1, 0, 0);
        else
            glColor3d(1, 1, 0);
        const double h = length / 2;
        DrawBoxEdges(-h, 0, -h, h, length, h);
        glLineWidth(1);
    }
    glEnable(GL_LIGHTING);
    glPopMatrix();
    glLoadName(0);
    // Runs after the matrix is popped and the pick name cleared, so the base class does not draw
    // in the tree's moved and turned frame.
    ObjectInstanceClass::Draw(view, highlighted);
    view->LogGLErrors();
}

// Draws a circle from the species' full height, not from the grown tree: height 10 at scale 1
// gives radius 5 at any display age. The plan's y runs against the scene's z, hence the
// subtraction from TerrainPlanDepth.
void Tree3DInstanceclass::DrawPlan(TZvPaintBox* paintBox, bool selected, int32_t clickList) {
    if (!paintBox) return;
    const double r = species ? species->height / 2 * Scale : 0;
    const double x = Position.x, y = TerrainPlanDepth - Position.z;
    TCanvas& canvas = paintBox->GetCanvas();
    canvas.Pen.Color = clGreen;
    canvas.Brush.Color = selected ? clRed : clGreen;
    canvas.Brush.Style = TBrushStyle::bsSolid;
    const TPoint2D a{x - r, y - r}, b{x + r, y + r};
    paintBox->Ellipse(a, b);
    const TPoint pa = paintBox->PointToPixel(a), pb = paintBox->PointToPixel(b);
    // Turning plan points into pixels may swap the corners, so the click rectangle is put in order
    // with min and max.
    const TRect rect{std::min(pa.x, pb.x), std::min(pa.y, pb.y), std::max(pa.x, pb.x), std::max(pa.y, pb.y)};
    paintBox->AddClickRegion(clickList == 0 ? DefaultClickList : clickList,
                             std::make_unique<ClickRectClass>(rect, SelectNumber, 0));
    canvas.Pen.Color = clBlack;
    canvas.Brush.Color = clWhite;
}
