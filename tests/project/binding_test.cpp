/*
 * Resolves the numbers and names stored in a scene into the pointers the program works with:
 * textures for trees, signs and model groups, models for placed instances, and a default traffic
 * profile where the scene has none. The tests fill the lists of a FolderProject by hand, run a
 * Bind method or AfterLoad, and compare the pointers that were set. Place 0 of the object lists is
 * filler, so the first object pushed stands at place 1, while the model texture categories keep
 * two leading entries. Some fix-ups depend on the global ImportFileVersion, which FileVersion sets
 * and puts back.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "models/instances/ModelInstance.h"
#include "models/instances/SignInstance.h"
#include "models/instances/TreeInstance.h"
#include "models/store/MeshStore.h"
#include "models/store/ThreeDeeStudio.h"
#include "project/ProjectClass.h"
#include "scenery/TreeClass.h"
#include "tests/project/ProjectTestSupport.h"
#include "traffic/TrafficProfileClass.h"

using namespace project_test;

namespace {

// The file version the binding reads, for the length of a test.
struct FileVersion {
    // The initializer list copies the old global before the body overwrites it. The destructor
    // puts it back even when a failed ASSERT leaves the test early, so a version cannot leak into
    // later tests.
    explicit FileVersion(const char* version) : saved(ImportFileVersion) { ImportFileVersion = version; }
    ~FileVersion() { ImportFileVersion = saved; }
    std::string saved;
};

// The display list number 7 is a nonzero marker: the placed-model test needs it to see that
// binding sets the field back to 0.
ThreeDeeStudioClass* AddModel(ProjectClass& project, int32_t id, const std::string& name) {
    auto* model = new ThreeDeeStudioClass(&project);
    model->ID = id;
    model->Name = name;
    model->DisplayList = 7;
    project.modelList.push_back(model);
    return model;
}

} // namespace

TEST(Binding, TreesTakeTheTextureOfTheirTreeType) {
    FolderProject project;
    for (const char* file : {"oak.bmp", "pine.bmp"}) {
        auto type = std::make_unique<TreeClass>(&project);
        type->texture.reset(TextureWithPicture(file));
        // The numbers 9 and 4 differ from the places 1 and 2, so a match by number can be told
        // from the fallback to a place.
        type->texture->indexOf = file[0] == 'o' ? 9 : 4;
        project.treeList.push_back(type.release());
    }
    TreeInstanceClass tree(&project);
    tree.TextureIndex = 4; // a texture number: pine's, at place 2
    RoadTreeInstanceClass roadTree(&project);
    roadTree.TextureIndex = 1; // no type has number 1: place 1
    project.TreeInstances.push_back(&tree);
    project.RoadTreeInstances.push_back(&roadTree);
    project.BindTreeTextures();
    EXPECT_EQ(tree.Texture, TreeType(project, 2)->texture.get());
    EXPECT_EQ(roadTree.Texture, TreeType(project, 1)->texture.get());

    // 5 is neither the number of a type (9 and 4) nor a place in the list (1 and 2), so both
    // lookups fail and binding throws.
    tree.TextureIndex = 5;
    EXPECT_THROW(project.BindTreeTextures(), ERangeError);
    // The instances live on the stack and were declared after the project, so they are destroyed
    // before it. The lists must drop their addresses first, or the project's destructor would find
    // dangling pointers.
    project.TreeInstances.assign(1, nullptr);
    project.RoadTreeInstances.assign(1, nullptr);
}

TEST(Binding, SignsTakeTheirTextureAndOldFilesTurnTheirBoards) {
    struct Case {
        const char* version;
        TrafficControlCountryType country;
        uint8_t placement;
        double boardOffset;
        uint32_t poleColour;
    };
    // Before 1.05.43 the offset changes sign for placement 0 in Korea and placement 3 in Japan, so
    // 1.5 becomes -1.5; other placements and later versions keep it. The last two cases bracket
    // the pole colour: 1.02.99 replaces 0 by 16777215, 1.03.00 does not.
    for (const Case& c : {Case{"1.05.42", TrafficControlCountryType::_Korea, 0, -1.5, 0},
                          Case{"1.05.43", TrafficControlCountryType::_Korea, 0, 1.5, 0},
                          Case{"1.05.42", TrafficControlCountryType::_Korea, 3, 1.5, 0},
                          Case{"1.05.42", TrafficControlCountryType::_Japan, 3, -1.5, 0},
                          Case{"1.05.42", TrafficControlCountryType::_Japan, 0, 1.5, 0},
                          Case{"1.02.99", TrafficControlCountryType::_Japan, 1, 1.5, 16777215},
                          Case{"1.03.00", TrafficControlCountryType::_Japan, 1, 1.5, 0}}) {
        // The version must be in place before BindSignTextures runs, because the fix-ups read the
        // global during that call.
        FileVersion version(c.version);
        FolderProject project;
        project.SetTrafficCountry(c.country);
        TextureArrayType& signs = project.TextureCategory(ProjectClass::SignTextureCategory).Textures;
        signs.push_back(TextureWithPicture("stop.bmp"));
        SignInstanceClass sign(&project);
        sign.Placement = c.placement;
        sign.BoardOffset = 1.5;
        sign.PoleColour = 0;
        sign.TextureIndex = 1;
        project.SignInstances.push_back(&sign);
        project.BindSignTextures();
        EXPECT_EQ(sign.BoardOffset, c.boardOffset) << c.version << " placement " << int(c.placement);
        EXPECT_EQ(sign.PoleColour, c.poleColour) << c.version;
        EXPECT_EQ(sign.Texture, signs[1]);

        // Index 0 stands for no known texture: the sign gets the shared placeholder, which has a
        // thumbnail of its own, and not a null pointer.
        sign.TextureIndex = 0;
        project.BindSignTextures();
        ASSERT_NE(sign.Texture, nullptr);
        EXPECT_EQ(sign.Texture, ProjectClass::EnsureUnknownTexture());
        EXPECT_EQ(sign.Texture->fileName, "Unknown.jpg");
        EXPECT_NE(sign.Texture->GetThumbnail(), nullptr);
        // The category holds filler and stop.bmp, so 1 is the last valid place and 2 is refused.
        sign.TextureIndex = 2;
        EXPECT_THROW(project.BindSignTextures(), ERangeError);
        project.SignInstances.assign(1, nullptr);
    }
}

TEST(Binding, ModelGroupsTakePlaceOnePastTheirNumber) {
    FolderProject project;
    // The lambda's deduced return type drops the reference, so each caller gets a copy of the
    // pointers as they were before binding. The new picture lands at place 2, behind the two
    // leading entries.
    auto fill = [&](int k) {
        TextureArrayType& t = project.TextureCategory(k).Textures;
        t.push_back(TextureWithPicture("k" + std::to_string(k) + ".bmp"));
        return t;
    };
    const TextureArrayType models = fill(ProjectClass::ModelTextureCategory);
    const TextureArrayType buildings = fill(ProjectClass::BuildingTextureCategory);
    const TextureArrayType lighting = fill(ProjectClass::LightingTextureCategory);
    ThreeDeeStudioClass* hut = AddModel(project, 1, "Hut");
    ThreeDeeStudioClass* tower = AddModel(project, 2, "Tower");
    // Simple sends the first texture of a group to the building category; the second texture comes
    // from the lighting category either way.
    tower->Simple = true;
    for (ThreeDeeStudioClass* m : {hut, tower}) {
        m->Groups.resize(3);
        // The stored number is one less than the place: 1 finds place 2. Number 2 would need place
        // 3, but each category ends at 2.
        m->Groups[1].TextureIndexOf = 1;
        m->Groups[1].Texture2IndexOf = 1;
        m->Groups[2].TextureIndexOf = 2; // beyond the category
    }
    project.badTextureCount = 0;
    project.BindModelTextures();
    EXPECT_EQ(hut->Groups[1].Texture, models[2]);
    EXPECT_EQ(tower->Groups[1].Texture, buildings[2]);
    EXPECT_EQ(hut->Groups[1].Texture2, lighting[2]);
    EXPECT_EQ(tower->Groups[1].Texture2, lighting[2]);
    EXPECT_EQ(hut->Groups[2].Texture, nullptr);
    // One unresolved group in each of the two models makes 2. Such a group keeps a null texture
    // and binding goes on.
    EXPECT_EQ(project.badTextureCount, 2);
}

TEST(Binding, PlacedModelsFindTheirModelByIDOrName) {
    FolderProject project;
    ThreeDeeStudioClass* first = AddModel(project, 5, "House");
    ThreeDeeStudioClass* second = AddModel(project, 8, "Shop");
    ModelInstanceClass byID(&project), byName(&project), nameIgnored(&project);
    byID.ModelNumber = 8;
    byName.ModelName = "House";
    // Number 3 belongs to no model, while the name does fit one, so a wrong fallback to the name
    // would show up here.
    nameIgnored.ModelNumber = 3;
    nameIgnored.ModelName = "Shop";
    for (ModelInstanceClass* m : {&byID, &byName, &nameIgnored})
        project.ModelInstances.push_back(m);
    project.BindPlacedModels();
    EXPECT_EQ(byID.Model, second);
    EXPECT_EQ(byName.Model, first);
    EXPECT_EQ(nameIgnored.Model, nullptr) << "a model number is never matched by name";
    EXPECT_EQ(first->DisplayList, 0);
    EXPECT_EQ(second->DisplayList, 0);
    project.ModelInstances.assign(1, nullptr);
}

TEST(Binding, ASceneWithoutTrafficProfilesGetsTheDefaultOne) {
    EnsureSceneClassesRegistered();
    ResetMeshStores();
    FolderProject project;
    AddModel(project, 1, "Tree");
    // The car stands at place 2, so taking simply the first model would pick "Tree" and fail.
    ThreeDeeStudioClass* car = AddModel(project, 2, "Car Red");
    project.AfterLoad();
    ASSERT_EQ(project.trafficProfiles->Count(), 1);
    auto* profile = static_cast<TrafficProfileClass*>(project.trafficProfiles->GetItem(1));
    EXPECT_EQ(profile->GetOption(1)->model, car);
    project.AfterLoad();
    EXPECT_EQ(project.trafficProfiles->Count(), 1) << "a profile is there now";
}

TEST(Binding, TheDefaultCarOfASceneWithoutModelsLeavesTheScenesVersion) {
    EnsureSceneClassesRegistered();
    ResetMeshStores();
    FileVersion version("1.03.28");
    FolderProject project;
    project.AfterLoad();
    // Two entries are the filler and the car that loading adds because the scene has no model for
    // a default profile to use.
    ASSERT_EQ(project.modelList.size(), 2u);
    EXPECT_EQ(ModelAt(project, 1)->Name, "Small Car");
    EXPECT_EQ(ImportFileVersion, "1.03.28") << "the stored-form and fix-up checks read it after loading";
}
