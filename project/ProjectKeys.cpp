// The keys of the project record of a scene file, old forms included.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "alignment/curves/FlightPath.h"
#include "alignment/sections/Section.h"
#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "intersections/IntersectionTycoon.h"
#include "intersections/TrafficPhase.h"
#include "models/instances/ModelInstance.h"
#include "models/instances/SignInstance.h"
#include "models/instances/TreeInstance.h"
#include "models/store/ThreeDeeStudio.h"
#include "platform/DebugLog.h"
#include "platform/ZvAssert.h"
#include "project/CrossSectionClass.h"
#include "project/ProjectClass.h"
#include "project/ScriptClass.h"
#include "roads/RoadClass.h"
#include "scenery/MarkClass.h"
#include "scenery/SceneryCurves.h"
#include "scenery/SceneryObjects.h"
#include "terrain/TerrainClass.h"
#include "terrain/TerrainPatch.h"
#include "traffic/PilotClass.h"
#include "traffic/TrafficProfileClass.h"
#include "traffic/WaypointClass.h"
#include "view/opengl/Texture.h"

namespace project_keys {

// Reads a count against the limit MaxListSize. bytesEach is the size of what one entry will take
// in the list, so callers that size several lists from one count pass the sum.
int32_t CheckedListSize(ImportVariantClass& value, int64_t bytesEach) {
    return ImportCount(value, ProjectClass::MaxListSize, bytesEach);
}

// Refuses a key without an index. The number itself is not checked here; callers compare it with
// their own list.
int32_t FirstIndex(const ImportIndexList& indices) {
    if (indices.empty()) throw ERangeError();
    return indices[0];
}

// The type is checked before release, so an object of the wrong class is still owned by the
// unique_ptr and freed when the exception leaves. Callers that assign the result keep their former
// object in that case.
template <class T> std::unique_ptr<T> TakeObject(ImportVariantClass& value) {
    std::unique_ptr<DBObjectClass> object = value.AsObject();
    if (!ZvAs<T>(object.get())) throw EInvalidCast();
    return std::unique_ptr<T>(static_cast<T*>(object.release()));
}

// An owned array gets n + 1 places; objects beyond them are freed.
void SizeOwnedArray(DBObjectArray& array, int32_t n) {
    // With 6 places and n = 3, places 5 and 4 are freed and 0 to 3 keep their objects. With n = 8,
    // places 6 to 8 are added as null.
    const size_t places = size_t(n) + 1;
    while (array.size() > places) {
        delete array.back();
        array.pop_back();
    }
    array.resize(places, nullptr);
}

// Place i of an owned array takes the object; an object already there is freed.
template <class T>
void PutInArray(DBObjectArray& array, const ImportIndexList& indices, ImportVariantClass& value,
                int32_t lowest = 1) {
    const int32_t i = FirstIndex(indices);
    // The upper bound is the size set by the ".size" key, so that key has to come before the
    // items. Both this check and the type check come before the delete, so a refused item leaves
    // the place as it was.
    if (i < lowest || size_t(i) >= array.size()) throw ERangeError();
    std::unique_ptr<T> object = TakeObject<T>(value);
    delete array[size_t(i)];
    array[size_t(i)] = object.release();
}

// Place 0 is accepted too. The reference holds until the vector is sized again, so callers use it
// at once.
template <class Record> Record& RecordAt(std::vector<Record>& records, const ImportIndexList& indices) {
    const int32_t i = FirstIndex(indices);
    if (i < 0 || size_t(i) >= records.size()) throw ERangeError();
    return records[size_t(i)];
}

float Component(ZvPointType& p, const ImportIndexList& indices, const ImportVariantClass& value) {
    const double v = ImportDistance(value);
    // The first index picks the record and the second the component, counted from 1: indices 2 and
    // 3 set z of record 2. The fourth is w.
    if (indices.size() < 2 || indices[1] < 1 || indices[1] > 4) throw ERangeError();
    float* c[] = {&p.x, &p.y, &p.z, &p.w};
    return *c[indices[1] - 1] = float(v);
}

// The cockpit keys hold the stored number plus one; a number without a successor is out of range.
int32_t StoredNumberPlusOne(ImportVariantClass& value) {
    const int32_t n = value.AsInteger();
    // Adding 1 to the largest int32_t would overflow, which is undefined. A stored -1 becomes 0
    // and a stored 0 becomes 1.
    if (n == INT32_MAX) throw ERangeError();
    return n + 1;
}

// The bare file name of a path written in either convention; empty when nothing usable is left.
std::string BareFileName(const std::string& path) {
    // Cuts after the last backslash, slash or colon: "C:\Sounds\horn.wav" and "C:horn.wav" both
    // give "horn.wav", and "Sounds/" gives an empty name. The two dot names are refused below
    // because they mean folders.
    const size_t cut = path.find_last_of("\\/:");
    std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
    if (name == "." || name == "..") return {};
    return name;
}

} // namespace project_keys

