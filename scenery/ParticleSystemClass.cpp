/*
 * Keeps rain or snow falling around the camera. The constructor reads the display settings and
 * fills the box; after that Update moves the particles by the elapsed time and recycles those that
 * leave, and Draw shows them as points or streaks. Both get positions from GetParticlePosition,
 * which depends on the shared step, so step has to be set before it is called.
 */
#include "scenery/ParticleSystemClass.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "foundation/helpers/ZvRandom.h"
#include "foundation/objectmodel/Visible.h"
#include "foundation/settings/Environment.h"
#include "view/opengl/GLCamera.h"
#include "view/opengl/ZvOpenGL.h"

ZV_DEFINE_CLASS(ParticleSystemClass, DBObjectClass)

namespace {
// A stored count beyond this would take the memory of the whole machine; the options go to 30000.
constexpr int32_t kMaxFlakes = 1000000;
} // namespace

ParticleSystemClass::ParticleSystemClass(TObject* owner) : DBObjectClass(owner) {
    const TEnvironment& settings = Environment();
    windOn = settings.ReadBool("Display", "Wind", false);
    windSpeed = settings.ReadInteger("Display", "WindSpeed", 0);
    windDirection = uint8_t(settings.ReadInteger("Display", "WindDirection", 0));
    flakeSize = settings.ReadInteger("Display", "FlakeSize", 4);
    snow = !settings.ReadBool("Display", "Rain", true);
    // Needs the wind settings read above. The choice of snow must also be made before the
    // particles are spawned, because it picks their speeds.
    UpdateWindVector();
    SetFlakeCount(settings.ReadInteger("Display", "NumberOfFlakes", 6000));
    const ZvPointType centre{1, 0, 0, 1};
    for (int32_t i = 1; i <= particleCount; ++i)
        SpawnParticle(centre, i, false, true);
}

void ParticleSystemClass::SetFlakeCount(int32_t n) {
    // Clamped before doubling, so the product cannot overflow. Each flake counted stands for two
    // particles: 6000 gives 12000 particles and 12001 slots.
    n = std::clamp(n, 0, kMaxFlakes);
    particleCount = 2 * n;
    particles.resize(size_t(particleCount) + 1);
}

void ParticleSystemClass::SetWindDirection(int32_t d) {
    windDirection = uint8_t(d);
    UpdateWindVector();
}

void ParticleSystemClass::SetWindSpeed(int32_t s) {
    windSpeed = s;
    UpdateWindVector();
}

void ParticleSystemClass::SetWindEnabled(bool on) {
    windOn = on;
    UpdateWindVector();
}

void ParticleSystemClass::UpdateWindVector() {
    constexpr float k = 0.7071f;
    // x and z per unit of speed, North first, clockwise.
    static constexpr float table[8][2] = {{0, 1},  {-k, k}, {-1, 0}, {-k, -k},
                                          {0, -1}, {k, -k}, {1, 0},  {k, k}};
    windX = windY = windZ = 0;
    // Keeps the table index in range; a stored -1 becomes 255 in the byte and so means no wind.
    if (!windOn || windDirection > 7) return;
    const float s = float(windSpeed);
    // Diagonals are scaled by 0.7071 to keep the speed: direction 1 at 20 km/h gives x -14.14 and
    // z 14.14. Particles drift against this vector, since GetParticlePosition subtracts it.
    windX = table[windDirection][0] * s;
    windZ = table[windDirection][1] * s;
}

void ParticleSystemClass::RespawnAll(const ZvPointType& centre) {
    for (int32_t i = 1; i <= particleCount; ++i)
        SpawnParticle(centre, i, false, true);
}

