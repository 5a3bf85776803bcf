// Procedural tree types: their keys, random table, cloning and comparison, and the trees they grow.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "foundation/helpers/ZvRandom.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "platform/Bitmap.h"
#include "platform/Stream.h"
#include "platform/ZvAssert.h"
#include "project/ProjectClass.h"
#include "scenery/AstronomicalClass.h"
#include "scenery/Tree3DBranch.h"
#include "scenery/Tree3DClass.h"
#include "view/opengl/Texture.h"

namespace tree3d_test {
namespace {

// A tree type read from the keys given, as the scene reader makes it.
std::unique_ptr<Tree3DClass> ReadType(const std::string& keys) {
    // The file names its object by class, so the scene classes have to be registered before the
    // reader can make one from that name.
    EnsureSceneClassesRegistered();
    // The keys go in verbatim between the header and the closing line, so each key passed in has
    // to end with its own newline. An empty string gives a type with its defaults.
    TMemoryStream stream("product = \"KavroRoad\"\nversion = \"2.00.43\"\nproject = Tree3DClass\n" + keys +
                         "end Tree3DClass\n");
    ImportClass reader(stream);
    std::unique_ptr<DBObjectClass> top = reader.TakeTopObject();
    // The cast comes before the release: if the top object is of another class, top still owns it
    // and frees it on the return of nullptr. After a successful cast top gives up the same object,
    // so it has one owner throughout.
    auto* type = ZvAs<Tree3DClass>(top.get());
    if (!type) return nullptr;
    top.release();
    return std::unique_ptr<Tree3DClass>(type);
}

// What a generation produced, summed over the trunk and its branches.
struct Shape {
    size_t vertices = 0;
    // The box starts inside out, so the first point sets both corners. A shape without points
    // keeps 1e30 and -1e30, which makes a missing tree tell itself apart from one that has shrunk
    // to height 0.
    ZvPointType min{1e30f, 1e30f, 1e30f, 0}, max{-1e30f, -1e30f, -1e30f, 0};
    bool finite = true;
    void Add(const ZvPointType& p) {
        ++vertices;
        // Tracked apart from the box, because std::min and std::max keep the old bound when the
        // new value is NaN; a NaN vertex would leave no trace in min and max.
        finite = finite && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
        min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z), 0};
        max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z), 0};
    }
    void AddBranch(const BranchClass& b) {
        // Whole rings are counted, with the vertex that closes the ring on itself, so vertices is
        // a count of stored entries and not of distinct places.
        for (const TreeRingType& ring : b.rings)
            for (const ZvPointType& v : ring.vertices)
                Add(v);
        // Leaves and blossoms are numbered from 1 and entry 0 is a spare place, so the vectors are
        // one longer than their counts. Starting at 0 would add a point that is no leaf.
        for (size_t i = 1; i < b.leaves.size(); ++i)
            Add(b.leaves[i].position);
        for (size_t i = 1; i < b.blossoms.size(); ++i)
            Add(b.blossoms[i].position);
    }
};

// Sums the trunk and then its branches, which are numbered from 1 as well. It reads the stored
// geometry and grows nothing, so it describes the last generation even when the type's parameters
// have changed since.
Shape ShapeOf(const Tree3DClass& t) {
    Shape s;
    s.AddBranch(*t.trunk);
    for (int32_t i = 1; i <= t.trunk->branchCount; ++i)
        s.AddBranch(*t.trunk->Branch(i));
    return s;
}

// The texture is static, so its address stays valid for the whole run and each call gives the same
// one. It serves as a texture that is neither null nor part of a project.
TextureClass* OtherTexture() {
    static TextureClass texture(nullptr);
    return &texture;
}

// Compares exactly, without a tolerance, because equal seeds must repeat the same arithmetic bit
// for bit. It sees the number of points and their bounding box; a leaf that moves inside the box
// goes unnoticed, so tests that need more compare the leaves themselves.
bool SameShape(const Shape& a, const Shape& b) {
    return a.vertices == b.vertices && a.min.x == b.min.x && a.min.y == b.min.y && a.min.z == b.min.z &&
           a.max.x == b.max.x && a.max.y == b.max.y && a.max.z == b.max.z;
}

TEST(TreeRandomTable, HoldsTheStandardGeneratorsOutputsFromItsFixedState) {
    // Computed once apart from this code: s := 134775813 s + 1 mod 2^32 from 80861453, entry s / 2^32.
    const struct {
        size_t k;
        double value;
    } cases[] = {{0, 0.48602207051590085}, {1, 0.6897238667588681},  {2, 0.8879301231354475},
                 {3, 0.23277004645206034}, {4, 0.25262419832870364}, {500, 0.20926286606118083},
                 {999, 0.7973254632670432}};
    // Dividing a 32-bit state by 2^32 is exact in a double. Neighbouring doubles between 0.5 and 1
    // lie 1.1e-16 apart, so the tolerance allows one such step for the decimal constants and no
    // more.
    for (const auto& c : cases)
        EXPECT_NEAR(TreeRandomTable[c.k], c.value, 1.2e-16) << c.k;
    // The same rule as the process-wide generator, seeded one step before entry 0.
    zvrandom::SetRandSeed(80861453u);
    // One draw is taken per entry, in index order; a second call to Random() in the loop would
    // shift all later comparisons. Staying below 1 matters to the callers that scale an entry,
    // since the scale itself is then never reached.
    for (size_t k = 0; k < TreeRandomTable.size(); ++k) {
        ASSERT_EQ(TreeRandomTable[k], Random()) << k;
        ASSERT_LT(TreeRandomTable[k], 1.0);
    }
}

TEST(TreeRandomTable, CursorsWrapAfterTheLastEntryAndRefusePlacesOutsideTheTable) {
    Tree3DClass t(nullptr);
    // A draw returns the entry at its cursor and then steps the cursor, so 999 is still a valid
    // place and the step after it leads to 0.
    t.leafCursor = 999;
    t.bendCursor = 998;
    t.shapeCursor = 0;
    EXPECT_EQ(t.NextLeafRandom(), TreeRandomTable[999]);
    EXPECT_EQ(t.leafCursor, 0);
    EXPECT_EQ(t.NextLeafRandom(), TreeRandomTable[0]);
    // Entry 998 times 10, after which the bend cursor stands on 999. The leaf draws before it have
    // not moved this cursor: the three cursors run independently through one shared table.
    EXPECT_DOUBLE_EQ(t.NextBendRandom(10), TreeRandomTable[998] * 10);
    EXPECT_EQ(t.bendCursor, 999);
    EXPECT_EQ(t.NextShapeRandom(), TreeRandomTable[0]);
    EXPECT_DOUBLE_EQ(t.NextShapeRandomScaled(180), TreeRandomTable[1] * 180);
    EXPECT_EQ(t.shapeCursor, 2);
    // These are the nearest places outside 0 to 999. The cursors are plain fields that can be set
    // from outside, so the check has to happen at the draw itself.
    for (int32_t bad : {-1, 1000}) {
        t.leafCursor = bad;
        EXPECT_THROW(t.NextLeafRandom(), ERangeError) << bad;
        t.shapeCursor = bad;
        EXPECT_THROW(t.NextShapeRandom(), ERangeError) << bad;
    }
}