using namespace project_keys;

// Offers the key to one group of handlers after another; the first that returns true ends the
// search. A handler returns false for a key it does not know and throws for a known key with a bad
// value. What remains goes to the base class.
bool ProjectClass::ImportField(const std::string& fieldName, const ImportIndexList& indices,
                               ImportVariantClass& value) {
    if (ImportSettingField(fieldName, indices, value)) return true;
    if (ImportListField(fieldName, indices, value)) return true;
    if (ImportTextureField(fieldName, indices, value)) return true;
    if (ImportMessageField(fieldName, indices, value)) return true;
    if (ImportEmbeddedFileField(fieldName, indices, value)) return true;
    if (fieldName == "end") {
        ImportEnd();
        return true;
    }
    return DBObjectClass::ImportField(fieldName, indices, value);
}

// Scalar settings and single owned objects. The chain ends in false for a key it does not hold,
// and ImportField then tries the lists.
bool ProjectClass::ImportSettingField(const std::string& key, const ImportIndexList& indices,
                                      ImportVariantClass& value) {
    if (key == "name") {
        name = value.AsString();
        // Cleared with the name so that a scene without a "shoreline.size" key ends up with none.
        // A size key read before the name would be undone here.
        hasShorelines = false;
    } else if (key == "creditString") {
        creditString = value.AsString();
    } else if (key == "creditTexture") {
        creditTexture = TakeObject<TextureClass>(value);
    } else if (key == "DrivingOnTheWrongSideOfTheRoad") {
        // The older yes-or-no form knows two countries; the two keys below write the same field,
        // so the one read last counts.
        trafficCountry =
            value.AsBoolean() ? TrafficControlCountryType::_Korea : TrafficControlCountryType::_Japan;
    } else if (key == "trafficControlCountry") {
        const int32_t code = value.AsInteger();
        if (code < 0 || code > 3) throw ERangeError();
        trafficCountry = TrafficControlCountryType(code);
    } else if (key == "trafficCountry") {
        // The place in this table is cast to the country, so its order must follow the
        // enumeration. The lengths are compared first, because strncasecmp over the text's length
        // alone would take "_Jap" for "_Japan". Case does not matter.
        static const char* const names[] = {"_Japan", "_NewZealand", "_Korea", "_China"};
        const std::string& text = value.AsString();
        bool known = false;
        for (uint8_t c = 0; c < 4 && !known; ++c)
            if (text.size() == std::strlen(names[c]) && strncasecmp(text.c_str(), names[c], text.size()) == 0) {
                trafficCountry = TrafficControlCountryType(c);
                known = true;
            }
        // Refused here rather than when the project is set up, so that the message says where.
        if (!known) throw EImportError("bad country code!!!!");
    } else if (key == "performance") {
        performance = value.AsBoolean();
    } else if (key == "performanceValue") {
        performanceValue = value.AsDouble();
    } else if (key == "occlusionTexting") {
        occlusionTesting = value.AsBoolean();
    } else if (key == "occlusionMinModelSize") {
        occlusionMinModelSize = value.AsInteger();
    } else if (key == "sky") {
        sky = TakeObject<SkyClass>(value);
    } else if (key == "numberOfStars") {
        numberOfStars = value.AsInteger();
        // The star field is made at the first night frame, a record per star.
        if (numberOfStars > 0) ImportClass::ChargeMemory(int64_t(numberOfStars) * int64_t(sizeof(StarType)));
    } else if (key == "GMT") {
        GMT = value.AsInteger();
    } else if (key == "daylightSaving") {
        daylightSaving = value.AsInteger();
    } else if (key == "dateTime") {
        dateTime = value.AsDouble();
    } else if (key == "positionSunAndMoon") {
        positionSunAndMoon = value.AsBoolean();
    } else if (key == "useCurrentTime") {
        useCurrentTime = value.AsBoolean();
    } else if (key == "chageOverTime") {
        changeOverTime = value.AsBoolean();
    } else if (key == "trafficSignalDefaultGreenTime") {
        // Places 0 to 4 are the ones GetSignalDefaultTime and GetSignalCycleLength reach by signal
        // kind, so the numbers here must stay in step with that enumeration.
        signalDefaultTimes[0] = ReadSignalTime(key, value);
    } else if (key == "trafficSignalDefaultYellowTime") {
        signalDefaultTimes[1] = ReadSignalTime(key, value);
    } else if (key == "trafficSignalDefaultRedTime") {
        signalDefaultTimes[2] = ReadSignalTime(key, value);
    } else if (key == "trafficSignalDefaultLeadinRedAmberTime") {
        signalDefaultTimes[3] = ReadSignalTime(key, value);
    } else if (key == "trafficSignalDefaultGreenFlashingTime") {
        signalDefaultTimes[4] = ReadSignalTime(key, value);
    } else if (key == "visibilitySelectionList") {
        const int32_t i = FirstIndex(indices);
        if (i < 0) throw ERangeError();
        // The list has places 0 to 19. A higher index is read over without an error, while a
        // negative one is refused.
        if (i <= 19) visibilitySelectionList[size_t(i)] = value.AsString();
    } else if (key == "visibilityGroup.size") {
        const int32_t n = CheckedListSize(value, sizeof(void*));
        // The group in place 0 is lifted out while the array is sized and then put back, so it
        // survives whatever count the file gives, 0 included.
        DBObjectClass* defaultGroup = visibilityGroups.empty() ? nullptr : visibilityGroups[0];
        if (!visibilityGroups.empty()) visibilityGroups[0] = nullptr;
        SizeOwnedArray(visibilityGroups, n);
        visibilityGroups[0] = defaultGroup;
    } else if (key == "visibilityGroup.name") {
        const int32_t i = FirstIndex(indices);
        if (i < 0 || size_t(i) >= visibilityGroups.size()) throw ERangeError();
        // The new group is made before the old one is deleted, so a failure while making it leaves
        // the place intact. Index 0 is allowed and replaces the default group.
        auto group = std::make_unique<VisibilityGroupClass>(this, i, value.AsString());
        delete visibilityGroups[size_t(i)];
        visibilityGroups[size_t(i)] = group.release();
    } else if (key == "cameraPosition.size") {
        // Starts the list afresh with n + 1 default records. The keys below fill records that
        // exist, so they have to follow this one.
        cameraPositions.assign(size_t(CheckedListSize(value, sizeof(CameraPositionType))) + 1,
                               CameraPositionType{});
    } else if (key == "cameraPosition.eye") {
        Component(RecordAt(cameraPositions, indices).eye, indices, value);
    } else if (key == "cameraPosition.viewPoint") {
        Component(RecordAt(cameraPositions, indices).viewPoint, indices, value);
    } else if (key == "cameraPosition.name") {
        RecordAt(cameraPositions, indices).name = value.AsString();
    } else if (key == "cameraPosition.bSatelliteCamera") {
        RecordAt(cameraPositions, indices).bSatelliteCamera = value.AsBoolean();
    } else if (key == "cameraPosition.bCameraInTunnel") {
        RecordAt(cameraPositions, indices).bCameraInTunnel = value.AsBoolean();
    } else if (key == "groundPatchs") {
        groundPatchs = TakeObject<TerrainPatchsClass>(value);
    } else if (key == "cockpitPlaneTexture") {
        cockpitPlaneTexture = StoredNumberPlusOne(value);
    } else if (key == "cockpitCarTexture") {
        cockpitCarTexture = StoredNumberPlusOne(value);
    } else if (key == "terrain") {
        terrain = TakeObject<TerrainClass>(value);
    } else if (key == "useHighResolutionStreetMap") {
        // The older switch maps to the newer number: true gives 1 and false gives 2.
        streetMapTileResolution = value.AsBoolean() ? 1 : 2;
    } else if (key == "streetMapTileResolution") {
        streetMapTileResolution = uint8_t(value.AsInteger());
    } else if (key == "useQualityStreetMap") {
        useQualityStreetMap = value.AsBoolean();
    } else if (key.rfind("streetMapGrid.", 0) == 0) {
        // Returns the grid handler's own answer, so a grid key it does not know is still offered
        // to the later handlers.
        return ImportStreetMapGridField(key, indices, value);
    } else if (key == "streetMapQuality" || key == "tag") {
        // accepted for older files; they change nothing
    } else if (key == "defaultStreetmapBackgroundColour") {
        // The integer keeps its 32 bits: -1 becomes 0xFFFFFFFF.
        StreetmapBackgroundColourOfScene = uint32_t(value.AsInteger());
    } else if (key == "pilot") {
        pilot = TakeObject<PilotClass>(value);
    } else if (key == "importRoadBuildData") {
        importRoadBuildData = true;
    } else {
        return false;
    }
    return true;
}

