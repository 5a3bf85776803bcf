/*
 * Fills a road cross-section from imported keys and values, completes it and copies it.
 * ImportField takes one key at a time and tries the three profiles, the two detail records, the
 * tables of numeric fields and the single keys in turn, leaving the rest to the base class. A list
 * needs its size key before its elements and keeps element 0 unused, so indices run from 1. The
 * end key fills in missing values, and AfterLoad works out the direction of the carriageways.
 */
#include "alignment/sections/Section.h"

#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "platform/ZvAssert.h"
#include "project/ProjectClass.h"

ZV_DEFINE_CLASS(SectionClass, DBObjectClass)

namespace section_class {

// Profiles, detail items and height profiles share this limit. The count is fetched here before
// memory is taken for the list, and bytesEach is what one element costs.
int32_t CheckedSize(ImportVariantClass& value, int64_t bytesEach) {
    return ImportCount(value, SectionClass::MaxProfileSize, bytesEach);
}

// places is the vector's size, with the unused element 0 counted in. A list of size 5 has 6
// places, so indices 1 to 5 pass and 6 throws. On an empty vector no index passes, so an element
// that comes before its size is a range error.
int32_t CheckedIndex(const ImportIndexList& indices, size_t places) {
    if (indices.empty() || indices[0] < 1 || size_t(indices[0]) >= places) throw ERangeError();
    return indices[0];
}

// 1 for x, 2 for y; anything else is a range error.
int32_t Coordinate(const ImportIndexList& indices, size_t position) {
    if (indices.size() <= position || (indices[position] != 1 && indices[position] != 2)) throw ERangeError();
    return indices[position];
}

// Handles the part of a key after the profile's prefix. False means that the key is unknown here
// and the caller can go on looking; a bad index throws ERangeError instead.
bool ImportProfileField(SectionBitArrayType& profile, bool isRoadProfile, const std::string& key,
                        const ImportIndexList& indices, ImportVariantClass& value) {
    if (key == "size") {
        // Replaces the whole profile, dropping elements read before. The extra element is the
        // unused 0: a size of 5 makes 6 elements.
        profile.assign(size_t(CheckedSize(value, sizeof(SectionBitType))) + 1, SectionBitType{});
        return true;
    }
    // Accepted without being stored, because SetLaneDirections works out left for the carriageways
    // of points.
    if (key == "left") return true;
    struct Flag {
        const char* key;
        bool SectionBitType::*field;
    };
    static const Flag flags[] = {{"transparent", &SectionBitType::transparent},
                                 {"useScale", &SectionBitType::useScale},
                                 {"stretch", &SectionBitType::stretch},
                                 {"leftEdgeAlongPreviousBit", &SectionBitType::leftEdgeAlongPreviousBit},
                                 {"topEdgeUpstream", &SectionBitType::topEdgeUpstream},
                                 {"textureMovement", &SectionBitType::textureMovement}};
    struct Real {
        const char* key;
        double SectionBitType::*field;
    };
    static const Real reals[] = {{"scale", &SectionBitType::scale},
                                 {"slope", &SectionBitType::slope},
                                 {"textureSpeed", &SectionBitType::textureSpeed},
                                 {"textureDelta", &SectionBitType::textureDelta}};
    struct Whole {
        const char* key;
        int32_t SectionBitType::*field;
    };
    static const Whole wholes[] = {{"colour", &SectionBitType::colour},
                                   {"texture", &SectionBitType::textureIndex}};
    // The index is checked when bit() is called, not here, so an unknown key gives false even if
    // its indices are out of range.
    auto bit = [&]() -> SectionBitType& { return profile[size_t(CheckedIndex(indices, profile.size()))]; };
    if (key == "point") {
        SectionBitType& p = bit();
        (Coordinate(indices, 1) == 1 ? p.x : p.y) = ImportDistance(value);
        return true;
    }
    for (const Flag& f : flags)
        if (key == f.key) {
            bit().*f.field = value.AsBoolean();
            return true;
        }
    for (const Real& r : reals)
        if (key == r.key) {
            bit().*r.field = ImportDistance(value);
            return true;
        }
    for (const Whole& w : wholes)
        if (key == w.key) {
            bit().*w.field = value.AsInteger();
            return true;
        }
    if (key == "numberOfLanes") {
        // A lane takes two items of its carriageway's lane layout.
        const int32_t n = value.AsInteger();
        // Zero passes. The upper limit keeps the layout within MaxProfileSize: if that were 40, 20
        // lanes would pass and 21 would throw.
        if (n < 0 || n > SectionClass::MaxProfileSize / 2) throw ERangeError();
        bit().numberOfLanes = n;
        return true;
    }
    if (key == "designation") {
        bit().designation = static_cast<uint8_t>(value.AsInteger());
        return true;
    }
    // isRoad has no field of its own: it becomes designation 1 or 0. The designation key writes
    // the same field, so the later of the two keys stands.
    if (key == "isRoad" || key == "isBarrier") {
        const bool flag = value.AsBoolean();
        if (!isRoadProfile) {
            ZV_ASSERT(!flag, "bridge and tunnel profiles have no road or barrier bits");
            return true;
        }
        SectionBitType& p = bit();
        if (key == "isRoad")
            p.designation = flag ? 1 : 0;
        else
            p.isBarrier = flag;
        return true;
    }
    return false;
}

bool ImportDetailField(SectionDetailType& detail, const std::string& key, const ImportIndexList& indices,
                       ImportVariantClass& value) {
    if (key == "lanes") {
        detail.lanes = value.AsInteger();
    } else if (key == "width") {
        detail.width = ImportDistance(value);
    } else if (key == "size") {
        // One count sizes three parallel lists, so that an item index fits all of them. An item
        // costs 16 bytes: a double and two 32-bit integers.
        const size_t n = size_t(CheckedSize(value, sizeof(double) + 2 * sizeof(int32_t))) + 1;
        detail.itemWidths.assign(n, 0.0);
        detail.itemTextures.assign(n, 0);
        detail.itemTextureIndices.assign(n, 0);
    } else if (key == "itemWidth") {
        detail.itemWidths[size_t(CheckedIndex(indices, detail.itemWidths.size()))] = ImportDistance(value);
    } else if (key == "texture") {
        detail.itemTextureIndices[size_t(CheckedIndex(indices, detail.itemTextureIndices.size()))] =
            value.AsInteger();
    } else if (key == "centerLeftEdge") {
        detail.centerLeftEdge = value.AsBoolean();
    } else if (key == "centerRightEdge") {
        detail.centerRightEdge = value.AsBoolean();
    } else {
        return false;
    }
    return true;
}

// The key after prefix, or empty when name does not start with it.
std::string After(const std::string& name, const char* prefix) {
    // The name must be longer than the prefix, so a bare "points." gives empty too. "points.size"
    // gives "size", while "bridgePoints.size" gives empty, as the prefix has to stand at the
    // start.
    const std::string p = prefix;
    return name.size() > p.size() && name.compare(0, p.size(), p) == 0 ? name.substr(p.size())
                                                                       : std::string();
}

} // namespace section_class

