#include <gtest/gtest.h>

#include <string>

#include "models/store/MeshStore.h"
#include "models/store/ThreeDeeStudio.h"
#include "project/CountryPackages.h"
#include "project/ProjectClass.h"
#include "tests/archive/ArchiveTestUtil.h"
#include "tests/project/ProjectTestSupport.h"
#include "tests/support/TempFolder.h"
#include "traffic/CarInstanceClass.h"

using namespace project_test;

// The default car starts a scene's traffic afresh: the moving objects there were are gone.
TEST(DefaultCar, ReplacesTheMovingObjects) {
    EnsureSceneClassesRegistered();
    ResetMeshStores();
    FolderProject project;
    for (int i = 0; i < 2; ++i)
        project.movingObjects.push_back(new CarInstanceClass(&project));
    project.AddDefaultCar();
    EXPECT_EQ(project.movingObjects, DBObjectArray{nullptr});
    ASSERT_EQ(project.modelList.size(), 2u);
    EXPECT_EQ(ModelAt(project, 1)->Name, "Small Car");
    EXPECT_EQ(project.GetTrafficProfileCount(), 1);
}

// A member that declares more than a resource may hold is refused before anything is read.
TEST(PackageSizeCap, AMemberDeclaringAnOversizedResourceIsRefused) {
    test_support::TempFolder folder;
    archive_test::CraftedMember huge{"RT_RCDATA/KavroRoadDefaultSection", "small"};
    huge.declaredSize = PackageModuleClass::MaxResourceSize * 4;
    archive_test::WriteFileBytes(folder.Path() + "/JapaneseResource.bpl", archive_test::MakeZip({huge}));
    auto package = PackageModuleClass::Load(folder.Path() + "/JapaneseResource.bpl");
    ASSERT_NE(package, nullptr);
    try {
        package->Read("RT_RCDATA", "KavroRoadDefaultSection");
        FAIL() << "an oversized member was read";
    } catch (const EResDamaged& e) {
        EXPECT_NE(std::string(e.what()).find("too large"), std::string::npos) << e.what();
    }
}

// A member may write no more than it declares, which the cap bounds: one that declares a little and holds
// more is refused when it passes its declared size, not after the cap's worth of memory and time.
TEST(PackageSizeCap, AMemberHoldingMoreThanItDeclaresIsRefused) {
    test_support::TempFolder folder;
    archive_test::CraftedMember liar{"RT_RCDATA/KavroRoadDefaultSection", std::string(4 << 20, 'x')};
    liar.declaredSize = 1126;
    const archive_test::CraftedMember honest{"RT_RCDATA/KavroRoadDefaultSection2", "small"};
    archive_test::WriteFileBytes(folder.Path() + "/JapaneseResource.bpl",
                                 archive_test::MakeZip({liar, honest}));
    auto package = PackageModuleClass::Load(folder.Path() + "/JapaneseResource.bpl");
    ASSERT_NE(package, nullptr);
    EXPECT_THROW(package->Read("RT_RCDATA", "KavroRoadDefaultSection"), EResDamaged);
    EXPECT_EQ(package->Read("RT_RCDATA", "KavroRoadDefaultSection2"), "small");
}
