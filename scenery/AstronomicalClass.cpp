/*
 * Works out where the sun and the moon stand for a given date, time and place, and draws them in
 * an OpenGL view. UpdatePosition turns the calendar time into a day number, solves the body's
 * orbit for right ascension and declination, and lets HorizontalPosition turn these into the
 * azimuth, elevation and direction kept in the object. PanelText prints those stored values, so
 * UpdatePosition has to come first. The moon also needs the sun's ephemeris, for its perturbations
 * and phase, and takes its light from the linked sun object when drawn. The sun's sprite is placed
 * by the view's light 1 instead.
 */
#include "scenery/AstronomicalClass.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/GLDrawing.h"
#include "foundation/helpers/FastTrig.h"
#include "foundation/helpers/ZvVector.h"
#include "platform/Bitmap.h"
#include "view/opengl/ContextLists.h"
#include "view/opengl/GLCamera.h"
#include "view/opengl/GLLights.h"
#include "view/opengl/Texture.h"
#include "view/opengl/ZvOpenGL.h"

ZV_DEFINE_ABSTRACT_CLASS(AstronomicalClass, DBObjectClass)
ZV_DEFINE_CLASS(SunClass, AstronomicalClass)
ZV_DEFINE_CLASS(MoonClass, AstronomicalClass)

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRad = kPi / 180;
constexpr double kDeg = 180 / kPi;
// The degree sign, as UTF-8 for display.
constexpr const char* kDegreeSign = "\xC2\xB0";

// Keeps the quadrant and answers in -180 to 180 degrees; callers that need 0 to 360 pass the
// result through Rev.
double Atan2D(double y, double x) {
    return std::atan2(y, x) * kDeg;
}

// Packs alpha into the top byte and the same grey into the other three. Both inputs are clamped
// first, so no channel spills into its neighbour: 0.78 becomes 199, 0.5 becomes 128.
uint32_t Grey(double v, double alpha = 1) {
    const uint32_t g = uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * 255));
    const uint32_t a = uint32_t(std::lround(std::clamp(alpha, 0.0, 1.0) * 255));
    return a << 24 | g << 16 | g << 8 | g;
}

// A white disc with a soft glow; uploaded with its brightness as alpha, black is see-through.
std::unique_ptr<TextureClass> MakeSunPicture() {
    constexpr int size = 128;
    TBitmap picture;
    picture.SetSize(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Pixel centres mapped to -1..1, so the picture is symmetric: x = 0 gives -0.992 and x
            // = 127 gives 0.992.
            const double dx = (x + 0.5) / size * 2 - 1, dy = (y + 0.5) / size * 2 - 1;
            const double r = std::sqrt(dx * dx + dy * dy);
            // Full white inside a quarter of the radius, then a drop to 0.6 that fades evenly to 0
            // at the rim; r = 0.625 gives 0.3. The corners lie beyond r = 1, where the clamp keeps
            // them black.
            const double v = r < 0.25 ? 1.0 : std::clamp(0.6 * (1 - r) / 0.75, 0.0, 1.0);
            picture.SetPixel(x, y, Grey(v));
        }
    auto texture = TextureClass::CreateFromBitmap(nullptr, picture);
    texture->fileName = "ImageSun2";
    return texture;
}

// Grey highlands with a few darker seas, wrapped around the sphere.
std::unique_ptr<TextureClass> MakeMoonPicture() {
    constexpr int width = 256, height = 128;
    struct Sea {
        double u, v, r;
    };
    const Sea seas[] = {
        {0.30, 0.40, 0.10}, {0.42, 0.55, 0.08}, {0.55, 0.35, 0.07}, {0.62, 0.60, 0.09}, {0.80, 0.45, 0.06}};
    TBitmap picture;
    picture.SetSize(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const double u = (x + 0.5) / width, v = (y + 0.5) / height;
            double g = 0.78;
            // The picture is twice as wide as high, so u differences count double to keep the seas
            // round in pixels. The distance does not wrap at the left and right edges, so a sea
            // placed across the seam would be cut off.
            for (const Sea& s : seas)
                if (std::hypot((u - s.u) * 2, v - s.v) < s.r) g = 0.5;
            picture.SetPixel(x, y, Grey(g));
        }
    auto texture = TextureClass::CreateFromBitmap(nullptr, picture);
    texture->fileName = "ImageMoon";
    return texture;
}

