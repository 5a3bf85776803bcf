// The set-up of a project once its scene file is read: references resolved, texture paths repaired,
// older versions fixed up, defaults filled in.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <set>
#include <string>

#include "alignment/curves/FlightPath.h"
#include "alignment/sections/Section.h"
#include "foundation/helpers/ZvHelpers.h"
#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "foundation/objectmodel/ObjectList.h"
#include "intersections/IntersectionBase.h"
#include "intersections/IntersectionDriveBase.h"
#include "intersections/IntersectionTycoon.h"
#include "intersections/TrafficRules.h"
#include "models/instances/ModelInstance.h"
#include "models/instances/SignInstance.h"
#include "models/instances/TreeInstance.h"
#include "models/store/MeshStore.h"
#include "models/store/ThreeDeeStudio.h"
#include "platform/DebugLog.h"
#include "platform/ProgramFolder.h"
#include "platform/ZvAssert.h"
#include "project/CrossSectionClass.h"
#include "project/CurrentProjectScope.h"
#include "project/ProjectClass.h"
#include "project/ScriptClass.h"
#include "roads/RoadClass.h"
#include "scenery/MarkClass.h"
#include "scenery/SceneryCurves.h"
#include "scenery/SceneryObjects.h"
#include "terrain/StreetMap.h"
#include "terrain/TerrainClass.h"
#include "terrain/TerrainPatch.h"
#include "terrain/TerrainTexture.h"
#include "traffic/CarInstanceClass.h"
#include "traffic/PilotClass.h"
#include "traffic/RoadObstructionClass.h"
#include "traffic/TrafficProfileClass.h"
#include "traffic/WaypointClass.h"
#include "view/opengl/Texture.h"
#include "view/opengl/ZvOpenGL.h"