SectionClass::SectionClass(TObject* owner) : DBObjectClass(owner) {}

// Returns true when the key was taken. leftTheta2, rightTheta2, leftH, rightH, leftW and rightW
// are taken and their values dropped, which keeps them from reaching the base class.
bool SectionClass::ImportField(const std::string& key, const ImportIndexList& indices,
                               ImportVariantClass& value) {
    using namespace section_class;
    // texturePrefix covers a second spelling of one key: thePoints.texture fills the same
    // textureIndex as points.texture. road is false for bridges and tunnels, where isRoad and
    // isBarrier store nothing.
    struct Profile {
        const char* prefix;
        const char* texturePrefix;
        SectionBitArrayType SectionClass::*profile;
        bool road;
    };
    static const Profile profiles[] = {
        {"points.", "thePoints.", &SectionClass::points, true},
        {"bridgePoints.", "theBridgePoints.", &SectionClass::bridgePoints, false},
        {"tunnelPoints.", "theTunnelPoints.", &SectionClass::tunnelPoints, false}};
    for (const Profile& p : profiles) {
        std::string rest = After(key, p.prefix);
        // A known prefix with an unknown rest isn't refused here; the key falls through to the
        // base class at the end.
        if (!rest.empty() && ImportProfileField(this->*p.profile, p.road, rest, indices, value)) return true;
        if (After(key, p.texturePrefix) == "texture")
            return ImportProfileField(this->*p.profile, p.road, "texture", indices, value);
    }
    if (std::string rest = After(key, "leftDetails.");
        !rest.empty() && ImportDetailField(leftDetails, rest, indices, value))
        return true;
    if (std::string rest = After(key, "rightDetails.");
        !rest.empty() && ImportDetailField(rightDetails, rest, indices, value))
        return true;

    // second is null for a key that sets one field. A key without a side sets both, so the order
    // of keys counts: bankingScale 2 then leftBankingScale 3 gives left 3 and right 2, while the
    // other order gives 2 for both.
    struct Real {
        const char* key;
        double SectionClass::*first;
        double SectionClass::*second;
    };
    // leftTheta1 and rightTheta1 don't stand for sides: the first sets the banking angle on both
    // sides, the second the cutting angle on both.
    static const Real reals[] = {
        {"bankingScale", &SectionClass::leftBankingScale, &SectionClass::rightBankingScale},
        {"leftBankingScale", &SectionClass::leftBankingScale, nullptr},
        {"rightBankingScale", &SectionClass::rightBankingScale, nullptr},
        {"cuttingScale", &SectionClass::leftCuttingScale, &SectionClass::rightCuttingScale},
        {"leftCuttingScale", &SectionClass::leftCuttingScale, nullptr},
        {"rightCuttingScale", &SectionClass::rightCuttingScale, nullptr},
        {"bankingAngle", &SectionClass::leftBankingAngle, &SectionClass::rightBankingAngle},
        {"cuttingAngle", &SectionClass::leftCuttingAngle, &SectionClass::rightCuttingAngle},
        {"leftBankingAngle", &SectionClass::leftBankingAngle, nullptr},
        {"rightBankingAngle", &SectionClass::rightBankingAngle, nullptr},
        {"leftCuttingAngle", &SectionClass::leftCuttingAngle, nullptr},
        {"rightCuttingAngle", &SectionClass::rightCuttingAngle, nullptr},
        {"leftTheta1", &SectionClass::leftBankingAngle, &SectionClass::rightBankingAngle},
        {"rightTheta1", &SectionClass::leftCuttingAngle, &SectionClass::rightCuttingAngle},
        {"bermHeightBanking", &SectionClass::bermHeightBanking, nullptr},
        {"bermWidthBanking", &SectionClass::bermWidthBanking, nullptr},
        {"bermHeightCutting", &SectionClass::bermHeightCutting, nullptr},
        {"bermWidthCutting", &SectionClass::bermWidthCutting, nullptr}};
    for (const Real& r : reals)
        if (key == r.key) {
            const double v = ImportDistance(value);
            this->*r.first = v;
            if (r.second) this->*r.second = v;
            return true;
        }
    struct Whole {
        const char* key;
        int32_t SectionClass::*first;
        int32_t SectionClass::*second;
    };
    // Banking and cutting texture keys come with and without a leading "the"; both spellings write
    // the same index fields.
    static const Whole wholes[] = {
        {"groupID", &SectionClass::groupID, nullptr},
        {"bankingColour", &SectionClass::leftBankingColour, &SectionClass::rightBankingColour},
        {"leftBankingColour", &SectionClass::leftBankingColour, nullptr},
        {"rightBankingColour", &SectionClass::rightBankingColour, nullptr},
        {"cuttingColour", &SectionClass::leftCuttingColour, &SectionClass::rightCuttingColour},
        {"leftCuttingColour", &SectionClass::leftCuttingColour, nullptr},
        {"rightCuttingColour", &SectionClass::rightCuttingColour, nullptr},
        {"bankingTexture", &SectionClass::leftBankingTextureIndex, &SectionClass::rightBankingTextureIndex},
        {"leftBankingTexture", &SectionClass::leftBankingTextureIndex, nullptr},
        {"rightBankingTexture", &SectionClass::rightBankingTextureIndex, nullptr},
        {"cuttingTexture", &SectionClass::leftCuttingTextureIndex, &SectionClass::rightCuttingTextureIndex},
        {"leftCuttingTexture", &SectionClass::leftCuttingTextureIndex, nullptr},
        {"rightCuttingTexture", &SectionClass::rightCuttingTextureIndex, nullptr},
        {"theBankingTexture", &SectionClass::leftBankingTextureIndex,
         &SectionClass::rightBankingTextureIndex},
        {"theCuttingTexture", &SectionClass::leftCuttingTextureIndex,
         &SectionClass::rightCuttingTextureIndex},
        {"theLeftBankingTexture", &SectionClass::leftBankingTextureIndex, nullptr},
        {"theRightBankingTexture", &SectionClass::rightBankingTextureIndex, nullptr},
        {"theLeftCuttingTexture", &SectionClass::leftCuttingTextureIndex, nullptr},
        {"theRightCuttingTexture", &SectionClass::rightCuttingTextureIndex, nullptr},
        {"bermTextureBanking", &SectionClass::bermTextureBanking, nullptr},
        {"bermTextureCutting", &SectionClass::bermTextureCutting, nullptr}};
    for (const Whole& w : wholes)
        if (key == w.key) {
            const int32_t v = value.AsInteger();
            this->*w.first = v;
            if (w.second) this->*w.second = v;
            return true;
        }
    if (key == "name") {
        name = value.AsString();
    } else if (key == "autoUpdateHeightProfile") {
        autoUpdateHeightProfile = value.AsBoolean();
    } else if (key == "useBermBanking") {
        useBermBanking = value.AsBoolean();
    } else if (key == "useBermCutting") {
        useBermCutting = value.AsBoolean();
    } else if (key == "heightProfilePoints.size") {
        heightProfilePoints.assign(size_t(CheckedSize(value, sizeof(TPoint2D))) + 1, TPoint2D{});
    } else if (key == "heightProfilePoints") {
        // The first index picks the point, the second its x or y.
        TPoint2D& p = heightProfilePoints[size_t(CheckedIndex(indices, heightProfilePoints.size()))];
        (Coordinate(indices, 1) == 1 ? p.x : p.y) = ImportDistance(value);
    } else if (key == "center") {
        (Coordinate(indices, 0) == 1 ? center.x : center.y) = ImportDistance(value);
    } else if (key == "leftTheta2" || key == "leftH" || key == "leftW" || key == "rightTheta2" ||
               key == "rightH" || key == "rightW") {
    } else if (key == "end") {
        // The defaults depend on what has been read, so this key has to follow the section's other
        // fields.
        CompleteAtEnd();
    } else {
        return DBObjectClass::ImportField(key, indices, value);
    }
    return true;
}