TEST(Tree3DType, StartsWithTheDefaultsOfANewType) {
    Tree3DClass t(nullptr);
    EXPECT_EQ(t.description, "Tree");
    EXPECT_EQ(t.height, 5);
    EXPECT_EQ(t.radius, 0.08);
    EXPECT_EQ(t.wiggly, 12);
    EXPECT_EQ(t.leafSize, 0.2);
    EXPECT_EQ(t.leafStart, 75);
    EXPECT_EQ(t.leafEnd, 120);
    EXPECT_EQ(t.leafDensity, 30);
    EXPECT_EQ(t.LeafColourVariation, 20);
    EXPECT_TRUE(t.defaultShowLeaves);
    EXPECT_FALSE(t.defaultShowBlossoms || t.defaultMoveLeaves || t.defaultMoveBranches);
    EXPECT_EQ(t.barkTextureRepeat, 6);
    EXPECT_EQ(t.blossomSize, 0.1);
    EXPECT_EQ(t.blossomDensity, 30);
    EXPECT_EQ(t.DesignedAge, 5);
    // The leaf profile is the one default that does not fall from foot to tip: it widens to 52 at
    // 60 per cent and closes to 0 at both ends. The other three are straight lines, from 50 to 0
    // for the crown and from 25 to 0 for trunk and branches.
    const double leafY[11] = {0, 10, 20, 30, 40, 50, 52, 48, 38, 20, 0};
    for (size_t i = 0; i <= 10; ++i) {
        EXPECT_EQ(t.leafProfile[i].x, 10.0 * i);
        EXPECT_EQ(t.leafProfile[i].y, leafY[i]) << i;
        EXPECT_EQ(t.treeProfile[i].y, (100 - 10.0 * i) / 2) << i;
        EXPECT_EQ(t.trunkProfile[i].y, (100 - 10.0 * i) / 4) << i;
        EXPECT_EQ(t.branchProfile[i].y, (100 - 10.0 * i) / 4) << i;
    }
    // The trunk exists as soon as the type does, before anything is grown, and holds a pointer
    // back to its type. The branch parameters live in it, so it must never be null.
    ASSERT_TRUE(t.trunk);
    EXPECT_EQ(t.trunk->tree, &t);
    EXPECT_EQ(t.trunk->branchStart, 20);
    EXPECT_EQ(t.trunk->branchEnd, 95);
    EXPECT_EQ(t.trunk->branchDensity, 30);
    EXPECT_EQ(t.trunk->branchMinAngle, 30);
    EXPECT_EQ(t.trunk->branchMaxAngle, 70);
    // The trunk sways half as fast and half as far as a branch.
    EXPECT_GE(t.trunk->swayRate, 50);
    // The rate has a varying part, so the test holds it to the range from 50 up to but not
    // including 55 instead of a single value.
    EXPECT_LT(t.trunk->swayRate, 55);
    EXPECT_EQ(t.trunk->swayLimit, 2.5);
    EXPECT_EQ(t.trunk->leafSwayLimit, 15);
    EXPECT_EQ(t.trunk->frondSwayLimit, 2);
}

TEST(Tree3DType, ReadsItsKeys) {
    // Keys with the prefix "trunk." reach the fields of the trunk, and an indexed profile key sets
    // one coordinate of one point. Any non-zero number turns a flag on, as -1 does for
    // defaultMoveBranches, and the unknown key at the end is passed over without failing the read.
    auto t = ReadType("  description = \"Oak\"\n  seed = 17\n  height = 7.5\n  radius = 0.2\n  wiggly = 40\n"
                      "  leafSize = 0.3\n  leafStart = 50\n  leafEnd = 110\n  leafDensity = 12\n"
                      "  leafFlatness = 60\n  LeafColourVariation = 35\n  defaultShowLeaves = 0\n"
                      "  defaultShowBlossoms = 1\n  defaultMoveLeaves = 1\n  defaultMoveBranches = -1\n"
                      "  barkTextureRepeat = 3\n  blossomSize = 0.05\n  blossomDensity = 30.5\n"
                      "  DesignedAge = 9\n  indexOf = 4\n  leafTextureIndex = 2\n  barkTextureIndex = 3\n"
                      "  blossomTextureIndex = 5\n  treeProfileY[4] = 44.5\n  trunkProfileX[10] = 98\n"
                      "  leafProfileY[0] = 3\n  branchProfileX[2] = 21\n  trunk.branchStart = 10\n"
                      "  trunk.branchEnd = 80\n  trunk.branchDensity = 7\n  trunk.branchMinAngle = 15\n"
                      "  trunk.branchMaxAngle = 45\n  unknownKey = 1\n");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->description, "Oak");
    EXPECT_EQ(t->seed, 17);
    EXPECT_EQ(t->height, 7.5);
    EXPECT_EQ(t->radius, 0.2);
    EXPECT_EQ(t->wiggly, 40);
    EXPECT_EQ(t->leafSize, 0.3);
    EXPECT_EQ(t->leafStart, 50);
    EXPECT_EQ(t->leafEnd, 110);
    EXPECT_EQ(t->leafDensity, 12);
    EXPECT_EQ(t->leafFlatness, 60);
    EXPECT_EQ(t->LeafColourVariation, 35);
    EXPECT_FALSE(t->defaultShowLeaves);
    EXPECT_TRUE(t->defaultShowBlossoms && t->defaultMoveLeaves && t->defaultMoveBranches);
    EXPECT_EQ(t->barkTextureRepeat, 3);
    EXPECT_EQ(t->blossomSize, 0.05);
    EXPECT_EQ(t->blossomDensity, 30);
    EXPECT_EQ(t->DesignedAge, 9);
    EXPECT_EQ(t->indexOf, 4);
    EXPECT_EQ(t->leafTextureIndex, 2);
    EXPECT_EQ(t->barkTextureIndex, 3);
    EXPECT_EQ(t->blossomTextureIndex, 5);
    EXPECT_EQ(t->treeProfile[4].y, 44.5);
    EXPECT_EQ(t->trunkProfile[10].x, 98);
    EXPECT_EQ(t->leafProfile[0].y, 3);
    EXPECT_EQ(t->branchProfile[2].x, 21);
    EXPECT_EQ(t->trunk->branchStart, 10);
    EXPECT_EQ(t->trunk->branchEnd, 80);
    EXPECT_EQ(t->trunk->branchDensity, 7);
    EXPECT_EQ(t->trunk->branchMinAngle, 15);
    EXPECT_EQ(t->trunk->branchMaxAngle, 45);
}

TEST(Tree3DType, RoundsBlossomDensityHalvesToEvenAndTakesSeedsIntoTheTable) {
    const struct {
        const char* text;
        double density;
    } densities[] = {{"30.5", 30}, {"31.5", 32}, {"30.4", 30}, {"-2.5", -2}};
    // Ties go to the even neighbour: 30.5 gives 30 and 31.5 gives 32. Rounding halves away from
    // zero would give 31 and -3 for the first and last case, so std::round cannot take the place
    // of this rule.
    for (const auto& c : densities) {
        auto t = ReadType(std::string("  blossomDensity = ") + c.text + "\n");
        ASSERT_TRUE(t);
        EXPECT_EQ(t->blossomDensity, c.density) << c.text;
    }
    // Seeds are brought into 0 to 999 modulo 1000, so 1234 becomes 234. The remainder operator
    // alone leaves -1 as -1, which is no place in the table; it has to become 999.
    const struct { int32_t inFile, seed; } seeds[] = {{0, 0}, {999, 999}, {1000, 0}, {1234, 234}, {-1, 999}};
    for (const auto& c : seeds) {
        auto t = ReadType("  seed = " + std::to_string(c.inFile) + "\n");
        ASSERT_TRUE(t);
        EXPECT_EQ(t->seed, c.seed) << c.inFile;
    }
}

TEST(Tree3DType, KeepsTheTexturesItsFileEmbeds) {
    auto t = ReadType("  leafTexture = TextureClass\n    fileName = \"Leaf.bmp\"\n  end TextureClass\n"
                      "  blossomTexture = TextureClass\n    fileName = \"Bloom.bmp\"\n  end TextureClass\n");
    ASSERT_TRUE(t);
    ASSERT_TRUE(t->leafTexture);
    ASSERT_TRUE(t->blossomTexture);
    EXPECT_EQ(t->leafTexture->fileName, "Leaf.bmp");
    EXPECT_EQ(t->blossomTexture->fileName, "Bloom.bmp");
    // A texture key that the file leaves out keeps its pointer null.
    EXPECT_EQ(t->barkTexture, nullptr);
    // An embedded object of another class is refused during reading, so a texture pointer cannot
    // end up on something that is not a texture.
    EXPECT_THROW(ReadType("  barkTexture = SectionGroupClass\n  end SectionGroupClass\n"), std::exception);
}