bool ProjectClass::ImportListField(const std::string& key, const ImportIndexList& indices,
                                   ImportVariantClass& value) {
    // Curve lists: ".size" only reserves room; the items append in file order.
    auto curveList = [&](const char* itemKey, ObjectListClass& list, auto* tag) -> bool {
        using Item = std::remove_pointer_t<decltype(tag)>;
        // The tag is a null pointer that is never followed; its type alone tells the lambda which
        // class to expect.
        const std::string item(itemKey);
        if (key == item + ".size") {
            // The capacity never goes below what the list already holds: with 5 items present and
            // a stored count of 3 it stays at 5.
            list.SetCapacity(std::max(CheckedListSize(value, sizeof(void*)), list.Count()));
            return true;
        }
        if (key != item) return false;
        std::unique_ptr<Item> object = TakeObject<Item>(value);
        // Add comes before release: if it throws, the unique_ptr still owns the object and frees
        // it. Once the list has it, release keeps it from being freed twice.
        list.Add(object.get());
        object.release();
        return true;
    };
    if (curveList("road", roads, static_cast<RoadClass*>(nullptr))) return true;
    if (curveList("backdrop", *backdrops, static_cast<BackdropClass*>(nullptr))) return true;
    // Does not return: the call below handles the same key again to reserve the room. ImportEnd
    // uses the flag for the shoreline display switch.
    if (key == "shoreline.size") hasShorelines = value.AsInteger() > 0;
    if (curveList("shoreline", *shorelines, static_cast<ShorelineClass*>(nullptr))) return true;
    if (curveList("flightPath3D", *flightPaths3D, static_cast<FlightPath3DClass*>(nullptr))) return true;
    if (curveList("flightPath", *flightPaths, static_cast<FlightPathClass*>(nullptr))) return true;
    if (curveList("river", *rivers, static_cast<RiverClass*>(nullptr))) return true;
    if (curveList("crossSection", *crossSections, static_cast<CrossSectionClass*>(nullptr))) return true;
    if (key == "trafficProfile" || key == "characters" || key == "characterInstances") {
        if (key == "trafficProfile") {
            auto profile = TakeObject<TrafficProfileClass>(value);
            // The same hand-over as in the curve lists, add first and release after, but these
            // three keys have no ".size".
            trafficProfiles->Add(profile.get());
            profile.release();
        } else if (key == "characters") {
            auto player = TakeObject<Q3Player>(value);
            characters->Add(player.get());
            player.release();
        } else {
            auto character = TakeObject<CharacterInstanceClass>(value);
            characterInstances->Add(character.get());
            character.release();
        }
        return true;
    }
    if (key == "sectionList.size") {
        // Unlike the owned arrays, this list is emptied first, so sections read earlier do not
        // survive a second size key.
        sectionList.clear();
        sectionList.resize(size_t(CheckedListSize(value, sizeof(sectionList[0]))) + 1);
        return true;
    }
    if (key == "sectionList") {
        const int32_t i = FirstIndex(indices);
        // Place 0 stays empty, so n sections sit in places 1 to n.
        if (i < 1 || size_t(i) >= sectionList.size()) throw ERangeError();
        sectionList[size_t(i)] = TakeObject<SectionClass>(value);
        return true;
    }
    if (key == "intersection.size" || key == "intersection" || key == "intersections")
        return ImportIntersectionField(key, indices, value);

    // Arrays: ".size" gives n + 1 places, each item key fills its place.
    auto array = [&](const char* itemKey, DBObjectArray& places, auto* tag, int32_t lowest = 1) -> bool {
        using Item = std::remove_pointer_t<decltype(tag)>;
        const std::string item(itemKey);
        if (key == item + ".size") {
            // Keeps the objects within the new size, so a repeated size key does not empty the
            // array.
            SizeOwnedArray(places, CheckedListSize(value, sizeof(void*)));
            return true;
        }
        if (key != item) return false;
        PutInArray<Item>(places, indices, value, lowest);
        return true;
    };
    // The || stops at the first array that knows the key, so one value is taken once. Names are
    // compared whole, which keeps "tree" apart from "treeList" and "tree3D". sectionGroupList
    // alone passes 0 and may fill its first place.
    return array("waypoint", waypoints, static_cast<WaypointClass*>(nullptr)) ||
           array("treeList", treeList, static_cast<TreeClass*>(nullptr)) ||
           array("tree", TreeInstances, static_cast<TreeInstanceClass*>(nullptr)) ||
           array("tree3DList", tree3DList, static_cast<Tree3DClass*>(nullptr)) ||
           array("tree3D", Tree3DInstances, static_cast<Tree3DInstanceclass*>(nullptr)) ||
           array("flag", FlagInstances, static_cast<FlagInstanceClass*>(nullptr)) ||
           array("modelList", modelList, static_cast<ThreeDeeStudioClass*>(nullptr)) ||
           array("model", ModelInstances, static_cast<ModelInstanceClass*>(nullptr)) ||
           array("movingObject", movingObjects, static_cast<MovingObjectInstanceClass*>(nullptr)) ||
           array("sign", SignInstances, static_cast<SignInstanceClass*>(nullptr)) ||
           array("roadModel", RoadModelInstances, static_cast<RoadModelInstanceClass*>(nullptr)) ||
           array("powerLine", powerLines, static_cast<PowerLineClass*>(nullptr)) ||
           array("roadTree", RoadTreeInstances, static_cast<RoadTreeInstanceClass*>(nullptr)) ||
           array("roadMark", roadMarks, static_cast<MarkClass*>(nullptr)) ||
           array("sectionGroupList", sectionGroupList, static_cast<SectionGroupClass*>(nullptr), 0) ||
           array("scriptList", scriptList, static_cast<ScriptClass*>(nullptr));
}

