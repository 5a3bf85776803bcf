#include "project/ProjectInterfaces.h"

#include <cmath>

#include "foundation/helpers/ZvHelpers.h"
#include "intersections/TrafficRules.h"
#include "platform/ZvAssert.h"
#include "project/ProjectClass.h"
#include "terrain/TerrainClass.h"

namespace {
size_t PartKind(uint8_t kind) {
    const size_t k = kind & 0x7F;
    if (k >= size_t(SignalTimeCount)) throw ERangeError();
    return k;
}
} // namespace

float ProjectClass::GetSignalDefaultTime(uint8_t kind) const {
    return signalDefaultTimes[PartKind(kind)];
}

void ProjectClass::SetSignalDefaultTime(uint8_t kind, float seconds) {
    signalDefaultTimes[PartKind(kind)] = seconds;
}

float ProjectClass::GetSignalCycleLength() const {
    const SignalTimeSetType used = trafficRules ? trafficRules->UsedSignalTimes() : 0;
    float length = 0;
    for (SignalTimeType t : {SignalTimeType::_stGreen, SignalTimeType::_stYellow, SignalTimeType::_stRed})
        if (used & SignalTimeBit(t)) length += signalDefaultTimes[size_t(t)];
    return length;
}

void ProjectClass::SetSignalTimeOverridden(uint8_t, bool) {
    ZvAssertFail("The project's signal times cannot be overridden", __FILE__, __LINE__);
}

uint8_t ProjectClass::UsedSignalTimes() {
    return trafficRules ? trafficRules->UsedSignalTimes() : 0;
}

std::string ProjectClass::FormatDMSText(const TDMSRecord& latitude, const TDMSRecord& longitude) {
    // Seconds of exactly 0 are left out, as the survey sheets write whole minutes.
    auto part = [](const TDMSRecord& v, const char* hemisphere) {
        std::string s = std::to_string(v.degrees) + "\xC2\xB0 " + std::to_string(v.minutes) + "'";
        if (v.seconds != 0) s += " " + FormatFixed(v.seconds, 1) + "\"";
        return s + " " + hemisphere;
    };
    return part(latitude, "N, ") + part(longitude, "E");
}

void ProjectClass::FormatDMS(const TDMSRecord& latitude, const TDMSRecord& longitude, std::string& text) {
    text = FormatDMSText(latitude, longitude);
}

namespace {
// Split at the tenth of a second the text shows: 35 degrees 40 minutes held in binary would
// otherwise read as 39' 60.0".
TDMSRecord ToShownDMS(double angle) {
    TDMSRecord dms;
    DegreesToDMS(angle, dms); // its range check
    const double tenths = std::nearbyint(std::fabs(angle) * 36000);
    dms.degrees = int32_t(std::trunc(tenths / 36000));
    const double rest = tenths - double(dms.degrees) * 36000;
    dms.minutes = int32_t(rest / 600);
    dms.seconds = (rest - dms.minutes * 600) / 10;
    if (angle < 0) dms.degrees = -dms.degrees;
    return dms;
}
} // namespace

void ProjectClass::FormatLatLong(std::string& text, double latitude, double longitude) {
    FormatDMS(ToShownDMS(latitude), ToShownDMS(longitude), text);
}

void ProjectClass::ToLatLong(const ZvPointType& point, double& latitude, double& longitude) {
    ZV_ASSERT(terrain, "ToLatLong needs a terrain");
    TDMSRecord lat, lon;
    terrain->ToLatLong(point.x, TerrainPlanDepth - point.z, lat, lon);
    latitude = DMSToDegrees(lat);
    longitude = DMSToDegrees(lon);
}