// The same turns about the line of sight as the view's camera.
void RotateByRolls(const TZvOpenGL& view) {
    const double flying = view.Camera()->FlyingRoll ? view.AppliedRoll : 0;
    for (double roll : {flying, view.ExtraRoll})
        if (roll != 0) glRotated(roll, 0, 0, 1);
}

} // namespace

// The trigonometric helpers take degrees, as do the orbital elements below.
double AstronomicalClass::TanD(double x) {
    return std::tan(x * kRad);
}
double AstronomicalClass::SinD(double x) {
    return std::sin(x * kRad);
}
double AstronomicalClass::CosD(double x) {
    return std::cos(x * kRad);
}

// Brings x into 0 up to but not including range; Rev(360, -30) is 330. A non-number passes on
// through the later sums.
double AstronomicalClass::Rev(double range, double x) {
    // Stepping by whole ranges would never end for a huge or infinite angle; fmod gives the same place.
    if (!std::isfinite(x)) return std::nan("");
    x = std::fmod(x, range);
    if (x < 0) x += range;
    // A tiny negative remainder plus range can round to range itself, which has to become 0.
    if (x >= range) x -= range;
    return x;
}

// Days counted so that 1 January 2000, 0:00 UT is 1. The zone is in whole hours, positive east. ut
// may fall outside 0 to 24: hour 1 in zone 3 gives -2, and the fraction then carries the day
// number back into the previous day.
double AstronomicalClass::DayNumber(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                                    int32_t zone, double& ut) {
    ut = hour + minute / 60.0 - zone;
    const int64_t y = year, m = month;
    // The divisions must stay integer ones, since their truncation does the leap year and month
    // length work. For 1 January 2000: 734000 - 3500 + 30 + 1 - 730530 = 1. The 64-bit operands
    // keep 367 * y in range for any year passed in.
    const int64_t days = 367 * y - (7 * (y + (m + 9) / 12)) / 4 + (275 * m) / 9 + day - 730530;
    return double(days) + ut / 24;
}

// The sun's path around the earth, from elements that change linearly with the day number d.
// Angles are in degrees, the right ascension in hours, and the distance in astronomical units.
SunEphemerisType AstronomicalClass::SunEphemeris(double d) {
    SunEphemerisType s;
    const double w = Rev(360, 282.9404 + 4.70935e-5 * d);
    const double M = Rev(360, 356.047 + 0.9856002585 * d);
    const double e = 0.016709 - 1.151e-9 * d;
    // One approximate step of Kepler's equation is enough here because the eccentricity is only
    // about 0.017; the moon's larger one is iterated.
    const double E = Rev(360, M + e * kDeg * SinD(M) * (1 + e * CosD(M)));
    const double xv = CosD(E) - e;
    const double yv = std::sqrt(1 - e * e) * SinD(E);
    const double v = Rev(360, Atan2D(yv, xv));
    const double r = std::sqrt(xv * xv + yv * yv);
    const double lon = Rev(360, v + w);
    const float x = float(r * CosD(lon));
    const float y = float(r * SinD(lon));
    // The sun lies in the ecliptic, so one turn by the obliquity leads to equatorial coordinates.
    const double ecl = 23.4393 - 3.563e-7 * d;
    const float ye = float(y * CosD(ecl));
    const float ze = float(y * SinD(ecl));
    s.meanAnomaly = M;
    s.meanLongitude = Rev(360, M + w);
    s.trueLongitude = lon;
    s.distance = r;
    // Fifteen degrees make an hour. The result can be negative, which HorizontalPosition absorbs
    // when it wraps the hour angle.
    s.rightAscension = Atan2D(ye, x) / 15;
    s.declination = Atan2D(ze, std::sqrt(double(x) * x + double(ye) * ye));
    return s;
}