// Zero counts as left out, so a berm height given as 0 also becomes 10.0 and a width of 0 becomes
// 1.0. Other values stay as read, negative ones too.
void SectionClass::CompleteAtEnd() {
    if (bermHeightBanking == 0) bermHeightBanking = 10.0;
    if (bermWidthBanking == 0) bermWidthBanking = 1.0;
    if (bermHeightCutting == 0) bermHeightCutting = 10.0;
    if (bermWidthCutting == 0) bermWidthCutting = 1.0;
    // A height profile that was read is kept, even with autoUpdateHeightProfile set; the flag just
    // chooses how a missing one is made.
    if (HeightProfileCount() < 1) {
        if (autoUpdateHeightProfile)
            BuildAutoHeightProfile();
        else
            InitHeightProfile();
    }
}

void SectionClass::AfterLoad() {
    DBObjectClass::AfterLoad();
    SetLaneDirections();
}

// With several carriageways the first gets left true and the rest false: for bits 2, 4 and 6 that
// is true, false, false. A single one follows the project's driving side and gets left false where
// traffic drives on the right. Other bits keep the value they have.
void SectionClass::SetLaneDirections() {
    const int32_t count = CarriagewayCount();
    bool first = true;
    // Starts at 1 to skip the unused element and stops before the last point, which is not looked
    // at.
    for (int32_t i = 1; i < PointCount(); ++i) {
        if (!IsCarriageway(i)) continue;
        if (count == 1) {
            auto* project = FindOwner<ProjectClass>();
            ZV_ASSERT(project, "a section with one carriageway needs a project for its driving side");
            points[size_t(i)].left = !project->DrivesOnRight();
        } else {
            points[size_t(i)].left = first;
        }
        first = false;
    }
}

