#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "foundation/objectmodel/DBObject.h"
#include "foundation/objectmodel/ObjectList.h"
#include "models/instances/MovingObjectInstance.h"
#include "models/instances/ObjectInstance.h"
#include "scenery/AstronomicalClass.h"
#include "scenery/ParticleSystemClass.h"
#include "scenery/PowerLineClass.h"
#include "scenery/Q3Player.h"
#include "scenery/SectionGroupClass.h"
#include "scenery/SkyClass.h"
#include "scenery/Tree3DClass.h"
#include "scenery/Tree3DInstance.h"
#include "scenery/TreeClass.h"
#include "scenery/VisibilityGroupClass.h"

class TextureClass;

// Scene objects that the project owns and resolves but whose own behaviour comes with the scenery
// and character issues. Each keeps what the project's set-up reads of it; keys it does not know yet
// are counted by the reader like any unknown name.

// A placed cloth flag; its texture is a place of the Flag category.
class FlagInstanceClass : public ObjectInstanceClass {
    ZV_DECLARE_CLASS(FlagInstanceClass)
public:
    using ObjectInstanceClass::ObjectInstanceClass;
    ~FlagInstanceClass() override;
    std::string GetDescription() override { return "Flag"; }
};

// A model placed along a road.
class RoadModelInstanceClass : public ObjectInstanceClass {
    ZV_DECLARE_CLASS(RoadModelInstanceClass)
public:
    using ObjectInstanceClass::ObjectInstanceClass;
    ~RoadModelInstanceClass() override;
    std::string GetDescription() override { return "Road Model"; }
    // Power lines turn their ends with the model: 1 stands on the right edge, turned round; degrees.
    uint8_t Placement = 0;
    double Rotate = 0;
};

// A placed walking character and its list. It does not walk until its issue builds it.
class CharacterInstanceClass : public MovingObjectInstanceClass {
    ZV_DECLARE_CLASS(CharacterInstanceClass)
public:
    using MovingObjectInstanceClass::MovingObjectInstanceClass;
    std::string GetDescription() override { return "Character"; }
    void Move(int32_t pass, const MoveTime& dT) override;
};
class CharacterInstanceListClass : public ObjectListClass {
    ZV_DECLARE_CLASS(CharacterInstanceListClass)
public:
    explicit CharacterInstanceListClass(bool ownsObjects);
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
