/*
 * Holds the parameters of a generated tree type and grows its trunk from them. Randomness comes
 * from one fixed table read through three cursors, which Generate sets to the seed before the
 * trunk starts drawing from them. ImportField fills the parameters from a scene file, Clone copies
 * them without the grown branches, and Equals compares them. Textures are either embedded ones
 * owned by the type or pointers into the current project's categories, looked up by number. The
 * branch settings live in the trunk object, so replacing the trunk replaces them too.
 */
#include "scenery/Tree3DClass.h"

#include <cmath>
#include <cstdint>

#include "foundation/helpers/ZvHelpers.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "platform/Bitmap.h"
#include "platform/StringList.h"
#include "platform/ZvAssert.h"
#include "project/ProjectClass.h"
#include "view/opengl/Texture.h"

ZV_DEFINE_CLASS(Tree3DClass, DBObjectClass)

namespace {

// A linear congruential generator whose uint32_t arithmetic wraps at 2^32; dividing by 2^32 gives
// values from 0 up to but not including 1. A seed is just a starting place in this table, so
// changing the constants or the length would change the random values behind every stored seed.
constexpr std::array<double, 1000> MakeTreeRandomTable() {
    std::array<double, 1000> table{};
    uint32_t s = 80861453u;
    for (double& entry : table) {
        s = s * 134775813u + 1u;
        entry = double(s) / 4294967296.0;
    }
    return table;
}

// Gives eleven points at 0, 10, ... 100 percent. At 30 percent the leaf profile is 30, the tree
// profile 35, and the trunk and branch profiles 17.5 each.
void DefaultProfiles(Tree3DClass& t) {
    for (int i = 0; i <= 10; ++i) {
        const double x = 10.0 * i;
        t.leafProfile[size_t(i)] = {x, x};
        t.treeProfile[size_t(i)] = {x, (100 - x) / 2};
        t.trunkProfile[size_t(i)] = {x, (100 - x) / 4};
        t.branchProfile[size_t(i)] = {x, (100 - x) / 4};
    }
    // The leaf profile rises with x up to 50 at the middle; these five values replace points 6 to
    // 10, so that it closes to 0 at the tip.
    const double leafTail[5] = {52, 48, 38, 20, 0};
    for (int i = 6; i <= 10; ++i)
        t.leafProfile[size_t(i)].y = leafTail[i - 6];
}

// The cursor's entry; it then moves on, wrapping from 999 to 0.
double ReadCursor(int32_t& cursor) {
    // Checked before the cast to size_t, which would turn a negative cursor into a huge index.
    if (cursor < 0 || cursor >= int32_t(TreeRandomTable.size())) throw ERangeError();
    const double value = TreeRandomTable[size_t(cursor)];
    cursor = (cursor + 1) % int32_t(TreeRandomTable.size());
    return value;
}

// The first texture of the category whose texture number is k; null when there is none.
TextureClass* TextureNumbered(int category, int32_t k) {
    // Without a current project no number can be resolved, so the texture setters then change
    // nothing.
    if (!CurrentProject) return nullptr;
    for (TextureClass* texture : CurrentProject->TextureCategories[size_t(category)].Textures)
        if (texture && texture->indexOf == k) return texture;
    return nullptr;
}

// Zero stands for no texture here.
int32_t NumberOf(const TextureClass* texture) {
    return texture ? texture->indexOf : 0;
}

bool SameProfile(const TreeProfileType& a, const TreeProfileType& b) {
    for (size_t i = 0; i < a.size(); ++i)
        if (!SamePoint2D(a[i], b[i])) return false;
    return true;
}

} // namespace

const std::array<double, 1000> TreeRandomTable = MakeTreeRandomTable();

Tree3DClass::Tree3DClass(TObject* owner) : DBObjectClass(owner) {
    DefaultProfiles(*this);
    trunk = std::make_unique<TrunkClass>(this);
}

Tree3DClass::~Tree3DClass() = default;