// Takes ra in hours and the other angles in degrees, with longitude positive east. The distance
// merely scales the direction vector, whose axes are x east, y up and z south.
HorizontalPositionType AstronomicalClass::HorizontalPosition(double ra, double decl, double distance,
                                                             double sunMeanLongitude, double ut,
                                                             double longitude, double latitude) {
    const double siderealTime = Rev(24, sunMeanLongitude / 15 + 12 + ut + longitude / 15);
    // The hour angle is 0 when the body crosses the meridian and grows as it moves west.
    const double HA = Rev(360, (siderealTime - ra) * 15);
    const double x = CosD(HA) * CosD(decl);
    const double y = SinD(HA) * CosD(decl);
    const double z = SinD(decl);
    // Tilts the equatorial axes by the latitude: xh points south, yh west and zh up. At latitude
    // 90 the elevation equals the declination.
    const double xh = x * SinD(latitude) - z * CosD(latitude);
    const double yh = y;
    const double zh = x * CosD(latitude) + z * SinD(latitude);
    const double a = -Atan2D(yh, xh);
    HorizontalPositionType h;
    h.elevation = Atan2D(zh, std::sqrt(xh * xh + yh * yh));
    h.direction = {float(distance * CosD(h.elevation) * SinD(a)), float(distance * SinD(h.elevation)),
                   float(distance * CosD(h.elevation) * CosD(a)), 1};
    // The angle from south plus 180 gives a compass bearing: due south is 180, due west 270.
    h.azimuth = Atan2D(yh, xh) + 180;
    return h;
}

// The sun.

SunClass::SunClass(TObject* owner) : AstronomicalClass(owner) {}
SunClass::~SunClass() = default;

void SunClass::UpdatePosition(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                              int32_t zone, double latitude, double longitude) {
    double ut = 0;
    const double d = DayNumber(year, month, day, hour, minute, zone, ut);
    const SunEphemerisType s = SunEphemeris(d);
    rightAscension = s.rightAscension;
    declination = s.declination;
    // The direction gets the length Distance, not the distance from the ephemeris.
    const HorizontalPositionType h =
        HorizontalPosition(rightAscension, declination, Distance, s.meanLongitude, ut, longitude, latitude);
    elevation = h.elevation;
    azimuth = h.azimuth;
    direction = h.direction;
}

std::string SunClass::PanelText() const {
    char text[128];
    std::snprintf(text, sizeof text, " Sun  : Azimuth %0.2f%s  Altitude %0.2f%s", azimuth, kDegreeSign,
                  elevation, kDegreeSign);
    return text;
}

// Draws the sun as a flat sprite: the light's position is projected to window coordinates, then a
// blended quad is drawn there in a projection measured in pixels.
void SunClass::Draw(TZvOpenGL& view) {
    const GLCameraClass& camera = *view.Camera();
    const GLPointClass& light = view.Lights()->GetByIndex(GL_LIGHT1)->Position;
    double modelView[16], projection[16];
    GLint viewport[4];
    // These must be read before the matrices are replaced below, while the scene's camera is still
    // loaded.
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    double wx = 0, wy = 0, wz = 0;
    gluProject(light.x, light.y, light.z, modelView, projection, viewport, &wx, &wy, &wz);

    const double sx = double(camera.LookAt.x) - camera.Eye.x, sy = double(camera.LookAt.y) - camera.Eye.y,
                 sz = double(camera.LookAt.z) - camera.Eye.z;
    const double lx = double(light.x) - camera.Eye.x, ly = double(light.y) - camera.Eye.y,
                 lz = double(light.z) - camera.Eye.z;
    const double lengths = std::sqrt(sx * sx + sy * sy + sz * sz) * std::sqrt(lx * lx + ly * ly + lz * lz);
    // No angle exists when the eye coincides with the look-at point or the light; the negated test
    // also stops on a non-number.
    if (!(lengths > 0)) return;
    const double angle = FastArcCos(std::clamp((sx * lx + sy * ly + sz * lz) / lengths, -1.0, 1.0));
    // gluProject also gives window coordinates for a point behind the eye, so without this test
    // the sun could appear when looking away from it.
    if (!(angle < kPi / 2)) return;

    const int width = view.GetViewportWidth(), height = view.GetViewportHeight();
    glDisable(GL_LIGHTING);
    glEnable(GL_COLOR_MATERIAL);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, 0, height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    if (!spriteTexture) spriteTexture = MakeSunPicture();
    spriteTexture->MarkUsed(view);
    if (!spriteTexture->IsUploadedTo(view)) {
        // The upload runs with nearest filtering set on the view; the view's own filters are put
        // back afterwards for other textures.
        const MinFilterType minFilter = view.MinFilter;
        const MagFilterType magFilter = view.MagFilter;
        view.MinFilter = fNearest;
        view.MagFilter = ffNearest;
        spriteTexture->UploadBrightnessAlpha(view);
        view.MinFilter = minFilter;
        view.MagFilter = magFilter;
    }
    glColor3f(1, 1, 1);
    glBindTexture(GL_TEXTURE_2D, spriteTexture->GetGLName(view));
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    // The source is added in full and the background dimmed by the sprite's alpha, so the disc
    // covers the sky while the glow blends into it.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    DisableDepthTestForSky();

    // Half the quad's side before the 2.5 scaling. A 1200 by 600 viewport gives 50, so the sprite
    // is 250 pixels wide.
    const double h = std::min(width, height) / 12.0;
    // Moving first makes the roll and scale below act about the sprite's own centre.
    glTranslated(wx, wy, 0);
    RotateByRolls(view);
    glScaled(2.5, 2.5, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0), glVertex2d(-h, -h);
    glTexCoord2f(1, 0), glVertex2d(h, -h);
    glTexCoord2f(1, 1), glVertex2d(h, h);
    glTexCoord2f(0, 1), glVertex2d(-h, h);
    glEnd();

    glEnable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    // Both matrices were overwritten above, so the camera has to be applied again for whatever is
    // drawn next.
    view.ApplyCamera();
    glEnable(GL_LIGHTING);
    glDisable(GL_COLOR_MATERIAL);
    // Empties GL's error flags, so that a later check does not report errors raised up to here.
    while (glGetError() != GL_NO_ERROR) {
    }
}