namespace project_setup {

// Place n of a category; a place the category does not have is a range error.
TextureClass* Place(const TextureListType& category, int32_t n) {
    // With five slots, the numbers 0 to 4 pass and 5 throws. A slot can hold null, so a caller
    // that needs a picture still has to test the pointer it gets.
    if (n < 0 || size_t(n) >= category.Textures.size()) throw ERangeError();
    return category.Textures[size_t(n)];
}

// The same for a number that object read under key: the range error says where it was read.
TextureClass* PlaceAt(const TextureListType& category, int32_t n, const DBObjectClass& object, ImportPlace place,
                      const char* key) {
    TextureClass* texture = nullptr;
    // The lambda writes into the local by reference, which is how the result gets out of the
    // check. If Place throws, the null set above is not returned, because the error leaves this
    // function.
    ImportCheckAt(place, object, key, {}, [&] { texture = Place(category, n); });
    return texture;
}

// Unnamed curves of a list get the format with their place.
void NameCurves(ObjectListClass* list, const char* format) {
    if (!list) return;
    // These lists count from 1, and the number in a name is the curve's place, not a running count
    // of unnamed ones: if place 1 has a name and place 2 has none, the second becomes "Shoreline
    // 2".
    for (int32_t i = 1; i <= list->Count(); ++i)
        if (auto* curve = ZvAs<CurveBasicsClass>(list->GetItem(i)); curve && curve->FriendlyName.empty())
            curve->FriendlyName = ProjectClass::NumberedName(format, i);
}

// Curves with fewer than two vertices are deleted (the next takes the place and is tested too); the
// others are named when unnamed.
void DropShortCurves(ObjectListClass* list, const char* format) {
    if (!list) return;
    int32_t i = 1;
    // Count is read again on each round because Delete shortens the list.
    while (i <= list->Count()) {
        auto* curve = static_cast<CurveBasicsClass*>(list->GetItem(i));
        if (curve->VertexCount() < 2) {
            list->Delete(i);
            continue;
        }
        // Naming happens after the deletions before this place. If the first of three backdrops
        // has one vertex, it goes, the second slides to place 1 and is named "Backdrop 1".
        if (curve->FriendlyName.empty()) curve->FriendlyName = ProjectClass::NumberedName(format, i);
        ++i;
    }
}

// The path comes in by value, so the loop edits a private copy and the caller's string keeps its
// backslashes.
std::string WithForwardSlashes(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

std::string FileNamePart(const std::string& path) {
    // Both slash kinds and the drive colon count as separators: "C:\Art\grass.bmp" and
    // "C:grass.bmp" both give "grass.bmp". A name without separators comes back whole, and a path
    // that ends in one gives an empty string.
    const size_t cut = path.find_last_of("\\/:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

} // namespace project_setup

using namespace project_setup;

bool ProjectClass::LoadedCountryDrivesOnRight() const {
    return trafficCountry == TrafficControlCountryType::_Korea ||
           trafficCountry == TrafficControlCountryType::_China;
}

int32_t ProjectClass::FileVersion() {
    // Turns the version text of the file into a number, so that the fix-ups can compare it with
    // plain thresholds such as 10300 and 10701.
    return VersionToInt(ImportFileVersion);
}

// The order matters throughout. Texture paths are repaired first, then objects turn the numbers
// from the file into texture pointers and mark them used, and RenumberTextures follows once those
// numbers have been consumed. Trees are grown after their species have textures, and links between
// instances come after the curves are recalculated.
void ProjectClass::FinishLoading() {
    const int32_t version = FileVersion();
    // The placeholder texture is made where it is first needed.
    badTextureCount = 0;

    // Textures moved away from where the scene was made are looked for under the program's folders.
    const std::string textures = platform::ProgramFolder() + "/Textures";
    // Categories are numbered from 1 here, so slot 0 of the array is not visited.
    for (int32_t k = 1; k <= TextureCategoryCount; ++k) {
        TextureListType& category = TextureCategories[size_t(k)];
        // A negative FirstIndex is raised to 0 before the cast, since as a size_t it would become
        // huge and the loop would skip the category. Places below FirstIndex keep their paths.
        for (size_t p = size_t(std::max(category.FirstIndex, 0)); p < category.Textures.size(); ++p) {
            TextureClass* t = category.Textures[p];
            // Only the file name survives from the old path. No separator is added between the
            // parts, so the category's folder name has to bring its own at both ends. The new path
            // is not tested for existence here.
            if (t && !FileExistsQuiet(t->fileName))
                t->fileName = textures + WithForwardSlashes(category.FolderName) + FileNamePart(t->fileName);
        }
    }
    if (dateTime == 0) dateTime = NowAsDateTime();
    for (size_t i = 1; i < cameraPositions.size(); ++i)
        if (cameraPositions[i].name.empty())
            cameraPositions[i].name = ProjectClass::NumberedName("Camera Position %d", int32_t(i));
    // This overrides a date stored in the scene, while the earlier test fills in a missing one.
    if (useCurrentTime) dateTime = NowAsDateTime();
    NameUnnamedRoads();
    // Short curves are dropped from these two lists only. The four lists after them are just
    // named, so a river or shoreline with fewer than two vertices stays.
    DropShortCurves(flightPaths3D.get(), "3D Flightpath %d");
    DropShortCurves(backdrops.get(), "Backdrop %d");
    NameCurves(shorelines.get(), "Shoreline %d");
    NameCurves(flightPaths.get(), "Flightpath %d");
    NameCurves(rivers.get(), "River %d");
    NameCurves(crossSections.get(), "Cross Section %d");

    // A scene may arrive without a sky; AfterLoad then creates a default one and asks for the sky
    // update itself.
    if (sky) {
        for (auto& t : sky->skyTextures)
            MarkUsed(t.get());
        sky->ReadSettings();
    }

    BindTreeTextures();
    // Object arrays may hold null slots. ZvAs gives null for those as well as for other types, so
    // the walk needs no separate test.
    for (DBObjectClass* object : FlagInstances)
        if (auto* flag = ZvAs<FlagInstanceClass>(object)) {
            // A flag number outside its category raises an error that ends the set-up, unlike a
            // road mark, which is dropped with a log line.
            flag->Texture = PlaceAt(TextureCategories[FlagTextureCategory], flag->TextureIndex, *flag,
                                    flag->TexturePlace, "texture.indexOf");
            MarkUsed(flag->Texture);
            flag->SetFlagHeight(flag->flagHeight);
            flag->UpdateBounds();
        }
    // The walk is by index, starting after slot 0, because the log lines name the mark by its
    // place.
    for (size_t i = 1; i < roadMarks.size(); ++i)
        if (auto* mark = ZvAs<MarkClass>(roadMarks[i])) {
            // A number the category lacks is counted, as in the sections. A mark without a picture is
            // left off the road: its decal would paint an opaque box over the lane.
            const TextureListType& marking = TextureCategories[MarkingTextureCategory];
            // The range is tested by hand rather than through PlaceAt, so that a bad number costs
            // one mark and not the whole scene.
            if (mark->TextureIndex < 0 || size_t(mark->TextureIndex) >= marking.Textures.size()) {
                ++badTextureCount;
                DebugLog("Road mark " + std::to_string(i) + ": texture number " +
                         std::to_string(mark->TextureIndex) +
                         " is not in its category; the mark is left out");
                mark->Texture = nullptr;
                continue;
            }
            // The test above has already settled the range, so Place cannot throw here.
            mark->Texture = Place(marking, mark->TextureIndex);
            if (mark->Texture && mark->Texture->PictureRefused) {
                DebugLog("Road mark " + std::to_string(i) + ": the picture of its texture \"" +
                         mark->Texture->fileName + "\" could not be read; the mark is left out");
                mark->Texture = nullptr;
                // Leaving here skips MarkUsed, so a refused picture is not marked as used on
                // behalf of this mark. It is not added to badTextureCount either, which counts
                // numbers outside the category.
                continue;
            }
            MarkUsed(mark->Texture);
        }
    // The river list is used without a null test, as are the backdrops, shorelines and flight
    // paths further down. The set-up needs those lists to exist, though they may be empty.
    for (int32_t i = 1; i <= rivers->Count(); ++i) {
        RiverClass* river = rivers->Items(i);
        river->texture =
            PlaceAt(TextureCategories[RiverTextureCategory], river->textureIndex, *river, river->texturePlace, "texture");
        MarkUsed(river->texture);
    }
    BindSignTextures();
    // Objects in these arrays start at index 1, so an empty array gets a null slot 0. A power line
    // with pole index 0 into an otherwise empty RoadModelInstances then passes the range test and
    // gets a null pole, where a truly empty array would raise an error.
    for (DBObjectArray* array : {&SignInstances, &FlagInstances, &RoadModelInstances, &powerLines,
                                 &RoadTreeInstances, &roadMarks, &tree3DList, &Tree3DInstances})
        if (array->empty()) array->assign(1, nullptr);

    if (sky) {
        const TextureListType& clouds = TextureCategories[CloudsTextureCategory];
        // A number of 1 or more has to exist in the category. Below 1 nothing is looked up by
        // number, and if the layer is still without a texture the search by file name takes over.
        if (sky->cloudTexture >= 1)
            sky->lowerCloudTexture = PlaceAt(clouds, sky->cloudTexture, *sky, sky->cloudTexturePlace, "cloudTexture");
        if (!sky->lowerCloudTexture)
            sky->lowerCloudTexture = FindTextureByFileName("cloud001.bmp", clouds.Textures);
        MarkUsed(sky->lowerCloudTexture);
        // A scene's upper layer takes its own number too, so that a second layer it asks for shows.
        // Older programs never looked at this number, so one beyond the category is no error.
        if (sky->cloudTexture2 >= 1 && size_t(sky->cloudTexture2) < clouds.Textures.size())
            sky->upperCloudTexture = clouds.Textures[size_t(sky->cloudTexture2)];
        MarkUsed(sky->upperCloudTexture);
        skyNeedsUpdate = true;
    }

    BindModelTextures();
    // Placed and road models before the moving objects: none of them looks at the others.
    BindPlacedModels();
    // One snapshot of the models serves the moving objects, the intersection replacements and the
    // renumbering of old files below.
    const std::vector<ThreeDeeStudioClass*> models = Models();
    for (DBObjectClass* object : movingObjects) {
        auto* moving = ZvAs<MovingObjectInstanceClass>(object);
        if (!moving) continue;
        // Cars are bound to a model whatever their number, planes only when their number is not 0.
        // Other moving objects are not bound here, but PrepareModelState runs for them too.
        if (ZvAs<CarInstanceClass>(moving)) {
            moving->BindModel(models);
        } else if (ZvAs<PlaneInstanceClass>(moving) && moving->ModelNumber != 0) {
            moving->BindModel(models);
        }
        moving->PrepareModelState();
    }
    if (version < 10701 && roads.Count() == 0) {
        // The test compares before it decrements: with four slots the body sees 3, 2 and 1 and
        // leaves slot 0 alone. Each slot is nulled as its object goes, so the array holds no
        // dangling pointer while the others are destroyed.
        for (size_t i = movingObjects.size(); i-- > 1;) {
            delete movingObjects[i];
            movingObjects[i] = nullptr;
        }
        movingObjects.assign(1, nullptr);
    }
    for (int32_t i = 1; i <= GetIntersectionCount(); ++i) {
        IntersectionBaseClass* x = GetIntersection(i);
        // A model number of 0 means that there is nothing to look up, and such a replacement is
        // left as it was read.
        if (x && x->ReplacementModel && x->ReplacementModel->ModelNumber != 0) {
            ModelInstanceClass& replacement = *x->ReplacementModel;
            // The match is by the ID from the file, so it has to come before old files get new IDs
            // below. The first model with that ID wins. If none has it, Model stays as it was and
            // the state is still prepared.
            for (size_t m = 1; m < models.size(); ++m)
                if (models[m] && models[m]->ID == replacement.ModelNumber) {
                    replacement.Model = models[m];
                    break;
                }
            replacement.PrepareModelState();
        }
    }
    if (version < 10300) {
        // Such files hold at least one model.
        ImportCheckAt(ImportFileVersionPlace, std::string(), "version", {}, [&] {
            // Slot 0 counts towards the size, so one real model means a size of 2.
            if (modelList.size() < 2) throw ERangeError();
        });
        // The counter goes back before the loop, so that the new IDs start over instead of
        // continuing after those handed out while reading.
        ResetModelIDCounter();
        for (ThreeDeeStudioClass* model : models)
            if (model) model->AssignNewID();
    }

    if (terrain) {
        // A failure in the rules is logged and the set-up goes on, so a scene with bad terrain
        // rules still opens.
        try {
            terrain->textureRules->ResolveTextures(TextureCategories[TerrainGroundTextureCategory].Textures,
                                                   TextureMainView);
        } catch (const std::exception& e) {
            DebugLog(std::string("Terrain texture rules: ") + e.what());
        }
    }
    // Cockpit numbers are forgiving: 0, a negative number or one past the end gives no texture
    // instead of an error. With three slots, 2 is the highest number that finds one.
    auto cockpit = [&](int32_t number, TextureClass*& texture) {
        texture = nullptr;
        const TextureArrayType& places = TextureCategories[CockpitTextureCategory].Textures;
        if (number != 0 && number > 0 && size_t(number) < places.size()) texture = places[size_t(number)];
        MarkUsed(texture);
    };
    cockpit(cockpitPlaneTexture, planeCockpitTexture);
    cockpit(cockpitCarTexture, carCockpitTexture);

    if (sectionGroupList.empty()) sectionGroupList.push_back(new SectionGroupClass(this, 0));
    for (auto& section : sectionList)
        if (section) {
            FixSectionCarriageways(*section);
            ResolveSectionTextures(section.get());
        }
    for (int32_t i = 1; i <= backdrops->Count(); ++i) {
        BackdropClass* backdrop = backdrops->Items(i);
        backdrop->sourceTexture = PlaceAt(TextureCategories[BackdropTextureCategory], backdrop->textureIndex,
                                          *backdrop, backdrop->texturePlace, "TextureIndex");
        MarkUsed(backdrop->sourceTexture);
        // The panels are to show the scene's texture, not the one the backdrop was created with.
        backdrop->drawingTexture = nullptr;
    }
    for (int32_t i = 1; i <= GetRoadCount(); ++i) {
        RoadClass& road = *GetRoad(i);
        for (int32_t k = 1; k <= road.GetObstructionCount(); ++k) {
            RoadObstructionClass& obstruction = *road.GetObstruction(k);
            // Below 1 the obstruction asks for no texture, and its Texture member is left alone.
            if (obstruction.TextureIndex < 1) continue;
            TextureClass* texture = PlaceAt(TextureCategories[ObstructionTextureCategory], obstruction.TextureIndex,
                                            obstruction, obstruction.TexturePlace, "texture.indexOf");
            // A number beyond the category has already raised an error in PlaceAt. What is caught
            // here is a valid place without a usable image, which gets the placeholder texture
            // instead.
            if (texture_categories::HoldsImage(texture)) {
                obstruction.Texture = texture;
                MarkUsed(texture);
            } else {
                obstruction.Texture = EnsureNoTextureTexture();
            }
        }
    }
    // Slot 0 is not a usable place, so a category needs a size of at least 2. The size is read at
    // the time of the call, which lets the tree categories be asked again after RenumberTextures.
    auto hasPlaceOne = [&](int32_t k) { return TextureCategories[size_t(k)].Textures.size() > 1; };
    // The country package is asked for an empty category's defaults; today's packages hold none.
    if (!hasPlaceOne(WavesTextureCategory)) AddDefaultCockpitTextures(WavesTextureCategory);
    for (int32_t i = 1; i <= shorelines->Count(); ++i) {
        ShorelineClass* shoreline = shorelines->Items(i);
        TextureClass* waves = PlaceAt(TextureCategories[WavesTextureCategory], shoreline->waveTextureIndex,
                                      *shoreline, shoreline->waveTexturePlace, "waveTexture");
        shoreline->waveTexture = texture_categories::HoldsImage(waves) ? waves : EnsureNoTextureTexture();
        // The scene's own texture is marked, even when the shoreline draws with the placeholder
        // because that texture holds no image.
        MarkUsed(waves);
    }
    // Scenes need not carry tree textures: an empty tree category takes the ones the program
    // ships, else a species would resolve its numbers into nothing and the scene would not open.
    const bool hasSpecies = std::any_of(tree3DList.begin(), tree3DList.end(),
                                        [](DBObjectClass* o) { return ZvAs<Tree3DClass>(o) != nullptr; });
    if (hasSpecies)
        for (int32_t k : {TreeLeavesTextureCategory, TreeBarkTextureCategory, TreeBlossomTextureCategory})
            EnsureTreeTextures(k);
    // The table holds pointers to the three numbers and three textures of a species, so one loop
    // body can read and write them. The pointers are used only during this call.
    auto speciesTextures = [&](Tree3DClass& species) {
        struct Kind {
            int32_t category;
            int32_t* number;
            TextureClass** texture;
            const ImportPlace* place;
            const char* key;
        };
        for (const Kind& kind : {Kind{TreeLeavesTextureCategory, &species.leafTextureIndex, &species.leafTexture,
                                      &species.leafTexturePlace, "leafTextureIndex"},
                                 Kind{TreeBarkTextureCategory, &species.barkTextureIndex, &species.barkTexture,
                                      &species.barkTexturePlace, "barkTextureIndex"},
                                 Kind{TreeBlossomTextureCategory, &species.blossomTextureIndex,
                                      &species.blossomTexture, &species.blossomTexturePlace, "blossomTextureIndex"}}) {
            const TextureListType& category = TextureCategories[size_t(kind.category)];
            const int32_t high = int32_t(category.Textures.size()) - 1;
            // A corrected number is written back into the species. With four slots the highest is
            // 3: 0 and 7 become 1, while 2 stays. A negative number is not corrected and raises
            // the range error in PlaceAt on the next step.
            if (*kind.number == 0 || *kind.number > high) *kind.number = 1;
            TextureClass* t = PlaceAt(category, *kind.number, species, *kind.place, kind.key);
            *kind.texture = texture_categories::HoldsImage(t) ? t : nullptr;
            // A texture without an image leaves the pointer null. The fallback after
            // RenumberTextures looks for exactly that and fills in place 1.
            MarkUsed(*kind.texture);
        }
    };
    for (DBObjectClass* object : tree3DList)
        if (auto* species = ZvAs<Tree3DClass>(object)) speciesTextures(*species);

    if (terrain) {
        // The grid is built before the road loop that follows, because a default road profile is
        // laid over the ground.
        terrain->BuildGrid();
        terrain->ApplyTextureRows(TextureCategories[TerrainGroundTextureCategory].Textures, TextureMainView);
    }
    // A road read without a profile gets the default one over the ground it crosses, which needs its
    // length.
    for (int32_t i = 1; i <= GetRoadCount(); ++i) {
        RoadClass& road = *GetRoad(i);
        // A profile that came with the file is kept, and the alignment of such a road is not
        // recalculated in this loop.
        if (road.verticalCurve) continue;
        road.RecalculateAlignment();
        road.EnsureVerticalCurve();
    }
    // The passes above have turned the file's texture numbers into pointers while the places still
    // matched the file. From here on this method looks textures up by place 1 only.
    RenumberTextures();
    for (int32_t k : {TreeLeavesTextureCategory, TreeBarkTextureCategory, TreeBlossomTextureCategory}) {
        if (!hasPlaceOne(k)) AddDefaultCockpitTextures(k);
        // The scene's own tree pictures may all have been dropped for holding no image.
        if (hasSpecies) EnsureTreeTextures(k);
    }
    for (DBObjectClass* object : tree3DList)
        if (auto* species = ZvAs<Tree3DClass>(object)) {
            auto fallback = [&](int32_t category, TextureClass*& texture) {
                // Textures bound earlier are kept. Place raises a bare range error if the category
                // lacks place 1, which is why EnsureTreeTextures runs in the loop before this one.
                if (!texture) texture = Place(TextureCategories[size_t(category)], 1);
            };
            fallback(TreeLeavesTextureCategory, species->leafTexture);
            fallback(TreeBarkTextureCategory, species->barkTexture);
            fallback(TreeBlossomTextureCategory, species->blossomTexture);
        }
    // Trees are built after the species loops, so that a species has its own or its fallback
    // textures by the time a tree grows from it.
    for (DBObjectClass* object : Tree3DInstances)
        if (auto* tree = ZvAs<Tree3DInstanceclass>(object)) {
            // A type too large to grow is said at the number that names it too.
            ImportCheckAt(tree->treeIndexPlace, *tree, "treeIndex", {}, [&] {
                if (tree->treeIndex < 0 || size_t(tree->treeIndex) >= tree3DList.size()) throw ERangeError();
                tree->species = ZvAs<Tree3DClass>(tree3DList[size_t(tree->treeIndex)]);
                tree->RebuildTree(tree->displayAge);
            });
            tree->UpdateBounds();
        }
    // Going from the back means that an erase shifts only entries already visited. Slot 0 is kept.
    for (size_t i = MapGridArray.size(); i-- > 1;)
        if (!MapGridArray[i].map) {
            MapGridArray.erase(MapGridArray.begin() + std::ptrdiff_t(i));
            // The two arrays run in parallel, so the entry at the same index goes too. The test
            // allows for streetMaps being the shorter one.
            if (i < streetMaps.size()) streetMaps.erase(streetMaps.begin() + std::ptrdiff_t(i));
        }
    for (int32_t i = 1; i <= flightPaths->Count(); ++i)
        flightPaths->Items(i)->RecalculateAlignment();
    for (int32_t i = 1; i <= rivers->Count(); ++i)
        rivers->Items(i)->RecalculateAlignment();
    SuspendCurveUpdates(false);
    // Links come after the curves are recalculated, because this call also gives the cars their
    // start placement.
    ResolveInstanceLinks();
    // Only the main view's textures count against the budget; a project read without one has none.
    if (auto* mainView = dynamic_cast<TZvOpenGL*>(TextureMainView)) LimitTextureMemory(*mainView);
}

// The format must hold exactly one conversion for an int, such as %d. Text beyond 63 characters is
// cut off, since snprintf keeps room for the closing zero.
std::string ProjectClass::NumberedName(const char* format, int32_t place) {
    char text[64];
    std::snprintf(text, sizeof text, format, place);
    return text;
}

// Turns the IDs and indices that instances were read with into pointers: followers to leaders,
// then power lines to their poles.
void ProjectClass::ResolveInstanceLinks() {
    for (DBObjectClass* object : movingObjects) {
        auto* moving = ZvAs<MovingObjectInstanceClass>(object);
        if (!moving || moving->FollowID == 0) continue;
        // The pointer is cleared before the search, so an ID that matches no moving object leaves
        // the follower without a leader. A FollowID of 0 asks for no search at all.
        moving->Followed = nullptr;
        for (DBObjectClass* other : movingObjects)
            if (auto* leader = ZvAs<MovingObjectInstanceClass>(other);
                leader && leader->ID == moving->FollowID) {
                moving->Followed = leader;
                break;
            }
    }
    // This is a second walk so that the leader links of the whole array are set before the first
    // car is placed.
    for (DBObjectClass* object : movingObjects)
        if (auto* car = ZvAs<CarInstanceClass>(object)) car->InitStartPlacement();
    for (DBObjectClass* object : powerLines)
        if (auto* line = ZvAs<PowerLineClass>(object)) {
            for (size_t end = 0; end < 2; ++end) {
                // Type 1 picks the road models and any other value the placed models; the index
                // counts within the array picked.
                const DBObjectArray& poles = line->poleType[end] == 1 ? RoadModelInstances : ModelInstances;
                const int32_t i = line->poleIndex[end];
                // The two ends are 0 and 1 in memory but are reported as 1 and 2.
                ImportCheckAt(line->poleIndexPlace[end], *line, "powerPole.index", {int32_t(end) + 1}, [&] {
                    if (i < 0 || size_t(i) >= poles.size()) throw ERangeError();
                });
                line->pole[end] = ZvAs<ObjectInstanceClass>(poles[size_t(i)]);
            }
            // The bounds wait until both ends have been looked up.
            line->UpdateBounds();
        }
}

// Defaults are filled in first, then the curve tables are built, and then AfterLoad is passed on
// to the contents. The pilot comes last.
void ProjectClass::AfterLoad() {
    DBObjectClass::AfterLoad();
    // A scene without a sky gets the default one a new scene has. The set-up ran before it was there,
    // so its clouds are asked for here.
    if (!sky) {
        sky = std::make_unique<SkyClass>(this, "cloud001.bmp");
        skyNeedsUpdate = true;
    }
    // Traffic needs a profile to draw its cars from.
    if (GetTrafficProfileCount() == 0) AddDefaultTrafficProfile();
    trafficRules = CreateTrafficRules(trafficCountry);
    auto list = [](ObjectListClass* items) {
        if (!items) return;
        for (int32_t i = 1; i <= items->Count(); ++i)
            static_cast<DBObjectClass*>(items->GetItem(i))->AfterLoad();
    };
    auto array = [](DBObjectArray& items) {
        for (size_t i = 1; i < items.size(); ++i)
            if (items[i]) items[i]->AfterLoad();
    };
    list(&roads);
    // Instances attached to curves find them by family and number.
    auto family = [&](int32_t kind, ObjectListClass* items) {
        // Each table is rebuilt from nothing with a null slot 0, so that curve n sits at index n:
        // two rivers give a table of three slots. A missing list leaves just the null slot.
        auto& curves = CurveFamilies[size_t(kind)];
        curves.assign(1, nullptr);
        for (int32_t i = 1; items && i <= items->Count(); ++i)
            curves.push_back(static_cast<CurveBasicsClass*>(items->GetItem(i)));
    };
    family(akRoad, &roads);
    family(2, flightPaths.get());
    family(3, flightPaths3D.get());
    family(4, rivers.get());
    family(5, crossSections.get());
    family(6, backdrops.get());
    family(7, shorelines.get());
    // The tables are complete before AfterLoad reaches these curves and the instances after them.
    // The roads had theirs before the tables were filled.
    list(flightPaths.get());
    list(rivers.get());
    list(crossSections.get());
    list(flightPaths3D.get());
    list(backdrops.get());
    list(shorelines.get());
    list(trafficProfiles.get());
    list(characters.get());
    list(characterInstances.get());
    if (intersections) intersections->AfterLoad();
    for (DBObjectArray* items : {&waypoints, &treeList, &TreeInstances, &FlagInstances, &RoadTreeInstances,
                                 &roadMarks, &modelList, &ModelInstances, &SignInstances, &RoadModelInstances,
                                 &powerLines, &tree3DList, &Tree3DInstances, &sectionGroupList})
        array(*items);
    for (auto& section : sectionList)
        if (section) section->AfterLoad();
    array(movingObjects);
    array(scriptList);
    if (pilot) pilot->AfterLoad();
}

void ProjectClass::Renumber() {
    RenumberObjectList(roads);
    for (ObjectListClass* items : std::initializer_list<ObjectListClass*>{
             flightPaths.get(), rivers.get(), crossSections.get(), flightPaths3D.get(), backdrops.get(),
             shorelines.get(), trafficProfiles.get(), characters.get(), characterInstances.get()})
        if (items) RenumberObjectList(*items);
    if (intersections) intersections->Renumber();
    for (DBObjectArray* items :
         {&waypoints, &treeList, &TreeInstances, &FlagInstances, &RoadTreeInstances, &roadMarks, &modelList,
          &ModelInstances, &SignInstances, &RoadModelInstances, &powerLines, &tree3DList, &Tree3DInstances,
          &sectionGroupList, &movingObjects, &scriptList})
        RenumberObjectArray(*items);
    // A section's index is its slot, so an empty slot still uses up a number: with slot 2 empty,
    // the section in slot 3 gets index 3.
    for (size_t i = 1; i < sectionList.size(); ++i)
        if (sectionList[i]) sectionList[i]->SetIndex(int32_t(i));
    DBObjectClass::Renumber();
}

void ProjectClass::CompleteLoading() {
    // The signals are reset after AfterLoad, so a scene opens with them at the start of their
    // cycle.
    AfterLoad();
    ResetSignals();
}

std::unique_ptr<ProjectClass> ProjectClass::OpenScene(TStream& stream, const ImportMemoryBudget& budget) {
    ImportClass reader(stream, {}, {}, budget);
    std::unique_ptr<DBObjectClass> top = reader.TakeTopObject();
    // The type is tested while the first pointer still owns the object, so a file with something
    // else in it is freed when the error is thrown. Once the type is known, ownership moves over
    // with a plain static_cast.
    if (!ZvAs<ProjectClass>(top.get())) throw EImportError("The file holds no scene");
    std::unique_ptr<ProjectClass> project(static_cast<ProjectClass*>(top.release()));
    if (!project->terrain) throw EImportError("The scene has no terrain");
    // The project is made the current one before CompleteLoading, and the scope lasts until this
    // function returns or throws.
    CurrentProjectScope current(project.get());
    project->CompleteLoading();
    return project;
}