void* Tree3DClass::GetInterface(const TGUID& iid) {
    // The cast must come before the conversion to void*: the caller turns the pointer back into an
    // IZvTree3D*, so it has to be the address of that base and not of the whole object.
    if (iid == IZvTree3D::IID) return static_cast<IZvTree3D*>(this);
    return DBObjectClass::GetInterface(iid);
}

// Leaves, bends and shapes each have their own cursor, so drawing more values for one does not
// shift the sequence of the others.
double Tree3DClass::NextLeafRandom() {
    return ReadCursor(leafCursor);
}
// The result lies between 0 and x, with x itself left out when it is positive.
double Tree3DClass::NextBendRandom(double x) {
    return ReadCursor(bendCursor) * x;
}
double Tree3DClass::NextShapeRandom() {
    return ReadCursor(shapeCursor);
}
// Moves the same cursor as NextShapeRandom, so the order in which the two are called decides which
// value each one gets.
double Tree3DClass::NextShapeRandomScaled(double x) {
    return ReadCursor(shapeCursor) * x;
}

// Branches count from 1. The sum covers the branches of the last growth and is 0 while there are
// none.
int32_t Tree3DClass::CountLeaves() {
    int32_t n = 0;
    for (int32_t i = 1; i <= trunk->branchCount; ++i)
        n += trunk->Branch(i)->leafCount;
    return n;
}

int32_t Tree3DClass::CountBlossoms() {
    int32_t n = 0;
    for (int32_t i = 1; i <= trunk->branchCount; ++i)
        n += trunk->Branch(i)->blossomCount;
    return n;
}

void Tree3DClass::Generate(double age) {
    // All three cursors start at the same entry, so each growth from one seed draws the same
    // random sequence. Without this reset a second call would carry on where the first stopped and
    // give a different tree.
    leafCursor = bendCursor = shapeCursor = seed;
    trunk->Generate(age);
}

// Only the three texture numbers have a recorded place; null tells ImportField that the field just
// set has none.
ImportPlace* Tree3DClass::TexturePlaceOf(int32_t Tree3DClass::*field) {
    if (field == &Tree3DClass::leafTextureIndex) return &leafTexturePlace;
    if (field == &Tree3DClass::barkTextureIndex) return &barkTexturePlace;
    if (field == &Tree3DClass::blossomTextureIndex) return &blossomTexturePlace;
    return nullptr;
}

int32_t Tree3DClass::SeedFrom(const ImportVariantClass& value) {
    // The remainder keeps the sign of the number, so -7 gives -7 and becomes 993, while 2345 gives
    // 345. The result is a valid place in the random table.
    const int32_t s = value.AsInteger() % 1000;
    return s < 0 ? s + 1000 : s;
}

// The seed is stored as given, without the wrapping SeedFrom does. It must lie within 0 to 999, or
// the first random draw throws ERangeError.
void Tree3DClass::SetSeedAndGenerate(int32_t newSeed, double age) {
    seed = newSeed;
    Generate(age);
}

// Wraps from 999 to 0. The tree keeps its present shape until Generate is called.
void Tree3DClass::NextSeed() {
    seed = (seed + 1) % 1000;
}

