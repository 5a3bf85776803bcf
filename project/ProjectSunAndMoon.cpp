// The project's sun and moon for its date, time and place, and the daylight flags drawn from them.
#include <cmath>
#include <cstdint>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/ZvUtils.h"
#include "models/store/ThreeDeeStudio.h"
#include "platform/DebugLog.h"
#include "project/ProjectClass.h"
#include "scenery/AstronomicalClass.h"
#include "terrain/TerrainClass.h"

namespace {

// Days since 30 December 1899 of the first and the last day of the years 1 to 9999.
constexpr double kFirstDate = -693593, kLastDate = 2958466;

} // namespace

bool ProjectClass::DecodeDateTime(double value, DateTimePartsType& parts) {
    if (!(value >= kFirstDate && value < kLastDate)) return false;
    // The whole days count towards zero; the time of day is the fraction's size, as the scene keeps it.
    const int64_t days = int64_t(std::trunc(value));
    int64_t ms = std::llround(std::fabs(value - std::trunc(value)) * 86400000.0);
    if (ms >= 86400000) ms = 86399999;
    parts.hour = int32_t(ms / 3600000);
    parts.minute = int32_t(ms / 60000 % 60);
    // Civil date of a day count from 1 March of year 0; day 25569 is 1 January 1970.
    const int64_t z = days - 25569 + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    parts.day = int32_t(doy - (153 * mp + 2) / 5 + 1);
    parts.month = int32_t(mp < 10 ? mp + 3 : mp - 9);
    parts.year = int32_t(yoe + era * 400 + (parts.month <= 2 ? 1 : 0));
    return true;
}

void ProjectClass::UpdateSunAndMoon() {
    double latitude = 0, longitude = 0;
    if (terrain) {
        latitude = DMSToDegrees(terrain->north);
        longitude = DMSToDegrees(terrain->east);
    }
    DateTimePartsType t;
    if (DecodeDateTime(dateTime, t)) {
        const int32_t zone = GMT + daylightSaving;
        sun->UpdatePosition(t.year, t.month, t.day, t.hour, t.minute, zone, latitude, longitude);
        moon->UpdatePosition(t.year, t.month, t.day, t.hour, t.minute, zone, latitude, longitude);
    } else {
        DebugLog("Sun and moon kept: the scene's date lies outside the years 1 to 9999");
    }
    SunAltitude = sun->elevation;
    dayAtPreviousUpdate = DayFlag;
    twilight = sun->elevation > -5 && sun->elevation < 5;
    night = sun->elevation < -2.5;
    DayFlag = positionSunAndMoon ? sun->elevation > 0 : DisplaySwitches[_SunLight];
    moon->visible = night && moon->elevation > -3;
    skyNeedsUpdate = true;
    if (ShowSunAndMoonTexts) ShowSunAndMoonTexts(sun->PanelText(), moon->PanelText());
    if (DayFlag != dayAtPreviousUpdate)
        for (ThreeDeeStudioClass* model : Models()) {
            if (!model) continue;
            for (const MeshGroupType& group : model->Groups)
                if (group.OnlyAtNight) {
                    model->NeedsCompile = true;
                    break;
                }
        }
}
