// Sun and moon positions against PyEphem (astronomy_table.inc, made by make_astronomy_table.py), the
// ephemeris helpers, and the project's daylight flags.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "foundation/helpers/DisplaySwitches.h"
#include "project/ProjectClass.h"
#include "scenery/AstronomicalClass.h"
#include "terrain/TerrainClass.h"

namespace astronomy_test {

// One reference row, filled by position from the included table, so the order of the fields must
// match the order of the values there. Angles are in degrees, and the zone is in hours east of
// universal time.
struct EphemerisRow {
    int year, month, day, hour, minute, zone;
    double latitude, longitude;
    double sunAzimuth, sunAltitude, moonAzimuth, moonAltitude, moonPhase;
};

const EphemerisRow kTable[] = {
#include "tests/environment/astronomy_table.inc"
};

// Multiplying by this turns degrees into radians, and dividing turns them back.
constexpr double kRad = 3.14159265358979323846 / 180;

// Angle between two directions on the sky, degrees.
double Separation(double az1, double alt1, double az2, double alt2) {
    // The spherical law of cosines gives the true angle, which plain differences would not. On the
    // horizon, azimuths 359.99 and 0.01 are 0.02 degrees apart, not 359.98, and near the zenith a
    // large azimuth difference counts for little.
    const double c = std::sin(alt1 * kRad) * std::sin(alt2 * kRad) +
                     std::cos(alt1 * kRad) * std::cos(alt2 * kRad) * std::cos((az1 - az2) * kRad);
    // Rounding can push the cosine of two equal directions slightly above 1, where acos gives NaN
    // and a good match would fail.
    return std::acos(std::clamp(c, -1.0, 1.0)) / kRad;
}

TEST(AstronomicalHelpers, RevBringsIntoRange) {
    // The range is half open: 360 and 720 both give 0. Negative values wrap upwards, so -720.25 +
    // 3 x 360 = 359.75. The last case would take billions of turns if they were removed one at a
    // time.
    struct Case {
        double range, x, expected;
    } cases[] = {{360, -30, 330},        {360, 720, 0},
                 {360, 360, 0},          {360, 359.5, 359.5},
                 {360, -720.25, 359.75}, {24, 25.5, 1.5},
                 {24, -0.5, 23.5},       {360, 1e12 + 30, std::fmod(1e12 + 30, 360.0)}};
    for (const Case& c : cases)
        EXPECT_NEAR(AstronomicalClass::Rev(c.range, c.x), c.expected, 1e-9) << c.range << " " << c.x;
    // Infinity has no remainder, so the result is NaN and not some plausible angle.
    EXPECT_TRUE(std::isnan(AstronomicalClass::Rev(360, INFINITY)));
}

TEST(AstronomicalHelpers, DayNumberCountsFromTheLastDayOf1999) {
    // Starts at an impossible hour, so the check for 0 proves that DayNumber really writes
    // universal time through the reference.
    double ut = -1;
    EXPECT_DOUBLE_EQ(AstronomicalClass::DayNumber(2000, 1, 1, 0, 0, 0, ut), 1.0);
    EXPECT_DOUBLE_EQ(ut, 0);
    // Noon in a zone nine hours east is three in the morning universal time.
    EXPECT_DOUBLE_EQ(AstronomicalClass::DayNumber(2000, 1, 1, 12, 0, 9, ut), 1.125);
    // Those three hours are the fraction in the result above: 1 + 3 / 24 = 1.125.
    EXPECT_DOUBLE_EQ(ut, 3);
    // The integer parts truncate: 1 March follows 28 February.
    EXPECT_DOUBLE_EQ(AstronomicalClass::DayNumber(2001, 3, 1, 0, 0, 0, ut) -
                         AstronomicalClass::DayNumber(2001, 2, 28, 0, 0, 0, ut),
                     1.0);
    // The last day of 1999 is day 0, so only the time of day remains: 18:30 is 18.5 hours, or
    // about 0.771 of a day.
    EXPECT_DOUBLE_EQ(AstronomicalClass::DayNumber(1999, 12, 31, 18, 30, 0, ut), 18.5 / 24);
}

TEST(AstronomicalHelpers, TrigonometryInDegrees) {
    EXPECT_NEAR(AstronomicalClass::SinD(30), 0.5, 1e-12);
    EXPECT_NEAR(AstronomicalClass::CosD(60), 0.5, 1e-12);
    EXPECT_NEAR(AstronomicalClass::TanD(45), 1.0, 1e-12);
}

TEST(SunPosition, AgreesWithPyEphem) {
    // Made without a project, so the position has to come from the arguments alone.
    SunClass sun(nullptr);
    for (const EphemerisRow& r : kTable) {
        sun.UpdatePosition(r.year, r.month, r.day, r.hour, r.minute, r.zone, r.latitude, r.longitude);
        const double sep = Separation(sun.azimuth, sun.elevation, r.sunAzimuth, r.sunAltitude);
        EXPECT_LT(sep, 0.02) << r.year << "-" << r.month << "-" << r.day << " at " << r.latitude;
        // The altitude is also checked by itself, since the daylight flags depend on it. The
        // azimuth gets only a range check, because close to the zenith it may differ widely while
        // the direction is right.
        EXPECT_NEAR(sun.elevation, r.sunAltitude, 0.02) << r.year;
        EXPECT_GE(sun.azimuth, 0);
        EXPECT_LT(sun.azimuth, 360);
    }
}

TEST(SunPosition, DirectionPointsAtAzimuthAndElevation) {
    SunClass sun(nullptr);
    sun.UpdatePosition(2012, 2, 29, 17, 55, -3, -22.91, -43.17);
    // The direction vector is scaled to the sun's distance, so dividing by it gives a unit vector
    // to compare with the angles.
    const double el = sun.elevation * kRad, az = sun.azimuth * kRad, d = SunClass::Distance;
    // East is +x, north is -z, up is +y.
    EXPECT_NEAR(sun.direction.x / d, std::cos(el) * std::sin(az), 1e-5);
    EXPECT_NEAR(sun.direction.y / d, std::sin(el), 1e-5);
    EXPECT_NEAR(sun.direction.z / d, -std::cos(el) * std::cos(az), 1e-5);
    // Right ascension is in hours and may come out negative, so callers cannot count on a range of
    // 0 to 24.
    EXPECT_GE(sun.rightAscension, -12);
    EXPECT_LT(sun.rightAscension, 24);
}

TEST(SunPosition, MidnightSunStaysUpAndPolarNightDown) {
    SunClass sun(nullptr);
    // At 78.22 degrees north the midsummer sun is lowest at about 78.22 + 23.44 - 90 = 11.7
    // degrees, and the midwinter noon sun stands as far below the horizon. The limit of 5 leaves
    // room for the clock not being at true midnight or noon.
    sun.UpdatePosition(2010, 6, 21, 0, 0, 1, 78.22, 15.65);
    EXPECT_GT(sun.elevation, 5);
    sun.UpdatePosition(2010, 12, 21, 12, 0, 1, 78.22, 15.65);
    EXPECT_LT(sun.elevation, -5);
}

TEST(MoonPosition, AgreesWithPyEphem) {
    MoonClass moon(nullptr);
    for (const EphemerisRow& r : kTable) {
        moon.UpdatePosition(r.year, r.month, r.day, r.hour, r.minute, r.zone, r.latitude, r.longitude);
        const double sep = Separation(moon.azimuth, moon.elevation, r.moonAzimuth, r.moonAltitude);
        // The moon is allowed 0.15 degrees where the sun gets 0.02, so this test does not demand
        // the same accuracy of both.
        EXPECT_LT(sep, 0.15) << r.year << "-" << r.month << "-" << r.day << " at " << r.latitude;
        EXPECT_NEAR(moon.phase, r.moonPhase, 0.005) << r.year;
        // The casts make the squares and their sum double, so the length of so long a vector gains
        // no extra rounding error here.
        const double length = std::sqrt(double(moon.direction.x) * moon.direction.x +
                                        double(moon.direction.y) * moon.direction.y +
                                        double(moon.direction.z) * moon.direction.z);
        EXPECT_NEAR(length, MoonClass::Distance, 1e3);
    }
}

TEST(MoonPosition, EquatorGivesAFinitePosition) {
    MoonClass moon(nullptr);
    // At latitude 0 its sine and tangent are zero, and a division by either would give infinity or
    // NaN. Four hours of the day are tried, since the hour angle enters the same formulas.
    for (int hour : {0, 6, 12, 18}) {
        moon.UpdatePosition(2020, 5, 15, hour, 0, 0, 0.0, 9.45);
        EXPECT_TRUE(std::isfinite(moon.elevation)) << hour;
        EXPECT_TRUE(std::isfinite(moon.azimuth)) << hour;
        EXPECT_TRUE(std::isfinite(moon.rightAscension)) << hour;
        EXPECT_TRUE(std::isfinite(moon.declination)) << hour;
    }
}

TEST(SunAndMoonTexts, PanelLines) {
    SunClass sun(nullptr);
    sun.azimuth = 123.456;
    sun.elevation = -4.5;
    // The two escaped bytes are the degree sign in UTF-8, and the space after them ends the hex
    // escape. Values are rounded to two decimals, so 123.456 shows as 123.46.
    EXPECT_EQ(sun.PanelText(), " Sun  : Azimuth 123.46\xC2\xB0  Altitude -4.50\xC2\xB0");
    MoonClass moon(nullptr);
    moon.azimuth = 7;
    moon.elevation = 12.345;
    moon.phase = 0.5;
    EXPECT_EQ(moon.PanelText(), " Moon : Azimuth 7.00\xC2\xB0  Altitude 12.35\xC2\xB0  Phase 0.50");
}

TEST(ProjectDateTime, DecodesTheScenesDays) {
    // Day 0 is 30 December 1899. Before it the whole part counts back but the fraction still runs
    // forward: -1.25 is one day earlier at 0.25 of a day, 06:00. Days 60 and 61 are neighbours
    // because 1900 had no 29 February, and 0.99999 of a day stays 23:59 instead of rounding into
    // the next day.
    struct Case {
        double value;
        int year, month, day, hour, minute;
    } cases[] = {{36526.5, 2000, 1, 1, 12, 0},
                 {0, 1899, 12, 30, 0, 0},
                 {-1.25, 1899, 12, 29, 6, 0},
                 {60.0, 1900, 2, 28, 0, 0},
                 {61.0, 1900, 3, 1, 0, 0},
                 {40968.75, 2012, 2, 29, 18, 0},
                 {18264 + 0.99999, 1950, 1, 1, 23, 59},
                 {-693593, 1, 1, 1, 0, 0},
                 {2958465.5, 9999, 12, 31, 12, 0}};
    for (const Case& c : cases) {
        ProjectClass::DateTimePartsType t;
        ASSERT_TRUE(ProjectClass::DecodeDateTime(c.value, t)) << c.value;
        EXPECT_EQ(t.year, c.year) << c.value;
        EXPECT_EQ(t.month, c.month) << c.value;
        EXPECT_EQ(t.day, c.day) << c.value;
        EXPECT_EQ(t.hour, c.hour) << c.value;
        EXPECT_EQ(t.minute, c.minute) << c.value;
    }
    ProjectClass::DateTimePartsType t;
    // The first two lie one day outside the calendar, which runs from -693593 (1 January of year
    // 1) to 2958465 (31 December 9999). NaN compares false with everything, so a test for too low
    // or too high would let it through.
    for (double bad : {-693594.0, 2958466.0, 1e300, -1e300, double(NAN), double(INFINITY)})
        EXPECT_FALSE(ProjectClass::DecodeDateTime(bad, t)) << bad;
}

// A bare project with just what UpdateSunAndMoon reads: terrain for the place, a zone and a date.
// Each test fills in the place and the time.
class ProjectSunAndMoon : public ::testing::Test {
protected:
    void SetUp() override {
        // The switches are global and outlive the fixture, so they are cleared before and after
        // each test to keep tests independent of their order.
        DisplaySwitches.fill(false);
        project = std::make_unique<ProjectClass>(nullptr);
        project->terrain = std::make_unique<TerrainClass>(project.get());
        project->positionSunAndMoon = true;
        project->GMT = 9;
        project->daylightSaving = 0;
    }
    void TearDown() override { DisplaySwitches.fill(false); }
    // Tokyo.
    void PlaceTokyo() {
        // Degrees, minutes and seconds: 35 + 40/60 + 48/3600 = 35.68 north, and 139.77 east.
        project->terrain->north = {35, 40, 48};
        project->terrain->east = {139, 46, 12};
    }
    // Days since 30 December 1899 of 21 June 2024 at the hour.
    static double June21(double hour) { return 45464 + hour / 24; }
    std::unique_ptr<ProjectClass> project;
};

TEST_F(ProjectSunAndMoon, PlacesBothForTheScenesDateTimeAndPlace) {
    PlaceTokyo();
    project->dateTime = June21(12);
    project->UpdateSunAndMoon();
    // A second sun gets the decoded date and decimal degrees directly. The comparison is nearly
    // exact, so it tests how the project converts its fields, not the astronomy.
    SunClass expected(nullptr);
    expected.UpdatePosition(2024, 6, 21, 12, 0, 9, 35 + 40 / 60.0 + 48 / 3600.0,
                            139 + 46 / 60.0 + 12 / 3600.0);
    EXPECT_DOUBLE_EQ(project->sun->elevation, expected.elevation);
    EXPECT_DOUBLE_EQ(project->sun->azimuth, expected.azimuth);
    EXPECT_DOUBLE_EQ(project->SunAltitude, expected.elevation);
    EXPECT_GT(project->sun->elevation, 70);
    EXPECT_TRUE(project->DayFlag);
    EXPECT_FALSE(project->night);
    EXPECT_FALSE(project->twilight);
    EXPECT_TRUE(project->skyNeedsUpdate);

    // Daylight saving moves the zone: the same clock time an hour later in universal time.
    project->daylightSaving = 1;
    project->UpdateSunAndMoon();
    // The zone passed on is GMT plus daylight saving, 9 + 1 = 10, so noon on the clock is now
    // 02:00 universal time instead of 03:00.
    expected.UpdatePosition(2024, 6, 21, 12, 0, 10, 35 + 40 / 60.0 + 48 / 3600.0,
                            139 + 46 / 60.0 + 12 / 3600.0);
    EXPECT_DOUBLE_EQ(project->sun->azimuth, expected.azimuth);
}

TEST_F(ProjectSunAndMoon, SouthernLatitudesKeepTheirSignThroughMinutes) {
    // 33 degrees 52 minutes south: the minutes lie further from the equator, not nearer.
    project->terrain->north = {-33, 52, 0};
    project->terrain->east = {151, 12, 0};
    project->GMT = 10;
    project->dateTime = June21(12);
    project->UpdateSunAndMoon();
    SunClass expected(nullptr);
    // The sign of the degrees covers the whole value: -33.867, where adding the minutes to -33
    // would give -32.133.
    expected.UpdatePosition(2024, 6, 21, 12, 0, 10, -(33 + 52 / 60.0), 151.2);
    EXPECT_DOUBLE_EQ(project->sun->elevation, expected.elevation);
}

TEST_F(ProjectSunAndMoon, DaylightFlagsFollowTheSunsAltitude) {
    PlaceTokyo();
    // Find a time for each altitude band by walking the evening in minutes.
    struct Band {
        double low, high;
        bool twilight, night, day;
    } bands[] = {{5, 30, false, false, true},
                 {0.2, 4.8, true, false, true},
                 {-2.3, -0.2, true, false, false},
                 {-4.8, -2.7, true, true, false},
                 {-30, -5.2, false, true, false}};
    for (const Band& b : bands) {
        bool found = false;
        // The sun sinks at most a quarter of a degree per minute, so one-minute steps cannot jump
        // over even the narrowest band, which is 2.1 degrees wide.
        for (int minute = 16 * 60; minute < 22 * 60 && !found; ++minute) {
            project->dateTime = June21(minute / 60.0);
            project->UpdateSunAndMoon();
            const double a = project->sun->elevation;
            if (a < b.low || a > b.high) continue;
            found = true;
            EXPECT_EQ(project->twilight, b.twilight) << a;
            EXPECT_EQ(project->night, b.night) << a;
            EXPECT_EQ(project->DayFlag, b.day) << a;
            // The moon shows only while the night flag is set, and from 3 degrees below the
            // horizon upwards.
            EXPECT_EQ(project->moon->visible, b.night && project->moon->elevation > -3) << a;
        }
        // Without this, a band that the walk never met would pass with nothing checked.
        EXPECT_TRUE(found) << b.low;
    }
}

TEST_F(ProjectSunAndMoon, WithoutPositioningTheDayIsTheSunLightSwitch) {
    PlaceTokyo();
    project->positionSunAndMoon = false;
    // At 23:00 the real sun is down, so a true day flag can only come from the switch.
    project->dateTime = June21(23);
    DisplaySwitches[_SunLight] = true;
    project->UpdateSunAndMoon();
    EXPECT_TRUE(project->DayFlag);
    DisplaySwitches[_SunLight] = false;
    project->UpdateSunAndMoon();
    EXPECT_FALSE(project->DayFlag);
    // This holds the day flag from before the latest update: the first call set day, and the
    // second cleared it.
    EXPECT_TRUE(project->dayAtPreviousUpdate);
}

TEST_F(ProjectSunAndMoon, ADateOutsideTheCalendarKeepsThePositions) {
    PlaceTokyo();
    project->dateTime = June21(12);
    project->UpdateSunAndMoon();
    const double elevation = project->sun->elevation, moonElevation = project->moon->elevation;
    // DecodeDateTime refuses all three values. The update must then leave both bodies at the last
    // valid position instead of placing them from garbage.
    for (double bad : {1e300, double(NAN), -1e9}) {
        project->dateTime = bad;
        project->UpdateSunAndMoon();
        EXPECT_DOUBLE_EQ(project->sun->elevation, elevation) << bad;
        EXPECT_DOUBLE_EQ(project->moon->elevation, moonElevation) << bad;
    }
}

TEST_F(ProjectSunAndMoon, PanelLinesGoToTheOptionsWindow) {
    PlaceTokyo();
    project->dateTime = June21(9);
    std::string sunText, moonText;
    // The callback refers to this test's local strings, so no update may run once the test body
    // has ended.
    project->ShowSunAndMoonTexts = [&](const std::string& s, const std::string& m) {
        sunText = s;
        moonText = m;
    };
    project->UpdateSunAndMoon();
    EXPECT_EQ(sunText, project->sun->PanelText());
    EXPECT_EQ(moonText, project->moon->PanelText());
}

} // namespace astronomy_test