TEST(Tree3DType, ASecondTrunkKeyResetsTheBranchParameters) {
    // The order of the keys is the point here: "trunk = 0" comes last and discards the five values
    // read before it. Keys with the prefix that came after it would apply to the reset trunk.
    auto t = ReadType("  trunk.branchStart = 1\n  trunk.branchEnd = 2\n  trunk.branchDensity = 3\n"
                      "  trunk.branchMinAngle = 4\n  trunk.branchMaxAngle = 5\n  trunk = 0\n");
    ASSERT_TRUE(t);
    // The trunk must point back to this type after the reset too, because growing reads the type's
    // parameters through that pointer.
    EXPECT_EQ(t->trunk->tree, t.get());
    EXPECT_EQ(t->trunk->branchStart, 20);
    EXPECT_EQ(t->trunk->branchEnd, 95);
    EXPECT_EQ(t->trunk->branchDensity, 30);
    EXPECT_EQ(t->trunk->branchMinAngle, 30);
    EXPECT_EQ(t->trunk->branchMaxAngle, 70);
}

TEST(Tree3DType, RefusesProfileKeysWithoutAPlaceOfTheProfile) {
    // A profile has the places 0 to 10. A key without an index, one past the end and one before
    // the start must all fail the read rather than write outside the array.
    for (const char* key :
         {"  leafProfileX = 3\n", "  treeProfileY[11] = 3\n", "  trunkProfileX[-1] = 3\n"}) {
        EXPECT_THROW(ReadType(key), std::exception) << key;
    }
    Tree3DClass t(nullptr);
    ImportVariantClass value;
    value.SetNumber(7);
    // Called directly, the field import shows the exact error type. An empty index list is an
    // error like index 11, while in {10, 99} the first index decides and the rest is ignored.
    EXPECT_THROW(t.ImportField("branchProfileY", {}, value), ERangeError);
    EXPECT_THROW(t.ImportField("branchProfileY", {11}, value), ERangeError);
    EXPECT_TRUE(t.ImportField("branchProfileY", {10, 99}, value));
    EXPECT_EQ(t.branchProfile[10].y, 7);
}

TEST(Tree3DType, NextSeedWrapsFrom999To0WithoutRegrowing) {
    Tree3DClass t(nullptr);
    t.SetSeedAndGenerate(999, 5);
    const Shape before = ShapeOf(t);
    // Only the number steps on, from 999 to 0. The tree on show still belongs to seed 999 until
    // the next generation, so seed and geometry may disagree in between.
    t.NextSeed();
    EXPECT_EQ(t.seed, 0);
    EXPECT_TRUE(SameShape(before, ShapeOf(t)));
    t.NextSeed();
    EXPECT_EQ(t.seed, 1);
}

TEST(Tree3DGeneration, TheSameSeedAndAgeGrowTheSameTreeAndOtherSeedsAnother) {
    Tree3DClass a(nullptr), b(nullptr);
    a.SetSeedAndGenerate(42, 5);
    b.SetSeedAndGenerate(42, 5);
    const Shape sa = ShapeOf(a);
    EXPECT_TRUE(sa.finite);
    // Two trees without branches or leaves would also compare equal, so the comparison says
    // something only when there is a crown.
    EXPECT_GT(a.trunk->branchCount, 0);
    EXPECT_GT(a.CountLeaves(), 0);
    EXPECT_TRUE(SameShape(sa, ShapeOf(b)));
    // Growing again replaces the tree with the same one.
    a.Generate(5);
    // This holds only if a generation starts its draws afresh from the seed. Reading on from where
    // the cursors stopped the last time would grow another tree.
    EXPECT_TRUE(SameShape(sa, ShapeOf(a)));
    // Leaves and colours too, not only the outline.
    ASSERT_EQ(a.trunk->branchCount, b.trunk->branchCount);
    // The box comparison misses leaves inside the crown, so colours and positions are compared
    // leaf by leaf. The counts are asserted first, as the inner loop indexes both lists with the
    // count of one.
    for (int32_t i = 1; i <= a.trunk->branchCount; ++i) {
        const BranchClass& x = *a.trunk->Branch(i);
        const BranchClass& y = *b.trunk->Branch(i);
        ASSERT_EQ(x.leafCount, y.leafCount);
        for (int32_t k = 1; k <= x.leafCount; ++k) {
            EXPECT_EQ(x.leaves[size_t(k)].colour, y.leaves[size_t(k)].colour);
            EXPECT_EQ(x.leaves[size_t(k)].position.x, y.leaves[size_t(k)].position.x);
        }
    }
    // The list holds the neighbour 43 and both ends of the table, 0 and 999. A seed that merely
    // shifted the draws by one place must still give a visibly different outline.
    for (int32_t seed : {0, 1, 43, 500, 999}) {
        b.SetSeedAndGenerate(seed, 5);
        const Shape sb = ShapeOf(b);
        EXPECT_TRUE(sb.finite) << seed;
        EXPECT_FALSE(SameShape(sa, sb)) << seed;
    }
}

TEST(Tree3DGeneration, AClonedTypeGrowsTheSameTree) {
    // The values differ from the defaults, since a parameter the clone failed to copy would
    // otherwise go unnoticed.
    auto type = ReadType("  wiggly = 30\n  leafFlatness = 50\n  seed = 321\n  trunk.branchDensity = 45\n");
    ASSERT_TRUE(type);
    std::unique_ptr<DBObjectClass> copy = type->Clone(nullptr, false, nullptr);
    auto* clone = ZvAs<Tree3DClass>(copy.get());
    ASSERT_TRUE(clone);
    // Equality is checked before either one grows, because Equals also compares the random cursors
    // and a generation moves them. Growing the original alone would already make the two unequal.
    EXPECT_TRUE(clone->Equals(*type));
    type->Generate(4);
    clone->Generate(4);
    EXPECT_TRUE(SameShape(ShapeOf(*type), ShapeOf(*clone)));
    EXPECT_EQ(clone->CountLeaves(), type->CountLeaves());
    EXPECT_EQ(clone->CountBlossoms(), type->CountBlossoms());
}

TEST(Tree3DGeneration, TheTrunkFollowsAgeWithinTheTypesVariation) {
    for (int32_t seed : {0, 250, 777}) {
        Tree3DClass t(nullptr);
        t.SetSeedAndGenerate(seed, t.DesignedAge);
        // At the designed age the size is the type's own with a random factor: the length stays
        // within 10 per cent of 5, that is 4.5 to 5.5, and the radius within 5 per cent of 0.08,
        // that is 0.076 to 0.084.
        const double l = t.trunk->length, r = t.trunk->radius;
        EXPECT_GE(l, 0.9 * 5);
        EXPECT_LE(l, 1.1 * 5);
        EXPECT_GE(r, 0.95 * 0.08);
        EXPECT_LE(r, 1.05 * 0.08);
        // The default profile at the foot, read at 1 per cent, gives 99 per cent of the trunk radius.
        const ZvPointType& v = t.trunk->rings[0].vertices[1];
        // The trunk profile is stored at a quarter of full scale and read as four times its value:
        // 24.75 at 1 per cent gives 4 * 24.75 / 100 = 0.99. The ring at the foot lies around the y
        // axis, so x and z alone give its radius.
        EXPECT_NEAR(std::hypot(v.x, v.z), 0.99 * r, 1e-6);
        // Size grows in proportion to age over designed age, here 10 / 5 = 2. The factor of 2 is
        // exact only because the same seed repeats the same random variation in both generations.
        t.Generate(2 * t.DesignedAge);
        EXPECT_NEAR(t.trunk->length, 2 * l, 1e-12) << seed;
        EXPECT_NEAR(t.trunk->radius, 2 * r, 1e-12) << seed;
    }
}