// The moon.

MoonClass::MoonClass(TObject* owner) : AstronomicalClass(owner) {}
// A list number means something only in its own GL context, so the context goes along with it.
MoonClass::~MoonClass() {
    DeleteMainViewLists(sphereList, 1, sphereContext);
}

// Solves the moon's orbit, adds the main perturbations, and shifts the result from the earth's
// centre to the observer. Distances are in earth radii, and ra stays in degrees until it is
// stored.
void MoonClass::UpdatePosition(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                               int32_t zone, double latitude, double longitude) {
    double ut = 0;
    const double d = DayNumber(year, month, day, hour, minute, zone, ut);
    const SunEphemerisType sun = SunEphemeris(d);
    const double Ms = sun.meanAnomaly, Ls = sun.meanLongitude;
    const double ecl = Rev(360, 23.4393 - 3.563e-7 * d);

    // Elements of the orbit: N is the ascending node, i the inclination, w the argument of
    // perigee, a the mean distance, e the eccentricity and M the mean anomaly.
    const double N = Rev(360, 125.1228 - 0.0529538083 * d);
    const double i = 5.1454;
    const double w = Rev(360, 318.0634 + 0.1643573223 * d);
    const double a = 60.2666;
    const double e = 0.0549;
    const double M = Rev(360, 115.3654 + 13.0649929509 * d);

    double E = Rev(360, M + e * kDeg * SinD(M) * (1 + e * CosD(M)));
    // Converges in a few steps; the bound only keeps a non-number from spinning for ever.
    for (int step = 0; step < 50; ++step) {
        // A Newton step on Kepler's equation; kDeg brings the sine term to degrees. With M = 90
        // the first guess is 93.146, the step moves it by 0.0047, and the loop ends after one
        // pass.
        const double E1 = Rev(360, E - (E - e * kDeg * SinD(E) - M) / (1 - e * CosD(E)));
        const double change = std::fabs(E1 - E);
        E = E1;
        // Written negated so that a non-number ends the loop too.
        if (!(change >= 0.005)) break;
    }

    const double xv = a * (CosD(E) - e);
    const double yv = a * std::sqrt(1 - e * e) * SinD(E);
    const double v = Rev(360, Atan2D(yv, xv));
    const double r0 = std::sqrt(xv * xv + yv * yv);
    // Turns the position in the orbit's plane by inclination and node into ecliptic coordinates.
    const float xh = float(r0 * (CosD(N) * CosD(v + w) - SinD(N) * SinD(v + w) * CosD(i)));
    const float yh = float(r0 * (SinD(N) * CosD(v + w) + CosD(N) * SinD(v + w) * CosD(i)));
    const double zh = r0 * SinD(v + w) * SinD(i);
    double lon = Atan2D(yh, xh);
    double lat = Atan2D(zh, std::sqrt(double(xh) * xh + double(yh) * yh));
    double r = std::sqrt(double(xh) * xh + double(yh) * yh + zh * zh);

    // Mean longitude, elongation from the sun and argument of latitude, the angles that drive the
    // perturbation terms.
    const double Lm = Rev(360, N + w + M);
    const double D = Rev(360, Lm - Ls);
    const double F = Rev(360, Lm - N);
    // Corrections in degrees, mostly from the sun's pull. They apply to longitude and latitude, so
    // the vector is rebuilt from the corrected values afterwards.
    lon += -1.274 * SinD(M - 2 * D) + 0.658 * SinD(2 * D) - 0.186 * SinD(Ms) - 0.059 * SinD(2 * M - 2 * D) -
           0.057 * SinD(M - 2 * D + Ms) + 0.053 * SinD(M + 2 * D) + 0.046 * SinD(2 * D - Ms) +
           0.041 * SinD(M - Ms) - 0.035 * SinD(D) - 0.031 * SinD(M + Ms) - 0.015 * SinD(2 * F - 2 * D) +
           0.011 * SinD(M - 4 * D);
    lat += -0.173 * SinD(F - 2 * D) - 0.055 * SinD(M - F - 2 * D) - 0.046 * SinD(M + F - 2 * D) +
           0.033 * SinD(F + 2 * D) + 0.017 * SinD(2 * M + F);
    r += -0.58 * CosD(M - 2 * D) - 0.46 * CosD(2 * D);

    const double xg = r * CosD(lon) * CosD(lat);
    const double yg = r * SinD(lon) * CosD(lat);
    const double zg = r * SinD(lat);
    const float xe = float(xg);
    const float ye = float(yg * CosD(ecl) - zg * SinD(ecl));
    const double ze = yg * SinD(ecl) + zg * CosD(ecl);
    double ra = Rev(360, Atan2D(ye, xe));
    double decl = Atan2D(ze, std::sqrt(double(xe) * xe + double(ye) * ye));

    // Seen from the observer on the surface rather than from the earth's centre.
    const double siderealTime = Rev(24, Ls / 15 + 12 + ut + longitude / 15);
    const double HA = Rev(360, siderealTime * 15 - ra);
    // At latitude 0 both SinD(gclat) and SinD(g) would be 0, and the declination shift below would
    // divide 0 by 0.
    const double siteLatitude = latitude == 0 ? 2.7e-8 : latitude;
    // The moon's parallax, the angle the earth's radius spans from there: about 0.955 degrees at
    // 60 radii.
    const double mpar = std::asin(1 / r0) * kDeg;
    // Allows for the flattened earth: gclat is the latitude seen from its centre, and rho the
    // observer's distance from it in earth radii.
    const double gclat = siteLatitude - 0.1924 * SinD(2 * siteLatitude);
    const double rho = 0.99833 + 0.00167 * CosD(2 * siteLatitude);
    const double g = std::atan(TanD(gclat) / CosD(HA)) * kDeg;
    // ra goes first because its divisor needs the declination before that is shifted.
    ra -= mpar * rho * CosD(gclat) * SinD(HA) / CosD(decl);
    decl -= mpar * rho * SinD(gclat) * SinD(g - decl) / SinD(g);

    const double elongation = std::acos(CosD(sun.trueLongitude - lon) * CosD(lat)) * kDeg;
    // The lit fraction of the disc: elongation 0 gives 0 for new moon, 90 gives 0.5 and 180 gives
    // 1 for full moon.
    phase = (1 + CosD(180 - elongation)) / 2;

    rightAscension = ra / 15;
    declination = decl;
    const HorizontalPositionType h =
        HorizontalPosition(rightAscension, declination, Distance, Ls, ut, longitude, latitude);
    elevation = h.elevation;
    azimuth = h.azimuth;
    direction = h.direction;
}

