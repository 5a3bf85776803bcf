#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/objectmodel/DBObject.h"
#include "foundation/objectmodel/ZvPoint.h"

class TextureClass;
class TZvOpenGL;

// What the sun's ephemeris gives for a day number; angles in degrees, right ascension in hours.
struct SunEphemerisType {
    double meanAnomaly = 0;
    double meanLongitude = 0;
    double trueLongitude = 0;
    double distance = 0; // astronomical units
    double rightAscension = 0;
    double declination = 0;
};

struct HorizontalPositionType {
    double azimuth = 0;
    double elevation = 0;
    ZvPointType direction;
};

// A body of the sky placed for a date, a clock time, a time zone and a geographic position.
// All angles are degrees.
class AstronomicalClass : public DBObjectClass {
    ZV_DECLARE_CLASS(AstronomicalClass)
public:
    using DBObjectClass::DBObjectClass;

    virtual void Draw(TZvOpenGL& view) = 0;
    // zone: hours to subtract from the local time; latitude and longitude east positive.
    virtual void UpdatePosition(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                                int32_t zone, double latitude, double longitude) = 0;

    static double TanD(double x);
    static double SinD(double x);
    static double CosD(double x);
    static double Rev(double range, double x);
    // Days since the start of 31 December 1999 UT; ut is set to the universal time in hours.
    static double DayNumber(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                            int32_t zone, double& ut);
    static SunEphemerisType SunEphemeris(double d);
    static HorizontalPositionType HorizontalPosition(double ra, double decl, double distance,
                                                     double sunMeanLongitude, double ut, double longitude,
                                                     double latitude);
};

class SunClass : public AstronomicalClass {
    ZV_DECLARE_CLASS(SunClass)
public:
    explicit SunClass(TObject* owner);
    ~SunClass() override;

    static constexpr double Distance = 1.5e11;

    double rightAscension = 0;
    double declination = 0;
    ZvPointType direction;
    double elevation = 0;
    double azimuth = 0;
    std::unique_ptr<TextureClass> spriteTexture;

    void Draw(TZvOpenGL& view) override;
    void UpdatePosition(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t zone,
                        double latitude, double longitude) override;
    // The options window's sun panel line.
    std::string PanelText() const;
};

class MoonClass : public AstronomicalClass {
    ZV_DECLARE_CLASS(MoonClass)
public:
    explicit MoonClass(TObject* owner);
    ~MoonClass() override;

    static constexpr double Distance = 3.84e8;

    double rightAscension = 0;
    double declination = 0;
    uint32_t sphereList = 0;
    uint64_t sphereContext = 0;
    ZvPointType direction;
    double phase = 0;
    double elevation = 0;
    double azimuth = 0;
    bool visible = false;
    std::unique_ptr<TextureClass> moonTexture;
    bool rebuild = false;
    // The project's sun, whose light shows the lit side; not owned.
    SunClass* sun = nullptr;

    void Draw(TZvOpenGL& view) override;
    void UpdatePosition(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t zone,
                        double latitude, double longitude) override;
    // The options window's moon panel line.
    std::string PanelText() const;
};
