#include "project/ProjectInterfaces.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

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

namespace {

// An angle as the text shows it: the sign apart, since whole degrees cannot hold -0 (half a degree
// south reads -0 degrees 30'), and seconds that the text's one decimal would show as "60.0" carried into the
// minutes and degrees.
struct ShownAngle {
    bool negative = false;
    int64_t degrees = 0;
    int64_t minutes = 0;
    double seconds = 0;
};

ShownAngle ShownRecord(const TDMSRecord& v) {
    ShownAngle a{v.degrees < 0, std::abs(int64_t(v.degrees)), v.minutes, v.seconds};
    if (FormatFixed(v.seconds, 1) == "60.0") {
        a.seconds = 0;
        if (++a.minutes == 60) {
            a.minutes = 0;
            ++a.degrees;
        }
    }
    return a;
}

// Split at the tenth of a second the text shows: 35 degrees 40 minutes held in binary would
// otherwise read as 39' 60.0".
ShownAngle ShownDecimal(double angle) {
    TDMSRecord dms;
    DegreesToDMS(angle, dms); // its range check
    const double tenths = std::nearbyint(std::fabs(angle) * 36000);
    ShownAngle a;
    a.degrees = int64_t(tenths / 36000);
    const double rest = tenths - double(a.degrees) * 36000;
    a.minutes = int64_t(rest / 600);
    a.seconds = (rest - double(a.minutes) * 600) / 10;
    // An angle that shows as zero has no side.
    a.negative = angle < 0 && tenths > 0;
    return a;
}

std::string ShownText(const ShownAngle& latitude, const ShownAngle& longitude) {
    // Seconds of exactly 0 are left out, as the survey sheets write whole minutes.
    auto part = [](const ShownAngle& v, const char* hemisphere) {
        std::string s = (v.negative ? "-" : "") + std::to_string(v.degrees) + "\xC2\xB0 " +
                        std::to_string(v.minutes) + "'";
        if (v.seconds != 0) s += " " + FormatFixed(v.seconds, 1) + "\"";
        return s + " " + hemisphere;
    };
    return part(latitude, "N, ") + part(longitude, "E");
}

} // namespace

std::string ProjectClass::FormatDMSText(const TDMSRecord& latitude, const TDMSRecord& longitude) {
    return ShownText(ShownRecord(latitude), ShownRecord(longitude));
}

void ProjectClass::FormatDMS(const TDMSRecord& latitude, const TDMSRecord& longitude, std::string& text) {
    text = FormatDMSText(latitude, longitude);
}

void ProjectClass::FormatLatLong(std::string& text, double latitude, double longitude) {
    text = ShownText(ShownDecimal(latitude), ShownDecimal(longitude));
}

void ProjectClass::ToLatLong(const ZvPointType& point, double& latitude, double& longitude) {
    ZV_ASSERT(terrain, "ToLatLong needs a terrain");
    TDMSRecord lat, lon;
    terrain->ToLatLong(point.x, TerrainPlanDepth - point.z, lat, lon);
    latitude = DMSToDegrees(lat);
    longitude = DMSToDegrees(lon);
}