TEST(Tree3DGeneration, DegenerateSizesAndAgesGrowAnEmptyTree) {
    const struct {
        const char* what;
        double age, height, radius;
        int32_t designedAge;
    } cases[] = {{"age 0", 0, 5, 0.08, 5},
                 {"negative age", -3, 5, 0.08, 5},
                 {"designed age 0", 5, 5, 0.08, 0},
                 {"negative designed age", -5, 5, 0.08, -5},
                 {"height 0", 5, 0, 0.08, 5},
                 {"negative height", 5, -4, 0.08, 5},
                 {"radius 0", 5, 5, 0, 5},
                 {"negative radius", 5, 5, -0.1, 5},
                 {"infinite height", 5, std::numeric_limits<double>::infinity(), 0.08, 5},
                 {"height beyond numbers", 5, std::numeric_limits<double>::quiet_NaN(), 0.08, 5}};
    // In the case with age -5 and designed age -5 the quotient is a harmless 1, so testing the
    // quotient is not enough; each input has to be judged by itself. NaN needs care too, since
    // every ordered comparison with it is false.
    for (const auto& c : cases) {
        Tree3DClass t(nullptr);
        // A proper tree is grown first, so the zeros below show that the later generation clears
        // the old crown and does not merely return early.
        t.SetSeedAndGenerate(10, 5);
        ASSERT_GT(t.trunk->branchCount, 0);
        t.height = c.height;
        t.radius = c.radius;
        t.DesignedAge = c.designedAge;
        t.Generate(c.age);
        EXPECT_EQ(t.trunk->branchCount, 0) << c.what;
        EXPECT_EQ(t.CountLeaves(), 0) << c.what;
        EXPECT_EQ(t.CountBlossoms(), 0) << c.what;
        EXPECT_EQ(t.trunk->length, 0) << c.what;
        const Shape s = ShapeOf(t);
        EXPECT_TRUE(s.finite) << c.what;
        // The trunk keeps its rings, with their highest vertex at height 0. Had the rings been
        // dropped, the box would have no points and max.y would still be -1e30.
        EXPECT_EQ(s.max.y, 0) << c.what;
    }
}

TEST(Tree3DGeneration, BranchAndLeafParametersShapeTheCrown) {
    {
        // Palms grow their trunk this way.
        Tree3DClass t(nullptr);
        // Without branch density the trunk still grows to its length but carries no branches. The
        // setting lives in the trunk and survives the generation.
        t.trunk->branchDensity = 0;
        t.SetSeedAndGenerate(5, 5);
        EXPECT_EQ(t.trunk->branchCount, 0);
        EXPECT_GT(t.trunk->length, 0);
    }
    {
        Tree3DClass t(nullptr);
        // Equal ends make a leaf stretch of no length. Leaves and blossoms share that stretch, so
        // both counts fall to 0 while the branches remain.
        t.leafStart = t.leafEnd = 80;
        t.defaultShowBlossoms = true;
        t.SetSeedAndGenerate(5, 5);
        EXPECT_GT(t.trunk->branchCount, 0);
        EXPECT_EQ(t.CountLeaves(), 0);
        EXPECT_EQ(t.CountBlossoms(), 0);
    }
    {
        // A crown without width: every branch takes the shortest length.
        Tree3DClass t(nullptr);
        // An outline of zero width would give branches of length 0. They are held at a floor of
        // 0.1, compared exactly because it is set and not computed.
        for (TPoint2D& p : t.treeProfile)
            p.y = 0;
        t.SetSeedAndGenerate(5, 5);
        ASSERT_GT(t.trunk->branchCount, 0);
        for (int32_t i = 1; i <= t.trunk->branchCount; ++i)
            EXPECT_EQ(t.trunk->Branch(i)->length, 0.1) << i;
    }
    {
        // Counts follow the densities: leaves per 2 m and blossoms per 8 m of the leaf stretch.
        Tree3DClass t(nullptr);
        t.SetSeedAndGenerate(77, 5);
        for (int32_t i = 1; i <= t.trunk->branchCount; ++i) {
            const BranchClass& b = *t.trunk->Branch(i);
            // The default stretch of 75 to 120 per cent is 0.45 of the branch. For a branch of 2 m
            // that makes 15 * 0.45 * 2 = 13.5, rounded to the even 14. The stretch is measured on
            // the branch's own length, so longer branches carry more leaves.
            EXPECT_EQ(b.leafCount, int32_t(std::nearbyint(30 / 2.0 * 0.45 * b.length))) << i;
            // A quarter of the unrounded leaf figure: 13.5 / 4 = 3.375 gives 3 blossoms. The count
            // holds although defaultShowBlossoms is off here, so that flag does not decide whether
            // blossoms are placed.
            EXPECT_EQ(b.blossomCount, int32_t(std::nearbyint(30 / 2.0 * 0.45 * b.length / 4))) << i;
            EXPECT_EQ(int32_t(b.leaves.size()), b.leafCount + 1);
            EXPECT_GE(b.angle, 30);
            EXPECT_LE(b.angle, 70);
            // The trunk's default branchStart of 20 and branchEnd of 95 are per cent of the
            // trunk's length, so the positions scale with the grown trunk and not with the height
            // of the type.
            EXPECT_GE(b.position, 0.2 * t.trunk->length);
            EXPECT_LE(b.position, 0.95 * t.trunk->length);
            for (int32_t k = 1; k <= b.leafCount; ++k) {
                const TreeLeafType& leaf = b.leaves[size_t(k)];
                EXPECT_GE(leaf.ring, 0);
                EXPECT_LE(leaf.ring, b.ringCount);
                EXPECT_TRUE(leaf.swayUp);
                // The range is half open like the draws themselves, which stay below 1: -15 may
                // occur and 15 may not.
                EXPECT_GE(leaf.swayAngle, -15);
                EXPECT_LT(leaf.swayAngle, 15);
            }
        }
        // The trunk carries no leaves of its own, so the sum over the branches is the total for
        // the tree, and the interface has to report the same figure.
        int32_t leaves = 0;
        for (int32_t i = 1; i <= t.trunk->branchCount; ++i)
            leaves += t.trunk->Branch(i)->leafCount;
        EXPECT_EQ(t.CountLeaves(), leaves);
        EXPECT_EQ(t.GetLeafCount(), leaves);
        EXPECT_EQ(t.trunk->leafCount, 0);
    }
}

TEST(Tree3DGeneration, RefusesCountsBeyondWhatATreeCanHold) {
    Tree3DClass leafy(nullptr);
    leafy.leafDensity = 2000000000;
    // The count is derived from floating-point values, so it has to be checked before it is turned
    // into an integer and used to size a list.
    EXPECT_THROW(leafy.SetSeedAndGenerate(3, 5), ERangeError);
    // Many branches each within the limit, together beyond it; nothing half-grown is left.
    leafy.leafDensity = 30;
    // With leafEnd at 10000 the stretch is 99.25 branch lengths, about 1489 leaves on a branch of
    // 1 m. That passes as a single branch, so a running total over the branches is needed to catch
    // the sum.
    leafy.trunk->branchDensity = 9000;
    leafy.leafEnd = 10000;
    EXPECT_THROW(leafy.SetSeedAndGenerate(3, 5), ERangeError);
    // The failure comes in the middle of the generation, after some branches exist. The type must
    // be left empty and usable, as other objects may still ask for its counts.
    EXPECT_EQ(leafy.trunk->branchCount, 0);
    EXPECT_EQ(leafy.CountLeaves(), 0);
    Tree3DClass bushy(nullptr);
    bushy.trunk->branchDensity = 2000000000;
    EXPECT_THROW(bushy.SetSeedAndGenerate(3, 5), ERangeError);
    // Extreme ranges in a file make no integer overflow.
    Tree3DClass wide(nullptr);
    wide.leafStart = std::numeric_limits<int32_t>::min();
    wide.leafEnd = std::numeric_limits<int32_t>::max();
    // The stretch is 2^32 - 1 here, twice what an int32_t can hold, so the difference has to be
    // formed in a wider type. In 32 bits it would overflow, which is undefined behaviour.
    EXPECT_THROW(wide.SetSeedAndGenerate(3, 5), ERangeError);
    wide.leafStart = wide.leafEnd;
    // Now the end lies far below the start. A reversed stretch counts as empty and is no error,
    // and the same object grows normally again after the refusal above.
    wide.leafEnd = std::numeric_limits<int32_t>::min();
    wide.SetSeedAndGenerate(3, 5);
    EXPECT_EQ(wide.CountLeaves(), 0);
}

