#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

class TextureClass;
class TZvOpenGL;

// A flag simulated as a sheet of cloth: a grid of particles joined by distance constraints, moved by
// Verlet steps under gravity, the weather's wind and air drag, and pinned at the bottom and the top of
// the pole side. In its own frame y is up and the sheet hangs in the plane x = 0, flying along -z; it is
// simulated at twice the size it is drawn.
class ClothFlagClass {
public:
    // Particles along the pole side.
    static constexpr int32_t HoistCount = 24;
    // Fly rows of a texture wider than 64 times its height are not simulated: such a sheet would take
    // millions of particles for a picture no flag has.
    static constexpr int32_t MaxFlyCount = 64 * HoistCount;
    // Wall-clock seconds between two steps, and the time one step simulates.
    static constexpr double StepInterval = 0.01;

    struct ConstraintType {
        int32_t a = 0, b = 0;
        double rest = 0;
    };

    // The texture is not owned. A texture less than two fly rows wide (narrower than 1/12 of its height),
    // or no texture, gives an empty cloth that neither steps nor draws; so does a flag height that is
    // not a positive number.
    ClothFlagClass(TextureClass* texture, double flagHeight);

    void Reset(double flagHeight);
    void Step();
    // The step of a frame: when animate is set and the next step is due, one step. True when it stepped.
    bool AdvanceIfDue(bool animate);
    // Draws at the current transformation, at half the simulated size; steps first when due.
    void Draw(TZvOpenGL& view, bool animate);

    void AccumulateForces();
    void Integrate();
    void SatisfyConstraints();
    void ComputeNormals();

    bool IsEmpty() const { return particleCount == 0; }
    // x, y, z and the inverse mass of particle k = HoistCount x fly row + hoist column.
    const double* Position(int32_t k) const { return &(*current)[size_t(4 * k)]; }
    double* Position(int32_t k) { return &(*current)[size_t(4 * k)]; }
    const double* PreviousPosition(int32_t k) const { return &(*previous)[size_t(4 * k)]; }
    const double* Normal(int32_t k) const { return &normals[size_t(3 * k)]; }
    int32_t Particle(int32_t fly, int32_t hoist) const { return HoistCount * fly + hoist; }

    double windDirection[3] = {4, 0, 0.1};
    double windStrength = 10;
    double wind[3] = {0, 0, 0};
    double nextStepTime = 0;
    double size = 0;
    int32_t hoistCount = HoistCount;
    int32_t flyCount = 0;
    int32_t particleCount = 0;
    int32_t constraintCount = 0;
    std::vector<double> forces, normals;
    std::vector<ConstraintType> constraints;
    TextureClass* texture = nullptr;

    // The wind strength the weather gives (km/h) before the jitter: its speed when its wind is on, else 10.
    static double WeatherWindStrength();
    // Seconds of a monotonic clock.
    static double Now();

private:
    std::vector<double> positionsA, positionsB;
    std::vector<double>* current = &positionsA;
    std::vector<double>* previous = &positionsB;
};