bool ProjectClass::ImportTextureField(const std::string& key, const ImportIndexList& indices,
                                      ImportVariantClass& value) {
    // Place i of a category takes the texture; one already there is freed.
    auto put = [&](int32_t category, std::unique_ptr<TextureClass> texture) {
        TextureArrayType& places = TextureCategory(category).Textures;
        const int32_t i = FirstIndex(indices);
        // If this throws, the texture passed in is freed with the parameter, and the one already
        // in the place stays.
        if (i < 0 || size_t(i) >= places.size()) throw ERangeError();
        delete places[size_t(i)];
        places[size_t(i)] = texture.release();
    };
    auto size = [&](int32_t category, int32_t n) {
        TextureArrayType& places = TextureCategory(category).Textures;
        // Textures beyond place n are freed before the array shrinks, since its plain pointers
        // would not free them. Added places start as null.
        while (places.size() > size_t(n) + 1) {
            delete places.back();
            places.pop_back();
        }
        places.resize(size_t(n) + 1, nullptr);
    };
    auto copyOf = [&](TextureClass& texture) {
        // Each category deletes its own textures, so one texture meant for several categories
        // needs a separate object in each; a shared pointer would be freed more than once.
        std::unique_ptr<DBObjectClass> copy = texture.Clone(this, false, nullptr);
        return std::unique_ptr<TextureClass>(static_cast<TextureClass*>(copy.release()));
    };
    // The older layout: one key pair per kind.
    struct OldArray {
        const char* key;
        int32_t category;
    };
    static const OldArray oldArrays[] = {
        {"cloudTextureArray", CloudsTextureCategory},
        {"signTextureArray", SignTextureCategory},
        {"flagTextureArray", FlagTextureCategory},
        {"backdropTextureArray", BackdropTextureCategory},
        {"riverTextureArray", RiverTextureCategory},
        {"terrainTextureArray", TerrainGroundTextureCategory},
        {"roadMarkTextureArray", MarkingTextureCategory},
        {"cockpitTextureArray", CockpitTextureCategory},
    };
    static const int32_t roadCategories[] = {CarriagewayTextureCategory, SurfaceTextureCategory,
                                             CuttingBankingTextureCategory, BridgeTextureCategory,
                                             TunnelTextureCategory};
    // In the older layout this key also does the work of "textureList.setup". It then goes on to
    // the table below, which sizes the cloud category.
    if (key == "cloudTextureArray.size") InitTextureCategories();
    for (const OldArray& old : oldArrays) {
        const std::string item(old.key);
        if (key == item + ".size") {
            size(old.category, CheckedListSize(value, sizeof(void*)));
            return true;
        }
        if (key == item) {
            put(old.category, TakeObject<TextureClass>(value));
            return true;
        }
    }
    if (key == "roadTextureArray.size") {
        // One stored count sizes five arrays, so each entry is counted as five pointers.
        const int32_t n = CheckedListSize(value, 5 * sizeof(void*));
        for (int32_t c : roadCategories)
            size(c, n);
        return true;
    }
    if (key == "roadTextureArray") {
        std::unique_ptr<TextureClass> texture = TakeObject<TextureClass>(value);
        // The copies are made first and the original is handed over last: after std::move the
        // pointer is empty and there would be nothing left to copy.
        for (int32_t c : roadCategories)
            if (c != CarriagewayTextureCategory) put(c, copyOf(*texture));
        put(CarriagewayTextureCategory, std::move(texture));
        return true;
    }
    if (key == "modelTextureArray.size") {
        const int32_t n = CheckedListSize(value, 2 * sizeof(void*));
        size(ModelTextureCategory, n);
        size(BuildingTextureCategory, n);
        return true;
    }
    if (key == "modelTextureArray") {
        std::unique_ptr<TextureClass> texture = TakeObject<TextureClass>(value);
        // Copy before move, as with the road textures.
        put(BuildingTextureCategory, copyOf(*texture));
        put(ModelTextureCategory, std::move(texture));
        return true;
    }
    // The newer layout.
    if (key == "textureList.setup") {
        InitTextureCategories();
    } else if (key == "textureList.list") {
        // Selects the category that the start, size and item keys below work on until the next
        // such key, so the order of these keys in the file decides where textures go.
        currentTextureCategory = value.AsInteger();
    } else if (key == "textureList.start") {
        TextureCategory(currentTextureCategory).FirstIndex = value.AsInteger();
    } else if (key == "textureList.size") {
        size(currentTextureCategory, CheckedListSize(value, sizeof(void*)));
    } else if (key == "textureList") {
        put(currentTextureCategory, TakeObject<TextureClass>(value));
    } else if (key == "skyTextureName") {
        // A texture name may come before any sky object, so a sky is made when needed. A later
        // "sky" key replaces it together with what was set here.
        if (!sky) sky = std::make_unique<SkyClass>(this);
        sky->textureName = value.AsString();
    } else if (key == "skyTexture") {
        const int32_t k = FirstIndex(indices);
        // The six sky textures are numbered from 1; place 0 is not filled.
        if (k < 1 || k > 6) throw ERangeError();
        if (!sky) sky = std::make_unique<SkyClass>(this);
        sky->skyTextures[size_t(k)] = TakeObject<TextureClass>(value);
    } else {
        return false;
    }
    return true;
}