// The base class makes the object and this adds the section's fields one by one, so a new field in
// SectionClass needs its own line here to reach the copy. referencesAsIndices is passed to the
// base class alone: texture indices and texture fields are both assigned here whatever its value.
std::unique_ptr<DBObjectClass> SectionClass::Clone(TObject* newOwner, bool referencesAsIndices,
                                                   ClassRef classRef) {
    std::unique_ptr<DBObjectClass> copy = DBObjectClass::Clone(newOwner, referencesAsIndices, classRef);
    auto* s = ZvAs<SectionClass>(copy.get());
    // The object made may not be a SectionClass, depending on classRef; it then goes back as the
    // base class made it.
    if (!s) return copy;
    s->name = name;
    s->groupID = groupID;
    s->points = points;
    s->bridgePoints = bridgePoints;
    s->tunnelPoints = tunnelPoints;
    s->heightProfilePoints = heightProfilePoints;
    s->autoUpdateHeightProfile = autoUpdateHeightProfile;
    s->center = center;
    s->leftBankingTextureIndex = leftBankingTextureIndex;
    s->rightBankingTextureIndex = rightBankingTextureIndex;
    s->leftBankingScale = leftBankingScale;
    s->rightBankingScale = rightBankingScale;
    s->leftBankingColour = leftBankingColour;
    s->rightBankingColour = rightBankingColour;
    s->leftBankingTexture = leftBankingTexture;
    s->rightBankingTexture = rightBankingTexture;
    s->leftCuttingTextureIndex = leftCuttingTextureIndex;
    s->rightCuttingTextureIndex = rightCuttingTextureIndex;
    s->leftCuttingScale = leftCuttingScale;
    s->rightCuttingScale = rightCuttingScale;
    s->leftCuttingColour = leftCuttingColour;
    s->rightCuttingColour = rightCuttingColour;
    s->leftCuttingTexture = leftCuttingTexture;
    s->rightCuttingTexture = rightCuttingTexture;
    s->leftBankingAngle = leftBankingAngle;
    s->leftCuttingAngle = leftCuttingAngle;
    s->rightBankingAngle = rightBankingAngle;
    s->rightCuttingAngle = rightCuttingAngle;
    // Called on this section with the copy's record as the target, so the data runs from here to
    // s.
    GetLeftDetails(s->leftDetails);
    GetRightDetails(s->rightDetails);
    s->useBermBanking = useBermBanking;
    s->bermHeightBanking = bermHeightBanking;
    s->bermWidthBanking = bermWidthBanking;
    // Two fields with similar names: bermTextureBanking is the whole number that ImportField
    // stores, while bermBankingTexture is not set by any key there. The cutting pair below is
    // split the same way.
    s->bermBankingTexture = bermBankingTexture;
    s->bermTextureBanking = bermTextureBanking;
    s->useBermCutting = useBermCutting;
    s->bermHeightCutting = bermHeightCutting;
    s->bermWidthCutting = bermWidthCutting;
    s->bermCuttingTexture = bermCuttingTexture;
    s->bermTextureCutting = bermTextureCutting;
    return copy;
}