// The cursors are compared as well, and growing moves them, so a grown type can differ from an
// ungrown one with the same parameters. Of the trunk only the five branch settings count, not its
// rings or branches. The thumbnail is not compared either. A new parameter has to be added here,
// in Clone and in ImportField.
bool Tree3DClass::Equals(Tree3DClass& o) {
    const TrunkClass& a = *trunk;
    const TrunkClass& b = *o.trunk;
    return SameInteger(seed, o.seed) && SameInteger(leafCursor, o.leafCursor) &&
           SameInteger(bendCursor, o.bendCursor) && SameInteger(shapeCursor, o.shapeCursor) &&
           SameTexture(leafTexture, o.leafTexture) && SameTexture(barkTexture, o.barkTexture) &&
           SameTexture(blossomTexture, o.blossomTexture) && SameText(description, o.description) &&
           SameDouble(height, o.height) && SameDouble(radius, o.radius) && SameInteger(wiggly, o.wiggly) &&
           SameDouble(leafSize, o.leafSize) && SameInteger(leafStart, o.leafStart) &&
           SameInteger(leafEnd, o.leafEnd) && SameInteger(leafDensity, o.leafDensity) &&
           SameInteger(leafFlatness, o.leafFlatness) &&
           SameInteger(LeafColourVariation, o.LeafColourVariation) &&
           defaultShowLeaves == o.defaultShowLeaves && defaultShowBlossoms == o.defaultShowBlossoms &&
           defaultMoveLeaves == o.defaultMoveLeaves && defaultMoveBranches == o.defaultMoveBranches &&
           SameInteger(barkTextureRepeat, o.barkTextureRepeat) && SameDouble(blossomSize, o.blossomSize) &&
           SameDouble(blossomDensity, o.blossomDensity) && SameInteger(DesignedAge, o.DesignedAge) &&
           SameProfile(leafProfile, o.leafProfile) && SameProfile(treeProfile, o.treeProfile) &&
           SameProfile(trunkProfile, o.trunkProfile) && SameProfile(branchProfile, o.branchProfile) &&
           SameInteger(a.branchStart, b.branchStart) && SameInteger(a.branchEnd, b.branchEnd) &&
           SameInteger(a.branchDensity, b.branchDensity) && SameInteger(a.branchMinAngle, b.branchMinAngle) &&
           SameInteger(a.branchMaxAngle, b.branchMaxAngle);
}

// The base class makes the object and this method fills in the tree's own values. The cursors are
// not copied; Generate on the clone sets them from the copied seed.
std::unique_ptr<DBObjectClass> Tree3DClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                  ClassRef classRef) {
    std::unique_ptr<DBObjectClass> copy = DBObjectClass::Clone(newOwner, referencesAsIndices, classRef);
    auto* t = ZvAs<Tree3DClass>(copy.get());
    // The class asked for may be something other than a tree; the base copy is then returned as it
    // is.
    if (!t) return copy;
    t->description = description;
    // Makes a second bitmap, so that the clone and the original each own theirs.
    t->SetThumbnail(thumbNail.get());
    t->seed = seed;
    t->wiggly = wiggly;
    t->height = height;
    t->radius = radius;
    t->leafSize = leafSize;
    t->leafStart = leafStart;
    t->leafEnd = leafEnd;
    t->leafDensity = leafDensity;
    t->leafFlatness = leafFlatness;
    t->LeafColourVariation = LeafColourVariation;
    t->defaultShowLeaves = defaultShowLeaves;
    t->defaultShowBlossoms = defaultShowBlossoms;
    t->defaultMoveLeaves = defaultMoveLeaves;
    t->defaultMoveBranches = defaultMoveBranches;
    t->blossomSize = blossomSize;
    t->blossomDensity = blossomDensity;
    t->DesignedAge = DesignedAge;
    t->leafProfile = leafProfile;
    t->treeProfile = treeProfile;
    t->trunkProfile = trunkProfile;
    t->branchProfile = branchProfile;
    t->barkTextureRepeat = barkTextureRepeat;
    // A type without one of its textures gives a clone without it.
    if (leafTexture) t->SetLeafTextureIndex(leafTexture->indexOf);
    // The setter looks the number up in the current project, so the clone points at the project's
    // texture and never at one embedded in this type, which would vanish with it. If the number is
    // not found, the clone keeps the texture pointer it was made with.
    if (barkTexture) t->SetBarkTextureIndex(barkTexture->indexOf);
    if (blossomTexture) t->SetBlossomTextureIndex(blossomTexture->indexOf);
    // The new trunk belongs to the clone and takes over only the five settings below. The grown
    // branches stay behind, so the clone needs its own Generate before it has any.
    t->trunk = std::make_unique<TrunkClass>(t);
    t->trunk->branchStart = trunk->branchStart;
    t->trunk->branchEnd = trunk->branchEnd;
    t->trunk->branchDensity = trunk->branchDensity;
    t->trunk->branchMinAngle = trunk->branchMinAngle;
    t->trunk->branchMaxAngle = trunk->branchMaxAngle;
    return copy;
}