bool ProjectClass::ImportMessageField(const std::string& key, const ImportIndexList& indices,
                                      ImportVariantClass& value) {
    static const std::string prefix = "scriptMessageList.";
    // rfind with position 0 tests the start of the key alone. "scriptMessageList.width" leaves
    // "width" as the field.
    if (key.rfind(prefix, 0) != 0) return false;
    const std::string field = key.substr(prefix.size());
    if (field == "size") {
        // Replaces the whole list with n + 1 default messages, so it has to come before the fields
        // that fill them.
        scriptMessageList.assign(size_t(CheckedListSize(value, sizeof(ScriptMessageType))) + 1,
                                 ScriptMessageType{});
        return true;
    }
    static const std::pair<const char*, TFontStyle> styles[] = {
        {"fontStyle.fsBold", TFontStyle::fsBold},
        {"fontStyle.fsItalic", TFontStyle::fsItalic},
        {"fontStyle.fsUnderline", TFontStyle::fsUnderline},
        {"fontStyle.fsStrikeOut", TFontStyle::fsStrikeOut}};
    for (const auto& [styleKey, style] : styles)
        if (field == styleKey) {
            ScriptMessageType& message = RecordAt(scriptMessageList, indices);
            // A nonzero number adds the style and 0 leaves the set as it is, so the four keys
            // combine in whatever order they come.
            if (value.AsInteger() != 0) message.fontStyle.Include(style);
            return true;
        }
    // Unknown fields are turned away before the index is looked at, so they give false and not a
    // range error. The last else below relies on this list: a field added here needs its own
    // branch, or it would be stored as the font colour.
    if (field != "name" && field != "line" && field != "width" && field != "height" && field != "colour" &&
        field != "position" && field != "fontName" && field != "fontSize" && field != "fontColour")
        return false;
    ScriptMessageType& message = RecordAt(scriptMessageList, indices);
    if (field == "name") {
        message.name = value.AsString();
    } else if (field == "line") {
        // The second index is the line of the message, 1 to 10; the first picks the message.
        if (indices.size() < 2 || indices[1] < 1 || indices[1] > 10) throw ERangeError();
        message.lines[size_t(indices[1])] = value.AsString();
    } else if (field == "width") {
        message.width = value.AsInteger();
    } else if (field == "height") {
        message.height = value.AsInteger();
    } else if (field == "colour") {
        message.colour = value.AsInteger();
    } else if (field == "position") {
        message.position = uint8_t(value.AsInteger());
    } else if (field == "fontName") {
        message.fontName = value.AsString();
    } else if (field == "fontSize") {
        message.fontSize = value.AsInteger();
    } else {
        message.fontColour = value.AsInteger();
    }
    return true;
}