void ParticleSystemClass::SpawnParticle(const ZvPointType& c, int32_t i, bool avoidCentre, bool start) {
    ParticleType& p = particles.at(size_t(i));
    p.x = float(c.x + 1000 * Random() - 500);
    p.z = float(c.z + 1000 * Random() - 500);
    p.y = start ? float(c.y - 100 + Random(300)) : float(c.y + 200 - Random(5));
    if (avoidCentre && std::fabs(p.x - c.x) < 250 && std::fabs(p.z - c.z) < 250) {
        if (Random() < 0.5)
            p.z += 250;
        else
            p.x += 250;
    }
    if (snow) {
        p.vx = float(10 - Random(20));
        p.vy = float(30 + Random(10));
        p.vz = float(10 - Random(20));
    } else {
        p.vx = 0;
        p.vy = float(350 + Random(50));
        p.vz = 0;
    }
}

ZvPointType ParticleSystemClass::GetParticlePosition(int32_t i) const {
    const ParticleType& p = particles.at(size_t(i));
    const double t = step;
    // Dividing km/h by 3600 gives metres per millisecond: a drop at 360 km/h falls 4 m in 40 ms.
    // The wind counts with five times its speed.
    return {float(p.x - (5 * windX + p.vx) / 3600 * t), float(p.y - p.vy / 3600 * t),
            float(p.z - (5 * windZ + p.vz) / 3600 * t), 1};
}

void ParticleSystemClass::Update(TZvOpenGL& view, double dT) {
    const GLCameraClass& camera = *view.Camera();
    const ZvPointType eye{camera.Eye.x, camera.Eye.y, camera.Eye.z, 1};
    const ZvPointType lookAt{camera.LookAt.x, camera.LookAt.y, camera.LookAt.z, 1};
    step = dT * 1000;
    // Even snow at 30 km/h would fall over 8 km in such a gap, so the box is refilled instead of
    // moved.
    if (dT > 1000) {
        RespawnAll(eye);
        return;
    }
    for (int32_t i = 1; i <= particleCount; ++i) {
        const ZvPointType q = GetParticlePosition(i);
        ParticleType& p = particles[size_t(i)];
        p.x = q.x, p.y = q.y, p.z = q.z;
        // Fallen particles re-enter near the top around the eye; those too far off sideways are
        // scattered around the point looked at, through the whole height.
        if (p.y < eye.y - 100)
            SpawnParticle(eye, i, false, false);
        else if (std::fabs(p.x - eye.x) > 500 || std::fabs(p.z - eye.z) > 500)
            SpawnParticle(lookAt, i, true, true);
    }
}

void ParticleSystemClass::Draw() {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_LIGHTING);
    if (snow) {
        glEnable(GL_POINT_SMOOTH);
        glColor3f(1, 1, 1);
        for (int32_t i = 1; i <= particleCount; ++i) {
            const ParticleType& p = particles[size_t(i)];
            const double distance = FrustumPointDistance({p.x, p.y, p.z, 1});
            if (distance == 0) continue;
            // With flakeSize 4 a flake 250 away gets size 2; from 450 on the factor stays at 0.9
            // and the size of 0.4 rounds to 0.
            const double f = std::min(distance / 500, 0.9);
            const double size = std::nearbyint(flakeSize * (1 - f));
            // A size of 0 is refused by GL and would leave the previous flake's size in force.
            if (!(size > 0)) continue;
            glPointSize(float(size));
            glBegin(GL_POINTS);
            glVertex3f(p.x, p.y, p.z);
            glEnd();
        }
        glPointSize(1);
        glDisable(GL_POINT_SMOOTH);
    } else {
        glColor3f(0.5f, 0.5f, 0.5f);
        glLineWidth(1);
        // Each drop is drawn as its path over the next 40 ms, about 3.9 m at 350 km/h. Update sets
        // step anew before it moves anything.
        step = 40;
        glBegin(GL_LINES);
        for (int32_t i = 1; i <= particleCount; ++i) {
            const ParticleType& p = particles[size_t(i)];
            const ZvPointType q = GetParticlePosition(i);
            glVertex3f(p.x, p.y, p.z);
            glVertex3f(q.x, q.y, q.z);
        }
        glEnd();
        glLineWidth(1);
    }
    glEnable(GL_LIGHTING);
    glDisable(GL_BLEND);
}
