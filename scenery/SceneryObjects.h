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
#include "scenery/CharacterInstance.h"
#include "scenery/ParticleSystemClass.h"
#include "scenery/Q3Player.h"
#include "scenery/SectionGroupClass.h"
#include "scenery/SkyClass.h"
#include "scenery/TreeClass.h"
#include "scenery/VisibilityGroupClass.h"

class TextureClass;

// Scene objects that the project owns and resolves but whose own behaviour comes with the scenery
// and character issues. Each keeps what the project's set-up reads of it; keys it does not know yet
// are counted by the reader like any unknown name.

// A procedural tree species: the numbers of its leaf, bark and blossom textures.
class Tree3DClass : public DBObjectClass {
    ZV_DECLARE_CLASS(Tree3DClass)
public:
    using DBObjectClass::DBObjectClass;
    int32_t leafTextureIndex = 0, barkTextureIndex = 0, blossomTextureIndex = 0;
    TextureClass* leafTexture = nullptr;
    TextureClass* barkTexture = nullptr;
    TextureClass* blossomTexture = nullptr;
};

// A placed procedural tree; it refers to its species by number.
class Tree3DInstanceclass : public ObjectInstanceClass {
    ZV_DECLARE_CLASS(Tree3DInstanceclass)
public:
    using ObjectInstanceClass::ObjectInstanceClass;
    ~Tree3DInstanceclass() override;
    int32_t speciesNumber = 0;
    Tree3DClass* species = nullptr;
    std::string GetDescription() override { return "3D Tree"; }
};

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
};

// A power line between two poles (placed models or road models).
class PowerLineClass : public DBObjectClass {
    ZV_DECLARE_CLASS(PowerLineClass)
public:
    using DBObjectClass::DBObjectClass;
    ~PowerLineClass() override;
    // Per end: the pole's index and whether it is a road model (type 1) or a placed model.
    std::array<int32_t, 2> poleIndex{0, 0};
    std::array<int32_t, 2> poleType{0, 0};
    std::array<ObjectInstanceClass*, 2> pole{nullptr, nullptr};
};

// A plane flying along a flight path; its flight comes with its issue.
class PlaneInstanceClass : public MovingObjectInstanceClass {
    ZV_DECLARE_CLASS(PlaneInstanceClass)
public:
    using MovingObjectInstanceClass::MovingObjectInstanceClass;
    // 2 flight path, 3 3D flight path ("FlightpathType").
    uint8_t flightPathType = 2;
    std::string GetDescription() override { return "Plane"; }
    void Move(int32_t pass, const MoveTime& dT) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
};