// Tries the keys with special handling first, then each table in turn, and leaves unknown names to
// the base class. The tables pair a key with a pointer to member, so a further plain field needs
// just one more row. Names must match exactly, including case.
bool Tree3DClass::ImportField(const std::string& name, const ImportIndexList& indices,
                              ImportVariantClass& value) {
    struct IntegerKey {
        const char* key;
        int32_t Tree3DClass::*field;
    };
    static constexpr IntegerKey integers[] = {
        {"indexOf", &Tree3DClass::indexOf},
        {"wiggly", &Tree3DClass::wiggly},
        {"leafStart", &Tree3DClass::leafStart},
        {"leafEnd", &Tree3DClass::leafEnd},
        {"leafDensity", &Tree3DClass::leafDensity},
        {"LeafColourVariation", &Tree3DClass::LeafColourVariation},
        {"leafFlatness", &Tree3DClass::leafFlatness},
        {"barkTextureRepeat", &Tree3DClass::barkTextureRepeat},
        {"DesignedAge", &Tree3DClass::DesignedAge},
        {"leafTextureIndex", &Tree3DClass::leafTextureIndex},
        {"barkTextureIndex", &Tree3DClass::barkTextureIndex},
        {"blossomTextureIndex", &Tree3DClass::blossomTextureIndex},
    };
    struct DoubleKey {
        const char* key;
        double Tree3DClass::*field;
    };
    static constexpr DoubleKey doubles[] = {{"height", &Tree3DClass::height},
                                            {"radius", &Tree3DClass::radius},
                                            {"leafSize", &Tree3DClass::leafSize},
                                            {"blossomSize", &Tree3DClass::blossomSize}};
    struct BooleanKey {
        const char* key;
        bool Tree3DClass::*field;
    };
    static constexpr BooleanKey booleans[] = {{"defaultShowLeaves", &Tree3DClass::defaultShowLeaves},
                                              {"defaultShowBlossoms", &Tree3DClass::defaultShowBlossoms},
                                              {"defaultMoveLeaves", &Tree3DClass::defaultMoveLeaves},
                                              {"defaultMoveBranches", &Tree3DClass::defaultMoveBranches}};
    // Each profile has two keys, one for each coordinate; isX tells which half of the point the
    // value goes into.
    struct ProfileKey {
        const char* key;
        TreeProfileType Tree3DClass::*profile;
        bool isX;
    };
    static constexpr ProfileKey profiles[] = {
        {"leafProfileX", &Tree3DClass::leafProfile, true},
        {"leafProfileY", &Tree3DClass::leafProfile, false},
        {"treeProfileX", &Tree3DClass::treeProfile, true},
        {"treeProfileY", &Tree3DClass::treeProfile, false},
        {"trunkProfileX", &Tree3DClass::trunkProfile, true},
        {"trunkProfileY", &Tree3DClass::trunkProfile, false},
        {"branchProfileX", &Tree3DClass::branchProfile, true},
        {"branchProfileY", &Tree3DClass::branchProfile, false},
    };
    struct TrunkKey {
        const char* key;
        int32_t TrunkClass::*field;
    };
    static constexpr TrunkKey trunkKeys[] = {{"trunk.branchStart", &TrunkClass::branchStart},
                                             {"trunk.branchEnd", &TrunkClass::branchEnd},
                                             {"trunk.branchDensity", &TrunkClass::branchDensity},
                                             {"trunk.branchMinAngle", &TrunkClass::branchMinAngle},
                                             {"trunk.branchMaxAngle", &TrunkClass::branchMaxAngle}};
    // The order of the rows matters: a row's number is also the place in embeddedTextures_ that
    // owns its texture.
    struct TextureKey {
        const char* key;
        TextureClass* Tree3DClass::*field;
    };
    static constexpr TextureKey textures[] = {{"leafTexture", &Tree3DClass::leafTexture},
                                              {"barkTexture", &Tree3DClass::barkTexture},
                                              {"blossomTexture", &Tree3DClass::blossomTexture}};

    if (name == "seed") {
        seed = SeedFrom(value);
        return true;
    }
    if (name == "description") {
        description = value.AsString();
        return true;
    }
    if (name == "thumbNail") {
        thumbNail = value.AsBitmap();
        return true;
    }
    // Read as a whole number and not through ImportDistance, which is why it is missing from the
    // doubles table.
    if (name == "blossomDensity") {
        blossomDensity = value.AsInteger();
        return true;
    }
    if (name == "trunk") {
        // Starts a fresh trunk, so this key must come before the "trunk." keys; any settings read
        // earlier would be lost with the old one.
        trunk = std::make_unique<TrunkClass>(this);
        return true;
    }
    for (const IntegerKey& k : integers)
        if (name == k.key) {
            this->*k.field = value.AsInteger();
            // A texture number is only stored here, together with the place it was read at; the
            // texture pointer itself does not change.
            if (ImportPlace* place = TexturePlaceOf(k.field)) *place = ImportPlace::Here();
            return true;
        }
    for (const DoubleKey& k : doubles)
        if (name == k.key) {
            this->*k.field = ImportDistance(value);
            return true;
        }
    for (const BooleanKey& k : booleans)
        if (name == k.key) {
            this->*k.field = value.AsBoolean();
            return true;
        }
    for (const ProfileKey& k : profiles)
        if (name == k.key) {
            // A profile key needs an index from 0 to 10: "branchProfileY" with index 3 sets y of
            // the fourth point. A missing index is refused like one out of range.
            if (indices.empty() || indices[0] < 0 || indices[0] > 10) throw ERangeError();
            TPoint2D& point = (this->*k.profile)[size_t(indices[0])];
            (k.isX ? point.x : point.y) = ImportDistance(value);
            return true;
        }
    for (const TrunkKey& k : trunkKeys)
        if (name == k.key) {
            (*trunk).*k.field = value.AsInteger();
            return true;
        }
    for (size_t i = 0; i < std::size(textures); ++i)
        if (name == textures[i].key) {
            std::unique_ptr<DBObjectClass> object = value.AsObject();
            // Checked while the unique_ptr still owns the object, so an object of another class is
            // freed when the exception leaves.
            if (!ZvAs<TextureClass>(object.get())) throw EInvalidCast();
            // The type keeps what the file embeds; the project's set-up points it at its categories.
            embeddedTextures_[i].reset(static_cast<TextureClass*>(object.release()));
            // Must follow the reset above, which frees a texture embedded earlier under the same
            // key and would leave this pointer dangling.
            this->*textures[i].field = embeddedTextures_[i].get();
            return true;
        }
    return DBObjectClass::ImportField(name, indices, value);
}

