// Section groups, visibility groups and tree types as scenes hold them.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "foundation/objectmodel/Errors.h"
#include "foundation/objectmodel/Import.h"
#include "platform/Bitmap.h"
#include "platform/Stream.h"
#include "project/ProjectClass.h"
#include "project/ProjectInterfaces.h"
#include "scenery/SectionGroupClass.h"
#include "scenery/TreeClass.h"
#include "scenery/VisibilityGroupClass.h"
#include "tests/environment/SkyTestSupport.h"
#include "tests/project/SceneText.h"
#include "view/opengl/Texture.h"

namespace scene_groups_test {
namespace {

// The one object of a scene text whose root record is of the class given.
template <class T> std::unique_ptr<T> ReadObject(const std::string& className, const std::string& keys) {
    // The classes have to be registered before the reader meets their names in the text.
    EnsureSceneClassesRegistered();
    // The keys are pasted directly before the end line, so a non-empty key text must finish with
    // its own newline.
    TMemoryStream stream("product = \"KavroRoad\"\nversion = \"2.00.43\"\nproject = " + className + "\n" +
                         keys + "end " + className + "\n");
    ImportClass reader(stream);
    std::unique_ptr<DBObjectClass> top = reader.TakeTopObject();
    // The cast is checked while top still owns the object, so an object of another class is freed
    // on the early return. Only after a match does ownership pass to the typed pointer.
    auto* object = ZvAs<T>(top.get());
    if (!object) return nullptr;
    top.release();
    return std::unique_ptr<T>(object);
}

TEST(SectionGroups, AreNamedByTheirNumber) {
    struct Case {
        int32_t id;
        const char* name;
    };
    // Only number 0 gets the special name here; a negative number is printed with its sign like
    // any other.
    for (const Case& c :
         {Case{0, "Default Section Group"}, Case{3, "Section Group 3"}, Case{-2, "Section Group -2"}}) {
        SectionGroupClass group(nullptr, c.id);
        EXPECT_EQ(group.name, c.name);
        EXPECT_EQ(group.ID, c.id);
    }
}

TEST(SectionGroups, AreReadAndClonedWithNameAndNumber) {
    // The key "other" matches neither value checked below; the reading carries on past it.
    auto group =
        ReadObject<SectionGroupClass>("SectionGroupClass", "  name = \"Rural\"\n  ID = 7\n  other = 1\n");
    ASSERT_TRUE(group);
    EXPECT_EQ(group->name, "Rural");
    EXPECT_EQ(group->ID, 7);
    auto copy = group->Clone(nullptr, false, nullptr);
    auto* g = ZvAs<SectionGroupClass>(copy.get());
    ASSERT_TRUE(g);
    EXPECT_EQ(g->name, "Rural");
    EXPECT_EQ(g->ID, 7);
    // A group read without keys stays nameless even though its number is 0. The default name
    // belongs to construction with a number, not to reading.
    auto empty = ReadObject<SectionGroupClass>("SectionGroupClass", "");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->name, "");
    EXPECT_EQ(empty->ID, 0);
}

TEST(VisibilityGroups, AreListedByNameThroughTheProjectInterface) {
    // The scene names slots 1 and 3 and leaves 2 out. A size of 3 gives a highest index of 3,
    // because slot 0 holds the default group in addition to the scene's own.
    auto p = project_test::ReadProject(project_test::kTerrain +
                                       "  visibilityGroup.size = 3\n  visibilityGroup.name[1] = \"Before\"\n"
                                       "  visibilityGroup.name[3] = \"After\"\n");
    ASSERT_TRUE(p);
    IZvProject& project = *p;
    ASSERT_EQ(project.GetVisibilityGroupHighIndex(), 3);
    const char* names[] = {"Default Group", "Before", "", "After"};
    for (int32_t i = 0; i <= 3; ++i) {
        // The string starts with other text so that slot 2 proves the call overwrites it even when
        // the group's name is empty.
        std::string name = "stale";
        project.GetVisibilityGroupName(i, name);
        EXPECT_EQ(name, names[i]) << i;
    }
    auto* after = ZvAs<VisibilityGroupClass>(p->visibilityGroups[3]);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->number, 3);
    std::string name;
    // The valid indexes run from 0 to 3, and the first one outside on either side raises a range
    // error.
    EXPECT_THROW(project.GetVisibilityGroupName(4, name), ERangeError);
    EXPECT_THROW(project.GetVisibilityGroupName(-1, name), ERangeError);
}

