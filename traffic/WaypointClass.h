#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/objectmodel/DBObject.h"
#include "foundation/plugins/PluginInterfaces.h"

class CurveBasicsClass;
class RoadClass;

struct WaypointCommandType {
    // 0 both directions, 1 only movers going forward, 2 only movers going backward.
    uint8_t direction = 0;
    // 0 or below: every lane.
    int32_t lane = 0;
    // 0 starts the command, anything else stops it.
    uint8_t activate = 0;
    std::string command;
    // -1: the passing object.
    int32_t instanceID = -1;
    double argument = 0;
};

// A command trigger at a distance along a path or a road.
class WaypointClass : public DBObjectClass {
    ZV_DECLARE_CLASS(WaypointClass)
public:
    explicit WaypointClass(TObject* owner);

    // The curve family of the path, numbered as ProjectClass::GetCurve numbers them.
    int32_t attachedTo = 1;
    // Where "attachedToWhat" was read: a family the project lacks is said there once the path is resolved.
    ImportPlace attachedToPlace;
    int32_t ID = 0;
    int32_t pathNumber = 0;
    // Not owned; resolved after loading. road is the path when it is a road.
    CurveBasicsClass* path = nullptr;
    RoadClass* road = nullptr;
    // Metres along the path.
    double distance = 0;
    // 1-based; place 0 unused.
    std::vector<WaypointCommandType> commands{1};

    // Gives new waypoints their IDs; loading a waypoint moves it to the loaded ID.
    static std::atomic<int32_t> Counter;

    virtual bool HasCommandFor(bool forward, int32_t lane);
    virtual void ExecuteCommands(bool forward, int32_t lane, bool includeLookAt,
                                 ISupportWaypointCommands* receiver);
    void ExecuteCommand(const WaypointCommandType& command, bool forward, ISupportWaypointCommands* receiver,
                        int32_t lane);

    std::unique_ptr<DBObjectClass> Clone(TObject* newOwner, bool referencesAsIndices,
                                         ClassRef classRef) override;
    bool ImportField(const std::string& name, const ImportIndexList& indices,
                     ImportVariantClass& value) override;
    void AfterLoad() override;

private:
    WaypointCommandType& CommandAt(const ImportIndexList& indices);
};