TEST(Tree3DGeneration, LeafColoursShadeTowardsTheSunAndDimAtNight) {
    ProjectClass project(nullptr);
    ProjectClass* const was = CurrentProject;
    // Growing reads the sun and the night flag through this global pointer, so it is set for the
    // whole test and put back before the local project is destroyed.
    CurrentProject = &project;
    const struct {
        const char* what;
        double elevation;
        bool night;
        double tint;
    } cases[] = {
        {"day", 30, false, 1}, {"night", -30, true, 0.2}, {"dusk", 0, true, 0.6}, {"dawn", -4, false, 0.28}};
    // The twilight tints lie on a line of 0.08 per degree: 0.6 at elevation 0 and 0.6 - 4 * 0.08 =
    // 0.28 at -4. That line meets the night value 0.2 at -5 and the day value 1 at 5. Dusk is
    // brighter than dawn here despite its night flag, so the elevation decides.
    for (const auto& c : cases) {
        // Colours are worked out while the tree grows and are stored in the leaves. The sun has to
        // be placed before the generation; moving it later leaves the stored colours as they are.
        project.sun->elevation = c.elevation;
        project.night = c.night;
        Tree3DClass t(nullptr);
        // Without variation the three channels carry the same shade, so one expected value serves
        // for all of them.
        t.LeafColourVariation = 0;
        t.SetSeedAndGenerate(8, 5);
        ASSERT_GT(t.CountLeaves(), 0);
        for (int32_t i = 1; i <= t.trunk->branchCount; ++i) {
            const BranchClass& b = *t.trunk->Branch(i);
            for (int32_t k = 1; k <= b.leafCount; ++k) {
                const TreeLeafType& leaf = b.leaves[size_t(k)];
                // Without a view the sun light stands straight above.
                const double dy = leaf.outward.y - leaf.position.y;
                const double dx = leaf.outward.x - leaf.position.x, dz = leaf.outward.z - leaf.position.z;
                // This is the cosine of the angle between the leaf's direction and the vertical. A
                // leaf 60 degrees off the vertical has 0.5, hence a shade of 0.75, and at dawn a
                // colour of 0.75 * 0.28 = 0.21. Leaves that face sideways or down stay at 0.5 and
                // do not turn black.
                const double up = dy / std::sqrt(dx * dx + dy * dy + dz * dz);
                const double shade = up > 0 ? 0.5 + 0.5 * up : 0.5;
                for (int ch = 0; ch < 3; ++ch)
                    ASSERT_NEAR(leaf.colour[size_t(ch)], shade * c.tint, 1e-4) << c.what << " " << k;
            }
        }
    }
    {
        // With variation the channels differ, each from its own draw.
        project.sun->elevation = 30;
        project.night = false;
        Tree3DClass t(nullptr);
        t.LeafColourVariation = 100;
        t.SetSeedAndGenerate(8, 5);
        const TreeLeafType& leaf = t.trunk->Branch(1)->leaves[1];
        EXPECT_NE(leaf.colour[0], leaf.colour[1]);
        EXPECT_NE(leaf.colour[1], leaf.colour[2]);
    }
    CurrentProject = was;
}

TEST(Tree3DGeometry, ProfilesInterpolateInsideOneToNinetyNinePercent) {
    Tree3DClass t(nullptr);
    const struct {
        // The default trunk profile is 25 - x / 4. Places are held to 1 to 99 first, so -20 and 0
        // both read 25 - 0.25 = 24.75, and 150 reads 25 - 24.75 = 0.25. The ends themselves, 25
        // and 0, are never returned.
        double x, value;
    } cases[] = {{-20, 24.75}, {0, 24.75}, {1, 24.75}, {10, 22.5}, {15, 21.25}, {99, 0.25}, {150, 0.25}};
    for (const auto& c : cases)
        EXPECT_NEAR(ProfileValue(t.trunkProfile, c.x), c.value, 1e-12) << c.x;
    TreeProfileType late = t.trunkProfile;
    late[0].x = 50;
    for (size_t i = 1; i <= 10; ++i)
        late[i].x = 50 + 5.0 * i;
    // This profile begins at 50, so there is no point before 20 to interpolate from. That is
    // treated as a broken precondition and not answered with the nearest value.
    EXPECT_THROW(ProfileValue(late, 20), EAssertionFailed);
    // Two points at one place give the value after them, not a division by zero.
    TreeProfileType step = t.trunkProfile;
    step[10].x = step[9].x = 60;
    // A division by the zero width would yield NaN or infinity here. NaN equals nothing, so the
    // exact comparison catches it.
    EXPECT_EQ(ProfileValue(step, 70), step[10].y);
}

TEST(Tree3DGeometry, BranchesReachTheCrownOutline) {
    Tree3DClass t(nullptr);
    // The default outline runs from (50, 0) to (0, 100): a level branch at 40 of 100 reaches x = 30.
    EXPECT_NEAR(BranchLengthInCrown(t, t.treeProfile, 90, 50), 30, 1e-9);
    // Place 50 stands for a height of 40, a factor of 0.8. Place 0 is read as 1 per cent, a height
    // of 0.8, where the outline is 50 - 0.8 / 2 = 49.6 wide.
    EXPECT_NEAR(BranchLengthInCrown(t, t.treeProfile, 90, 0), 50 - 0.4, 1e-9);
    // Tilted by 45 degrees from 40: x = 50 - (40 + x) / 2 gives x = 20, a length of 20 sqrt 2.
    EXPECT_NEAR(BranchLengthInCrown(t, t.treeProfile, 45, 50), 20 * std::sqrt(2.0), 1e-6);
    // An outline that a branch cannot meet: the profile at the branch's height.
    TreeProfileType far = t.treeProfile;
    // At a width of 5000 the outline lies out of a branch's reach. The search for a meeting point
    // must then end with a usable length instead of failing or running on.
    for (TPoint2D& q : far)
        q.y = 5000;
    EXPECT_NEAR(BranchLengthInCrown(t, far, 90, 50), 5000, 1e-9);
}

TEST(Tree3DGeometry, RotationsTurnAboutTheirCentre) {
    const ZvPointType c{1, 2, 3, 1};
    const ZvPointType p{1, 3, 3, 1};
    // Seen from the centre, p lies one unit up along +y; a quarter turn about x carries it to +z.
    // The centre's own x, y and z are added back, so z becomes 3 + 1 = 4.
    const ZvPointType x = RotatePointAboutX(p, c, 90);
    EXPECT_NEAR(x.x, 1, 1e-6);
    EXPECT_NEAR(x.y, 2, 1e-6);
    EXPECT_NEAR(x.z, 4, 1e-6);
    const ZvPointType q{2, 5, 3, 1};
    // The offset (1, 3, 0) becomes (0, 3, 1): +x goes to +z, and the height stays. This is the
    // opposite sense to a right-handed turn about y, which would take +x to -z, so the sign
    // matters when these calls are combined.
    const ZvPointType y = RotatePointAboutY(q, c, 90);
    EXPECT_NEAR(y.x, 1, 1e-6);
    EXPECT_NEAR(y.y, 5, 1e-6);
    EXPECT_NEAR(y.z, 4, 1e-6);
    // This rotation takes radians, while the two above take degrees. Positive angles turn
    // anticlockwise, so -30 degrees swings the upright vector towards +x, to 1000 * sin 30 = 500.
    const TPoint2D v = RotateByAngle2D({0, 1000}, -M_PI / 6);
    EXPECT_NEAR(v.x, 500, 1e-9);
    EXPECT_NEAR(v.y, 1000 * std::cos(M_PI / 6), 1e-9);
}

// A branch of the given size grown by hand from a type, without bending.
struct BareBranch {
    // The type is declared before the branch because the branch is constructed with its address.
    // Members are destroyed in reverse order, so the branch also goes first.
    Tree3DClass type{nullptr};
    BranchClass branch{&type};
    BareBranch(double length, double radius) {
        // The size has to be set before the rings are built, since ring spacing and radii derive
        // from it, and the leaves come after the rings they refer to. The branch is never attached
        // to a trunk, so it stands upright at the origin.
        branch.length = length;
        branch.radius = radius;
        branch.BuildRings(type.branchProfile);
        branch.PlaceLeaves();
        branch.PlaceBlossoms();
    }
};