// Works across several calls: the name and size are kept in members until the "file" key brings
// the data, which is written at once. Both must therefore be read before it.
bool ProjectClass::ImportEmbeddedFileField(const std::string& key, const ImportIndexList&,
                                           ImportVariantClass& value) {
    static const std::pair<const char*, const char*> kinds[] = {
        {"sound.", "Sounds"}, {"scriptSound.", "Sounds"}, {"scriptVideo.", "Video"}};
    for (const auto& [prefix, folderName] : kinds) {
        // The prefix has to stand at the very start, so "scriptSound.file" is not taken for
        // "sound.file". Both kinds go to the same folder.
        if (key.rfind(prefix, 0) != 0) continue;
        const std::string field = key.substr(std::strlen(prefix));
        if (field == "fileName") {
            embeddedFileName = value.AsString();
        } else if (field == "fileSize") {
            embeddedFileSize = value.AsInteger();
        } else if (field == "fileEnd") {
            // Clearing the name keeps a later block from being written under it: EmbeddedFilePath
            // gives an empty path for an empty name.
            embeddedFileName.clear();
            embeddedFileSize = value.AsInteger();
        } else if (field == "file") {
            WriteEmbeddedFile(folderName, value.AsRawData());
        } else {
            return false;
        }
        return true;
    }
    return false;
}