std::string MoonClass::PanelText() const {
    char text[160];
    std::snprintf(text, sizeof text, " Moon : Azimuth %0.2f%s  Altitude %0.2f%s  Phase %0.2f", azimuth,
                  kDegreeSign, elevation, kDegreeSign, phase);
    return text;
}

// Draws the moon as a lit, textured sphere under its own projection, whose depth range suits its
// great distance.
void MoonClass::Draw(TZvOpenGL& view) {
    const GLCameraClass& camera = *view.Camera();
    const int width = view.GetViewportWidth(), height = std::max(1, view.GetViewportHeight());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(camera.ViewAngle, double(width) / height, 100000, 3.9e8);
    glViewport(1, 1, width - 2, height - 2);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    RotateByRolls(view);
    gluLookAt(camera.Eye.x, camera.Eye.y, camera.Eye.z, camera.LookAt.x, camera.LookAt.y, camera.LookAt.z, 0,
              camera.UpsideDown ? -1 : 1, 0);

    // Leaves light 1 as the moon's light, joined by light 2 when the spotlight switch is on.
    for (int light = 0; light < 8; ++light)
        glDisable(GLenum(GL_LIGHT0 + light));
    if (DisplaySwitches[_SpotLight]) glEnable(GL_LIGHT2);
    // A diffuse strength of 5 saturates the lit side, since GL clamps colours at 1, leaving a
    // narrow shaded band by the terminator.
    const float black[4] = {0, 0, 0, 1}, bright[4] = {5, 5, 5, 1};
    glLightfv(GL_LIGHT1, GL_AMBIENT, black);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, bright);
    glLightfv(GL_LIGHT1, GL_SPECULAR, black);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_FALSE);
    glEnable(GL_LIGHT1);

    if (sun) {
        // A directional light from the sun, so the sphere shows its lit side whatever the distances.
        sun->direction.w = 0;
        const float position[4] = {sun->direction.x, sun->direction.y, sun->direction.z, 0};
        // GL transforms the position by the current modelview matrix, so this call belongs after
        // gluLookAt and before the moon's own turns.
        glLightfv(GL_LIGHT1, GL_POSITION, position);
    }

    DisableDepthTestForSky();
    glPushMatrix();
    const ZvPointType spherical = CartesianToSpherical(direction);
    // Turns to the azimuth, tips up by the elevation, then pushes the sphere out along -z, which
    // is north at azimuth 0.
    glRotated(-azimuth, 0, 1, 0);
    glRotated(elevation, 1, 0, 0);
    glTranslated(0, 0, -spherical.z);
    // These turns act on the sphere itself: the 90 degrees set the poles of gluSphere upright from
    // its z axis, and the 180 choose the side facing the viewer.
    glRotated(180, 0, 1, 0);
    glRotated(90, 1, 0, 0);

    if (!moonTexture) moonTexture = MakeMoonPicture();
    moonTexture->MarkUsed(view);
    if (!moonTexture->IsUploadedTo(view)) moonTexture->UploadCompressed(view);

    const auto drawSphere = [&] {
        const float white[4] = {1, 1, 1, 1};
        glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, white);
        glColor4fv(white);
        GLUquadric* quadric = gluNewQuadric();
        gluQuadricDrawStyle(quadric, GLU_FILL);
        gluQuadricNormals(quadric, GLU_SMOOTH);
        gluQuadricTexture(quadric, GL_TRUE);
        glBindTexture(GL_TEXTURE_2D, moonTexture->GetGLName(view));
        glEnable(GL_TEXTURE_2D);
        gluSphere(quadric, 1.5e7, 20, 20);
        glDisable(GL_TEXTURE_2D);
        gluDeleteQuadric(quadric);
    };
    // Draws directly when offscreen or when the list cannot serve this view; the callback forgets
    // the list number, so a new list gets made below.
    if (view.Offscreen || !ListsServeView(sphereContext, view, [this] { sphereList = 0; })) {
        drawSphere();
    } else {
        if (rebuild || sphereList == 0) {
            if (sphereList == 0) sphereList = MakeContextLists(1, sphereContext, view);
            // An existing number is reused and its contents replaced. The list keeps the texture
            // name bound while compiling, so a changed texture needs rebuild set.
            glNewList(sphereList, GL_COMPILE);
            drawSphere();
            glEndList();
            rebuild = false;
        }
        // GL_COMPILE records without drawing, so the list must be called even right after it is
        // built.
        glCallList(sphereList);
    }

    glPopMatrix();
    glEnable(GL_DEPTH_TEST);
    view.ApplyCamera();
}