TEST(Tree3DGeometry, RingsFollowTheProfileAlongTheBranch) {
    BareBranch b(3, 0.1);
    for (int32_t i = 0; i <= b.branch.ringCount; ++i) {
        const TreeRingType& ring = b.branch.rings[size_t(i)];
        // Six segments of equal length make seven rings, half a metre apart on this branch of 3 m.
        const double d = i * 3.0 / 6;
        EXPECT_NEAR(ring.distance, d, 1e-12);
        EXPECT_NEAR(ring.centre.y, d, 1e-6);
        // For ring 3 the place is 50 per cent, where the profile gives 12.5, hence 4 * 0.1 * 12.5
        // / 100 = 0.05. At the tip the profile is read at 99 per cent, so the last ring keeps a
        // radius of 0.001 and does not close to a point.
        const double r = 4 * 0.1 * ProfileValue(b.type.branchProfile, d / 3 * 100) / 100;
        for (int32_t j = 0; j <= b.branch.sideCount; ++j) {
            const ZvPointType& v = ring.vertices[size_t(j)];
            EXPECT_NEAR(std::hypot(v.x, v.z), r, 1e-6) << i << " " << j;
            EXPECT_NEAR(v.y, d, 1e-6);
        }
        // Vertex 1 lies on +x, the next a sixth of a turn on.
        EXPECT_NEAR(ring.vertices[1].x, r, 1e-6);
        EXPECT_NEAR(ring.vertices[2].x, r * 0.5, 1e-6);
        EXPECT_NEAR(ring.vertices[2].z, r * std::sqrt(3.0) / 2, 1e-4);
        // Six sides use seven vertices: entry 0 repeats entry 6 exactly, so that walking the sides
        // from 0 to 6 closes the ring without a seam.
        EXPECT_EQ(ring.vertices[0].z, ring.vertices[6].z);
    }
}

TEST(Tree3DGeometry, LeavesHangAlongTheirStretchAtTheLeafProfilesDistance) {
    BareBranch b(4, 0.05);
    // The stretch runs from 3 to 4.8 on a branch of 4, so it reaches 0.8 beyond the tip. Fifteen
    // per metre over 1.8 m gives 27 leaves, and a quarter of that, 6.75, gives 7 blossoms.
    const double s = 0.75 * 4, e = 1.2 * 4;
    ASSERT_EQ(b.branch.leafCount, int32_t(std::nearbyint(15 * 0.45 * 4)));
    ASSERT_EQ(b.branch.blossomCount, int32_t(std::nearbyint(15 * 0.45 * 4 / 4)));
    for (const auto* cloud : {&b.branch.leaves, &b.branch.blossoms}) {
        // Blossoms sit a quarter further out than leaves at the same place, so that they are not
        // buried in the foliage.
        const double lift = cloud == &b.branch.leaves ? 1 : 1.25;
        for (size_t k = 1; k < cloud->size(); ++k) {
            const TreeLeafType& leaf = (*cloud)[k];
            EXPECT_GE(leaf.distance, s);
            EXPECT_LE(leaf.distance, e);
            EXPECT_NEAR(leaf.attach.x, 0, 1e-6);
            EXPECT_NEAR(leaf.attach.y, leaf.distance, 1e-5);
            EXPECT_NEAR(leaf.position.y, leaf.distance, 1e-5);
            // The profile is read along the leaf stretch, not along the branch, and scaled by 20
            // times the branch radius. At distance 3.9, halfway, it gives 50 / 100 * 20 * 0.05 =
            // 0.5 for a leaf and 0.625 for a blossom.
            const double z = ProfileValue(b.type.leafProfile, (leaf.distance - s) / (e - s) * 100) / 100 *
                             20 * 0.05 * lift;
            EXPECT_NEAR(std::hypot(leaf.position.x, leaf.position.z), z, 1e-5) << k;
            // The outward point lies one unit beyond the leaf on the same side, which keeps a
            // direction available even for a leaf that sits on the axis itself.
            EXPECT_NEAR(std::hypot(leaf.outward.x, leaf.outward.z), z + 1, 1e-5) << k;
            // Its ring is the last one at or below it; leaves past the tip hang from the last ring.
            const int32_t expected = int32_t(std::min(6.0, std::floor(leaf.distance / (4.0 / 6) + 1e-9)));
            EXPECT_EQ(leaf.ring, expected) << k;
        }
    }
}

TEST(Tree3DGeometry, FlatLeavesLieInTheirBranchsPlane) {
    BareBranch b(4, 0.05);
    // The leaves were already placed with the default flatness when the branch was constructed, so
    // flattening takes effect in Bend(), which reads the type's value at that time. With wiggly at
    // 0 the call leaves the axis straight.
    b.type.leafFlatness = 100;
    b.type.wiggly = 0;
    b.branch.Bend();
    ASSERT_GT(b.branch.leafCount, 0);
    for (size_t k = 1; k < b.branch.leaves.size(); ++k) {
        const TreeLeafType& leaf = b.branch.leaves[k];
        // The plane is the upright one through the branch's axis and the x axis, so a flat leaf
        // may stray in x but shares its z with the point where it is attached.
        EXPECT_NEAR(leaf.position.z, leaf.attach.z, 1e-5) << k;
    }
}

TEST(Tree3DGeometry, WigglinessBendsTheTrunkOffItsAxis) {
    // Grows the trunk with one fixed seed and returns the largest distance of a ring centre from
    // the y axis. As the draws are the same for each call, the results differ through wiggly
    // alone.
    auto offAxis = [](int32_t wiggly) {
        Tree3DClass t(nullptr);
        t.wiggly = wiggly;
        t.SetSeedAndGenerate(31, 5);
        double most = 0;
        for (int32_t i = 0; i <= t.trunk->ringCount; ++i) {
            const ZvPointType& c = t.trunk->rings[size_t(i)].centre;
            most = std::max(most, std::hypot(double(c.x), double(c.z)));
            // Bending turns the rings rigidly: the centre line keeps its length.
            if (i > 0) {
                const ZvPointType& p = t.trunk->rings[size_t(i) - 1].centre;
                EXPECT_NEAR(std::sqrt((c.x - p.x) * (c.x - p.x) + (c.y - p.y) * (c.y - p.y) +
                                      (c.z - p.z) * (c.z - p.z)),
                            t.trunk->length / 6, 1e-4);
            }
        }
        return most;
    };
    EXPECT_NEAR(offAxis(0), 0, 1e-6);
    EXPECT_GT(offAxis(12), 0.01);
    // More wiggliness scales the same bends up, so the larger value has to lead further off the
    // axis. The order would prove nothing if the two trunks came from different seeds.
    EXPECT_GT(offAxis(80), offAxis(12));
}

TEST(Tree3DGeometry, BranchesTiltAndTurnAboutTheirStartOnTheTrunk) {
    Tree3DClass type(nullptr);
    // A straight trunk stands on the y axis, so the expected start of a branch is simply its
    // height along it.
    type.wiggly = 0;
    type.SetSeedAndGenerate(0, 5);
    const double l = type.trunk->length;
    BranchClass level(&type);
    level.length = 2;
    level.radius = 0.05;
    level.BuildRings(type.branchProfile);
    // The angle and the position are read by AttachToTrunk, so they have to be set before it; the
    // second argument is the turn about the trunk.
    level.angle = 90;
    level.position = -1;
    level.AttachToTrunk(type.trunk->rings, 90);
    // A negative start is the foot; level and turned a quarter about y, the tip points along -x.
    EXPECT_EQ(level.position, 0);
    EXPECT_EQ(level.attachRing, 0);
    // The tip starts at (0, 2, 0). Tilting by 90 degrees about x takes it to (0, 0, 2), and the
    // quarter turn about y, which carries +x to +z, then carries +z to -x.
    EXPECT_NEAR(level.rings[6].centre.x, -2, 1e-5);
    EXPECT_NEAR(level.rings[6].centre.y, 0, 1e-5);
    EXPECT_NEAR(level.rings[6].centre.z, 0, 1e-5);
    // Halfway up lies at the end of the trunk's third segment, which takes it.
    const struct {
        double at;
        int32_t ring;
    } cases[] = {{0.5, 2}, {0.55, 3}, {0.99, 5}};
    for (const auto& c : cases) {
        BranchClass upright(&type);
        upright.length = 1;
        upright.BuildRings(type.branchProfile);
        upright.angle = 0;
        upright.position = c.at * l;
        upright.AttachToTrunk(type.trunk->rings, 0);
        EXPECT_EQ(upright.attachRing, c.ring) << c.at;
        EXPECT_NEAR(upright.rings[0].centre.y, c.at * l, 1e-5);
        EXPECT_NEAR(upright.rings[6].centre.y, c.at * l + 1, 1e-5);
    }
}

