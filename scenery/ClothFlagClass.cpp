/*
 * Simulates a flag as a grid of particles held together by length constraints and draws it as
 * textured strips. Draw first lets AdvanceIfDue run one step if the step interval has passed. A
 * step turns wind, drag and gravity into forces, moves the particles, pulls them back towards
 * their rest distances and then renews the normals, which both the drawing and the next step's
 * forces read. Positions live in two buffers that trade places on each step, and the difference
 * between them serves as the velocity. Every particle has four numbers, the last being its inverse
 * mass, where 0 pins it in place.
 */
#include "scenery/ClothFlagClass.h"

#include <GL/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "foundation/helpers/DisplaySwitches.h"
#include "foundation/helpers/ZvRandom.h"
#include "project/ProjectClass.h"
#include "scenery/ParticleSystemClass.h"
#include "view/opengl/Texture.h"

namespace clothflag {

constexpr double Gravity = -9.8;
constexpr double Drag = 80;
constexpr double StepSquared = ClothFlagClass::StepInterval * ClothFlagClass::StepInterval;
// Correcting one constraint disturbs its neighbours, so the whole set is gone through several
// times. More passes make the cloth stiffer and each step slower.
constexpr int ConstraintPasses = 3;

// The result must not share storage with either input, since its components are written while the
// inputs are still being read.
void Cross(const double* a, const double* b, double* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

} // namespace clothflag

using namespace clothflag;

// Seconds from a clock that never runs backwards, so setting the system time neither stalls nor
// rushes the flag. Only differences between two values have a meaning.
double ClothFlagClass::Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Without weather, or with its wind switched off, a strength of 10 keeps the flag flying.
double ClothFlagClass::WeatherWindStrength() {
    const ParticleSystemClass* weather = CurrentProject ? CurrentProject->weather.get() : nullptr;
    return weather && weather->windOn ? double(weather->windSpeed) : 10.0;
}

// The number of fly rows follows the picture's proportions, rounded down and capped. The product
// is taken in 64 bits so that a very wide picture cannot overflow it. Without a usable texture
// flyCount keeps its initial value.
ClothFlagClass::ClothFlagClass(TextureClass* texture_, double flagHeight) : texture(texture_) {
    if (texture && texture->imageHeight > 0 && texture->imageWidth > 0)
        flyCount = int32_t(
            std::min<int64_t>(int64_t(HoistCount) * texture->imageWidth / texture->imageHeight, MaxFlyCount));
    Reset(flagHeight);
    nextStepTime = Now();
}

// Rebuilds the flat, resting flag. Everything is emptied before the check, so unusable sizes leave
// a flag with no particles.
void ClothFlagClass::Reset(double flagHeight) {
    particleCount = constraintCount = 0;
    positionsA.clear();
    positionsB.clear();
    forces.clear();
    normals.clear();
    constraints.clear();
    current = &positionsA;
    previous = &positionsB;
    // With fewer than two fly rows there is no cell to push the wind on, and with no height every
    // constraint would have length 0.
    if (flyCount < 2 || !(flagHeight > 0) || !std::isfinite(flagHeight)) {
        size = 0;
        return;
    }
    particleCount = hoistCount * flyCount;
    // Adds up the three groups built below. For 4 hoist and 3 fly rows: 36 - 8 - 6 + 1 = 23, made
    // of 9 along the hoist, 8 along the fly and 6 diagonals.
    constraintCount = 3 * particleCount - 2 * hoistCount - 2 * flyCount + 1;
    // Simulated at twice the size; Draw scales by 0.5 to make up for it.
    size = 2 * flagHeight;
    const double d = size / hoistCount;
    positionsA.assign(size_t(4 * particleCount), 0);
    forces.assign(size_t(3 * particleCount), 0);
    normals.assign(size_t(3 * particleCount), 0);
    for (int32_t f = 0; f < flyCount; ++f)
        for (int32_t h = 0; h < hoistCount; ++h) {
            double* p = &positionsA[size_t(4 * Particle(f, h))];
            p[0] = 0;
            p[1] = h * d - size / 2;
            p[2] = -f * d;
            p[3] = 1;
        }
    // Pins the first and last particle of fly row 0, the two corners at the pole. The rest of that
    // edge hangs free between them.
    positionsA[3] = 0;
    positionsA[size_t(4 * (hoistCount - 1) + 3)] = 0;
    // Equal buffers mean no velocity at the start, so this must come after the grid has been
    // filled in.
    positionsB = positionsA;

    constraints.reserve(size_t(constraintCount));
    for (int32_t f = 0; f < flyCount; ++f)
        for (int32_t h = 0; h < hoistCount - 1; ++h)
            constraints.push_back({Particle(f, h), Particle(f, h) + 1, d});
    for (int32_t f = 0; f < flyCount - 1; ++f)
        for (int32_t h = 0; h < hoistCount; ++h)
            constraints.push_back({Particle(f, h), Particle(f, h) + hoistCount, d});
    // One diagonal per cell keeps the squares from collapsing sideways, which the edges alone
    // would allow.
    for (int32_t f = 0; f < flyCount - 1; ++f)
        for (int32_t h = 0; h < hoistCount - 1; ++h)
            constraints.push_back({Particle(f, h), Particle(f, h) + hoistCount + 1, std::sqrt(2.0) * d});
}

// The order matters: the forces need the normals of the step before, and the new normals need the
// corrected positions.
void ClothFlagClass::Step() {
    if (IsEmpty()) return;
    windStrength = WeatherWindStrength() + Random() - 0.5;
    AccumulateForces();
    Integrate();
    for (int i = 0; i < ConstraintPasses; ++i)
        SatisfyConstraints();
    ComputeNormals();
}

void ClothFlagClass::AccumulateForces() {
    for (int c = 0; c < 3; ++c)
        wind[c] = windDirection[c] * windStrength;
    for (int32_t k = 0; k < particleCount; ++k) {
        const double* n = Normal(k);
        const double* p = Position(k);
        const double* q = PreviousPosition(k);
        const double windAlong = wind[0] * n[0] + wind[1] * n[1] + wind[2] * n[2];
        // Previous minus current position, so the drag works against the motion: a move of 0.01
        // along the normal gives -0.01 and a force of -0.8. The normal enters twice in each term,
        // so it does not matter which way it points.
        const double moved = (q[0] - p[0]) * n[0] + (q[1] - p[1]) * n[1] + (q[2] - p[2]) * n[2];
        double* force = &forces[size_t(3 * k)];
        for (int c = 0; c < 3; ++c)
            force[c] = n[c] * windAlong + Drag * n[c] * moved;
        force[1] += Gravity;
    }
}

void ClothFlagClass::Integrate() {
    for (int32_t k = 0; k < particleCount; ++k) {
        const double* p = &(*current)[size_t(4 * k)];
        double* q = &(*previous)[size_t(4 * k)];
        const double inverseMass = p[3];
        // Verlet step: the next position is the current one plus the last movement plus
        // acceleration times the squared step. Coming from 0.9 to 1.0, a particle without force
        // goes to 1.1. A pinned one has equal positions and no inverse mass, so it stays.
        for (int c = 0; c < 3; ++c)
            q[c] = 2 * p[c] - q[c] + forces[size_t(3 * k + c)] * inverseMass * StepSquared;
        q[3] = inverseMass;
    }
    // The new positions overwrote the older buffer, so the swap makes them current without
    // copying.
    std::swap(current, previous);
}

void ClothFlagClass::SatisfyConstraints() {
    std::vector<double>& p = *current;
    for (const ConstraintType& c : constraints) {
        double* a = &p[size_t(4 * c.a)];
        double* b = &p[size_t(4 * c.b)];
        const double v[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
        const double l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        const double weight = (a[3] + b[3]) * l;
        // Two particles in one place have no direction to be pushed apart along.
        if (!(weight > 0)) continue;
        // Shares the error by inverse mass. At rest length 1 and length 1.2, two free particles
        // give 0.2 / 2.4 and each moves 0.1; if one is pinned, the other moves the full 0.2.
        const double s = (l - c.rest) / weight;
        for (int i = 0; i < 3; ++i) {
            a[i] -= a[3] * s * v[i];
            b[i] += b[3] * s * v[i];
        }
    }
}

// Sums the normals of the two triangles in each cell at their corners, then scales the sums to
// length 1. The cross products are added unscaled, so larger triangles count for more.
void ClothFlagClass::ComputeNormals() {
    std::fill(normals.begin(), normals.end(), 0.0);
    auto add = [this](int32_t k, const double* n) {
        for (int c = 0; c < 3; ++c)
            normals[size_t(3 * k + c)] += n[c];
    };
    auto diff = [this](int32_t i, int32_t j, double* out) {
        for (int c = 0; c < 3; ++c)
            out[c] = Position(i)[c] - Position(j)[c];
    };
    for (int32_t f = 0; f < flyCount - 1; ++f)
        for (int32_t h = 0; h < hoistCount - 1; ++h) {
            const int32_t p00 = Particle(f, h), p01 = Particle(f, h + 1), p10 = Particle(f + 1, h),
                          p11 = Particle(f + 1, h + 1);
            double u[3], v[3], n[3];
            diff(p00, p10, u);
            diff(p01, p00, v);
            Cross(u, v, n);
            add(p00, n), add(p01, n), add(p10, n);
            // The second triangle's edges run so that its normal points to the same side as the
            // first; otherwise the two would cancel out in a flat cell.
            diff(p11, p01, u);
            diff(p10, p11, v);
            Cross(u, v, n);
            add(p11, n), add(p01, n), add(p10, n);
        }
    for (int32_t k = 0; k < particleCount; ++k) {
        double* n = &normals[size_t(3 * k)];
        const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // A cell folded flat onto itself leaves no normal; it catches no wind until it opens.
        if (l > 0)
            for (int c = 0; c < 3; ++c)
                n[c] /= l;
    }
}

bool ClothFlagClass::AdvanceIfDue(bool animate) {
    const double now = Now();
    if (!animate || now <= nextStepTime) return false;
    Step();
    // Counted from now, not from the time that was due, so after a pause the flag takes one step
    // instead of catching up on all the missed ones.
    nextStepTime = now + StepInterval;
    return true;
}

void ClothFlagClass::Draw(TZvOpenGL&, bool animate) {
    AdvanceIfDue(animate);
    if (IsEmpty()) return;
    // The scaling stays on the current matrix after the return, so a caller that needs its old
    // matrix has to save it.
    glScaled(0.5, 0.5, 0.5);
    const GLenum mode = DisplaySwitches[_WireFrame] ? GL_LINE_STRIP : GL_TRIANGLE_STRIP;
    auto vertex = [this](int32_t f, int32_t h) {
        const int32_t k = Particle(f, h);
        glNormal3dv(Normal(k));
        // Runs from 0 at the pole to 1 at the free edge. Reset allows no flag with fewer than two
        // fly rows, so the first divisor is at least 1.
        glTexCoord2d(double(f) / (flyCount - 1), double(h) / (hoistCount - 1));
        glVertex3dv(Position(k));
    };
    // Each strip joins two neighbouring fly rows, taking a vertex from each in turn.
    for (int32_t f = 0; f < flyCount - 1; ++f) {
        glBegin(mode);
        for (int32_t h = 0; h < hoistCount; ++h) {
            vertex(f + 1, h);
            vertex(f, h);
        }
        glEnd();
    }
}