void Tree3DClass::SetThumbnail(const TBitmap* value) {
    // Takes a copy, so the caller keeps its own bitmap; null removes the thumbnail.
    thumbNail = value ? std::make_unique<TBitmap>(*value) : nullptr;
}

// The palm-only operations.
double Tree3DClass::GetLeafBend() {
    // Callers that may hold either kind of tree should ask IsPalm first, because on this class the
    // four leaf bend and length operations end in a failed assertion.
    ZV_ASSERT(false, "Assertion failure");
    return 0;
}
double Tree3DClass::GetLeafLength() {
    ZV_ASSERT(false, "Assertion failure");
    return 0;
}
void Tree3DClass::SetLeafBend(double) {
    ZV_ASSERT(false, "Assertion failure");
}
void Tree3DClass::SetLeafLength(double) {
    ZV_ASSERT(false, "Assertion failure");
}

// The branch settings are read from and written to the trunk directly. A change shows in the tree
// only after the next Generate.
int32_t Tree3DClass::GetBranchDensity() {
    return trunk->branchDensity;
}
int32_t Tree3DClass::GetBranchEnd() {
    return trunk->branchEnd;
}
int32_t Tree3DClass::GetBranchMaxAngle() {
    return trunk->branchMaxAngle;
}
int32_t Tree3DClass::GetBranchMinAngle() {
    return trunk->branchMinAngle;
}
int32_t Tree3DClass::GetBranchStart() {
    return trunk->branchStart;
}
void Tree3DClass::SetBranchDensity(int32_t value) {
    trunk->branchDensity = value;
}
void Tree3DClass::SetBranchEnd(int32_t value) {
    trunk->branchEnd = value;
}
void Tree3DClass::SetBranchMaxAngle(int32_t value) {
    trunk->branchMaxAngle = value;
}
void Tree3DClass::SetBranchMinAngle(int32_t value) {
    trunk->branchMinAngle = value;
}
void Tree3DClass::SetBranchStart(int32_t value) {
    trunk->branchStart = value;
}
// Counts what the last growth produced; it is a result and has no setter.
int32_t Tree3DClass::GetBranchCount() {
    return trunk->branchCount;
}
double Tree3DClass::GetTrunkLength() {
    return trunk->length;
}
void Tree3DClass::SetTrunkLength(double value) {
    trunk->length = value;
}