TEST(Tree3DGeometry, BranchesStartOnTheTrunksCentreLine) {
    Tree3DClass t(nullptr);
    t.SetSeedAndGenerate(99, 5);
    ASSERT_GT(t.trunk->branchCount, 0);
    for (int32_t i = 1; i <= t.trunk->branchCount; ++i) {
        const BranchClass& b = *t.trunk->Branch(i);
        ZvPointType p{};
        // A separate branch does the lookup, because PointOnCentreLine also writes the attachRing
        // of the branch it is called on and would overwrite the value under test.
        BranchClass probe(&t);
        ASSERT_TRUE(probe.PointOnCentreLine(t.trunk->rings, b.position, p));
        EXPECT_EQ(b.attachRing, probe.attachRing);
        EXPECT_NEAR(b.rings[0].centre.x, p.x, 1e-4) << i;
        EXPECT_NEAR(b.rings[0].centre.y, p.y, 1e-4) << i;
        EXPECT_NEAR(b.rings[0].centre.z, p.z, 1e-4) << i;
        // The attach ring is the lower end of a segment, so it stops one short of the last ring
        // and the ring after it can always be read.
        EXPECT_LE(b.attachRing, b.ringCount - 1);
    }
    BranchClass probe(&t);
    // The sevens and the ring 4 are marks: a place beyond the end of the trunk gives false and
    // must leave both the point and the branch's attachRing untouched, so a caller has to look at
    // the result before using the point.
    ZvPointType p{7, 7, 7, 1};
    probe.attachRing = 4;
    EXPECT_FALSE(probe.PointOnCentreLine(t.trunk->rings, t.trunk->length * 2, p));
    EXPECT_EQ(p.x, 7);
    EXPECT_EQ(probe.attachRing, 4);
}

TEST(Tree3DGeometry, RingNormalsAreUnitAndTheLastRingsStayZero) {
    Tree3DClass t(nullptr);
    t.SetSeedAndGenerate(12, 5);
    const BranchClass& b = *t.trunk;
    for (int32_t i = 0; i <= b.ringCount; ++i) {
        const TreeRingType& ring = b.rings[size_t(i)];
        EXPECT_EQ(ring.vertices[0].x, ring.vertices[size_t(b.sideCount)].x);
        // There is one normal for each side, so the loop stops before sideCount, although the
        // vertices run up to and including it.
        for (int32_t m = 0; m < b.sideCount; ++m) {
            const ZvPointType& n = ring.normals[size_t(m)];
            const double len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            if (i < b.ringCount)
                EXPECT_NEAR(len, 1, 1e-5) << i << " " << m;
            else
                EXPECT_EQ(len, 0) << m;
        }
    }
    // Trunk normals point away from the axis.
    const ZvPointType& n = b.rings[1].normals[1];
    const ZvPointType& v = b.rings[1].vertices[1];
    const ZvPointType& c = b.rings[1].centre;
    // The sum is the dot product, in the level plane, of the normal with the way from the ring's
    // centre to its vertex. A positive value means both point outwards; a reversed vertex order
    // would flip the sign and light the bark from inside.
    EXPECT_GT(n.x * (v.x - c.x) + n.z * (v.z - c.z), 0);
}

TEST(Tree3DType, ClonesCopyTheTypeButNotItsCursorsOrGrowth) {
    ProjectClass project(nullptr);
    ProjectClass* const was = CurrentProject;
    CurrentProject = &project;
    // Puts a texture under the given number into one of the project's categories, which is where a
    // clone looks up its textures again.
    auto addTexture = [&](int category, int32_t number) {
        auto* texture = new TextureClass(&project);
        texture->indexOf = number;
        project.TextureCategories[size_t(category)].Textures.push_back(texture);
        return texture;
    };
    TextureClass* leaves3 = addTexture(ProjectClass::TreeLeavesTextureCategory, 3);
    TextureClass* bark1 = addTexture(ProjectClass::TreeBarkTextureCategory, 1);
    TextureClass* bark2 = addTexture(ProjectClass::TreeBarkTextureCategory, 2);
    // Another object with the same number: the clone takes the category's own.
    TextureClass outside(nullptr);
    // The original's bark texture is not in the project. A clone that copied the pointer would
    // keep this object; one that looks up number 2 in the bark category finds bark2, and not
    // bark1, which stands first there.
    outside.indexOf = 2;

    Tree3DClass t(nullptr);
    t.description = "Birch";
    t.thumbNail = std::make_unique<TBitmap>();
    t.thumbNail->SetSize(3, 2);
    t.seed = 12;
    t.height = 9;
    t.leafFlatness = 30;
    t.blossomDensity = 11;
    t.treeProfile[5].y = 40;
    t.trunk->branchMaxAngle = 80;
    t.leafTexture = leaves3;
    t.barkTexture = &outside;
    // Moves the cursors and gives the original branches, so the zeros expected of the clone below
    // are a real difference.
    t.Generate(5);
    std::unique_ptr<DBObjectClass> copy = t.Clone(nullptr, false, nullptr);
    auto* c = ZvAs<Tree3DClass>(copy.get());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->description, "Birch");
    ASSERT_TRUE(c->thumbNail);
    // The clone owns a bitmap of its own with the same content. Sharing the pointer between two
    // owners would free it twice.
    EXPECT_NE(c->thumbNail.get(), t.thumbNail.get());
    EXPECT_EQ(c->thumbNail->Width(), 3);
    EXPECT_EQ(c->seed, 12);
    EXPECT_EQ(c->height, 9);
    EXPECT_EQ(c->leafFlatness, 30);
    EXPECT_EQ(c->blossomDensity, 11);
    EXPECT_EQ(c->treeProfile[5].y, 40);
    EXPECT_EQ(c->trunk->branchMaxAngle, 80);
    // The copied trunk has to refer to the clone. Left pointing at the original, it would grow
    // from the wrong type's parameters and dangle once that type is gone.
    EXPECT_EQ(c->trunk->tree, c);
    EXPECT_EQ(c->leafTexture, leaves3);
    EXPECT_EQ(c->barkTexture, bark2);
    EXPECT_EQ(c->blossomTexture, nullptr);
    EXPECT_EQ(c->leafCursor, 0);
    EXPECT_EQ(c->trunk->branchCount, 0);
    // Textures differ, and so do the cursors the generation moved.
    EXPECT_FALSE(c->Equals(t));
    (void)bark1;
    // The pointer is put back while the project still exists; otherwise later tests would find a
    // pointer to a destroyed object.
    CurrentProject = was;
}

