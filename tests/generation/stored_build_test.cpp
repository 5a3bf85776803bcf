// Opening a scene that carries its road build: the build is used only when this very program version
// wrote it; otherwise the scene is generated.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "foundation/settings/ProgramVersion.h"
#include "tests/roads/RoadTestSupport.h"
#include "tests/roads/StoredModelSupport.h"
#include "view/controls/ZvProgressState.h"

using namespace road_test;

namespace {

// The version text with its last number one higher ("2.00.43" gives "2.00.44").
std::string Raised(const std::string& version) {
    int major = 0, minor = 0, release = 0;
    if (std::sscanf(version.c_str(), "%d.%d.%d", &major, &minor, &release) != 3) return "";
    char text[32];
    std::snprintf(text, sizeof text, "%d.%02d.%02d", major, minor, release + 1);
    return text;
}

class StoredBuildTest : public RoadTest {
protected:
    static SceneSpec Scene(const std::string& keys, const std::string& version) {
        RoadSpec road = Straight(kEast, kNorth, kEast + 300, kNorth, "stored");
        road.extra = keys;
        return SceneSpec{{DualCarriageway()}, {road}, "", version};
    }
};

TEST_F(StoredBuildTest, StoredBuildIsUsedOnlyWhenThisVersionWroteIt) {
    Generate(Scene("", ProgramVersion));
    ASSERT_NE(Raised(ProgramVersion), "") << ProgramVersion;
    const StoredForm form = EncodeStoredModel(*project, Road());
    ASSERT_GE(form.count, 2);
    struct Case {
        const char* what;
        std::string version;
        bool keepsBuild;
        bool usesStored;
    };
    const Case cases[] = {
        {"this version", ProgramVersion, true, true},
        {"an older version", "2.00.42", true, false},
        // A later program may write the same keys with another meaning: it is generated, too.
        {"a later version", Raised(ProgramVersion), true, false},
        {"no stored build asked for", ProgramVersion, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = SceneText(Scene(form.Keys(), c.version));
        if (c.keepsBuild) {
            const std::string root = "project = ProjectClass\n";
            text.replace(text.find(root), root.size(), root + "  importRoadBuildData = 1\n");
        }
        Read(text);
        TZvProgressRecorder progress;
        EXPECT_EQ(project->BuildOpenedScene(&progress, nullptr), c.usesStored);
        // A generation shows its steps; the stored build shows none.
        EXPECT_EQ(progress.Calls.empty(), c.usesStored);
        EXPECT_TRUE(Road().built);
        EXPECT_GE(Road().ModelCount(), 2);
        if (c.usesStored) {
            EXPECT_EQ(Road().ModelCount(), form.count);
        }
        EXPECT_FALSE(project->Generating);
    }
}

} // namespace