// Answers from the texture pointer and not from the imported leafTextureIndex field, so the two
// can differ until the pointer has been set from the number.
int32_t Tree3DClass::GetLeafTextureIndex() {
    return NumberOf(leafTexture);
}
int32_t Tree3DClass::GetBarkTextureIndex() {
    return NumberOf(barkTexture);
}
int32_t Tree3DClass::GetBlossomTextureIndex() {
    return NumberOf(blossomTexture);
}
// A number with no texture in the category leaves the present texture in place, so this can't be
// used to clear it. The bark and blossom setters work the same way, each in its own category.
void Tree3DClass::SetLeafTextureIndex(int32_t value) {
    if (TextureClass* t = TextureNumbered(ProjectClass::TreeLeavesTextureCategory, value)) leafTexture = t;
}
void Tree3DClass::SetBarkTextureIndex(int32_t value) {
    if (TextureClass* t = TextureNumbered(ProjectClass::TreeBarkTextureCategory, value)) barkTexture = t;
}
void Tree3DClass::SetBlossomTextureIndex(int32_t value) {
    if (TextureClass* t = TextureNumbered(ProjectClass::TreeBlossomTextureCategory, value))
        blossomTexture = t;
}

bool Tree3DClass::IsPalm() {
    // The class is looked up by its registered name, so this code needs no palm header. If no such
    // class is registered, the answer is false.
    const ClassRef palm = DBObjectClass::FindClass("PalmTree3DClass");
    return palm && InheritsFrom(palm);
}

namespace {
// A new type of the class named, in the current project's list so that the project frees it.
IZvTree3D* CreateInProject(const char* className) {
    // Returns null when there is no project, when the name is not registered or can't be created,
    // or when the class is not a tree type.
    if (!CurrentProject) return nullptr;
    const ClassRef cls = DBObjectClass::FindClass(className);
    if (!cls || !cls->Create) return nullptr;
    // Holds the new object until its class is known, so that the early return below frees it.
    std::unique_ptr<InterfacedObjectClass> made(cls->Create(CurrentProject));
    auto* type = ZvAs<Tree3DClass>(made.get());
    if (!type) return nullptr;
    // From here the project's list is to own the object, and the pointer returned is only
    // borrowed: the caller must not delete it.
    made.release();
    CurrentProject->tree3DList.push_back(type);
    // The new type goes at the end of the list, which is then renumbered as a whole.
    RenumberObjectArray(CurrentProject->tree3DList);
    return type;
}
} // namespace

IZvTree3D* Tree3DClass::CreateTree() {
    return CreateInProject("Tree3DClass");
}
// Goes through the class registry like IsPalm, so it gives null if the palm class is not
// registered.
IZvTree3D* Tree3DClass::CreatePalmTree() {
    return CreateInProject("PalmTree3DClass");
}