TEST(Tree3DType, EqualsComparesEveryParameterOfTheType) {
    using Change = void (*)(Tree3DClass&);
    const struct {
        const char* what;
        Change change;
    } cases[] = {
        {"seed", [](Tree3DClass& t) { t.seed = 1; }},
        {"leaf cursor", [](Tree3DClass& t) { t.leafCursor = 1; }},
        {"bend cursor", [](Tree3DClass& t) { t.bendCursor = 1; }},
        {"shape cursor", [](Tree3DClass& t) { t.shapeCursor = 1; }},
        {"leaf texture", [](Tree3DClass& t) { t.leafTexture = OtherTexture(); }},
        {"bark texture", [](Tree3DClass& t) { t.barkTexture = OtherTexture(); }},
        {"blossom texture", [](Tree3DClass& t) { t.blossomTexture = OtherTexture(); }},
        {"description", [](Tree3DClass& t) { t.description = "Shrub"; }},
        {"height", [](Tree3DClass& t) { t.height += 0.001; }},
        {"radius", [](Tree3DClass& t) { t.radius += 0.001; }},
        {"wiggly", [](Tree3DClass& t) { t.wiggly += 1; }},
        {"leaf size", [](Tree3DClass& t) { t.leafSize += 0.001; }},
        {"leaf start", [](Tree3DClass& t) { t.leafStart += 1; }},
        {"leaf end", [](Tree3DClass& t) { t.leafEnd += 1; }},
        {"leaf density", [](Tree3DClass& t) { t.leafDensity += 1; }},
        {"leaf flatness", [](Tree3DClass& t) { t.leafFlatness += 1; }},
        {"colour variation", [](Tree3DClass& t) { t.LeafColourVariation += 1; }},
        {"show leaves", [](Tree3DClass& t) { t.defaultShowLeaves = false; }},
        {"show blossoms", [](Tree3DClass& t) { t.defaultShowBlossoms = true; }},
        {"move leaves", [](Tree3DClass& t) { t.defaultMoveLeaves = true; }},
        {"move branches", [](Tree3DClass& t) { t.defaultMoveBranches = true; }},
        {"bark repeat", [](Tree3DClass& t) { t.barkTextureRepeat += 1; }},
        {"blossom size", [](Tree3DClass& t) { t.blossomSize += 0.001; }},
        {"blossom density", [](Tree3DClass& t) { t.blossomDensity += 1; }},
        {"designed age", [](Tree3DClass& t) { t.DesignedAge += 1; }},
        {"leaf profile", [](Tree3DClass& t) { t.leafProfile[10].y += 0.001; }},
        {"tree profile", [](Tree3DClass& t) { t.treeProfile[0].x += 0.001; }},
        {"trunk profile", [](Tree3DClass& t) { t.trunkProfile[3].y += 0.001; }},
        {"branch profile", [](Tree3DClass& t) { t.branchProfile[7].x += 0.001; }},
        {"branch start", [](Tree3DClass& t) { t.trunk->branchStart += 1; }},
        {"branch end", [](Tree3DClass& t) { t.trunk->branchEnd += 1; }},
        {"branch density", [](Tree3DClass& t) { t.trunk->branchDensity += 1; }},
        {"branch min angle", [](Tree3DClass& t) { t.trunk->branchMinAngle += 1; }},
        {"branch max angle", [](Tree3DClass& t) { t.trunk->branchMaxAngle += 1; }},
    };
    Tree3DClass reference(nullptr);
    for (const auto& c : cases) {
        Tree3DClass t(nullptr);
        // Each case starts from a fresh type that is known to be equal, so the one change is the
        // sole reason for the difference. Steps of 0.001 are ten times the tolerance for doubles,
        // and both directions are tried because the comparison must be symmetric.
        ASSERT_TRUE(t.Equals(reference));
        c.change(t);
        EXPECT_FALSE(t.Equals(reference)) << c.what;
        EXPECT_FALSE(reference.Equals(t)) << c.what;
    }
    // Doubles equal within 1e-4, descriptions without regard to case.
    Tree3DClass near(nullptr);
    // Half the tolerance, so the height still counts as equal. Equality of this kind does not
    // carry over from one pair to the next: two such steps in a row could add up to a difference.
    near.height += 0.00005;
    near.description = "TREE";
    EXPECT_TRUE(near.Equals(reference));
}

TEST(Tree3DInterface, AnswersThroughThePlugInInterface) {
    Tree3DClass t(nullptr);
    void* found = nullptr;
    ASSERT_EQ(t.QueryInterface(IZvTree3D::IID, &found), S_OK);
    // The void pointer may be cast back only to the interface that was asked for. The interface's
    // part of the object can lie at another address than the object, so a cast straight to
    // Tree3DClass would be wrong.
    IZvTree3D& tree = *static_cast<IZvTree3D*>(found);
    tree.SetBranchStart(11);
    tree.SetBranchEnd(88);
    tree.SetBranchDensity(9);
    tree.SetBranchMinAngle(12);
    tree.SetBranchMaxAngle(34);
    EXPECT_EQ(t.trunk->branchStart, 11);
    EXPECT_EQ(t.trunk->branchEnd, 88);
    EXPECT_EQ(t.trunk->branchDensity, 9);
    EXPECT_EQ(t.trunk->branchMinAngle, 12);
    EXPECT_EQ(t.trunk->branchMaxAngle, 34);
    EXPECT_EQ(tree.GetBranchStart() + tree.GetBranchEnd() + tree.GetBranchDensity() +
                  tree.GetBranchMinAngle() + tree.GetBranchMaxAngle(),
              11 + 88 + 9 + 12 + 34);
    tree.GenerateAtDesignedAge();
    EXPECT_EQ(tree.GetBranchCount(), t.trunk->branchCount);
    EXPECT_GT(tree.GetTrunkLength(), 0);
    // Setting the length changes the stored number alone; the test asks for no new growth.
    tree.SetTrunkLength(1.5);
    EXPECT_EQ(t.trunk->length, 1.5);
    EXPECT_EQ(tree.GetLeafCount(), t.CountLeaves());
    EXPECT_EQ(tree.GetBlossomCount(), t.CountBlossoms());
    // The profile is changed in a local copy, so the type sees the new point only after the whole
    // profile is handed back.
    TreeProfileType profile = tree.GetTreeProfile();
    profile[2].y = 1;
    tree.SetTreeProfile(profile);
    EXPECT_EQ(t.treeProfile[2].y, 1);
    TBitmap picture;
    picture.SetSize(4, 4);
    tree.SetThumbnail(&picture);
    ASSERT_TRUE(tree.GetThumbnail());
    EXPECT_EQ(tree.GetThumbnail()->Width(), 4);
    // Null is a valid argument and takes the picture away.
    tree.SetThumbnail(nullptr);
    EXPECT_EQ(tree.GetThumbnail(), nullptr);
    EXPECT_FALSE(tree.IsPalm());
    EXPECT_EQ(tree.GetLeafTextureIndex(), 0);
    // The palm-only operations on a plain type.
    EXPECT_THROW(tree.GetLeafBend(), EAssertionFailed);
    EXPECT_THROW(tree.GetLeafLength(), EAssertionFailed);
    EXPECT_THROW(tree.SetLeafBend(3), EAssertionFailed);
    EXPECT_THROW(tree.SetLeafLength(3), EAssertionFailed);
    // New types need a project to belong to.
    ProjectClass* const was = CurrentProject;
    // With no current project there is no list for a new type to join, so the call returns null
    // and callers have to check for it.
    CurrentProject = nullptr;
    EXPECT_EQ(tree.CreateTree(), nullptr);
    CurrentProject = was;
}

TEST(Tree3DInterface, NewTypesJoinTheProjectsListAndTakeItsTextures) {
    ProjectClass project(nullptr);
    ProjectClass* const was = CurrentProject;
    CurrentProject = &project;
    auto* texture = new TextureClass(&project);
    texture->indexOf = 6;
    project.TextureCategories[ProjectClass::TreeBlossomTextureCategory].Textures.push_back(texture);
    Tree3DClass t(nullptr);
    IZvTree3D* made = t.CreateTree();
    ASSERT_TRUE(made);
    // The new type is found at the end of the list, which has at least one place before it.
    const size_t places = project.tree3DList.size();
    ASSERT_GE(places, 2u);
    auto* type = ZvAs<Tree3DClass>(project.tree3DList[places - 1]);
    ASSERT_TRUE(type);
    // The comparison is made between interface pointers, because the class pointer and the
    // interface pointer of one object need not hold the same address.
    EXPECT_EQ(static_cast<IZvTree3D*>(type), made);
    EXPECT_EQ(type->Owner(), &project);
    made->SetBlossomTextureIndex(6);
    EXPECT_EQ(type->blossomTexture, texture);
    EXPECT_EQ(made->GetBlossomTextureIndex(), 6);
    // No texture in the category has number 7. An unknown number leaves the current texture in
    // place and does not clear it.
    made->SetBlossomTextureIndex(7);
    EXPECT_EQ(type->blossomTexture, texture);
    CurrentProject = was;
}

} // namespace
} // namespace tree3d_test