// An empty result means that the stored name has no usable last part or that there is no work
// folder. Otherwise "C:\Scenes\horn.wav" with folder "Sounds" gives the work folder followed by
// "/Sounds/horn.wav".
std::string ProjectClass::EmbeddedFilePath(const std::string& folderName, const std::string& storedName) {
    const std::string bare = BareFileName(storedName);
    std::string work;
    if (bare.empty() || !GetWorkFolder(work)) return {};
    return work + "/" + folderName + "/" + bare;
}

void ProjectClass::WriteEmbeddedFile(const std::string& folderName, const ImportBytes& block) {
    // A scene's files go into the user's private work folder, never beside the program: that may not
    // be writable, and a scene must not replace the program's own files.
    const std::string path = EmbeddedFilePath(folderName, embeddedFileName);
    if (path.empty()) {
        DebugLog("Embedded file without a usable name: '" + embeddedFileName + "'");
        return;
    }
    const std::string folder = path.substr(0, path.find_last_of('/'));
    // mkdir makes one level, so the work folder itself must exist by now. EEXIST is the normal
    // case from the second file on. Mode 0700 keeps the folder to its user.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        DebugLog("Cannot create " + folder + ": " + std::strerror(errno));
        return;
    }
    // O_CREAT with O_EXCL makes the test for an existing file and its creation a single step, and
    // it also refuses a symbolic link standing at that name.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        // An existing file is left as it is.
        if (errno != EEXIST) DebugLog("Cannot write " + path + ": " + std::strerror(errno));
        return;
    }
    // The stored size may cut the block short but not read past it: 5000 with a block of 4096
    // writes 4096, 3000 writes 3000 and a negative size writes nothing. The inner max keeps the
    // upper bound at 0 or more, as std::clamp requires.
    const size_t size = size_t(std::clamp(embeddedFileSize, 0, std::max(block.Size, 0)));
    size_t done = 0;
    bool failed = false;
    // write may take less than it is offered, so the loop goes on from done: after 1000 of 4096
    // bytes the next call offers the remaining 3096.
    while (done < size && !failed) {
        const ssize_t n = ::write(fd, block.Data + done, size - done);
        // A call interrupted by a signal before it wrote anything is repeated and is not a
        // failure.
        if (n < 0 && errno == EINTR) continue;
        // A result of 0 counts as a failure too, since repeating it could go on without end.
        if (n <= 0) {
            DebugLog("Cannot write " + path + ": " + std::strerror(errno));
            failed = true;
        } else {
            done += size_t(n);
        }
    }
    // Some file systems report a failed write no earlier than at close, so its result decides as
    // well whether the file is kept.
    if (::close(fd) != 0) failed = true;
    // A cut-off file would stand in the way of the whole one for good: an existing file is never
    // written again.
    if (failed) ::unlink(path.c_str());
}

// Runs at the "end" key, once the fields are in, and lets FinishLoading set up the project while
// CurrentProject points to it.
void ProjectClass::ImportEnd() {
    // The set-up reaches the project being read as the current one. A project read while another is
    // current (a section list's, a test's) gives the current one back afterwards.
    ProjectClass* const previous = CurrentProject;
    CurrentProject = this;
    // Set before FinishLoading, so the set-up already finds the switch that fits this scene.
    DisplaySwitches[_Shoreline] = hasShorelines;
    try {
        FinishLoading();
    } catch (...) {
        // The current project is given back on failure too, before the exception goes on to the
        // reader; otherwise the global would keep pointing to a project whose set-up failed.
        CurrentProject = previous;
        throw;
    }
    CurrentProject = previous;
}
