#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/objectmodel/DBObject.h"
#include "foundation/objectmodel/ObjectList.h"
#include "models/instances/ModelInstance.h"
#include "models/instances/MovingObjectInstance.h"
#include "models/instances/ObjectInstance.h"
#include "scenery/AstronomicalClass.h"
#include "scenery/CharacterInstance.h"
#include "scenery/ParticleSystemClass.h"
#include "scenery/PowerLineClass.h"
#include "scenery/Q3Player.h"
#include "scenery/SectionGroupClass.h"
#include "scenery/SkyClass.h"
#include "scenery/Tree3DClass.h"
#include "scenery/Tree3DInstance.h"
#include "scenery/TreeClass.h"
#include "scenery/VisibilityGroupClass.h"

class ClothFlagClass;
class TextureClass;
class TZvOpenGL;
class TZvPaintBox;

// Scene objects that the project owns and resolves but whose own behaviour comes with the scenery
// and character issues. Each keeps what the project's set-up reads of it; keys it does not know yet
// are counted by the reader like any unknown name.

// A flag on a pole; its texture is a place of the Flag category. It waves as a strip of travelling
// waves or, in cloth mode, hangs as a simulated cloth, and turns to the weather's wind.
class FlagInstanceClass : public ObjectInstanceClass {
    ZV_DECLARE_CLASS(FlagInstanceClass)
public:
    static constexpr int32_t Columns = 64;
    static constexpr int32_t DefaultClickList = 42;

    explicit FlagInstanceClass(TObject* owner);
    ~FlagInstanceClass() override;

    bool rebuild = false;
    // Degrees below the horizontal.
    double tilt = 0, tiltSin = 0, tiltCos = 1;
    double flagHeight = 0, flagWidth = 0;
    // Metres along the flag.
    double phase = 0;
    // 1-based: place 0 stays unused.
    std::array<ZvPointType, Columns + 1> top{}, bottom{}, topNormals{}, bottomNormals{};
    std::array<std::array<double, 2>, Columns + 1> topTexture{}, bottomTexture{};
    // The weather and height the wave parameters were made for; a speed of -1 forces new ones.
    bool cachedWindOn = false;
    uint8_t cachedWindDirection = 0;
    double cachedWindSpeed = -1;
    double cachedFlagHeight = 0;
    double poleHeight = 0;
    // 0 none, 1 line, 2 tapered post with a ball.
    int32_t poleType = 0;
    double waveSpeed = 0, waveCount = 0, amplitude = 0;
    bool cloth = false;
    std::unique_ptr<ClothFlagClass> clothFlag;

    void UpdateBounds() override;
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
    std::string GetDescription() override;
    void DrawPlan(TZvPaintBox* paintBox, bool selected, int32_t clickList) override;

    void SetFlagHeight(double h);
    // w: wind speed in km/h.
    void SetWaveParameters(int32_t w);
    void SetTilt(double degrees);
    void BuildOutline();
    // dT in milliseconds.
    void AnimateWave(double dT);
    bool WindSettingsChanged() const;
    void DrawFlag(TZvOpenGL* view, bool highlighted, bool animate);
    // Degrees about y that the flag turns to for the weather's wind.
    static double WindRotation(bool windOn, int32_t direction);
    // A flag with no positive, finite height or width has nothing to wave or draw.
    bool HasFlag() const;
};

// A model standing beside its road at a distance along it and an offset out from its left or right
// edge. Its heading is in radians; it is drawn at scale 1.
class RoadModelInstanceClass : public ModelInstanceClass {
    ZV_DECLARE_CLASS(RoadModelInstanceClass)
public:
    explicit RoadModelInstanceClass(TObject* owner);
    ~RoadModelInstanceClass() override;

    // 0 left edge, 1 right edge (turned by 180 degrees); any other side is not placed.
    uint8_t placement = 0;
    // Metres out from that edge.
    double offset = 0;
    // Degrees about the vertical.
    double rotate = 0;

    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
    std::string GetDescription() override;
    int32_t GetAttachmentKind() const override { return akRoad; }
    void ApplyTransform() override;
    double HeadingInRadians() const override { return Angle; }
};

// A plane flying along a flight path or a 3D flight path (scenery/PlaneInstance.cpp).
class PlaneInstanceClass : public MovingObjectInstanceClass {
    ZV_DECLARE_CLASS(PlaneInstanceClass)
public:
    using MovingObjectInstanceClass::MovingObjectInstanceClass;
    // 2 flight path, 3 3D flight path ("FlightpathType").
    mutable uint8_t flightPathType = 2;
    // Never set: a plane goes on from its distance, which the main form puts at its start.
    bool FirstStep = false;
    // Degrees; the pitch (Pitch) and the heading (Angle) are radians.
    double Bank = 0;

    std::string GetDescription() override { return "Plane"; }
    void UpdateBounds() override;
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
    void Draw(TZvOpenGL* view, bool selected) override;
    void ExecuteCommand(const std::string& name, double argument) override;
    void StopCommand(const std::string& name) override;
    int32_t GetAttachmentKind() const override;
    void Move(int32_t pass, const MoveTime& dT) override;
    // Back to "initialPosition" along the path (from its end when "direction" is 1).
    void PlaceAtStart();

private:
    // Set while a command is passed on to the follower, so that a ring of followers ends.
    bool passingOn_ = false;
};
