#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/objectmodel/ObjectList.h"
#include "models/instances/MovingObjectInstance.h"

class Q3Player;
class TZvOpenGL;

// A walking person: one of the project's characters, walking along a 3D flight path between two
// distances and starting over when it passes the end.
class CharacterInstanceClass : public MovingObjectInstanceClass {
    ZV_DECLARE_CLASS(CharacterInstanceClass)
public:
    using MovingObjectInstanceClass::MovingObjectInstanceClass;

    double lastStep = 0;
    double pathDistance = 0;
    // Degrees about the vertical.
    double heading = 0;
    bool skinPending = false;
    // Resolved after loading; not owned.
    Q3Player* character = nullptr;
    bool startPending = false;
    double pathStart = 0;
    double pathEnd = 0;
    double initialPosition = 0;
    std::string skin;
    // The instance's own size factors; the base's Scale stays unused.
    double scale = 1.0;
    double width = 1.0;
    // 1-based in the project's character list.
    int32_t characterIndex = 0;

    std::string GetDescription() override { return "Character"; }
    void Export(ExportClass&) override {}
    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
    void AfterLoad() override;
    void Draw(TZvOpenGL* view, bool selected) override;
    int32_t GetAttachmentKind() const override { return akFlightPath3D; }
    // dT in seconds.
    void Move(int32_t pass, const MoveTime& dT) override;

private:
    void UpdateRadius();
};

class CharacterInstanceListClass : public ObjectListClass {
    ZV_DECLARE_CLASS(CharacterInstanceListClass)
public:
    explicit CharacterInstanceListClass(bool ownsObjects);
    CharacterInstanceClass* GetItem(int32_t i) const;
};

// A projectile that flies a straight line out and back (mode 1), or out and then falls to the
// ground (mode 2), carrying GL light 6 of the view it is drawn in.
class PhotonTorpedoInstanceClass : public MovingObjectInstanceClass {
    ZV_DECLARE_CLASS(PhotonTorpedoInstanceClass)
public:
    using MovingObjectInstanceClass::MovingObjectInstanceClass;

    // Metres per step.
    double fallSpeed = 0;
    ZvPointType startPoint{0, 0, 0, 1};
    uint8_t mode = 0;
    bool falling = false;

    // Set by the host: restores its timers and painting once a flight has ended.
    static std::function<void()> FlightEnded;

    std::string GetDescription() override { return "Photon Torpedo"; }
    void Draw(TZvOpenGL* view, bool selected) override;
    // dT in seconds; the flight line runs from the start point along PathStart -> PathEnd.
    void Move(int32_t pass, const MoveTime& dT) override;

private:
    // The view whose light 6 the torpedo carries; switched off when the flight ends.
    TZvOpenGL* lightView_ = nullptr;
};
