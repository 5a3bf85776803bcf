#pragma once
#include <cstdint>
#include <vector>

#include "foundation/objectmodel/DBObject.h"
#include "foundation/objectmodel/ZvPoint.h"

class TZvOpenGL;

// One raindrop or snowflake: where it is and how it falls (km/h, y counts downwards).
struct ParticleType {
    float x = 0, y = 0, z = 0;
    float vx = 0, vy = 0, vz = 0;
};

// Rain or snow falling in a box around the camera, blown by a wind from one of eight directions.
class ParticleSystemClass : public DBObjectClass {
    ZV_DECLARE_CLASS(ParticleSystemClass)
public:
    explicit ParticleSystemClass(TObject* owner);

    // 1-based; slot 0 stays empty.
    std::vector<ParticleType> particles;
    // km/h; y stays 0.
    float windX = 0, windY = 0, windZ = 0;
    // Milliseconds of the current step.
    double step = 0;
    int32_t particleCount = 0;
    int32_t flakeSize = 4;
    bool windOn = false;
    int32_t windSpeed = 0;
    // 0 North, 1 North East, ... 7 North West.
    uint8_t windDirection = 0;
    bool snow = false;

    void RespawnAll(const ZvPointType& centre);
    void SpawnParticle(const ZvPointType& centre, int32_t i, bool avoidCentre, bool start);
    ZvPointType GetParticlePosition(int32_t i) const;
    // dT in seconds.
    void Update(TZvOpenGL& view, double dT);
    void Draw();

    void SetFlakeCount(int32_t n);
    int32_t GetFlakeCount() const { return particleCount / 2; }
    void SetWindDirection(int32_t d);
    void SetWindSpeed(int32_t s);
    void SetWindEnabled(bool on);
    void UpdateWindVector();
};
