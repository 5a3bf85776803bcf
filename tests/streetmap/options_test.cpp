// The street-map drawing options as the host reads them from the settings, and what every map shares:
// its cap on points and its fixed-column fields.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "StreetMapTestSupport.h"
#include "foundation/objectmodel/Errors.h"
#include "platform/IniSettings.h"
#include "terrain/StreetMap.h"

namespace {

using namespace street_map_test;

// Writes settings into a folder of the test's own, has ReadStreetMapOptions load them, and checks
// the global option and colour tables it fills. Each read starts again from the defaults, so the
// tables depend on the settings alone and not on earlier values. The later tests need no settings:
// they check the running point total of a map and the cutting of fixed-column fields.
class StreetMapOptionsTest : public StreetMapTest {
protected:
    void SetUp() override {
        StreetMapTest::SetUp();
        folder = TestFolder("options");
        // Has to be set before a test opens its TIniSettings, so that the user's own settings are
        // neither read nor changed.
        setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    }
    std::string folder;
};

TEST_F(StreetMapOptionsTest, SettingsReplaceTheDefaultsExceptTheFixedEntries) {
    {
        // This writer is gone at the end of the block, before a second object of the same name
        // reads the values.
        platform::TIniSettings settings("Options");
        settings.WriteBool("StreetMapOptions", "Roads", true);
        settings.WriteBool("StreetMapFillOptions", "Background", false);
        settings.WriteInteger("StreetMapColours", "Buildings", 0x010203);
        settings.WriteInteger("StreetMapFillColours", "Rivers", 0x040506);
        // This section feeds three tables: Buildings goes to lineColours, StepLine and RoadLine to
        // DMLineColours, SeaArea and ComercialArea to LandUseColours.
        settings.WriteInteger("StreetMapColours", "StepLine", 0x070809);
        settings.WriteInteger("StreetMapColours", "SeaArea", 0x0A0B0C);
        // The key is matched in this spelling; a corrected one would leave entry 9 at its default.
        settings.WriteInteger("StreetMapColours", "ComercialArea", 0x0D0E0F);
        settings.WriteString("StreetMapColours", "RoadLine", "not a colour");
    }
    // Values left over from an earlier read do not survive a new one.
    StreetMapOptions.drawLines[smParks] = false;
    platform::TIniSettings settings("Options");
    ReadStreetMapOptions(settings);
    const StreetMapOptionsType& o = StreetMapOptions;
    EXPECT_TRUE(o.drawLines[smRoads]);
    EXPECT_TRUE(o.drawLines[smParks]);
    EXPECT_FALSE(o.fill[smBackground]);
    // Only the fill colour of rivers was set. Colour and switch are separate, so the fill stays
    // off.
    EXPECT_FALSE(o.fill[smRivers]);
    EXPECT_EQ(o.lineColours[smBuildings], 0x010203u);
    EXPECT_EQ(o.lineColours[smRivers], 0xFF0000u);
    EXPECT_EQ(o.fillColours[smRivers], 0x040506u);
    EXPECT_EQ(DMLineColours[5], 0x070809u);
    EXPECT_EQ(DMLineColours[0], 0u) << "an unreadable value keeps the default";
    // No value written above reaches this entry, so it shows the default.
    EXPECT_EQ(DMLineColours[6], 0x0000FFu);
    EXPECT_EQ(LandUseColours[15], 0x0A0B0Cu);
    EXPECT_EQ(LandUseColours[9], 0x0D0E0Fu);
    EXPECT_EQ(LandUseColours[16], 0xFFFFFFu);
}

TEST_F(StreetMapOptionsTest, EmptySettingsGiveTheDefaults) {
    StreetMapOptions.fill[smBlocks] = false;
    platform::TIniSettings settings("Empty");
    ReadStreetMapOptions(settings);
    EXPECT_TRUE(StreetMapOptions.fill[smBlocks]);
    EXPECT_FALSE(StreetMapOptions.drawLines[smHighways]);
    EXPECT_EQ(StreetMapOptions.fillColours[smWaterWays], 0xFFFF00u);
    EXPECT_EQ(LandUseColours[0], 0x008000u);
}

// The least map that counts what it stores.
class CountingMap : public StreetMapClass {
public:
    CountingMap() : StreetMapClass(nullptr) {}
    void Draw(TZvPaintBox&, bool, double, double, double, double) override {}
    void Count(int64_t n) { CountPoints(n); }
};

TEST(StreetMapCaps, AMapHoldsAtMostItsPointTotal) {
    constexpr int64_t max = StreetMapClass::MaxPointTotal;
    {
        CountingMap map;
        EXPECT_THROW(map.Count(-1), ERangeError);
        // Passing max also shows that the refused -1 left the total alone: counted, it would make
        // this max - 1, and the next 1 would still fit.
        EXPECT_NO_THROW(map.Count(max));
        EXPECT_THROW(map.Count(1), ERangeError);
    }
    {
        CountingMap map;
        // The limit itself is allowed: max - 1 and 1 make exactly max, and only the next point is
        // refused.
        EXPECT_NO_THROW(map.Count(max - 1));
        EXPECT_NO_THROW(map.Count(1));
        EXPECT_THROW(map.Count(1), ERangeError);
    }
}

TEST(StreetMapCaps, FieldsAreCountedFromColumnOneAndEndWithTheLine) {
    struct Case {
        int32_t column, width;
        const char* field;
    };
    // A column below 1 gives an empty field rather than a shortened one: -2 with width 3 does not
    // slide forward to the start. Past the end the field is cut, so column 5 with width 5 gives
    // "ef".
    for (const Case c : {Case{1, 3, "abc"}, Case{0, 3, ""}, Case{-2, 3, ""}, Case{6, 3, "f"}, Case{7, 3, ""},
                         Case{5, 5, "ef"}, Case{2, 0, ""}})
        EXPECT_EQ(street_map::Field("abcdef", c.column, c.width), c.field) << c.column << " " << c.width;
}

} // namespace