TEST(TreeTypes, FromASceneKeepTheirHeightsOrNone) {
    // A tree type read without keys has heights of 0 and no texture, unlike one made from a
    // picture, which starts at 3 to 5.
    auto bare = ReadObject<TreeClass>("TreeClass", "");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->minHeight, 0);
    EXPECT_EQ(bare->maxHeight, 0);
    EXPECT_FALSE(bare->texture);
    auto tree = ReadObject<TreeClass>("TreeClass", "  minHeight = 4\n  maxHeight = 9\n  texture = " +
                                                       project_test::TextureWithImage("Pine.bmp"));
    ASSERT_TRUE(tree && tree->texture);
    EXPECT_EQ(tree->minHeight, 4);
    EXPECT_EQ(tree->maxHeight, 9);
    EXPECT_EQ(tree->texture->fileName, "Pine.bmp");
    // An object of the wrong class under the texture key ends the reading with an exception; it is
    // not passed over.
    EXPECT_ANY_THROW(
        ReadObject<TreeClass>("TreeClass", "  texture = SectionGroupClass\n  end SectionGroupClass\n"));
}

TEST(TreeTypes, AndSectionGroupsAreReadIntoTheProjectsLists) {
    // Here the tree type and the group are nested records inside a project, with the texture
    // nested one level deeper. List places count from 1.
    auto p = project_test::ReadProject(
        project_test::kTerrain +
        "  treeList.size = 1\n  treeList[1] = TreeClass\n    maxHeight = 7\n    texture = " +
        project_test::TextureWithImage("Fir.bmp") + "  end TreeClass\n  sectionGroupList.size = 1\n" +
        "  sectionGroupList[1] = SectionGroupClass\n    name = \"Urban\"\n    ID = 1\n  end "
        "SectionGroupClass\n");
    ASSERT_TRUE(p);
    // A size of 1 yields two entries, as place 0 exists besides the one the scene fills.
    ASSERT_EQ(p->treeList.size(), 2u);
    auto* tree = ZvAs<TreeClass>(p->treeList[1]);
    ASSERT_TRUE(tree && tree->texture);
    // The scene gives only a maximum height, so the minimum stays at 0.
    EXPECT_EQ(tree->minHeight, 0);
    EXPECT_EQ(tree->maxHeight, 7);
    ASSERT_GE(p->sectionGroupList.size(), 2u);
    auto* group = ZvAs<SectionGroupClass>(p->sectionGroupList[1]);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->name, "Urban");
}

TEST(TreeTypes, FromAPictureAreThreeToFiveMetresAndCloneTheirPicture) {
    test_support::TempFolder folder;
    const std::string file = folder.Path() + "/Oak.bmp";
    sky_test::WriteSolidPicture(file, 0x208020, 16);
    // The number 6 is handed on to the texture as its indexOf, and the picture is loaded during
    // construction, which is why its width is known right away.
    TreeClass tree(nullptr, 6, file);
    EXPECT_EQ(tree.minHeight, 3);
    EXPECT_EQ(tree.maxHeight, 5);
    ASSERT_TRUE(tree.texture);
    EXPECT_EQ(tree.texture->indexOf, 6);
    EXPECT_EQ(tree.texture->imageWidth, 16);
    EXPECT_EQ(tree.texture->Owner(), &tree);
    // Moved away from the constructor's 3, so that a 2 in the copy proves the clone takes the
    // current value and not the starting one.
    tree.minHeight = 2;
    auto copy = tree.Clone(nullptr, false, nullptr);
    auto* t = ZvAs<TreeClass>(copy.get());
    ASSERT_TRUE(t && t->texture);
    EXPECT_EQ(t->minHeight, 2);
    EXPECT_EQ(t->maxHeight, 5);
    // The clone has a texture object of its own, owned by the copy. Sharing the original's would
    // leave the copy's texture with the wrong owner.
    EXPECT_NE(t->texture.get(), tree.texture.get());
    EXPECT_EQ(t->texture->Owner(), t);
    EXPECT_EQ(t->texture->imageWidth, 16);
    // A picture that cannot be found makes the constructor throw, so no half-made tree type is
    // left behind.
    EXPECT_THROW(TreeClass(nullptr, 1, folder.Path() + "/missing.bmp"), std::exception);
}

} // namespace
} // namespace scene_groups_test
